"""The page's Content Security Policy in WebKitGTK, with the page files served under
juce://juce.backend/ as the view process serves them (a secure, CORS-enabled scheme): the page
starts with no violation, and a fetch, image, style sheet, script, web socket or beacon to
another origin (a local server that counts what reaches it) is refused. Skipped where Python
has no GObject bindings for WebKit2GTK 4.0 (python3-gi, gir1.2-webkit2-4.0)."""
import http.server
import json
import mimetypes
import os
import threading
import unittest

import harness
from harness import PATHS
from webkit_scripts import BINDINGS, evaluate, until

GLib = Gio = Gtk = WebKit2 = None


def import_bindings():
    global GLib, Gio, Gtk, WebKit2
    from gi.repository import GLib, Gio, Gtk, WebKit2

try:
    from xdisplay import x_display
except ImportError:
    x_display = None

ROOT = "juce://juce.backend/"

# Runs before the page's own scripts: the policy's violations, in order.
WATCH = """
window.__violations = [];
document.addEventListener('securitypolicyviolation', (e) => window.__violations.push(e.violatedDirective + ' ' + e.blockedURI));
"""

# Tries every common way out to ORIGIN; the outcome lands in window.__left.
LEAVE = """
(() => {
  const origin = ORIGIN;
  const before = window.__violations.length;
  window.__left = null;
  const waits = [fetch(origin + '/fetch').then(() => 'reached', () => 'failed')];
  const loaded = (e) => new Promise((r) => { e.onload = () => r('loaded'); e.onerror = () => r('error'); });
  const img = new Image(); waits.push(loaded(img)); img.src = origin + '/img.png';
  const link = document.createElement('link'); link.rel = 'stylesheet'; waits.push(loaded(link));
  link.href = origin + '/style.css'; document.head.append(link);
  const script = document.createElement('script'); waits.push(loaded(script));
  script.src = origin + '/script.js'; document.head.append(script);
  try { const s = new WebSocket(origin.replace('http:', 'ws:') + '/socket');
        waits.push(new Promise((r) => { s.onerror = r; s.onclose = r; })); } catch (e) {}
  try { navigator.sendBeacon(origin + '/beacon', 'x'); } catch (e) {}
  // The policy's reports are events of their own: wait for as many as the test wants, up to a
  // deadline made for a loaded machine.
  const end = Date.now() + 20000;
  const report = (outcomes) => {
    if (window.__violations.length - before < MIN_VIOLATIONS && Date.now() < end)
      return setTimeout(() => report(outcomes), 20);
    window.__left = JSON.stringify({ fetch: outcomes[0], violations: window.__violations.slice(before) });
  };
  Promise.all(waits).then(report);
})();
"""
# How many of the ways out above the policy at least refuses with a report.
MIN_VIOLATIONS = 5


class Elsewhere(http.server.BaseHTTPRequestHandler):
    """Another origin: counts every request that reaches it."""
    seen = []

    def do_GET(self):
        Elsewhere.seen.append(self.path)
        self.send_response(200)
        self.send_header("Access-Control-Allow-Origin", "*")
        self.end_headers()
        self.wfile.write(b"reached")

    do_POST = do_GET

    def log_message(self, *args):
        pass


class PagePolicyInWebKit(harness.TempDirTestCase):
    def setUp(self):
        super().setUp()
        if not BINDINGS or x_display is None:
            self.skipTest("no GObject bindings for WebKit2GTK 4.0 here")
        self.web = os.path.join(PATHS.source_dir, "resources", "web")

    def serve(self, request):
        """Answers a juce:// request from the page files, as the editor's resource provider does."""
        path = request.get_path() or "/"
        file = os.path.normpath(os.path.join(self.web, "." + ("/index.html" if path == "/" else path)))
        if not file.startswith(self.web + os.sep) or not os.path.isfile(file):
            request.finish_error(GLib.Error.new_literal(GLib.quark_from_string("page"), "not found", 404))
            return
        with open(file, "rb") as f:
            data = f.read()
        mime = mimetypes.guess_type(file)[0] or "application/octet-stream"
        request.finish(Gio.MemoryInputStream.new_from_bytes(GLib.Bytes.new(data)), len(data), mime)

    def test_the_page_runs_under_its_policy_and_reaches_no_other_origin(self):
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Elsewhere)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        origin = "http://127.0.0.1:%d" % server.server_address[1]
        try:
            with x_display() as env:
                os.environ["DISPLAY"] = env["DISPLAY"]
                os.environ.pop("WAYLAND_DISPLAY", None)
                import_bindings()
                context = WebKit2.WebContext.new_ephemeral()
                context.register_uri_scheme("juce", self.serve)
                security = context.get_security_manager()
                security.register_uri_scheme_as_secure("juce")
                security.register_uri_scheme_as_cors_enabled("juce")
                content = WebKit2.UserContentManager()
                content.add_script(WebKit2.UserScript.new(WATCH, WebKit2.UserContentInjectedFrames.TOP_FRAME,
                                                          WebKit2.UserScriptInjectionTime.START, None, None))
                view = WebKit2.WebView(web_context=context, user_content_manager=content)
                view.get_settings().set_hardware_acceleration_policy(WebKit2.HardwareAccelerationPolicy.NEVER)
                window = Gtk.Window()
                window.set_default_size(800, 500)
                window.add(view)
                window.show_all()
                view.load_uri(ROOT)

                ready = until(view, "document.body && document.body.dataset.ready === 'true' && location.href", 90)
                self.assertEqual(ready, ROOT, "the page did not start under its policy")
                self.assertEqual(until(view, "!!document.querySelector('.tp-root')", 30), "true",
                                 "the tuning panel (a module the page imports) did not start")
                style = evaluate(view, "getComputedStyle(document.querySelector('.tp-root')).display")
                self.assertEqual(style, "grid", "the panel's style sheet does not apply")
                self.assertEqual(json.loads(evaluate(view, "JSON.stringify(window.__violations)")), [],
                                 "violations while the page starts")

                evaluate(view, LEAVE.replace("ORIGIN", json.dumps(origin)).replace("MIN_VIOLATIONS", str(MIN_VIOLATIONS)))
                left = json.loads(until(view, "window.__left", 60))
                window.destroy()
        finally:
            server.shutdown()
            server.server_close()

        self.assertEqual(left["fetch"], "failed")
        self.assertGreaterEqual(len(left["violations"]), MIN_VIOLATIONS, left["violations"])
        self.assertEqual(Elsewhere.seen, [], "requests reached the other origin")


if __name__ == "__main__":
    harness.main()
