"""Scripts run in a WebKitGTK view from a test, with GLib's main loop turning while they run.
GTK reads the display when it is first imported, so the tests import GTK and WebKit once their
own display is set, and GLib is looked up here only when a script runs."""
import atexit
import contextlib
import functools
import http.server
import os
import threading
import time

# Whether Python has the GObject bindings for WebKit2GTK 4.0 (python3-gi, gir1.2-webkit2-4.0).
try:
    import gi
    gi.require_version("Gtk", "3.0")
    gi.require_version("WebKit2", "4.0")
    BINDINGS = True
except (ImportError, ValueError):
    BINDINGS = False


def evaluate(view, script, seconds=60):
    """The value of a script run in the page, as text."""
    from gi.repository import GLib
    outcome = {}
    loop = GLib.MainLoop()

    def done(source, result):
        try:
            outcome["value"] = source.evaluate_javascript_finish(result).to_string()
        except GLib.Error as error:
            outcome["error"] = str(error)
        loop.quit()

    def timed_out():
        outcome["timed_out"] = True
        loop.quit()
        return False

    view.evaluate_javascript(script, -1, None, None, None, done)
    # Removed once the answer has come: left behind, it would end whatever loop runs when it
    # fires, such as a later script's, before that one has its answer.
    timer = GLib.timeout_add(int(seconds * 1000), timed_out)
    loop.run()
    if "timed_out" not in outcome:
        GLib.source_remove(timer)
    if "value" not in outcome:
        raise AssertionError("script failed: %s" % outcome.get("error", "no answer"))
    return outcome["value"]


def until(view, script, seconds):
    """Runs the script until it gives something other than null, undefined or false, up to a
    deadline; its last value."""
    from gi.repository import GLib
    deadline = time.time() + seconds
    while True:
        value = evaluate(view, script)
        if value not in ("null", "undefined", "false") or time.time() > deadline:
            return value
        pause = GLib.MainLoop()
        GLib.timeout_add(100, pause.quit)
        pause.run()


# What a page started with the stand-in backend shows once it is ready: every control connected
# and the tuning panel's first state drawn.
PAGE_STARTED = ("document.body && document.body.dataset.ready === 'true' && window.__mock"
                " && document.querySelector('[data-testid=\"tp-interval-count\"]')?.textContent.length > 0")


class QuietFiles(http.server.SimpleHTTPRequestHandler):
    """The page files, served without a log line per request."""

    def log_message(self, *args):
        pass


_display = contextlib.ExitStack()
atexit.register(_display.close)


def use_private_display():
    """Points this process at a private X display, started at the first call and kept until the
    process ends: GTK stays bound to the display it first opened."""
    if "env" not in vars(use_private_display):
        from xdisplay import x_display
        use_private_display.env = _display.enter_context(x_display())
        os.environ["DISPLAY"] = use_private_display.env["DISPLAY"]
        os.environ.pop("WAYLAND_DISPLAY", None)


@contextlib.contextmanager
def stand_in_page(source_dir, seconds, before=None):
    """The page files of resources/web, served from a local server, in an 800 x 500 WebKit view
    under the process's private X display, with the stand-in backend of tests/web
    (mock-backend.js and panel-mock.js) and, ahead of it, the script `before`; yields the view
    once the page has started (within `seconds`)."""
    use_private_display()
    web = os.path.join(source_dir, "resources", "web")
    mocks = os.path.join(source_dir, "tests", "web")
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(QuietFiles, directory=web))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    try:
        from gi.repository import Gtk, WebKit2
        content = WebKit2.UserContentManager()
        scripts = [before] if before else []
        for name in ("mock-backend.js", "panel-mock.js"):
            with open(os.path.join(mocks, name)) as f:
                scripts.append(f.read())
        for script in scripts:
            content.add_script(WebKit2.UserScript.new(script, WebKit2.UserContentInjectedFrames.TOP_FRAME,
                                                      WebKit2.UserScriptInjectionTime.START, None, None))
        view = WebKit2.WebView(web_context=WebKit2.WebContext.new_ephemeral(), user_content_manager=content)
        view.get_settings().set_hardware_acceleration_policy(WebKit2.HardwareAccelerationPolicy.NEVER)
        window = Gtk.Window()
        window.set_default_size(800, 500)
        window.add(view)
        window.show_all()
        try:
            view.load_uri("http://127.0.0.1:%d/index.html" % server.server_address[1])
            if until(view, "String(!!(%s))" % PAGE_STARTED, seconds) != "true":
                raise AssertionError("the page did not start")
            yield view
        finally:
            window.destroy()
    finally:
        server.shutdown()
        server.server_close()


def reload_page(view, seconds):
    """Loads the page in the view again and waits until it has started."""
    evaluate(view, "window.__earlier = true, 'marked'")
    view.reload()
    if until(view, "String(!window.__earlier && !!(%s))" % PAGE_STARTED, seconds) != "true":
        raise AssertionError("the page did not start again")
