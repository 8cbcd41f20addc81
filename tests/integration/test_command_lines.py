"""The command lines the README shows: the set-up builds every tool the README names."""
import os
import re

import harness
from harness import PATHS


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
