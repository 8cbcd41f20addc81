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


# How long the page may take to show what a click asks for on a busy machine.
PAINT_DEADLINE_S = 120


def painted(image):
    return len(image.getcolors(1 << 20) or []) > 10


def keys_lit(image):
    return share_near(image, KEY_LIGHT, 40) > 0.002


# What each picture must show before it is kept (the page paints a moment after each click).
SHOWS = {
    "voice": lambda image: painted(image) and keys_lit(image),
    "tuning": lambda image: painted(image) and share_near(image, PANEL_GROUND, 4) > 0.2,
    "synth": painted,
    "effects": painted,
    "presets": lambda image: painted(image) and share_near(image, (0x18, 0x12, 0x0D), 30) > 0.3,
}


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

            def screenshot(path, left, top):
                subprocess.run(["import", "-window", "root", "-crop", "800x500+%d+%d" % (left, top), "+repage", path],
                               env=env, check=True, timeout=60)
                return Image.open(path).convert("RGB")

            def screenshot_showing(path, left, top, shows):
                """Screenshots until one shows what is wanted, or the deadline has passed; the last one."""
                deadline = time.time() + PAINT_DEADLINE_S
                while True:
                    image = screenshot(path, left, top)
                    if shows(image) or time.time() > deadline:
                        return image
                    time.sleep(0.2)

            # The editor stays open until the test ends it.
            host = subprocess.Popen([PATHS.host, "editor", PATHS.bundle, "--hold-notes", "60,64,67", "--seconds", "3600"],
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env)
            try:
                left, top = find_editor_window(env, time.time() + 120)
                # The page has loaded and the first note events have arrived.
                screenshot_showing(self.path("loaded.png"), left, top, SHOWS["voice"])
                shots = {}
                for name, (x, y) in TARGETS:
                    subprocess.run(["xdotool", "mousemove", "--sync", str(left + x), str(top + y), "click", "1"],
                                   env=env, check=True, timeout=30)
                    # The pointer leaves for an empty corner, so no hover or title shows in the picture.
                    subprocess.run(["xdotool", "mousemove", "--sync", str(left + 795), str(top + 495)],
                                   env=env, check=True, timeout=30)
                    shots[name] = screenshot_showing(os.path.join(out, "%s.png" % name), left, top, SHOWS[name])
            finally:
                host.terminate()
                try:
                    host.communicate(timeout=60)
                except subprocess.TimeoutExpired:
                    host.kill()
                    host.communicate()

        for name, image in shots.items():
            self.assertEqual(image.size, (800, 500), name)
            self.assertTrue(painted(image), "%s shows no page" % name)
        # The panel's even cream covers much of the Tuning tab; the paper elsewhere only in spots.
        panel = share_near(shots["tuning"], PANEL_GROUND, 4)
        self.assertGreater(panel - share_near(shots["voice"], PANEL_GROUND, 4), 0.2, "the tuning panel is not shown")
        self.assertTrue(keys_lit(shots["voice"]), "no key is lit")
        # The preset browser covers the page in a dark layer.
        self.assertTrue(SHOWS["presets"](shots["presets"]), "the preset browser is not shown")


if __name__ == "__main__":
    harness.main()
