"""The command lines the README shows: the set-up builds every tool the README names, and the
tools answer help, bad options and a missing display with a message and an exit code, never a
crash."""
import os
import re
import subprocess

import harness
from harness import PATHS

# A display number that no test's Xvfb takes (xdisplay.py draws from 100..30000).
NO_DISPLAY = ":65000"

# program, arguments (BUNDLE is the bundle under test), environment, exit code, the stream that
# carries the answer and the text it starts with.
CASES = [
    ("page_server", ["--help"], {}, 0, "stdout", "usage: tessavine-page-server"),
    ("page_server", ["-h"], {}, 0, "stdout", "usage: tessavine-page-server"),
    ("page_server", ["--port", "8080", "--bogus"], {}, 2, "stderr", "tessavine-page-server: unknown option --bogus"),
    ("page_server", ["--port"], {}, 2, "stderr", "tessavine-page-server: missing value after --port"),
    ("host", ["--help"], {}, 0, "stdout", "usage: tessavine-host"),
    ("host", ["editor", "BUNDLE"], {"DISPLAY": NO_DISPLAY}, 7, "stdout", "RESULT fail code=7 msg=\"the editor needs an X display"),
    ("render_demo", ["--help"], {}, 0, "stdout", "render-demo: renders a short demo"),
    ("make_artwork", ["--help"], {}, 0, "stdout", "Draws the editor page's two pictures"),
    ("make_artwork", ["--bogus"], {}, 2, "stderr", "make-artwork: unknown option --bogus"),
]


def program(name):
    tools = os.path.join(PATHS.source_dir, "tools")
    return {"page_server": PATHS.page_server, "host": PATHS.host,
            "render_demo": os.path.join(tools, "render-demo"), "make_artwork": os.path.join(tools, "make-artwork")}[name]


class CommandLines(harness.TempDirTestCase):
    def test_help_bad_options_and_no_display(self):
        for name, arguments, env, code, stream, text in CASES:
            with self.subTest(program=name, arguments=arguments, env=env):
                command = [program(name), *(PATHS.bundle if a == "BUNDLE" else a for a in arguments)]
                # In a folder of its own: a tool that took an option for a file name writes there.
                done = subprocess.run(command, capture_output=True, text=True, timeout=120, stdin=subprocess.DEVNULL,
                                      env=dict(os.environ, **env), cwd=self.tmp)
                what = "exit %d\nstdout:\n%s\nstderr:\n%s" % (done.returncode, done.stdout, done.stderr)
                self.assertEqual(done.returncode, code, what)
                self.assertTrue(getattr(done, stream).startswith(text), what)
                if code == 0:
                    self.assertEqual(done.stderr, "", what)


class ReadmeCommands(harness.TempDirTestCase):
    def test_the_set_up_builds_every_tool_the_readme_shows(self):
        with open(os.path.join(PATHS.source_dir, "README.md")) as f:
            shown = sorted(set(re.findall(r"\bbuild/(tools/[^\s`]+)", f.read())))
        with open(os.path.join(PATHS.source_dir, "tools", "setup-and-demo")) as f:
            targets = re.search(r"--target ([^\n]+)", f.read()).group(1).split()
        # The tree these tests run in; the README's build/ is the set-up's.
        tree = os.path.dirname(os.path.dirname(os.path.dirname(PATHS.host)))
        self.assertTrue(shown, "the README shows no tool")
        for path in shown:
            with self.subTest(path=path):
                self.assertTrue(os.path.isfile(os.path.join(tree, path)), "no such program in the build")
                self.assertIn(os.path.basename(path), targets, "tools/setup-and-demo does not build it")


if __name__ == "__main__":
    harness.main()
