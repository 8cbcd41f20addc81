"""The built bundle puts out no DC: a wavetable frame with a mean would make the output a constant
offset, which the reverb builds up and every note-on and note-off turns into a thump below 20 Hz.
Each bank alone, every factory preset, and staccato chords of the bank that had the most."""
import os
import re

import numpy as np

import harness
from audio_checks import below, dc_offset, load_wav
from harness import PATHS, host

PHRASE = "48:0-5:100 60:0-5:100 64:0-5:100 67:0-5:100 53:5-10:100 65:5-10:100 69:5-10:100 72:5-10:100"


def factory_presets(info):
    """(name, host options) of every factory preset over the defaults, read from the preset table
    in the sources, since a host cannot load one: each value is the table's text, or for a
    discrete parameter the choice of that index, and the temperament is the table's row."""
    def read(*path):
        with open(os.path.join(PATHS.source_dir, "source", *path)) as f:
            return f.read()

    names = dict(re.findall(r'P::(\w+), "\w+", "([^"]+)"', read("common", "Parameters.h")))
    table = read("presets", "FactoryPresets.cpp")
    arrays = {m[1]: re.findall(r'\{ P::(\w+), "([^"]*)" \}', m[2])
              for m in re.finditer(r"FactoryParameterValue (\w+)\[\]\s*\{(.*?)\};", table, re.S)}
    indices = {p.args[1]: p.args[0] for p in info.all("PARAM")}
    choices = {(c.args[0], c.args[1]): c.args[2] for c in info.all("CHOICE")}

    def option(parameter, text):
        name = names[parameter]
        choice = choices.get((indices[name], text))
        return ["--set", "%s=%s" % (name, choice)] if choice else ["--set-text", "%s=%s" % (name, text)]

    return [(name, [o for p, t in arrays.get(array, []) + [("temperamentPreset", row)] for o in option(p, t)])
            for name, array, row in re.findall(r'\{ "([^"]+)", "[^"]+", (\w+), [^,]+, (\d+),', table)]


class NoDc(harness.TempDirTestCase):
    def render(self, notes, length, *options):
        out = self.path("out.wav")
        host("render", PATHS.bundle, "--out", out, "--notes", notes, "--length", length, *options)
        return load_wav(out)

    def test_every_bank_alone_keeps_its_dc_60_db_below_its_sound(self):
        info = host("info", PATHS.bundle)
        bank = next(p.args[0] for p in info.all("PARAM") if p.args[1] == "Wavetable A")
        for choice in (c for c in info.all("CHOICE") if c.args[0] == bank):
            # One key at Position A 0, then 0.5 from 1 s and 1 from 2 s; each measured once settled.
            wav = self.render("60:0-3:100", "3", "--set", "Wavetable A=" + choice.args[2],
                              "--set-text", "LFO Depth A=0", "--set-text", "Attack=0.005", "--set-text", "Position A=0",
                              "--automate", "1.0:Position A=0.5", "--automate", "2.0:Position A=1")
            for second, position in enumerate(("0", "0.5", "1")):
                for channel in (0, 1):
                    part = wav.audio[int((second + 0.4) * wav.rate):(second + 1) * wav.rate, channel]
                    dc = abs(dc_offset(part))
                    with self.subTest(bank=choice.args[3], position=position, channel=channel):
                        self.assertLess(20 * np.log10(max(dc, 1e-12) / (part - dc).std()), -60.0)

    def test_factory_presets_with_a_phrase(self):
        presets = factory_presets(host("info", PATHS.bundle))
        self.assertEqual(len(presets), 12)
        for name, settings in presets:
            wav = self.render(PHRASE, "10", *settings)
            with self.subTest(preset=name):
                self.assertLessEqual(np.abs(wav.audio.mean(axis=0)).max(), 1e-3)

    def test_staccato_chords_make_no_thump_below_20_hz(self):
        notes = ["%d:%.2f-%.2f:100" % (key, start / 4, start / 4 + 0.1) for start in range(16) for key in (60, 64, 67, 72)]
        wav = self.render(" ".join(notes), "5", "--set-text", "Wavetable A=Dark Matter",
                          "--set-text", "Attack=0.005", "--set-text", "Release=0.02")
        for channel in (0, 1):
            self.assertLessEqual(np.abs(below(wav.audio[:, channel], wav.rate, 20.0)).max(), 0.01)


if __name__ == "__main__":
    harness.main()
