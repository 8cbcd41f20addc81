"""A private X display for tests that open windows: a bare Xvfb with no window manager, as
`xvfb-run` gives (the headless host makes the window-manager atoms its JUCE window needs)."""

import contextlib
import os
import random
import subprocess

def _start_server(width, height):
    """Xvfb on a free display number far from :0: JUCE connects to ":0.0" when DISPLAY is not
    set, so a test server there would be found, and its end felt, by unrelated tests."""
    for _ in range(50):
        number = random.randint(100, 30000)
        if os.path.exists("/tmp/.X%d-lock" % number) or os.path.exists("/tmp/.X11-unix/X%d" % number):
            continue
        read_end, write_end = os.pipe()
        server = subprocess.Popen(
            ["Xvfb", ":%d" % number, "-displayfd", str(write_end), "-screen", "0", f"{width}x{height}x24",
             "-noreset", "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            ready = pipe.readline().strip()
        if ready:
            return server, ready
        server.wait()
    raise RuntimeError("Xvfb did not start")


@contextlib.contextmanager
def x_display(width=1280, height=800):
    """Starts Xvfb on a free display number and yields an environment that uses it."""
    server, number = _start_server(width, height)
    try:
        env = dict(os.environ, DISPLAY=":" + number)
        env.pop("WAYLAND_DISPLAY", None)
        yield env
    finally:
        server.terminate()
        try:
            server.wait(timeout=10)
        except subprocess.TimeoutExpired:
            server.kill()
            server.wait()
