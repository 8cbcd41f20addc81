"""The editor in a real window: the built bundle opened by the headless host under a private
Xvfb, the page shown by the bundle's WebKitGTK view process. Checks that the page loads and
answers native calls, that live events flow only while the editor is visible, that hiding
and showing loads the page afresh, that a killed view process leaves the host playing and the
next editor working, that a killed web process brings the page back, that a knob drag ends
when its page goes, that a page that stops reading never stops the host, that a view program
that opens no window or names another's is reported, and that opening and closing leaves no
process or file behind."""
import os
import shutil
import subprocess
import time
import uuid

import harness
from harness import PATHS, Facts
from xdisplay import x_display

# The probe's test posts: around the view process's socket buffer, and around the bound the page
# server and both of the editor's paths read a page message up to.
POST_SIZES = (64 << 10, 192 << 10, 256 << 10, 1 << 20, 16 << 20, (16 << 20) + 1, 65 << 20)
PAGE_MESSAGE_BOUND = 16 << 20


def processes_marked(marker):
    """Processes whose environment carries the marker (the host's view processes and WebKit's
    helpers inherit it)."""
    found = []
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open("/proc/%s/environ" % pid, "rb") as f:
                if marker.encode() in f.read():
                    with open("/proc/%s/comm" % pid) as c:
                        found.append("%s:%s" % (pid, c.read().strip()))
        except OSError:
            pass
    return found


class EditorView(harness.TempDirTestCase):
    # A page may take half a minute to load on a loaded machine; the host waits a minute at most
    # for each of its steps.
    def open_editor(self, *options, timeout=900, bundle=None, expect_rc=0):
        marker = "TESSAVINE_TEST_MARK=" + uuid.uuid4().hex
        with x_display() as env:
            env = dict(env, TESSAVINE_TEST_MARK=marker.split("=", 1)[1])
            command = [PATHS.host, "editor", bundle or PATHS.bundle, *options]
            done = subprocess.run(command, capture_output=True, text=True, timeout=timeout, env=env)
        facts = Facts(done.stdout, done.stderr, done.returncode, command)
        if done.returncode != expect_rc or (expect_rc == 0 and facts.result().args != ["ok"]):
            raise AssertionError("editor run failed\n" + facts.describe())
        return facts, marker

    def assert_nothing_left(self, facts, marker):
        leaks = facts.one("LEAKS")
        self.assertEqual(leaks["children"], "")
        self.assertEqual(leaks.int("fds_after"), leaks.int("fds_after_first"))
        # WebKit's helpers leave shortly after the view process.
        deadline = time.monotonic() + 60
        while processes_marked(marker) and time.monotonic() < deadline:
            time.sleep(0.1)
        self.assertEqual(processes_marked(marker), [])

    def assert_page_messages_read_as_the_page_server_reads_them(self, facts):
        burst = facts.one("BURST")
        # Fifty calls made in one turn of the page cross as one message: all answered, each its own.
        self.assertEqual(burst["answered"], "50", facts.describe())
        # A raw NUL or an unpaired surrogate after a message refuses it whole, as the page server
        # does; it is not read up to that character.
        self.assertFalse(burst.flag("nul_read"), facts.describe())
        self.assertFalse(burst.flag("surrogate_read"), facts.describe())
        # An unpaired surrogate inside a string is read as U+FFFD, and the call is made.
        self.assertTrue(burst.flag("lone_surrogate_read"), facts.describe())

    def without_web_extension(self):
        """A copy of the bundle without webext/: the page talks through the view process."""
        bundle = self.path("Tessavine.vst3")
        if not os.path.exists(bundle):
            shutil.copytree(PATHS.bundle, bundle)
            shutil.rmtree(os.path.join(bundle, "Contents", "x86_64-linux", "webext"))
        return bundle

    def test_posts_of_every_size_are_read_as_the_page_server_reads_them(self):
        # tests/web/layer.test.mjs posts the same through the page server.
        for path, bundle in (("page channel", None), ("view process", self.without_web_extension())):
            with self.subTest(path=path):
                facts, marker = self.open_editor("--posts", ",".join(map(str, POST_SIZES)), bundle=bundle)
                self.assertEqual(facts.one("PAGE_CHANNEL").flag("ready"), bundle is None, facts.describe())
                # A page that replaced String.prototype.toWellFormed, in seven ways, has its texts
                # read as any other page's, and the replacement's own text is never read.
                replaced = facts.one("REPLACED")
                self.assertEqual(replaced.int("surrogate_read"), 0, facts.describe())
                self.assertEqual(replaced.int("lone_surrogate_read"), 7, facts.describe())
                self.assertFalse(replaced.flag("replacement_read"), facts.describe())
                # Every text up to the bound is read, whole, and none past it; the page's next
                # message always arrives.
                posts = {post.int("size"): post for post in facts.all("POST")}
                self.assertEqual(sorted(posts), sorted(POST_SIZES), facts.describe())
                for size, post in posts.items():
                    self.assertEqual(post.flag("read"), size <= PAGE_MESSAGE_BOUND, "%d\n%s" % (size, facts.describe()))
                    self.assertTrue(post.flag("next_answered"), "%d\n%s" % (size, facts.describe()))
                self.assert_nothing_left(facts, marker)

    def test_page_loads_answers_and_gets_events_only_while_visible(self):
        shot = self.path("editor.png")
        facts, marker = self.open_editor("--hold-notes", "60,64,67", "--screenshot", shot, "--hide-show")

        editor = facts.one("EDITOR")
        self.assertTrue(editor.flag("loaded"))
        self.assertEqual((editor.int("width"), editor.int("height")), (800, 500))
        # The first native call is answered; bench/editor_view.py records how soon, and the round
        # trips' times.
        self.assertNotEqual(editor["first_answer_ms"], "none", facts.describe())
        self.assertGreaterEqual(float(facts.one("ROUNDTRIP")["p50_ms"]), 0.0)
        self.assert_page_messages_read_as_the_page_server_reads_them(facts)
        # ... and they went straight to the web extension's page channel.
        self.assertTrue(facts.one("PAGE_CHANNEL").flag("ready"), facts.describe())

        events = facts.one("EVENTS")
        per_second = [int(n) for n in events["per_second"].split(",") if n]
        counted_ms = [int(n) for n in events["ms"].split(",") if n]
        self.assertTrue(per_second, facts.describe())
        self.assertEqual(len(per_second), len(counted_ms), facts.describe())
        # The editor's timer sends about 30 a second (bench/editor_view.py records the rate); a
        # machine loaded by parallel tests starves the host and the page now and then, so this
        # only checks that events flow while the page is visible and never faster than the timer
        # allows over the time each count took (a late count holds more than a second's).
        for count, ms in zip(per_second, counted_ms):
            self.assertLessEqual(count, 45 * ms / 1000, (per_second, counted_ms))
        self.assertGreaterEqual(sum(per_second), 10, per_second)

        self.assertEqual(facts.one("HIDDEN").int("events_sent"), 0)
        shown = facts.one("SHOWN")
        self.assertTrue(shown.flag("reloaded"))
        self.assertEqual(shown.int("commits"), 1)

        self.assertTrue(facts.one("SCREENSHOT").flag("ok"))
        from PIL import Image
        image = Image.open(shot).convert("RGB")
        self.assertEqual(image.size, (800, 500))
        colours = image.getcolors(1 << 20)
        self.assertGreater(len(colours), 10, "the window shows no page")

        self.assertGreater(facts.one("RENDER").num("peak"), 0.0)
        self.assert_nothing_left(facts, marker)

    def test_killed_view_process_leaves_the_host_playing_and_the_next_editor_works(self):
        facts, marker = self.open_editor("--hold-notes", "60", "--kill-view", "--cycles", "2")
        killed = facts.one("KILLED")
        self.assertTrue(killed.flag("noticed"))
        self.assertGreater(killed.int("blocks_after"), 20)
        editors = facts.all("EDITOR")
        self.assertEqual([e.flag("loaded") for e in editors], [True, True])
        self.assertNotEqual(editors[0]["pid"], editors[1]["pid"])
        self.assert_nothing_left(facts, marker)

    def test_a_drag_ends_when_its_page_goes(self):
        # The Voice tab's "Complexity" knob, in page pixels.
        knob = "324,114"
        for then in ("reload", "kill-view", "kill-web"):
            with self.subTest(then=then):
                facts, marker = self.open_editor("--drag-at", knob, "--drag-then", then)
                drag = facts.one("DRAG")
                self.assertTrue(drag.flag("began"), "no knob at %s\n%s" % (knob, facts.describe()))
                gestures = facts.one("GESTURES")
                self.assertEqual(gestures.int("ends"), gestures.int("begins"), facts.describe())
                self.assert_nothing_left(facts, marker)

    def test_a_page_that_stops_reading_never_stops_the_host(self):
        without_extension = self.without_web_extension()
        # WebKit's web process stopped, and the view process itself where no web extension
        # carries the events past it.
        for what, bundle in (("web", None), ("view", without_extension)):
            with self.subTest(stopped=what):
                facts, marker = self.open_editor("--hold-notes", "60,64,67", "--stop-page", what,
                                                 "--stop-seconds", "10", bundle=bundle)
                stopped = facts.one("STOPPED")
                self.assertEqual(stopped.int("processes"), 1, facts.describe())
                # The host's message thread went on to the end of the stop.
                self.assertGreater(stopped.int("beats_last_2s"), 0, facts.describe())
                self.assert_nothing_left(facts, marker)

    def test_a_killed_web_process_brings_the_page_back(self):
        facts, marker = self.open_editor("--hold-notes", "60", "--kill-web")
        killed = facts.one("WEB_KILLED")
        self.assertEqual(killed.int("processes"), 1, facts.describe())
        self.assertTrue(killed.flag("reloaded"), facts.describe())
        self.assertFalse(killed.flag("view_ended"), facts.describe())
        self.assertGreater(killed.int("events_sent"), 0, facts.describe())
        self.assert_nothing_left(facts, marker)

    def bundle_with_view_program(self, script, keep_real=False):
        """A copy of the bundle whose view program is the script; the real one beside it as
        tessavine-webview.real if asked for."""
        bundle = self.path("Tessavine.vst3")
        shutil.copytree(PATHS.bundle, bundle)
        program = os.path.join(bundle, "Contents", "x86_64-linux", "tessavine-webview")
        if keep_real:
            os.rename(program, program + ".real")
        with open(program, "w") as f:
            f.write(script)
        os.chmod(program, 0o755)
        return bundle

    def test_a_view_program_that_opens_no_window_is_reported(self):
        bundle = self.bundle_with_view_program("#!/bin/sh\nexec sleep 120\n")
        facts, _ = self.open_editor(bundle=bundle, expect_rc=3)
        self.assertFalse(facts.one("EDITOR").flag("loaded"))
        self.assertIn("opened no window", facts.result()["msg"])

    def test_a_view_program_that_runs_long_before_its_window_is_waited_for(self):
        # As WebKit starting on a loaded machine: the view program works for longer than one that
        # runs nothing is given, then opens its window.
        bundle = self.bundle_with_view_program(
            "#!/usr/bin/python3\n"
            "import os, sys, time\n"
            "end = time.monotonic() + 15\n"
            "while time.monotonic() < end:\n"
            "    pass\n"
            "os.execv(sys.argv[0] + '.real', sys.argv)\n", keep_real=True)
        facts, marker = self.open_editor(bundle=bundle)
        self.assertTrue(facts.one("EDITOR").flag("loaded"), facts.describe())
        self.assert_nothing_left(facts, marker)

    def test_a_window_of_another_program_is_never_taken_in(self):
        # The view program names the screen's root window, which is not its own.
        bundle = self.bundle_with_view_program(
            "#!/usr/bin/python3\n"
            "import os, struct, subprocess, time\n"
            "info = subprocess.run(['xwininfo', '-root', '-int'], capture_output=True, text=True).stdout\n"
            "root = info.split('Window id:')[1].split()[0].encode()\n"
            "os.write(3, struct.pack('<I', len(root) + 1) + b'W' + root)\n"
            "time.sleep(120)\n")
        facts, _ = self.open_editor(bundle=bundle, expect_rc=3)
        self.assertFalse(facts.one("EDITOR").flag("loaded"))
        self.assertIn("not its own", facts.result()["msg"])

    def test_twenty_open_close_cycles_leave_nothing_behind(self):
        facts, marker = self.open_editor("--cycles", "20", timeout=2400)
        self.assertEqual([e.flag("loaded") for e in facts.all("EDITOR")], [True] * 20)
        self.assert_nothing_left(facts, marker)

    def test_without_the_web_extension_the_page_talks_through_the_view_process(self):
        bundle = self.without_web_extension()
        facts, marker = self.open_editor("--hold-notes", "60,64,67", "--hide-show", bundle=bundle)
        self.assertTrue(facts.one("EDITOR").flag("loaded"))
        self.assertFalse(facts.one("PAGE_CHANNEL").flag("ready"))
        self.assert_page_messages_read_as_the_page_server_reads_them(facts)
        self.assertGreaterEqual(sum(int(n) for n in facts.one("EVENTS")["per_second"].split(",") if n), 10)
        self.assertTrue(facts.one("SHOWN").flag("reloaded"))
        self.assert_nothing_left(facts, marker)

    def test_a_missing_view_program_is_reported_and_nothing_else_breaks(self):
        bundle = self.path("Tessavine.vst3")
        shutil.copytree(PATHS.bundle, bundle)
        os.remove(os.path.join(bundle, "Contents", "x86_64-linux", "tessavine-webview"))
        facts, _ = self.open_editor(bundle=bundle, expect_rc=3)
        self.assertFalse(facts.one("EDITOR").flag("loaded"))
        self.assertIn("view program is missing", facts.result()["msg"])


if __name__ == "__main__":
    harness.main()
