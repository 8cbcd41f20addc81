#!/usr/bin/env python3
"""The editor of the built bundle in a real window (a private X server): time from showing the
editor to the page loaded with its first native call answered, native round trips through the
real view (p50, p99; while the page starts and once it has settled), and the CPU the open editor costs while eight keys are held.

    python3 bench/editor_view.py [BUILD_FOLDER] [--runs N] [--seconds S] [--display-rate]

HOLD=60,64 (or HOLD= for none) holds other keys than the eight.

CPU is the share of one core over S seconds, from /proc, in every run (medians are reported):
the host process (the plug-in's audio, message and timer threads), the view process and
WebKit's web and network processes; and the same without the headless host's own timer thread
("host timer": its window's repaints and JUCE's VST3 hosting), which is the host's cost, not the
plug-in's.

The X server is Xvfb, which reports no refresh rate, so that every JUCE window (the host's and the
plug-in's) runs its repaint timer at JUCE's 100 Hz fallback. --display-rate runs Xorg's dummy
driver instead (packages xserver-xorg-core and xserver-xorg-video-dummy), whose display reports
60 Hz as a real one does, with the work area a window manager would publish.
"""
import argparse
import contextlib
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "integration"))
from xdisplay import x_display  # noqa: E402

TICKS = os.sysconf("SC_CLK_TCK")
# The editor's page answers its first native call this soon after it is shown.
FIRST_ANSWER_TARGET_MS = 5000

DUMMY_CONFIG = """
Section "Device"
    Identifier "dummy"
    Driver "dummy"
    VideoRam 65536
EndSection
Section "Monitor"
    Identifier "monitor"
    HorizSync 28.0-80.0
    VertRefresh 48.0-75.0
    Modeline "1280x800_60" 83.50 1280 1352 1480 1680 800 803 809 831 -hsync +vsync
EndSection
Section "Screen"
    Identifier "screen"
    Device "dummy"
    Monitor "monitor"
    DefaultDepth 24
    SubSection "Display"
        Depth 24
        Modes "1280x800_60"
    EndSubSection
EndSection
Section "ServerFlags"
    Option "AutoAddDevices" "false"
    Option "DontVTSwitch" "true"
EndSection
"""


@contextlib.contextmanager
def display_with_rate():
    """Xorg with the dummy driver at 1280 x 800, 60 Hz, and the work area (a CARDINAL list, as
    window managers publish it) that JUCE reads; the host makes the other atoms itself."""
    with tempfile.TemporaryDirectory() as folder:
        config = os.path.join(folder, "dummy.conf")
        with open(config, "w") as f:
            f.write(DUMMY_CONFIG)
        read_end, write_end = os.pipe()
        server = subprocess.Popen(
            ["Xorg", "-displayfd", str(write_end), "-config", config, "-noreset", "-nolisten", "tcp",
             "-logfile", os.path.join(folder, "xorg.log"), "-novtswitch", "-sharevts"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            number = pipe.readline().strip()
        if not number:
            server.wait()
            raise RuntimeError("Xorg with the dummy driver did not start")
        try:
            env = dict(os.environ, DISPLAY=":" + number)
            env.pop("WAYLAND_DISPLAY", None)
            subprocess.run(["xprop", "-root", "-f", "_NET_WORKAREA", "32c", "-set", "_NET_WORKAREA", "0, 0, 1280, 800"],
                           env=env, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            yield env
        finally:
            server.terminate()
            server.wait()


def process_tree(root):
    children = {}
    for pid in os.listdir("/proc"):
        if pid.isdigit():
            try:
                with open("/proc/%s/stat" % pid) as f:
                    fields = f.read().rsplit(")", 1)[1].split()
                children.setdefault(int(fields[1]), []).append(int(pid))
            except OSError:
                pass
    tree, todo = [], [root]
    while todo:
        pid = todo.pop()
        tree.append(pid)
        todo.extend(children.get(pid, []))
    return tree


def cpu_ticks(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            text = f.read()
        with open("/proc/%d/comm" % pid) as f:
            name = f.read().strip()
    except OSError:
        return None, 0
    fields = text.rsplit(")", 1)[1].split()
    return name, int(fields[11]) + int(fields[12])


def sample(root):
    totals = {}
    for pid in process_tree(root):
        name, ticks = cpu_ticks(pid)
        if name is not None:
            totals[(pid, name)] = ticks
    return totals


def wake_cost_us(count=2000):
    """CPU time one sleep and wake of a thread costs on this machine, in microseconds (in a
    virtual machine many times what it costs on bare metal), measured on this thread."""
    started = time.process_time()
    for _ in range(count):
        time.sleep(0.001)
    return (time.process_time() - started) / count * 1e6


def context_switches(pid, tid):
    try:
        with open("/proc/%d/task/%s/status" % (pid, tid)) as f:
            return sum(int(line.split()[1]) for line in f if "ctxt_switches" in line)
    except OSError:
        return 0


def sample_threads(root):
    """CPU ticks and context switches of every thread, keyed (pid, tid, process name, thread
    name)."""
    totals = {}
    for pid in process_tree(root):
        process_name, _ = cpu_ticks(pid)
        try:
            tids = os.listdir("/proc/%d/task" % pid)
        except OSError:
            continue
        for tid in tids:
            try:
                with open("/proc/%d/task/%s/stat" % (pid, tid)) as f:
                    fields = f.read().rsplit(")", 1)[1].split()
                with open("/proc/%d/task/%s/comm" % (pid, tid)) as f:
                    thread_name = f.read().strip()
            except OSError:
                continue
            totals[(pid, tid, process_name, thread_name)] = (int(fields[11]) + int(fields[12]),
                                                             context_switches(pid, tid))
    return totals


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default=os.path.join(os.path.dirname(__file__), "..", "build"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--seconds", type=float, default=10.0)
    parser.add_argument("--display-rate", action="store_true",
                        help="a display that reports its refresh rate (Xorg's dummy driver) instead of Xvfb")
    args = parser.parse_args()

    host = os.path.join(args.build, "tools", "tessavine-host", "tessavine-host")
    bundle = os.path.join(args.build, "Tessavine_artefacts", "Release", "VST3", "Tessavine.vst3")
    loads, p50s, p99s, means = [], [], [], []
    startup_p50s, startup_p99s = [], []
    held = os.environ.get("HOLD", "48,52,55,59,62,65,69,72")
    totals, plugin_totals, processes, threads, wakes = [], [], {}, {}, []

    if args.display_rate and not shutil.which("Xorg"):
        sys.exit("--display-rate needs Xorg with its dummy driver (apt-get install xserver-xorg-core "
                 "xserver-xorg-video-dummy), which the set-up does not install")
    with (display_with_rate() if args.display_rate else x_display()) as env:
        for run in range(args.runs):
            command = [host, "editor", bundle, "--hold-notes", held, "--seconds", str(args.seconds + 2)]
            process = subprocess.Popen(command, env=env, stdout=subprocess.PIPE, text=True)
            for line in process.stdout:
                fields = dict(f.split("=", 1) for f in line.split()[1:] if "=" in f)
                if line.startswith("EDITOR"):
                    loads.append(float(fields["first_answer_ms"]))
                elif line.startswith("STARTUP_ROUNDTRIP"):
                    startup_p50s.append(float(fields["p50_ms"]))
                    startup_p99s.append(float(fields["p99_ms"]))
                elif line.startswith("ROUNDTRIP"):
                    p50s.append(float(fields["p50_ms"]))
                    p99s.append(float(fields["p99_ms"]))
                    means.append(float(fields["mean_ms"]))
                elif line.startswith("EVENTS") and args.seconds > 0:
                    before, started = sample(process.pid), time.monotonic()
                    threads_before = sample_threads(process.pid)
                    time.sleep(args.seconds)
                    after, elapsed = sample(process.pid), time.monotonic() - started
                    threads_after = sample_threads(process.pid)
                    share = lambda ticks, old: (ticks - old) / TICKS / elapsed * 100.0
                    by_process, by_thread = {}, {}
                    for key, ticks in after.items():
                        by_process[key[1]] = by_process.get(key[1], 0.0) + share(ticks, before.get(key, 0))
                    switches = 0
                    for key, (ticks, switched) in threads_after.items():
                        label = "%s / %s" % (key[2], key[3])
                        ticks_before, switched_before = threads_before.get(key, (0, 0))
                        by_thread[label] = by_thread.get(label, 0.0) + share(ticks, ticks_before)
                        if key[3] != "host timer":
                            switches += switched - switched_before
                    wakes.append(switches / elapsed)
                    totals.append(sum(by_process.values()))
                    plugin_totals.append(totals[-1] - sum(v for k, v in by_thread.items() if k.endswith("/ host timer")))
                    for name, value in by_process.items():
                        processes.setdefault(name, []).append(value)
                    for name, value in by_thread.items():
                        threads.setdefault(name, []).append(value)
            process.wait()

    print("shown to first native answered: median %.0f ms, max %.0f ms (%d runs); target: median under %d ms, %s"
          % (statistics.median(loads), max(loads), len(loads), FIRST_ANSWER_TARGET_MS,
             "met" if statistics.median(loads) < FIRST_ANSWER_TARGET_MS else "MISSED"))
    print("native round trip once the page has settled, 1000 calls (the page's clock counts whole "
          "milliseconds): p50 median %.2f ms, p99 median %.2f ms, worst p99 %.2f ms, mean %.2f ms"
          % (statistics.median(p50s), statistics.median(p99s), max(p99s), statistics.median(means)))
    if startup_p99s:
        print("native round trip while the page starts, 200 calls: p50 median %.2f ms, p99 median %.2f ms, worst p99 %.2f ms"
              % (statistics.median(startup_p50s), statistics.median(startup_p99s), max(startup_p99s)))
    if totals:
        runs = len(totals)
        median = lambda values: statistics.median(values + [0.0] * (runs - len(values)))
        print("CPU with the editor open and keys %s held, %% of one core over %.0f s, median of %d runs (%s):"
              % (held or "none", args.seconds, runs,
                 "Xorg dummy display, 60 Hz" if args.display_rate else "Xvfb, no refresh rate: JUCE windows at 100 Hz"))
        print("  plug-in, view and web processes (all but the host's own timer thread): %.1f  (runs: %s)"
              % (statistics.median(plugin_totals), " ".join("%.1f" % v for v in plugin_totals)))
        print("  whole host process tree: %.1f  (runs: %s)"
              % (statistics.median(totals), " ".join("%.1f" % v for v in totals)))
        cost = wake_cost_us()
        print("  the same threads wake %.0f times a second; one sleep and wake costs %.0f us of CPU on this"
              " machine, so waking alone comes to about %.1f %% of a core"
              % (statistics.median(wakes), cost, statistics.median(wakes) * cost / 1e4))
        for name, values in sorted(processes.items(), key=lambda item: -median(item[1])):
            print("    %-20s %5.1f" % (name, median(values)))
        # By thread: "audio" plays the held keys; "JUCE Timer" is the plug-in's copy of JUCE's
        # timer thread, "host timer" the host's.
        print("  by thread:")
        for name, values in sorted(threads.items(), key=lambda item: -median(item[1])):
            if median(values) >= 0.05:
                print("    %-36s %5.1f" % (name, median(values)))


if __name__ == "__main__":
    main()
