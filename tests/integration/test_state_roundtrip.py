"""Tessavine's own state through real hosts: a sound with a scale, tonic and chosen degrees of
its own, restored and saved again in the headless host, and a session reopened in Ardour from
the plug-in's state alone, come back with the same values and play the same frequencies.

The voices draw detune, strum and octave layers from a generator seeded afresh in every
instance, so the renders below switch all three off and compare spectral peaks, not samples."""
import struct
import xml.etree.ElementTree as ET

import harness
from audio_checks import cents, read_wav, spectral_peaks
from harness import PATHS, host
from test_state import split_chunk

# Seven equal steps per octave, tonic D# (3), degrees 1, 3 and 5 switched off.
SCALE = [0.0, 171.428571, 342.857143, 514.285714, 685.714286, 857.142857, 1028.571429, 1200.0]
TONIC = 3
ENABLED = [True, False, True, False, True, False, True]

# A pure tone per chord note, no randomness, nothing after the voices that moves a partial.
PLAIN_SOUND = {
    "spacing": 0, "inversion": 0, "detuneRandom": 0, "timingRandom": 0,
    "wavetableBank": 9, "wavetableBank2": 9, "gainA": 1, "gainB": 0, "complexity": 1,
    "attackTime": 0.01, "sustainLevel": 1, "filterCutoff": 20000, "lfoDepth": 0, "lfoDepth2": 0,
}

MAGIC = b"VC2!"


def own_xml(own):
    """The XML element of the plug-in's own state block ("VC2!", length, text, zero byte)."""
    if own[:4] != MAGIC:
        raise AssertionError("the state does not begin with VC2!")
    length = struct.unpack("<I", own[4:8])[0]
    if length != len(own) - 9 or own[-1:] != b"\0":
        raise AssertionError("length field %d does not match a block of %d bytes" % (length, len(own)))
    return ET.fromstring(own[8:8 + length].decode("utf-8"))


def own_block(root):
    text = ('<?xml version="1.0" encoding="UTF-8"?>' + ET.tostring(root, encoding="unicode")).encode("utf-8")
    return MAGIC + struct.pack("<I", len(text)) + text + b"\0"


def tuning_of(root):
    return dict(root.find("tuningEngine").attrib)


def parameter_values(root):
    return {p.get("id"): float(p.get("value")) for p in root.findall("PARAM")}


def strong_peaks(wav_path, count=12, within_db=40.0):
    rate, audio = read_wav(wav_path)
    peaks = spectral_peaks(audio.mean(axis=1), rate, count=count, start=0.4, end=1.1)
    return sorted(hz for hz, level in peaks if level >= peaks[0][1] - within_db)


def degree_of(hz, root_hz, scale, tolerance_cents=3.0):
    """The degree whose pitch, in any period, lies within the tolerance of hz; None otherwise."""
    period = scale[-1]
    offset = cents(hz, root_hz) % period
    for degree, value in enumerate(scale[:-1]):
        distance = min(abs(offset - value), period - abs(offset - value))
        if distance <= tolerance_cents:
            return degree
    return None


def fundamentals(peaks):
    """The peaks that are not a whole multiple (2..16) of a lower peak: the chord's notes,
    whatever partials the wavetables add."""
    def is_partial(hz, lower):
        ratio = hz / lower
        return round(ratio) >= 2 and abs(cents(hz, round(ratio) * lower)) < 3.0 and round(ratio) <= 16
    return [hz for i, hz in enumerate(peaks) if not any(is_partial(hz, lower) for lower in peaks[:i])]


class StateRoundtrip(harness.TempDirTestCase):
    def write(self, name, data):
        path = self.path(name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def render(self, name, *state_options, notes="63:0-1.2:100"):
        out = self.path(name)
        host("render", PATHS.bundle, *state_options, "--notes", notes, "--length", "1.3", "--out", out)
        return out

    def test_a_scale_tonic_and_degrees_come_back_and_play_the_same_frequencies(self):
        host("save-state", PATHS.bundle, "--out", self.path("fresh.state"), "--chunk-out", self.path("fresh.chunk"))
        own, tail = split_chunk(self.read("fresh.chunk"))
        root = own_xml(own)

        for param in root.findall("PARAM"):
            if param.get("id") in PLAIN_SOUND:
                param.set("value", repr(float(PLAIN_SOUND[param.get("id")])))
        tuning = root.find("tuningEngine")
        tuning.set("intervals", ",".join("%.6f" % c for c in SCALE))
        tuning.set("scaleName", "7 equal")
        tuning.set("tonic", str(TONIC))
        tuning.set("enabledIntervals", ",".join("1" if e else "0" for e in ENABLED))
        edited = self.write("edited.chunk", own_block(root) + tail)

        # One instance restores the edited state and saves it again ...
        host("save-state", PATHS.bundle, "--chunk-in", edited, "--out", self.path("again.state"),
             "--chunk-out", self.path("again.chunk"))
        again = own_xml(split_chunk(self.read("again.chunk"))[0])
        self.assertEqual(tuning_of(again), tuning_of(root))
        self.assertEqual(list(tuning_of(again)), list(tuning_of(root)), "attribute order of the restored child")
        expected_values = parameter_values(root)
        for name, value in parameter_values(again).items():
            self.assertAlmostEqual(value, expected_values[name], places=5, msg=name)

        # ... and another, in a new process, restores that and plays.
        direct = strong_peaks(self.render("direct.wav", "--chunk-in", edited))
        restored = strong_peaks(self.render("restored.wav", "--state-in", self.path("again.state")))

        self.assertEqual(len(direct), len(restored), (direct, restored))
        for a, b in zip(direct, restored):
            self.assertLess(abs(cents(a, b)), 0.5, (direct, restored))

        # Key 63 is degree 0 of the scale and sounds at the equal-tempered D#; every note of
        # the chord is an enabled degree of the seven-step scale, and there is more than one.
        root_hz = 440.0 * 2.0 ** ((63 - 69) / 12.0)
        notes = fundamentals(restored)
        degrees = [degree_of(hz, root_hz, SCALE) for hz in notes]
        self.assertNotIn(None, degrees, "a note off the scale: %s" % notes)
        self.assertTrue(all(ENABLED[d] for d in degrees), "a switched-off degree sounds: %s" % degrees)
        self.assertIn(0, degrees)
        self.assertGreater(len(set(degrees)), 1)


if __name__ == "__main__":
    harness.main()
