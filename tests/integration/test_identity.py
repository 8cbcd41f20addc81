"""The built bundle, loaded by the headless host: identity, buses and what the parameter list
promises to a host."""
import math

import harness
from harness import PATHS, host, own_parameters


class Identity(harness.TempDirTestCase):
    @classmethod
    def setUpClass(cls):
        cls.info = host("info", PATHS.bundle)

    def test_identity(self):
        plugin = self.info.one("PLUGIN")
        self.assertEqual(plugin["name"], "Tessavine")
        self.assertEqual(plugin["vendor"], "Vaskerel Audio")
        self.assertEqual(plugin["version"], "1.0.0")
        self.assertEqual(plugin["format"], "VST3")
        categories = plugin["category"].split("|")
        self.assertIn("Instrument", categories)
        self.assertIn("Synth", categories)
        self.assertTrue(plugin.flag("instrument"))
        self.assertEqual((plugin.int("inputs"), plugin.int("outputs")), (0, 2))
        self.assertEqual([c.args[0] for c in self.info.all("CLASS")], ["Tessavine"])

    def test_midi_in_no_midi_out(self):
        processor = self.info.one("PROCESSOR")
        self.assertEqual(processor["name"], "Tessavine")
        self.assertTrue(processor.flag("accepts_midi"))
        self.assertFalse(processor.flag("produces_midi"))
        self.assertFalse(processor.flag("midi_effect"))
        self.assertEqual(processor.int("latency_samples"), 0)
        tail = processor.num("tail_seconds")
        self.assertTrue(math.isfinite(tail) and tail >= 0.0, tail)

    def test_one_stereo_output_bus_and_no_input(self):
        buses = self.info.one("BUSES")
        self.assertEqual((buses.int("inputs"), buses.int("outputs")), (0, 1))
        self.assertEqual((buses.int("input_channels"), buses.int("output_channels")), (0, 2))
        bus = self.info.one("BUS")
        self.assertEqual(bus.args, ["output", "0", "Output"])
        self.assertEqual(bus.int("channels"), 2)
        self.assertEqual(bus["layout"], "Stereo")
        self.assertTrue(bus.flag("enabled") and bus.flag("main"))

    def test_a_fresh_instance_stands_at_its_declared_defaults(self):
        for p in self.info.all("PARAM"):
            with self.subTest(param=p.args[1]):
                default = p.num("default")
                self.assertTrue(0.0 <= default <= 1.0, p)
                self.assertAlmostEqual(float(p.args[2]), default, places=5)
                self.assertEqual(p["text"], p["default_text"])

    def test_parameter_names_and_ids_identify_one_parameter_each(self):
        params = self.info.all("PARAM")
        names = [p.args[1] for p in params]
        ids = [p["id"] for p in params]
        self.assertEqual(len(set(names)), len(names), "duplicate parameter names")
        self.assertEqual(len(set(ids)), len(ids), "duplicate parameter ids")
        self.assertTrue(all(name.strip() for name in names), "a parameter without a name")

    def test_the_parameter_summary_matches_the_list(self):
        summary = self.info.one("PARAMS")
        self.assertEqual(summary.int("own"), len(own_parameters(self.info)))
        bypass = [p for p in self.info.all("PARAM") if p.flag("bypass")]
        self.assertEqual(len(bypass), 1, "the VST3 wrapper adds exactly one bypass parameter")
        self.assertEqual(int(bypass[0].args[0]), summary.int("bypass"))
        everything = host("info", PATHS.bundle, "--all-params", "--no-choices")
        self.assertEqual(len(everything.all("PARAM")), summary.int("total"))
        self.assertEqual(everything.all("CHOICE"), [])

    def test_every_step_of_a_discrete_parameter_has_a_text(self):
        choices = {}
        for c in self.info.all("CHOICE"):
            choices.setdefault(c.args[0], []).append(c)
        for p in self.info.all("PARAM"):
            steps = p.int("steps")
            if not 1 < steps <= 128:
                continue
            with self.subTest(param=p.args[1]):
                listed = choices.get(p.args[0], [])
                self.assertEqual([int(c.args[1]) for c in listed], list(range(steps)))
                texts = [c.args[3] for c in listed]
                self.assertEqual(texts[0], p["min_text"])
                self.assertEqual(texts[-1], p["max_text"])
                self.assertEqual(len(set(texts)), steps, "two steps show the same text")

    def test_loads_alike_at_other_rates_and_block_sizes(self):
        def shape(info):
            return [(p.args[:2], p["default_text"]) for p in info.all("PARAM")], info.one("BUS").line

        for rate, block in (("44100", "64"), ("96000", "4096")):
            with self.subTest(rate=rate):
                other = host("info", PATHS.bundle, "--rate", rate, "--block", block)
                self.assertEqual(shape(other), shape(self.info))


if __name__ == "__main__":
    harness.main()
