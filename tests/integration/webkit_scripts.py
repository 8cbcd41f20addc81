"""Scripts run in a WebKitGTK view from a test, with GLib's main loop turning while they run.
GTK reads the display when it is first imported, so the tests import GTK and WebKit once their
own display is set, and GLib is looked up here only when a script runs."""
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
