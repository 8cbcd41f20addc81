"""tools/render-demo, which the README's set-up command runs: it renders the demo WAV through
the headless host from the given bundle."""
import os
import subprocess

import numpy as np

import harness
from audio_checks import load_wav
from harness import PATHS


class RenderDemo(harness.TempDirTestCase):
    def script(self):
        return os.path.join(PATHS.source_dir, "tools", "render-demo")

    def test_renders_the_demo(self):
        out = self.path("demo.wav")
        facts = harness.run([self.script(), "--host", PATHS.host, PATHS.bundle, out])
        self.assertEqual(facts.result().args, ["ok"])
        self.assertEqual(facts.one("MIDI").int("notes"), 4)
        wav = load_wav(out)
        self.assertEqual((wav.rate, wav.channels, wav.bits, wav.frames), (48000, 2, 24, 8 * 48000))
        self.assertTrue(np.isfinite(wav.audio).all())

    def test_the_host_comes_from_the_environment(self):
        out = self.path("demo.wav")
        env = dict(os.environ, TESSAVINE_HOST=PATHS.host)
        done = subprocess.run([self.script(), PATHS.bundle, out], env=env, capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertTrue(os.path.isfile(out))

    def test_refuses_bad_arguments(self):
        for arguments in ([], [PATHS.bundle], ["--host", self.path("none"), PATHS.bundle, self.path("x.wav")],
                          ["--host", PATHS.host, self.path("none.vst3"), self.path("x.wav")]):
            with self.subTest(arguments=arguments):
                harness.run([self.script(), *arguments], expect_rc=2)
        self.assertFalse(os.path.exists(self.path("x.wav")))


if __name__ == "__main__":
    harness.main()
