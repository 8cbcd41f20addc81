"""A render in the headless host is an offline render, as a DAW's export is: right after the
bundle loads it plays the wavetable bank it is set to from the first sample, although the
background build of the banks has only just begun, and two renders of the same notes are the
same to the bit, random detune, strum and octave layers included."""
import numpy as np

import harness
from audio_checks import load_wav
from harness import PATHS, host

RATE = 48000

# Key 69 alone on "Sine", nothing random: one partial. Key 69 is the 5/3 degree above the
# equal-tempered C of the default just scale.
SINE_TONE = ["--set-text", "Wavetable A=Sine", "--set-text", "Voice Count=2", "--set-text", "Complexity=0",
             "--set-text", "Inversion=0", "--set-text", "Detune Random=0", "--set-text", "Timing Random=0",
             "--set-text", "LFO Depth A=0", "--set-text", "Attack=0.005"]
SINE_HZ = 261.6255653 * 5.0 / 3.0

# The default sound (detune, strum and the octave-down layer draw at random) on two banks that
# are late in the build order.
SOUND = ["--set-text", "Wavetable A=Spectral Cloud", "--set-text", "Wavetable B=Deep Haze", "--set-text", "Gain B=0.5"]
CHORDS = "60:0-1.5:100 64:0.01-1.5:90 67:0.6-2:110 71:1.2-2.4:70"


def level_near(signal, hz):
    """The largest magnitude of the Hann-windowed spectrum within 1 % of hz."""
    window = np.hanning(len(signal))
    n = np.arange(len(signal))
    return max(abs(np.sum(signal * window * np.exp(-2j * np.pi * f * n / RATE)))
               for f in hz * (1.0 + 0.001 * np.arange(-10, 11)))


class OfflineRender(harness.TempDirTestCase):
    def render(self, name, *options, length="3"):
        out = self.path(name)
        host("render", PATHS.bundle, "--out", out, "--length", length, "--rate", str(RATE), *options)
        return load_wav(out).audio

    def test_the_first_100_ms_after_loading_play_the_selected_bank(self):
        audio = self.render("sine.wav", *SINE_TONE, "--notes", "69:0-0.5:100", length="0.5")
        first = audio[:RATE // 10].sum(axis=1)
        fundamental = level_near(first, SINE_HZ)
        self.assertGreater(fundamental, 1.0)
        # "JI Harmonic", bank 0, has these partials within a few dB of its fundamental.
        for ratio in (2.0, 3.0, 4.0):
            with self.subTest(partial=ratio):
                self.assertLess(level_near(first, SINE_HZ * ratio), 1e-3 * fundamental)

    def test_two_renders_of_the_same_notes_are_identical(self):
        for blocks in (["--block", "512"], ["--random-blocks", "16:1024", "--seed", "5"]):
            with self.subTest(blocks=blocks):
                a = self.render("a.wav", *SOUND, "--notes", CHORDS, *blocks)
                b = self.render("b.wav", *SOUND, "--notes", CHORDS, *blocks)
                self.assertGreater(np.abs(a).max(), 0.01)
                self.assertTrue(np.array_equal(a, b), "the renders differ from sample %d on"
                                % int(np.argmax((a != b).any(axis=1))))


if __name__ == "__main__":
    harness.main()
