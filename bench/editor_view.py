#!/usr/bin/env python3
"""The editor of the built bundle in a real window (a private Xvfb): time from showing the
editor to the page loaded with its first native call answered, native round trips through the
real view (p50, p99; while the page starts and once it has settled), and the CPU the open editor costs while eight keys are held.

    python3 bench/editor_view.py [BUILD_FOLDER] [--runs N] [--seconds S]

HOLD=60,64 (or HOLD= for none) holds other keys than the eight.

CPU is the share of one core over S seconds, from /proc, for the host process (the plug-in's
audio and message threads), the view process and WebKit's web and network processes.
"""
import argparse
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "integration"))
from xdisplay import x_display  # noqa: E402

TICKS = os.sysconf("SC_CLK_TCK")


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


def sample_threads(root):
    """CPU ticks of every thread, keyed (pid, tid, process name, thread name)."""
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
            totals[(pid, tid, process_name, thread_name)] = int(fields[11]) + int(fields[12])
    return totals


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default=os.path.join(os.path.dirname(__file__), "..", "build"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--seconds", type=float, default=10.0)
    args = parser.parse_args()

    host = os.path.join(args.build, "tools", "tessavine-host", "tessavine-host")
    bundle = os.path.join(args.build, "Tessavine_artefacts", "Release", "VST3", "Tessavine.vst3")
    loads, p50s, p99s, means = [], [], [], []
    startup_p50s, startup_p99s = [], []

    with x_display() as env:
        for run in range(args.runs):
            measure_cpu = run == args.runs - 1
            command = [host, "editor", bundle, "--hold-notes", os.environ.get("HOLD", "48,52,55,59,62,65,69,72"),
                       "--seconds", str(args.seconds + 2 if measure_cpu else 0)]
            process = subprocess.Popen(command, env=env, stdout=subprocess.PIPE, text=True)
            before = None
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
                elif line.startswith("EVENTS") and measure_cpu:
                    before, started = sample(process.pid), time.monotonic()
                    threads_before = sample_threads(process.pid)
                    time.sleep(args.seconds)
                    after, elapsed = sample(process.pid), time.monotonic() - started
                    threads_after = sample_threads(process.pid)
            process.wait()

    print("shown to first native answered: median %.0f ms, max %.0f ms (%d runs)"
          % (statistics.median(loads), max(loads), len(loads)))
    print("native round trip once the page has settled, 1000 calls (the page's clock counts whole "
          "milliseconds): p50 median %.2f ms, p99 median %.2f ms, worst p99 %.2f ms, mean %.2f ms"
          % (statistics.median(p50s), statistics.median(p99s), max(p99s), statistics.median(means)))
    if startup_p99s:
        print("native round trip while the page starts, 200 calls: p50 median %.2f ms, p99 median %.2f ms, worst p99 %.2f ms"
              % (statistics.median(startup_p50s), statistics.median(startup_p99s), max(startup_p99s)))
    if before:
        groups = {}
        for key, ticks in after.items():
            share = (ticks - before.get(key, 0)) / TICKS / elapsed * 100.0
            groups[key[1]] = groups.get(key[1], 0.0) + share
        total = sum(groups.values())
        print("CPU with the editor open and keys " + (os.environ.get("HOLD", "48,52,55,59,62,65,69,72") or "none") + " held, %% of one core over %.0f s: total %.1f"
              % (elapsed, total))
        for name, share in sorted(groups.items(), key=lambda item: -item[1]):
            print("  %-20s %5.1f" % (name, share))
        # By thread: the host's "audio" thread plays the held keys; the rest is the editor's
        # (and, for the two "JUCE Timer" threads, JUCE's own: the host's and the plug-in's).
        threads = {}
        for key, ticks in threads_after.items():
            share = (ticks - threads_before.get(key, 0)) / TICKS / elapsed * 100.0
            label = "%s / %s" % (key[2], key[3])
            threads[label] = threads.get(label, 0.0) + share
        print("  by thread:")
        for label, share in sorted(threads.items(), key=lambda item: -item[1]):
            if share >= 0.05:
                print("    %-36s %5.1f" % (label, share))


if __name__ == "__main__":
    main()
