"""The built bundle's state as a host keeps it: saved by one instance and restored into
another, through state files, and handed damaged bytes."""
import random

import numpy as np

import harness
from audio_checks import read_wav
from harness import PATHS, host, own_parameters


JUCE_TAIL_MAGIC = b"JUCEPrivateData"


def split_chunk(chunk):
    """(the plug-in's own state, the VST3 wrapper's tail). JUCE's wrapper appends an 8-byte 0,
    its private data, the private data's size as 8 bytes and the text "JUCEPrivateData"."""
    if not chunk.endswith(JUCE_TAIL_MAGIC) or len(chunk) < len(JUCE_TAIL_MAGIC) + 16:
        return chunk, b""
    size_at = len(chunk) - len(JUCE_TAIL_MAGIC) - 8
    private_size = int.from_bytes(chunk[size_at:size_at + 8], "little")
    own_end = size_at - private_size - 8
    return chunk[:own_end], chunk[own_end:]


def values(facts, key="PARAM"):
    return {p.args[1]: (p.args[2], p["text"]) for p in facts.all(key)}


def changed_settings(info):
    """--set-text options that move every own parameter and the bypass away from its default,
    to the end of its range whose text differs from the default's."""
    options = []
    for p in own_parameters(info) + [p for p in info.all("PARAM") if p.flag("bypass")]:
        target = p["max_text"] if p["max_text"] != p["default_text"] else p["min_text"]
        options += ["--set-text", "#%s=%s" % (p.args[0], target)]
    return options


class State(harness.TempDirTestCase):
    @classmethod
    def setUpClass(cls):
        cls.defaults = host("info", PATHS.bundle)

    def test_a_fresh_state_survives_the_roundtrip(self):
        facts = host("roundtrip", PATHS.bundle)
        self.assertTrue(facts.one("ROUNDTRIP").flag("chunk_equal"))
        self.assertEqual(values(facts, "SAVED"), values(facts, "RESTORED"))

    def test_changed_parameters_survive_the_roundtrip(self):
        settings = changed_settings(self.defaults)
        facts = host("roundtrip", PATHS.bundle, *settings)
        self.assertEqual(facts.one("ROUNDTRIP").int("mismatches"), 0)
        restored = values(facts, "RESTORED")
        self.assertEqual(restored["Bypass"][1], "On")
        for p in own_parameters(self.defaults):
            with self.subTest(param=p.args[1]):
                self.assertNotEqual(restored[p.args[1]][1], p["default_text"])

    def test_a_state_file_restores_in_a_new_process(self):
        state, chunk = self.path("t.state"), self.path("t.chunk")
        saved = host("save-state", PATHS.bundle, *changed_settings(self.defaults), "--out", state, "--chunk-out", chunk)
        expected = values(host("info", PATHS.bundle, "--state-in", state))
        self.assertNotEqual(expected, values(self.defaults))
        self.assertEqual(values(host("info", PATHS.bundle, "--chunk-in", chunk)), expected)
        # The restored instance saves the same bytes again.
        again = self.path("again.chunk")
        host("save-state", PATHS.bundle, "--state-in", state, "--out", self.path("again.state"), "--chunk-out", again)
        with open(chunk, "rb") as a, open(again, "rb") as b:
            self.assertEqual(a.read(), b.read())
        self.assertEqual(len(saved.all("STATE")), 2)
        host("render", PATHS.bundle, "--state-in", state, "--notes", "60:0-0.3:100", "--length", "0.5",
             "--out", self.path("s.wav"))

    def saved_chunk(self):
        chunk = self.path("good.chunk")
        host("save-state", PATHS.bundle, *changed_settings(self.defaults), "--out", self.path("good.state"),
             "--chunk-out", chunk)
        with open(chunk, "rb") as f:
            return f.read()

    def assert_survives(self, data):
        path = self.path("damaged.chunk")
        with open(path, "wb") as f:
            f.write(data)
        out = self.path("d.wav")
        host("render", PATHS.bundle, "--chunk-in", path, "--notes", "60:0-0.3:100 67:0.1-0.4:90",
             "--length", "0.5", "--out", out)
        self.assertTrue(np.isfinite(read_wav(out)[1]).all())
        host("roundtrip", PATHS.bundle, "--chunk-in", path)
        return path

    def test_damaged_state_is_survived(self):
        """Damaged bytes must neither crash the plug-in nor make it play NaN; bytes that are no
        state at all must change nothing. The size field of the VST3 wrapper's own tail is
        left alone here (see the next test)."""
        good = self.saved_chunk()
        own, tail = split_chunk(good)
        size_field = range(len(own) + len(tail) - len(JUCE_TAIL_MAGIC) - 8, len(own) + len(tail) - len(JUCE_TAIL_MAGIC))
        rng = random.Random(20240611)
        invalid = {
            "empty": b"",
            "random": bytes(rng.randrange(256) for _ in range(300)),
            "one byte": good[:1],
            "eight bytes": good[:8],
            "zeros": bytes(len(good)),
        }
        damaged = dict(invalid)
        for cut in sorted({len(own) // 2, len(own), len(good) // 2, len(good) - 1}):
            damaged["cut at %d" % cut] = good[:cut]
        for n in range(8):
            flipped = bytearray(good)
            for _ in range(1 + n):
                position = rng.choice([i for i in range(len(good)) if i not in size_field])
                flipped[position] ^= 1 << rng.randrange(8)
            damaged["bit flips %d" % n] = bytes(flipped)

        for name, data in damaged.items():
            with self.subTest(damage=name):
                path = self.assert_survives(data)
                if name in invalid:
                    self.assertEqual(values(host("info", PATHS.bundle, "--chunk-in", path)), values(self.defaults))

    def test_a_damaged_size_in_the_wrappers_tail_is_survived(self):
        """The VST3 wrapper's "JUCEPrivateData" tail carries a size field; a damaged one must not
        make the wrapper read outside the chunk (the build patches JUCE 7.0.5's wrapper)."""
        good = bytearray(self.saved_chunk())
        good[-len(JUCE_TAIL_MAGIC) - 2] ^= 0x80
        self.assert_survives(bytes(good))


if __name__ == "__main__":
    harness.main()
