"""The editor page in WebKitGTK through the built bundle: the test host opens the editor under a
private Xvfb with a held chord, the pointer clicks each tab and the preset name, and a
screenshot of each is kept in the build's test output (screenshots/ beside this test's run).
The Tuning tab must show the tuning panel, the Voice tab the lit keys. Skipped where the test
host has no editor command."""
import os
import subprocess
import time
import unittest

import harness
from harness import PATHS

try:
    from xdisplay import x_display
except ImportError:          # trees without the editor window
    x_display = None

# Centres of the tab buttons and the preset name in page pixels (the page fills the window).
TARGETS = [("voice", (415, 37)), ("tuning", (497, 37)), ("synth", (580, 37)), ("effects", (667, 37)),
           ("presets", (400, 70))]
PANEL_GROUND = (0xF6, 0xEF, 0xDC)      # the tuning panel's cream
KEY_LIGHT = (0x6B, 0x7D, 0x2A)         # a lit key at full gain


def host_has_editor():
    done = subprocess.run([PATHS.host, "--help"], capture_output=True, text=True, timeout=60)
    return x_display is not None and "\n  editor " in done.stdout + done.stderr


def share_near(image, colour, tolerance=12):
    """The share of the image's pixels within the tolerance of a colour."""
    pixels = image.getdata()
    near = sum(1 for p in pixels if all(abs(a - b) <= tolerance for a, b in zip(p, colour)))
    return near / (image.size[0] * image.size[1])


def find_editor_window(env, deadline):
    """The position of the host's 800 x 500 top-level window."""
    while time.time() < deadline:
        tree = subprocess.run(["xwininfo", "-root", "-children"], capture_output=True, text=True, env=env).stdout
        for line in tree.splitlines():
            if "800x500+" in line:
                window = line.split()[0]
                info = subprocess.run(["xwininfo", "-id", window], capture_output=True, text=True, env=env).stdout
                fields = dict(l.strip().split(":", 1) for l in info.splitlines() if ":" in l)
                return int(fields["Absolute upper-left X"]), int(fields["Absolute upper-left Y"])
        time.sleep(0.2)
    raise AssertionError("no editor window appeared")


class PanelInWebKit(harness.TempDirTestCase):
    def test_each_tab_renders_and_is_kept_as_a_screenshot(self):
        if not host_has_editor():
            self.skipTest("the test host has no editor command in this tree")
        from PIL import Image

        out = os.path.join(os.getcwd(), "screenshots")
        os.makedirs(out, exist_ok=True)
        home = self.path("home")
        os.makedirs(home)
        with x_display() as env:
            env = dict(env, HOME=home)
            host = subprocess.Popen([PATHS.host, "editor", PATHS.bundle, "--hold-notes", "60,64,67", "--seconds", "40"],
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env)
            try:
                left, top = find_editor_window(env, time.time() + 120)
                time.sleep(4)            # the page loads and the first note events arrive
                shots = {}
                for name, (x, y) in TARGETS:
                    subprocess.run(["xdotool", "mousemove", "--sync", str(left + x), str(top + y), "click", "1"],
                                   env=env, check=True, timeout=30)
                    # The pointer leaves for an empty corner, so no hover or title shows in the picture.
                    subprocess.run(["xdotool", "mousemove", "--sync", str(left + 795), str(top + 495)],
                                   env=env, check=True, timeout=30)
                    time.sleep(1.2)
                    path = os.path.join(out, "%s.png" % name)
                    subprocess.run(["import", "-window", "root", "-crop", "800x500+%d+%d" % (left, top), "+repage", path],
                                   env=env, check=True, timeout=60)
                    shots[name] = Image.open(path).convert("RGB")
            finally:
                host.terminate()
                try:
                    host.communicate(timeout=60)
                except subprocess.TimeoutExpired:
                    host.kill()
                    host.communicate()

        for name, image in shots.items():
            self.assertEqual(image.size, (800, 500), name)
            self.assertGreater(len(image.getcolors(1 << 20) or []), 10, "%s shows no page" % name)
        # The panel's even cream covers much of the Tuning tab; the paper elsewhere only in spots.
        panel = share_near(shots["tuning"], PANEL_GROUND, 4)
        self.assertGreater(panel - share_near(shots["voice"], PANEL_GROUND, 4), 0.2, "the tuning panel is not shown")
        self.assertGreater(share_near(shots["voice"], KEY_LIGHT, 40), 0.002, "no key is lit")
        # The preset browser covers the page in a dark layer.
        dark = share_near(shots["presets"], (0x18, 0x12, 0x0D), 30)
        self.assertGreater(dark, 0.3, "the preset browser is not shown")


if __name__ == "__main__":
    harness.main()
