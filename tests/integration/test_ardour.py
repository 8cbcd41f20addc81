"""The built bundle in Ardour 7.3, a third-party VST3 host, through tools/tessavine-ardour
(it retries Ardour's own crashes; a failure that remains is real)."""
import os

import numpy as np

import harness
from audio_checks import load_wav
from harness import PATHS, own_parameters

NOTES = ["60:0.1-0.8:100", "64:0.1-0.8:100", "67:0.9-1.5:80"]
ARDOUR_TIMEOUT = 600


def ardour_render(*options, expect_rc=0):
    return harness.ardour("render", PATHS.bundle, *options, expect_rc=expect_rc, timeout=ARDOUR_TIMEOUT)


class Ardour(harness.TempDirTestCase):
    @classmethod
    def setUpClass(cls):
        cls.info = harness.host("info", PATHS.bundle)

    def test_ardour_sees_the_identity_and_the_parameters(self):
        facts = harness.ardour("info", PATHS.bundle, timeout=ARDOUR_TIMEOUT)
        scan = facts.one("SCAN")
        self.assertEqual((scan["name"], scan["vendor"], scan["version"]), ("Tessavine", "Vaskerel Audio", "1.0.0"))
        self.assertIn("Instrument", scan["category"].split("|"))
        self.assertIn("Synth", scan["category"].split("|"))
        self.assertEqual((scan.int("outputs"), scan.int("midi_inputs")), (2, 1))
        plugin = facts.one("PLUGIN")
        self.assertTrue(plugin.flag("instrument"))
        self.assertTrue(os.path.realpath(plugin["path"]).startswith(os.path.realpath(PATHS.bundle) + os.sep))

        # Both hosts list the same automatable parameters with the same defaults.
        ours = {p.args[1]: p.num("default") for p in self.info.all("PARAM") if p.flag("automatable")}
        theirs = {p.args[1]: p.num("default") for p in facts.all("PARAM")}
        self.assertEqual(sorted(theirs), sorted(ours))
        for name, default in ours.items():
            self.assertAlmostEqual(theirs[name], default, places=5, msg=name)

    def test_ardour_renders_midi(self):
        midi = harness.make_midi(self.path("chords.mid"), *NOTES)
        out = self.path("ardour.wav")
        facts = ardour_render("--midi", midi, "--out", out, "--tail", "1", "--rate", "48000", "--expect-sound")
        self.assertEqual(facts.one("REGION").int("notes"), 3)
        rendered = facts.one("RENDERED")
        self.assertEqual(int(rendered.args[1]), 120000)
        wav = load_wav(out)
        self.assertEqual((wav.rate, wav.channels, wav.frames), (48000, 2, 120000))
        self.assertTrue(np.isfinite(wav.audio).all())

    def test_the_state_chunk_alone_restores_every_parameter(self):
        settings = []
        for p in own_parameters(self.info) + [p for p in self.info.all("PARAM") if p.flag("bypass")]:
            settings += ["--set", "%s=%s" % (p.args[1], "0" if p.num("default") > 0.5 else "1")]
        midi = harness.make_midi(self.path("one.mid"), NOTES[0])
        facts = ardour_render("--midi", midi, "--out", self.path("roundtrip.wav"), "--tail", "0.5",
                              "--rate", "44100", "--roundtrip", "--state-only", *settings)
        roundtrip = facts.one("ROUNDTRIP")
        self.assertEqual(roundtrip.args, ["ok"])
        self.assertEqual(roundtrip.int("mismatches"), 0)
        self.assertEqual(len(facts.all("SET")), len(settings) // 2)


if __name__ == "__main__":
    harness.main()
