"""The test host itself, checked with the probe instrument (probe/HostProbe.cpp), whose output
shows what the host delivered: notes on their exact samples, parameter changes at their
automation times, the same result for every block size, the state roundtrip, and the host's
failure codes."""
import os

import numpy as np

import harness
from audio_checks import assert_peak_near, load_wav, read_wav, spectral_peaks
from harness import PATHS, host


def key_frequency(key):
    return 440.0 * 2.0 ** ((key - 69) / 12.0)


class ProbeRender(harness.TempDirTestCase):
    def render(self, name, *options):
        out = self.path(name)
        facts = host("render", PATHS.probe, "--out", out, *options)
        rate, audio = read_wav(out)
        return facts, rate, audio

    def onsets(self, audio, level):
        return list(np.flatnonzero(audio[:, 1] - level > 0.5))

    def test_notes_land_on_their_exact_samples_at_any_block_size(self):
        notes = "69:0.1-0.3:100 72:0.25-0.5:100 76:0.7321-0.9:20"
        cases = [  # rate, block options
            (48000, ["--block", "512"]),
            (48000, ["--random-blocks", "1:300", "--seed", "7"]),
            (44100, ["--block", "1"]),
            (96000, ["--random-blocks", "64:4096", "--seed", "3"]),
        ]
        for rate, blocks in cases:
            with self.subTest(rate=rate, blocks=blocks):
                facts, got_rate, audio = self.render("n.wav", "--notes", notes, "--length", "1",
                                                     "--rate", str(rate), *blocks)
                self.assertEqual(got_rate, rate)
                self.assertEqual(audio.shape, (rate, 2))
                expected = [round(t * rate) for t in (0.1, 0.25, 0.7321)]
                self.assertEqual(self.onsets(audio, 0.25), expected)
                render = facts.one("RENDER")
                self.assertEqual(render.int("events_played"), 6)
                self.assertEqual(render.int("events_dropped"), 0)

    def test_block_size_does_not_change_the_output(self):
        notes = ["--notes", "60:0.05-0.4:90 67:0.3-0.9:90", "--length", "1",
                 "--automate", "0.5:Level=0.8", "--automate-text", "0.61:Level=0.3"]
        _, _, fixed = self.render("fixed.wav", *notes, "--block", "512")
        for seed in ("1", "2"):
            with self.subTest(seed=seed):
                facts, _, varied = self.render("random.wav", *notes, "--random-blocks", "1:2000", "--seed", seed)
                render = facts.one("RENDER")
                self.assertGreaterEqual(render.int("min_block"), 1)
                self.assertLessEqual(render.int("max_block"), 2000)
                np.testing.assert_array_equal(fixed, varied)

    def test_settings_and_automation_take_effect_on_their_samples(self):
        facts, rate, audio = self.render(
            "a.wav", "--length", "0.5", "--set", "Level=0.5",
            "--automate", "0.2:Level=0.75", "--automate-text", "0.3:#0=0.125", "--random-blocks", "100:700")
        level = audio[:, 1]
        np.testing.assert_allclose(level[:9600], 0.5, atol=1e-6)
        np.testing.assert_allclose(level[9600:14400], 0.75, atol=1e-6)
        np.testing.assert_allclose(level[14400:], 0.125, atol=1e-6)
        automated = facts.all("AUTOMATE")
        self.assertEqual([a.int("frame") for a in automated], [9600, 14400])
        self.assertEqual(facts.one("SET").args[:2], ["0", "Level"])

    def test_a_held_key_sounds_at_its_frequency(self):
        _, rate, audio = self.render("f.wav", "--notes", "69:0-0.5:100 60:0.5-1:100", "--length", "1")
        assert_peak_near(spectral_peaks(audio[:, 0], rate, 3, 0.05, 0.45), 440.0, 1.0)
        assert_peak_near(spectral_peaks(audio[:, 0], rate, 3, 0.55, 0.95), key_frequency(60), 1.0)

    def test_a_midi_file_plays_like_the_same_note_list(self):
        items = ["64:0.1-0.6:100", "67:0.35-0.8:70"]
        midi = harness.make_midi(self.path("m.mid"), *items)
        _, _, from_file = self.render("file.wav", "--midi", midi, "--length", "1")
        _, _, from_list = self.render("list.wav", "--notes", " ".join(items), "--length", "1")
        np.testing.assert_array_equal(from_file, from_list)

    def test_render_length_follows_the_midi_end_and_the_tail(self):
        facts, rate, audio = self.render("t.wav", "--notes", "60:0.1-0.6:100", "--tail", "0.25")
        self.assertEqual(audio.shape[0], round(0.85 * rate))
        self.assertEqual(facts.one("WROTE").int("frames"), audio.shape[0])

    def test_sample_formats(self):
        for bits, kind in (("16", "pcm"), ("24", "pcm"), ("32", "float")):
            with self.subTest(bits=bits):
                facts = host("render", PATHS.probe, "--out", self.path("b.wav"), "--bits", bits,
                             "--notes", "69:0-0.2:100", "--length", "0.25")
                wav = load_wav(self.path("b.wav"))
                self.assertEqual((wav.bits, wav.kind), (int(bits), kind))
                self.assertEqual(facts.one("WROTE")["type"], kind)
                np.testing.assert_allclose(wav.audio[100:, 1], 0.25, atol=1e-4)


class ProbeState(harness.TempDirTestCase):
    def level(self, facts, key="PARAM"):
        return next(p for p in facts.all(key) if p.args[1] == "Level")

    def test_roundtrip_restores_a_saved_parameter(self):
        facts = host("roundtrip", PATHS.probe, "--set-text", "Level=0.6")
        self.assertEqual(self.level(facts, "RESTORED").args[2], "0.600000")
        self.assertTrue(facts.one("ROUNDTRIP").flag("chunk_equal"))

    def test_roundtrip_reports_a_parameter_the_state_loses(self):
        facts = host("roundtrip", PATHS.probe, "--set", "Unsaved=0.9", expect_rc=5)
        mismatch = facts.one("MISMATCH")
        self.assertEqual(mismatch.args[1], "Unsaved")
        self.assertEqual((mismatch.num("saved"), mismatch.num("restored")), (0.9, 0.5))
        self.assertEqual(facts.one("ROUNDTRIP").args[0], "fail")
        self.assertEqual(facts.result().int("code"), 5)

    def test_state_and_chunk_files_restore_into_a_new_process(self):
        state, chunk = self.path("p.state"), self.path("p.chunk")
        host("save-state", PATHS.probe, "--set", "Level=0.875", "--out", state, "--chunk-out", chunk)
        for option, path in (("--state-in", state), ("--chunk-in", chunk)):
            with self.subTest(option=option):
                info = host("info", PATHS.probe, option, path)
                self.assertEqual(float(self.level(info).args[2]), 0.875)
                out = self.path("s.wav")
                host("render", PATHS.probe, option, path, "--out", out, "--length", "0.1")
                np.testing.assert_allclose(read_wav(out)[1][:, 1], 0.875, atol=1e-6)


class HostFailures(harness.TempDirTestCase):
    def assert_fails(self, code, *arguments):
        facts = harness.run([PATHS.host, *arguments], expect_rc=code)
        result = facts.result()
        self.assertEqual(result.args, ["fail"], facts.describe())
        self.assertEqual(result.int("code"), code)
        return facts

    def test_failures_have_their_own_exit_codes(self):
        out = self.path("x.wav")
        garbage = self.path("garbage.state")
        with open(garbage, "wb") as f:
            f.write(b"not a state")
        cases = [
            (2, "dance", PATHS.probe),
            (2, "render", PATHS.probe, "--length", "1"),
            (2, "render", PATHS.probe, "--out", out, "--notes", "60:0.5-0.2:100"),
            (2, "render", PATHS.probe, "--out", out, "--notes", "128:0-1:100"),
            (2, "render", PATHS.probe, "--out", out, "--notes", "60:0-1:0"),
            (2, "render", PATHS.probe, "--out", out, "--midi", self.path("missing.mid")),
            (2, "render", PATHS.probe, "--out", self.path("no/such/folder.wav"), "--length", "1"),
            (2, "info", PATHS.probe, "--state-in", garbage),
            (2, "info", PATHS.probe, "--rate", "0"),
            (2, "info", PATHS.probe, "--frobnicate"),
            (3, "info", self.path("missing.vst3")),
            (3, "info", PATHS.probe, "--plugin", "Somebody Else"),
            (4, "info", PATHS.probe, "--set", "Loudness=0.5"),
            (4, "info", PATHS.probe, "--set", "Level=1.5"),
            (4, "info", PATHS.probe, "--set", "Level=nan"),
            (4, "info", PATHS.probe, "--set", "#9999=0.5"),
            (4, "render", PATHS.probe, "--out", out, "--length", "1", "--automate", "0.5:Nothing=1"),
        ]
        for code, *arguments in cases:
            with self.subTest(arguments=arguments):
                self.assert_fails(code, *arguments)
        self.assertFalse(os.path.exists(out), "a failed render left a WAV file")

    def test_parameters_are_found_by_index_name_id_and_case(self):
        info = host("info", PATHS.probe)
        level = next(p for p in info.all("PARAM") if p.args[1] == "Level")
        for reference in ("#" + level.args[0], "Level", "level", level["id"]):
            with self.subTest(reference=reference):
                facts = host("info", PATHS.probe, "--set", reference + "=0.5")
                self.assertEqual(facts.one("SET").args[:3], [level.args[0], "Level", "0.500000"])


if __name__ == "__main__":
    harness.main()
