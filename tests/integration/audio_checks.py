"""Audio facts for the integration tests (numpy): read a WAV file, find spectral peaks, DC and
what lies below a frequency.

    from audio_checks import read_wav, spectral_peaks, assert_peak_near
    rate, audio = read_wav("out.wav")                   # audio: frames x channels, float64
    peaks = spectral_peaks(audio.mean(axis=1), rate, count=5, start=0.2, end=0.6)
    assert_peak_near(peaks, 440.0, cents=5)
    dc_offset(audio[:, 0]); below(audio[:, 0], rate, 20.0)   # DC, and what lies below 20 Hz

Run as a script it prints the format and the strongest peaks of a file:
    python3 audio_checks.py out.wav [--peaks 5] [--from 0.2] [--to 0.6] [--channel 0]
"""
import argparse
import math
import struct

import numpy as np

WAVE_FORMAT_PCM = 1
WAVE_FORMAT_IEEE_FLOAT = 3
WAVE_FORMAT_EXTENSIBLE = 0xFFFE


class WavFile:
    def __init__(self, rate, audio, bits, kind):
        self.rate, self.audio, self.bits, self.kind = rate, audio, bits, kind

    @property
    def frames(self):
        return self.audio.shape[0]

    @property
    def channels(self):
        return self.audio.shape[1]


def load_wav(path):
    """A WavFile of 16/24/32-bit PCM or 32/64-bit float samples, scaled to full scale 1.0."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError("%s is not a RIFF/WAVE file" % path)
    pos, fmt, body = 12, None, None
    while pos + 8 <= len(data):
        chunk, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        if chunk == b"fmt ":
            fmt = data[pos + 8:pos + 8 + size]
        elif chunk == b"data":
            body = data[pos + 8:pos + 8 + size]
            if len(body) != size:
                raise ValueError("%s: data chunk is truncated" % path)
            break
        pos += 8 + size + (size & 1)
    if fmt is None or body is None:
        raise ValueError("%s: no fmt or data chunk" % path)
    tag, channels, rate, _, align, bits = struct.unpack("<HHIIHH", fmt[:16])
    if tag == WAVE_FORMAT_EXTENSIBLE:
        tag = struct.unpack("<H", fmt[24:26])[0]
    width = align // channels
    if tag == WAVE_FORMAT_IEEE_FLOAT and width in (4, 8):
        samples = np.frombuffer(body, dtype="<f%d" % width).astype(np.float64)
        kind = "float"
    elif tag == WAVE_FORMAT_PCM and width == 2:
        samples = np.frombuffer(body, dtype="<i2") / 32768.0
        kind = "pcm"
    elif tag == WAVE_FORMAT_PCM and width == 3:
        raw = np.frombuffer(body, dtype=np.uint8).reshape(-1, 3).astype(np.int32)
        values = raw[:, 0] | (raw[:, 1] << 8) | (raw[:, 2] << 16)
        samples = np.where(values >= 1 << 23, values - (1 << 24), values) / 8388608.0
        kind = "pcm"
    elif tag == WAVE_FORMAT_PCM and width == 4:
        samples = np.frombuffer(body, dtype="<i4") / 2147483648.0
        kind = "pcm"
    else:
        raise ValueError("%s: unsupported format tag %d with %d bits" % (path, tag, bits))
    frames = len(samples) // channels
    return WavFile(rate, samples[:frames * channels].reshape(frames, channels), bits, kind)


def read_wav(path):
    """(rate, audio) with audio as frames x channels float64."""
    wav = load_wav(path)
    return wav.rate, wav.audio


def blackman_harris(n):
    """The 4-term Blackman-Harris window: side lobes below -92 dB, main lobe 4 bins each way."""
    k = 2.0 * np.pi * np.arange(n) / (n - 1)
    return 0.35875 - 0.48829 * np.cos(k) + 0.14128 * np.cos(2 * k) - 0.01168 * np.cos(3 * k)


def spectral_peaks(signal, rate, count=5, start=None, end=None, floor_db=-120.0, range_db=90.0):
    """The `count` strongest peaks of the spectrum of signal[start:end] (seconds), as
    (frequency Hz, level dBFS of an equivalent sine) pairs, strongest first.

    Blackman-Harris window, zero-padded to at least four times its length, parabolic
    interpolation on the dB values; a maximum inside the main lobe of a stronger peak (four
    bins of the unpadded window each way), below floor_db, or more than range_db below the
    strongest peak (the window's side lobes lie 92 dB down) is not a peak."""
    x = np.asarray(signal, dtype=np.float64)
    first = 0 if start is None else int(round(start * rate))
    last = len(x) if end is None else int(round(end * rate))
    x = x[first:last]
    if len(x) < 64:
        raise ValueError("window too short for a spectrum")
    window = blackman_harris(len(x))
    size = 1 << int(math.ceil(math.log2(len(x) * 4)))
    spectrum = np.abs(np.fft.rfft(x * window, n=size)) * 2.0 / window.sum()
    db = 20.0 * np.log10(np.maximum(spectrum, 1e-12))
    inner = np.arange(1, len(db) - 1)
    is_peak = (db[inner] > db[inner - 1]) & (db[inner] >= db[inner + 1]) & (db[inner] > floor_db)
    candidates = []
    for k in inner[is_peak]:
        a, b, c = db[k - 1], db[k], db[k + 1]
        denominator = a - 2.0 * b + c
        offset = 0.5 * (a - c) / denominator if denominator != 0 else 0.0
        candidates.append(((k + offset) * rate / size, b - 0.25 * (a - c) * offset))
    candidates.sort(key=lambda p: -p[1])
    if candidates:
        candidates = [p for p in candidates if p[1] >= candidates[0][1] - range_db]
    lobe = 4.0 * rate / len(x)
    peaks = []
    for hz, level in candidates:
        if all(abs(hz - other) > lobe for other, _ in peaks):
            peaks.append((hz, level))
            if len(peaks) == count:
                break
    return peaks


def dc_offset(signal):
    """The mean of a signal weighted by a Blackman-Harris window: a tone more than four bins of
    the window away from 0 Hz leaks into it by less than -92 dB, which a plain mean does not."""
    x = np.asarray(signal, dtype=np.float64)
    window = blackman_harris(len(x))
    return float((x * window).sum() / window.sum())


def below(signal, rate, frequency):
    """The part of a signal below the frequency, by zeroing every spectral bin above it."""
    x = np.asarray(signal, dtype=np.float64)
    spectrum = np.fft.rfft(x)
    spectrum[np.fft.rfftfreq(len(x), 1.0 / rate) > frequency] = 0.0
    return np.fft.irfft(spectrum, n=len(x))


def cents(frequency, reference):
    return 1200.0 * math.log2(frequency / reference)


def assert_peak_near(peaks, frequency, cents_tolerance=5.0):
    """Fails unless one of the peaks lies within cents_tolerance of frequency."""
    for hz, _ in peaks:
        if hz > 0 and abs(cents(hz, frequency)) <= cents_tolerance:
            return
    raise AssertionError("no spectral peak within %.1f cents of %.3f Hz; peaks: %s" % (
        cents_tolerance, frequency, ", ".join("%.3f Hz %.1f dB" % p for p in peaks)))


def main():
    parser = argparse.ArgumentParser(description="Format and spectral peaks of a WAV file.")
    parser.add_argument("file")
    parser.add_argument("--peaks", type=int, default=5)
    parser.add_argument("--from", dest="start", type=float)
    parser.add_argument("--to", dest="end", type=float)
    parser.add_argument("--channel", type=int)
    args = parser.parse_args()
    wav = load_wav(args.file)
    print("FORMAT rate=%d channels=%d bits=%d type=%s frames=%d finite=%s" % (
        wav.rate, wav.channels, wav.bits, wav.kind, wav.frames, str(bool(np.isfinite(wav.audio).all())).lower()))
    signal = wav.audio.mean(axis=1) if args.channel is None else wav.audio[:, args.channel]
    for hz, db in spectral_peaks(signal, wav.rate, args.peaks, args.start, args.end):
        print("PEAK hz=%.3f db=%.2f" % (hz, db))


if __name__ == "__main__":
    main()
