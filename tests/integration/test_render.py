"""The built bundle renders MIDI in the headless host: exact length and format, finite output,
at several rates and block sizes, with parameters at their extremes and under automation.

Sound checks go here as the instrument grows: render() returns the audio, and
audio_checks.spectral_peaks / assert_peak_near measure what it plays."""
import numpy as np

import harness
from audio_checks import load_wav
from harness import PATHS, host, own_parameters

CHORDS = ["60:0.1-0.8:100", "64:0.1-0.8:100", "67:0.1-0.8:100", "62:0.9-1.5:80", "69:1.2-1.6:127"]


class Render(harness.TempDirTestCase):
    def render(self, *options, length="2", rate="48000"):
        out = self.path("out.wav")
        facts = host("render", PATHS.bundle, "--out", out, "--length", length, "--rate", rate, *options)
        wav = load_wav(out)
        frames = round(float(length) * int(rate))
        self.assertEqual((wav.rate, wav.channels, wav.frames), (int(rate), 2, frames))
        self.assertEqual(facts.one("RENDER").int("frames"), frames)
        self.assertTrue(facts.one("CHECK").flag("finite"))
        self.assertTrue(np.isfinite(wav.audio).all(), "NaN or infinite samples in the WAV")
        self.assertLessEqual(np.abs(wav.audio).max(), 4.0, "output far beyond full scale")
        return facts, wav

    def test_a_midi_file_at_48k(self):
        midi = harness.make_midi(self.path("chords.mid"), *CHORDS)
        facts, wav = self.render("--midi", midi, "--block", "512")
        render = facts.one("RENDER")
        self.assertEqual((render.int("events_played"), render.int("events_dropped")), (10, 0))
        self.assertEqual(wav.kind, "float")
        check = harness.ardour("check-wav", self.path("out.wav"), "--expect-frames", "96000",
                               "--expect-rate", "48000", "--expect-channels", "2", "--expect-bits", "32")
        self.assertEqual(check.all("CHECK")[-1].args, ["ok"])

    def test_rates_and_block_sizes(self):
        cases = [
            ("44100", ["--random-blocks", "1:2048", "--seed", "11"], "24"),
            ("96000", ["--block", "32"], "32"),
            ("48000", ["--block", "1"], "16"),
            ("88200", ["--block", "4096"], "32"),
        ]
        for rate, blocks, bits in cases:
            with self.subTest(rate=rate, blocks=blocks):
                self.render("--notes", " ".join(CHORDS), *blocks, "--bits", bits, rate=rate,
                            length="0.5" if blocks == ["--block", "1"] else "2")

    def test_parameters_at_their_extremes(self):
        info = host("info", PATHS.bundle)
        own = own_parameters(info)
        for value in ("0", "1"):
            with self.subTest(value=value):
                settings = [a for p in own for a in ("--set", "#%s=%s" % (p.args[0], value))]
                self.render("--notes", " ".join(CHORDS), *settings)

    def test_automating_every_parameter_while_notes_sound(self):
        info = host("info", PATHS.bundle)
        moves = []
        for n, p in enumerate(own_parameters(info)):
            index = p.args[0]
            moves += ["--automate", "%.3f:#%s=1" % (0.2 + 0.01 * n, index),
                      "--automate", "%.3f:#%s=0" % (0.7 + 0.01 * n, index),
                      "--automate", "%.3f:#%s=%s" % (1.3 + 0.01 * n, index, p["default"])]
        moves += ["--automate", "1.0:Bypass=1", "--automate", "1.1:Bypass=0"]
        facts, _ = self.render("--notes", " ".join(CHORDS), *moves, "--random-blocks", "16:1024")
        self.assertEqual(len(facts.all("AUTOMATE")), len(moves) // 2)

    def test_sustain_pedal_and_pitch_wheel(self):
        self.render("--notes", "cc:64:0.05:127 60:0.1-0.3:100 pb:0.2:8191 pb:0.4:-8192 cc:64:1.0:0 pb:1.2:0")

    def test_the_wheels_change_no_sound_as_the_readme_says(self):
        # At the widest bend range, the pitch wheel at both ends and the mod wheel at full.
        widest = ("--set-text", "Pitch Bend Range=48")
        _, still = self.render("--notes", "60:0.1-1.5:100", *widest)
        _, moved = self.render("--notes", "60:0.1-1.5:100 pb:0.05:8191 cc:1:0.05:127 pb:0.8:-8192", *widest)
        self.assertTrue(np.array_equal(still.audio, moved.audio), "the wheels changed the sound: the README says they do not")


if __name__ == "__main__":
    harness.main()
