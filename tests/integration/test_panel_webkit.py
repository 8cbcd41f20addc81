"""The editor page in WebKitGTK through the built bundle: the test host opens the editor under a
private Xvfb with a held chord, the pointer clicks each tab and the preset name, and a
screenshot of each is kept in the build's test output (screenshots/ beside this test's run).
The Tuning tab must show the tuning panel, the Voice tab the lit keys. With scales of 12, 19 and
72 degrees and each table view on show, the pointer must reach the right-hand column's A4 REF
knob, "Load .KBM" and "Load .SCL" at their centres. Skipped where the test host has no editor
command.

The pitch circle's labels, placed by WebKit's own measure of their text, are checked in a WebKit
view of the page files with the stand-in backend of tests/web (no host needed): skipped where
Python has no GObject bindings for WebKit2GTK 4.0 (python3-gi, gir1.2-webkit2-4.0)."""
import json
import math
import os
import re
import struct
import subprocess
import time
import unittest

import harness
from harness import PATHS
from webkit_scripts import BINDINGS, evaluate, stand_in_page, until

try:
    from xdisplay import x_display
except ImportError:          # trees without the editor window
    x_display = None


# Centres of the tab buttons and the preset name in page pixels (the page fills the window).
TARGETS = [("voice", (415, 37)), ("tuning", (497, 37)), ("synth", (580, 37)), ("effects", (667, 37)),
           ("presets", (400, 70))]
PANEL_GROUND = (0xF6, 0xEF, 0xDC)      # the tuning panel's cream
TABLE_HEAD = (0xEA, 0xDF, 0xC6)        # a table's header cells
# The Tuning tab's view buttons and the right-hand column's controls, centres in page pixels.
VIEW_BUTTONS = {"matrix": (334, 114), "rotation": (464, 114)}
REFERENCE_KNOB = (649, 159)
INDICATOR_RADIUS = 12                  # a point on the knob's indicator line, from its centre
LOAD_KBM = (705, 315)
LOAD_SCL = (593, 315)
VIEW_AREA = (215, 125, 525, 470)
CUSTOM_TEMPERAMENT = 10                # the temperament menu's "Custom"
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


def indicator_at(image, angle):
    """Whether the A4 REF knob's dark indicator line points at the angle (degrees clockwise from
    the top): the darkest pixel near that point of the line."""
    x = REFERENCE_KNOB[0] + INDICATOR_RADIUS * math.sin(math.radians(angle))
    y = REFERENCE_KNOB[1] - INDICATOR_RADIUS * math.cos(math.radians(angle))
    around = [image.getpixel((round(x) + dx, round(y) + dy)) for dx in (-1, 0, 1) for dy in (-1, 0, 1)]
    return min(sum(p) for p in around) < 330


def chunk_with_scale(chunk, degrees):
    """The plug-in's own state bytes (\"VC2!\", size, XML) with an equal division of the octave into
    `degrees` steps as its scale."""
    size = struct.unpack("<I", chunk[4:8])[0]
    xml = chunk[8:8 + size].rstrip(b"\0").decode()
    cents = ",".join("%.6f" % (i * 1200.0 / degrees) for i in range(degrees + 1))
    xml = re.sub(r'intervals="[^"]*"', 'intervals="%s"' % cents, xml, count=1)
    xml = re.sub(r'scaleName="[^"]*"', 'scaleName="%d-EDO"' % degrees, xml, count=1)
    xml = re.sub(r' enabledIntervals="[^"]*"', "", xml, count=1)
    # The temperament menu on "Custom", or its own temperament would replace the scale.
    xml = re.sub(r'(<PARAM id="tuning_temperamentPreset" value=")[^"]*"', r'\g<1>%d"' % CUSTOM_TEMPERAMENT, xml, count=1)
    xml = re.sub(r' preset="[^"]*"', ' preset="%d"' % CUSTOM_TEMPERAMENT, xml, count=1)
    body = xml.encode() + b"\0"
    return b"VC2!" + struct.pack("<I", len(body)) + body + chunk[8 + size:]


class EditorSession:
    """The test host's editor window under a private display, driven by the pointer and seen
    through screenshots."""

    def __init__(self, env, left, top):
        self.env, self.left, self.top = env, left, top
        self.last = None

    def xdotool(self, *args):
        subprocess.run(["xdotool", *args], env=self.env, check=True, timeout=30)

    def click(self, point):
        self.xdotool("mousemove", "--sync", str(self.left + point[0]), str(self.top + point[1]), "click", "1")
        self.xdotool("mousemove", "--sync", str(self.left + 795), str(self.top + 495))

    def drag_up(self, point, pixels):
        x, y = self.left + point[0], self.top + point[1]
        self.xdotool("mousemove", "--sync", str(x), str(y), "mousedown", "1")
        for step in range(1, 9):
            self.xdotool("mousemove", "--sync", str(x), str(y - pixels * step // 8))
        self.xdotool("mouseup", "1")
        self.xdotool("mousemove", "--sync", str(self.left + 795), str(self.top + 495))

    def shot(self):
        from PIL import Image
        done = subprocess.run(["import", "-window", "root", "-crop", "800x500+%d+%d" % (self.left, self.top), "+repage", "png:-"],
                              env=self.env, check=True, timeout=60, capture_output=True)
        import io
        return Image.open(io.BytesIO(done.stdout)).convert("RGB")

    def until(self, condition, seconds, every=None):
        """Waits until condition(screenshot) holds, doing `every` between tries; the last result."""
        deadline = time.time() + seconds
        while True:
            if every:
                every()
            image = self.shot()
            self.last = image
            if condition(image) or time.time() > deadline:
                return condition(image)
            time.sleep(0.3)

    def has_window(self, name):
        tree = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True, env=self.env).stdout
        return '"%s"' % name in tree

    def until_window(self, name, seconds):
        deadline = time.time() + seconds
        while not self.has_window(name):
            if time.time() > deadline:
                return False
            time.sleep(0.2)
        return True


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

    def test_the_right_hand_column_takes_the_pointer_over_the_table_views(self):
        if not host_has_editor():
            self.skipTest("the test host has no editor command in this tree")
        chunk = self.path("chunk")
        harness.host("save-state", PATHS.bundle, "--out", self.path("state"), "--chunk-out", chunk)
        with open(chunk, "rb") as f:
            original = f.read()
        for degrees in (12, 19, 72):
            scale = self.path("scale-%d" % degrees)
            with open(scale, "wb") as f:
                f.write(chunk_with_scale(original, degrees))
            # A home of its own for each editor: WebKit keeps its data there.
            home = self.path("home-%d" % degrees)
            os.makedirs(home)
            with self.subTest(degrees=degrees), x_display() as env:
                output = self.check_column(dict(env, HOME=home), scale, degrees)
                # The editor's instance took the scale: its state after the restore holds it.
                restored = re.search(r"^STATE restored .*chunk_bytes=(\d+)", output, re.M)
                self.assertTrue(restored, "the host did not restore the scale")
                if degrees > 12:
                    self.assertGreater(int(restored.group(1)), len(original) + 5 * (degrees - 12), output)

    def check_column(self, env, scale, degrees):
        """Drives the column at one scale size; the host's output."""
        host = subprocess.Popen([PATHS.host, "editor", PATHS.bundle, "--chunk-in", scale, "--seconds", "120"],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env)
        session = None
        try:
            left, top = find_editor_window(env, time.time() + 120)
            session = EditorSession(env, left, top)
            self.drive_column(session, env, degrees)
        except AssertionError:
            # What the window showed last, beside the tab screenshots.
            if session is not None and session.last is not None:
                os.makedirs(os.path.join(os.getcwd(), "screenshots"), exist_ok=True)
                session.last.save(os.path.join(os.getcwd(), "screenshots", "column-%d-failed.png" % degrees))
            raise
        finally:
            host.terminate()
            try:
                output, _ = host.communicate(timeout=60)
            except subprocess.TimeoutExpired:
                host.kill()
                output, _ = host.communicate()
        return output

    def drive_column(self, session, env, degrees):
        # The page may still be loading: the tab is clicked until the panel shows.
        shown = session.until(lambda image: share_near(image, PANEL_GROUND, 4) > 0.2, PAINT_DEADLINE_S,
                              every=lambda: session.click(TARGETS[1][1]))
        self.assertTrue(shown, "%d degrees: the tuning panel is not shown" % degrees)

        for view, point in VIEW_BUTTONS.items():
            session.click(point)
            table = session.until(lambda image: share_near(image.crop(VIEW_AREA), TABLE_HEAD, 3) > 0.03, PAINT_DEADLINE_S)
            self.assertTrue(table, "%d degrees: the %s view shows no table" % (degrees, view))

            # 440 Hz points up; 40 px up is 460 Hz, 67.5 degrees clockwise; 40 px down again 440 Hz.
            start, end = (0, 67.5) if view == "matrix" else (67.5, 0)
            self.assertTrue(indicator_at(session.shot(), start) and not indicator_at(session.shot(), end),
                            "%d degrees, %s: the A4 REF knob is not in sight" % (degrees, view))
            session.drag_up(REFERENCE_KNOB, 40 if view == "matrix" else -40)
            moved = session.until(lambda image: indicator_at(image, end) and not indicator_at(image, start), PAINT_DEADLINE_S)
            self.assertTrue(moved, "%d degrees, %s: the A4 REF knob did not take the drag" % (degrees, view))

        # Each file button opens its dialog; Escape closes it again.
        for name, point in (("Load Keyboard Mapping", LOAD_KBM), ("Load Scala File", LOAD_SCL)):
            session.click(point)
            self.assertTrue(session.until_window(name, PAINT_DEADLINE_S), "%d degrees: %s did not open" % (degrees, name))
            deadline = time.time() + PAINT_DEADLINE_S
            while session.has_window(name) and time.time() < deadline:
                found = subprocess.run(["xdotool", "search", "--name", name], capture_output=True, text=True, env=env)
                for window in found.stdout.split():
                    subprocess.run(["xdotool", "windowfocus", window, "key", "Escape"], env=env, timeout=30)
                time.sleep(0.5)
            self.assertFalse(session.has_window(name), "%s stayed open" % name)


def equal_steps(count):
    """The cents of `count` equal steps of the octave, the period last, as a script expression."""
    return "Array.from({ length: %d }, (_, i) => (i * 1200) / %d)" % (count + 1, count)


# Scales whose labels crowd (cents as a script expression, the period last), the dots each draws
# (one per occupied 1/720 of the circle above 360 degrees) and, where fixed, the labels drawn.
CIRCLE_CASES = [
    ("72 equal steps", equal_steps(72), 72, None),
    ("53-EDO", equal_steps(53), 53, None),
    ("Partch 43-Tone", json.dumps([0, 21.5, 53.3, 84.5, 111.7, 150.6, 182.4, 203.9, 231.2, 266.9, 294.1, 315.6, 347.4,
                                   386.3, 417.5, 435.1, 470.8, 498.0, 519.5, 551.3, 582.5, 617.5, 648.7, 680.5, 702.0,
                                   729.2, 764.9, 782.5, 813.7, 852.6, 884.4, 905.9, 933.1, 968.8, 996.1, 1017.6, 1049.4,
                                   1088.3, 1115.5, 1146.7, 1178.5, 1200]), 41, None),
    ("Turkish Makam", json.dumps([0, 90.2, 180.5, 203.9, 294.1, 384.4, 407.8, 498.0, 588.3, 678.5, 701.9, 792.2, 882.4,
                                  905.9, 996.1, 1086.3, 1109.8, 1200]), 17, None),
    ("Indian 22-Shruti", json.dumps([0, 90.2, 111.7, 182.4, 203.9, 294.1, 315.6, 386.3, 407.8, 498.0, 519.6, 590.2,
                                     609.8, 701.9, 792.2, 813.7, 884.4, 905.9, 996.1, 1017.6, 1088.3, 1109.8, 1200]), 22, None),
    ("Close pair", json.dumps([0, 200, 203, 500, 700, 900, 1100, 1200]), 7, ["0", "1", "3", "4", "5", "6"]),
    ("500000 equal steps", equal_steps(500000), 720, None),
]


class PitchCircleInWebKit(harness.TempDirTestCase):
    def setUp(self):
        super().setUp()
        if not BINDINGS or x_display is None:
            self.skipTest("no GObject bindings for WebKit2GTK 4.0 here")

    def until_true(self, view, condition, seconds):
        """Whether the condition (a script) held within the deadline."""
        return until(view, "String(!!(%s))" % condition, seconds) == "true"

    def test_the_pitch_circle_labels_every_degree_that_fits_and_no_two_overlap(self):
        with stand_in_page(PATHS.source_dir, PAINT_DEADLINE_S) as view:
            for index, (name, cents, dots, labels) in enumerate(CIRCLE_CASES):
                with self.subTest(name):
                    self.check_circle(view, index, name, cents, dots, labels)

    def check_circle(self, view, index, name, cents, dots, labels):
        evaluate(view, "window.__mock.changeScale(%s, %s), 'changed'" % (cents, json.dumps(name)))
        self.assertTrue(self.until_true(view, "document.querySelector('[data-testid=\"tp-scale-name\"]').textContent === %s"
                                         % json.dumps(name), PAINT_DEADLINE_S), "%s: the panel did not load the scale" % name)
        if index == 0:
            # The first scale came while the tab was hidden: its labels come as the tab shows.
            evaluate(view, "document.querySelector('[data-testid=\"tab-tuning\"]').click(), 'clicked'")
            self.assertTrue(self.until_true(view, "document.querySelectorAll('.tp-circle-label').length > 0", PAINT_DEADLINE_S),
                            "%s: no labels once the tab shows" % name)
        circle = json.loads(evaluate(view, "JSON.stringify(window.__mock.circleLabels())"))
        what = "%s: %d labels (%s)" % (name, len(circle["labels"]), " ".join(circle["labels"]))
        self.assertEqual((circle["dots"], circle["spokes"]), (dots, dots), what)
        self.assertEqual(circle["overlaps"], [], what + ": overlapping labels")
        self.assertEqual(circle["outside"], [], what + ": labels reaching out of the drawing")
        self.assertEqual(circle["fitting"], [], what + ": degrees whose label would overlap no drawn one")
        self.assertEqual(circle["labels"][:1], ["0"], what)
        if labels:
            self.assertEqual(circle["labels"], labels, what)


if __name__ == "__main__":
    harness.main()
