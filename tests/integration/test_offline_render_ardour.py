"""An export from Ardour 7.3, a third-party VST3 host: Ardour tells the plug-in that it renders
offline (VST3 kOffline, both in the process data and in a new setupProcessing before the export),
so two exports of one session are the same to the bit, random detune included, and the selected
bank plays from the first sample."""
import numpy as np

import harness
from audio_checks import load_wav
from harness import PATHS
from test_ardour import ardour_render
from test_offline_render import level_near

RATE = 48000

# Normalised values: "Wavetable A" is a choice of 20 (9 = "Sine"); slot 0 of key 69 alone, no
# octave layers; "Detune Random" keeps its default, so every note draws its detune.
SINE_TONE = {"Wavetable A": 9 / 19, "Voice Count": 0.0, "Complexity": 0.0, "Inversion": 0.0, "LFO Depth A": 0.0}
SINE_HZ = 261.6255653 * 5.0 / 3.0


class OfflineRenderArdour(harness.TempDirTestCase):
    def export(self, name, midi):
        out = self.path(name)
        settings = [a for item in SINE_TONE.items() for a in ("--set", "%s=%.6f" % item)]
        ardour_render("--midi", midi, "--out", out, "--tail", "0.5", "--rate", str(RATE), *settings)
        return load_wav(out).audio

    def test_two_exports_are_identical_and_play_the_selected_bank(self):
        midi = harness.make_midi(self.path("tone.mid"), "69:0-0.6:100", "69:0.7-1.0:90")
        a = self.export("a.wav", midi)
        b = self.export("b.wav", midi)

        self.assertGreater(np.abs(a).max(), 0.01)
        self.assertTrue(np.array_equal(a, b), "the exports differ from sample %d on"
                        % int(np.argmax((a != b).any(axis=1))))

        first = a[:RATE // 10].sum(axis=1)
        fundamental = level_near(first, SINE_HZ)
        self.assertGreater(fundamental, 0.1)
        for ratio in (2.0, 3.0, 4.0):
            with self.subTest(partial=ratio):
                self.assertLess(level_near(first, SINE_HZ * ratio), 1e-3 * fundamental)


if __name__ == "__main__":
    harness.main()
