"""A private X display for tests that open windows: Xvfb with JUCE's window-manager atoms made
beforehand, since without a window manager JUCE windows die with BadAtom."""

import contextlib
import os
import random
import subprocess

# Atoms JUCE looks up with "only if exists" and then uses.
JUCE_ATOMS = [
    "KWM_WIN_DECORATION", "WM_CHANGE_STATE", "WM_DELETE_WINDOW", "WM_PROTOCOLS", "WM_STATE",
    "WM_TAKE_FOCUS", "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE", "_MOTIF_WM_HINTS", "_NET_FRAME_EXTENTS",
    "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_PING", "_NET_WM_STATE", "_NET_WM_STATE_FULLSCREEN",
    "_NET_WM_STATE_HIDDEN", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_COMBO",
    "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WORKAREA", "_WIN_HINTS",
]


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
        for atom in JUCE_ATOMS:
            subprocess.run(["xprop", "-root", "-f", atom, "32a", "-set", atom, atom],
                           env=env, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        yield env
    finally:
        server.terminate()
        try:
            server.wait(timeout=10)
        except subprocess.TimeoutExpired:
            server.kill()
            server.wait()
