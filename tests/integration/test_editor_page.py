"""The editor page as the built bundle's WebKitGTK view draws it, in the headless host under a
private Xvfb: 800 x 500 pixels, framed on all four sides, with no scroll bar. The picture is
kept in the build's test output (tests/integration/test-output/editor-page.png) for a person
to look at."""
import os
import subprocess

import harness
from harness import PATHS, Facts
from xdisplay import x_display

FRAME = (0x6B, 0x4A, 0x2F)


def is_frame(pixel):
    return all(abs(a - b) < 40 for a, b in zip(pixel, FRAME))


class EditorPage(harness.TempDirTestCase):
    def test_page_fills_the_editor_without_scroll_bars(self):
        output = os.path.join(os.getcwd(), "test-output")
        os.makedirs(output, exist_ok=True)
        shot = os.path.join(output, "editor-page.png")
        if os.path.exists(shot):
            os.remove(shot)

        with x_display() as env:
            command = [PATHS.host, "editor", PATHS.bundle, "--screenshot", shot]
            done = subprocess.run(command, capture_output=True, text=True, timeout=240, env=env)
        facts = Facts(done.stdout, done.stderr, done.returncode, command)
        self.assertEqual(done.returncode, 0, facts.describe())
        self.assertTrue(facts.one("EDITOR").flag("loaded"), facts.describe())
        self.assertTrue(facts.one("SCREENSHOT").flag("ok"), facts.describe())

        from PIL import Image
        image = Image.open(shot).convert("RGB")
        self.assertEqual(image.size, (800, 500))
        width, height = image.size

        # The page's 3 px frame lies on every edge: a scroll bar would cover the right or the
        # bottom one, and a page larger than the view would push them out of sight.
        for x in (0, 2, width - 3, width - 1):
            share = sum(is_frame(image.getpixel((x, y))) for y in range(height)) / height
            self.assertGreater(share, 0.98, "column %d" % x)
        for y in (0, 2, height - 3, height - 1):
            share = sum(is_frame(image.getpixel((x, y))) for x in range(width)) / width
            self.assertGreater(share, 0.98, "row %d" % y)

        # Inside the frame: the paper, not an empty or failed view.
        r, g, b = image.getpixel((400, 460))
        self.assertTrue(r > 200 and g > 190 and b > 160 and r > b, (r, g, b))


if __name__ == "__main__":
    harness.main()
