"""The Ardour driver itself (tools/tessavine-ardour), checked with the probe instrument
(probe/HostProbe.cpp): MIDI files land on their exact samples through Ardour, settings take
effect, a value the plug-in's state loses is reported, Ardour's crashes at exit are retried,
the export fault of Ardour 7.3 is caught, and every failure has its own exit code."""
import contextlib
import importlib.machinery
import importlib.util
import io
import os
import signal
import stat
import struct
import subprocess
import sys
import time

import mido
import numpy as np

import harness
from audio_checks import read_wav
from harness import PATHS

ARDOUR_LUA = "/usr/bin/ardour7-lua"


def write_wav24(path, audio, rate=48000):
    """A 24-bit PCM WAV of audio (frames x channels, full scale 1.0)."""
    values = np.clip(np.round(audio * 8388608.0), -8388608, 8388607).astype("<i4")
    body = values.view(np.uint8).reshape(-1, 4)[:, :3].tobytes()
    channels = audio.shape[1]
    fmt = struct.pack("<HHIIHH", 1, channels, rate, rate * channels * 3, channels * 3, 24)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(body)) + b"WAVE")
        f.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(body)) + body)


def process_exists(pid):
    """Whether a process is in the process table (a zombie not yet reaped still is)."""
    return os.path.exists("/proc/%d" % pid)


def stand_in(folder, name, body):
    """An executable shell script that takes the place of ardour7-lua."""
    path = os.path.join(folder, name)
    with open(path, "w") as f:
        f.write("#!/bin/sh\n" + body + "\n")
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)
    return path


class DriverInArdour(harness.TempDirTestCase):
    def test_a_tempo_mapped_file_plays_on_its_exact_samples_with_the_settings(self):
        # Format 1 at 480 ticks per quarter: 120 bpm for the first beat, then 60 bpm, so the
        # notes fall at 0.25 s, 1.0 s and 1.5 s.
        song = mido.MidiFile(type=1, ticks_per_beat=480)
        song.tracks.append(mido.MidiTrack([mido.MetaMessage("set_tempo", tempo=500000, time=0),
                                           mido.MetaMessage("set_tempo", tempo=1000000, time=480)]))
        notes, last = mido.MidiTrack(), 0
        for tick, message in ((240, mido.Message("note_on", note=69, velocity=100)),
                              (480, mido.Message("note_off", note=69)),
                              (720, mido.Message("note_on", note=72, velocity=100)),
                              (840, mido.Message("note_on", note=76, velocity=100)),
                              (960, mido.Message("note_on", note=76, velocity=0)),    # a note-off
                              (1080, mido.Message("note_off", note=72))):
            notes.append(message.copy(time=tick - last))
            last = tick
        song.tracks.append(notes)
        midi = self.path("tempo.mid")
        song.save(midi)

        out = self.path("probe.wav")
        facts = harness.ardour("render", PATHS.probe, "--midi", midi, "--out", out, "--tail", "0.5",
                               "--set", "Level=0.125", "--expect-sound")
        self.assertEqual(facts.one("MIDI").int("notes"), 3)
        self.assertEqual(facts.one("REGION").int("notes"), 3)
        self.assertEqual(facts.one("RANGE").num("max_time_error"), 0.0)
        rate, audio = read_wav(out)
        self.assertEqual(audio.shape, (round(2.25 * rate), 2))
        # Channel 1 is the level plus 1.0 on every note-on (clipped at full scale by the export).
        level = audio[:, 1]
        onsets = list(np.flatnonzero(level - 0.125 > 0.5))
        self.assertEqual(onsets, [round(t * rate) for t in (0.25, 1.0, 1.25)])
        quiet = np.delete(level, onsets)
        np.testing.assert_allclose(quiet, 0.125, atol=1e-4)

    def test_a_value_the_plugin_state_loses_is_a_mismatch(self):
        midi = harness.make_midi(self.path("one.mid"), "69:0.1-0.3:100")
        out = self.path("lost.wav")
        facts = harness.ardour("render", PATHS.probe, "--midi", midi, "--out", out, "--tail", "0.2",
                               "--state-only", "--set", "Unsaved=0.9", "--set", "Level=0.75", expect_rc=5)
        mismatch = facts.one("MISMATCH")
        self.assertEqual(mismatch.args[1], "Unsaved")
        self.assertEqual((mismatch.num("saved"), mismatch.num("restored")), (0.9, 0.5))
        self.assertEqual(facts.one("ROUNDTRIP").args, ["fail"])
        self.assertEqual(facts.result().int("code"), 5)
        # The level came back from the state, and the WAV is still written.
        np.testing.assert_allclose(read_wav(out)[1][:2000, 1], 0.75, atol=1e-4)

    def test_crashes_at_exit_are_retried_and_other_crashes_fail(self):
        midi = harness.make_midi(self.path("one.mid"), "69:0.1-0.3:100")
        out = self.path("crash.wav")
        # Every process that finishes its step then crashes: each step is tried in every attempt,
        # and the checked result of a crashed attempt is used in the end. (Ardour's own crashes
        # before the end of a step may show up among the attempts as well.)
        crashing = stand_in(self.tmp, "crash-at-exit", '"%s" "$@"; exit 134' % ARDOUR_LUA)
        facts = harness.ardour("render", PATHS.probe, "--midi", midi, "--out", out, "--tail", "0.2",
                               "--attempts", "3", env={"ARDOUR_LUA": crashing})
        for step in ("create", "render"):
            with self.subTest(step=step):
                statuses = [s["status"] for s in facts.all("STEP") if s.args[0] == step]
                self.assertEqual(len(statuses), 3, facts.describe())
                self.assertIn("ok-crash-at-exit", statuses)
                self.assertNotIn("ok", statuses)
        self.assertEqual([w["step"] for w in facts.all("WARN")], ["create", "render"])
        self.assertEqual(read_wav(out)[1].shape, (round(0.5 * 48000), 2))

        # A process that dies before its step ends fails the step in every attempt.
        os.remove(out)
        dying = stand_in(self.tmp, "crash-early", "kill -SEGV $$")
        facts = harness.ardour("render", PATHS.probe, "--midi", midi, "--out", out, "--attempts", "3",
                               expect_rc=6, env={"ARDOUR_LUA": dying})
        self.assertEqual([s["status"] for s in facts.all("STEP")], ["crash"] * 3)
        self.assertFalse(os.path.exists(out))


class DriverFailures(harness.TempDirTestCase):
    def test_failures_have_their_own_exit_codes(self):
        midi = harness.make_midi(self.path("m.mid"), "60:0.1-0.2:100")
        out = self.path("x.wav")
        not_midi = self.path("not.mid")
        with open(not_midi, "wb") as f:
            f.write(b"MThd\x00\x00\x00\x06\x00")
        cases = [
            (2, "dance"),
            (2, "render", PATHS.probe, "--out", out),
            (2, "render", PATHS.probe, "--midi", not_midi, "--out", out),
            (2, "render", PATHS.probe, "--midi", self.path("missing.mid"), "--out", out),
            (2, "render", PATHS.probe, "--midi", midi, "--out", self.path("no/such/folder.wav")),
            (2, "render", PATHS.probe, "--midi", midi, "--out", self.tmp),
            (2, "render", PATHS.probe, "--midi", midi, "--out", out, "--rate", "12345"),
            (2, "render", PATHS.probe, "--midi", midi, "--out", out, "--tail", "-1"),
            (2, "info", self.path("missing.vst3")),
            (2, "make-midi", self.path("bad.mid"), "60:0.5-0.2:100"),
            (2, "make-midi", self.path("bad.mid"), "128:0-1:100"),
            (3, "info", PATHS.probe, "--plugin", "Somebody Else"),
            (4, "info", PATHS.probe, "--set", "Level=1.5"),
            (4, "info", PATHS.probe, "--set", "Level=nan"),
            (4, "info", PATHS.probe, "--set", "Level"),
            (4, "info", PATHS.probe, "--set", "Loudness=0.5"),
            (4, "info", PATHS.probe, "--set", "#9999=0.5"),
        ]
        for code, *arguments in cases:
            with self.subTest(arguments=arguments):
                facts = harness.ardour(*arguments, expect_rc=code)
                self.assertEqual(facts.result().args, ["fail"], facts.describe())
                self.assertEqual(facts.result().int("code"), code)
        self.assertFalse(os.path.exists(out), "a failed render left a WAV file")

    def test_an_interrupt_stops_ardour_and_fails_with_130(self):
        marker = self.path("started")
        waiting = stand_in(self.tmp, "slow", 'echo $$ > "%s"; exec sleep 60' % marker)
        midi = harness.make_midi(self.path("m.mid"), "60:0.1-0.2:100")
        driver = subprocess.Popen([sys.executable, PATHS.ardour, "render", PATHS.probe, "--midi", midi,
                                   "--out", self.path("x.wav")], env=dict(os.environ, ARDOUR_LUA=waiting),
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        deadline = time.monotonic() + 60
        while not (os.path.exists(marker) and os.path.getsize(marker)) and time.monotonic() < deadline:
            time.sleep(0.05)
        driver.send_signal(signal.SIGTERM)
        stdout, _ = driver.communicate(timeout=60)
        self.assertEqual(driver.returncode, 130)
        self.assertTrue(stdout.splitlines()[-1].startswith("RESULT fail code=130"), stdout)
        with open(marker) as f:
            stopped = int(f.read())
        # Stopped and reaped by the driver: gone from the process table.
        deadline = time.monotonic() + 60
        while process_exists(stopped) and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertFalse(process_exists(stopped), "the stand-in for Ardour is still there")

    def test_check_wav_catches_ardours_export_fault_and_short_files(self):
        rate, frames = 48000, 48000
        sine = 0.3 * np.sin(2 * np.pi * 440.0 * np.arange(frames) / rate)
        faulty = np.stack([sine, sine], axis=1)
        faulty[2048::2048, 0] = 1.0
        clipped = np.stack([np.sign(sine), sine], axis=1)      # full scale everywhere: real sound
        cases = [  # name, audio, options, reasons
            ("good", np.stack([sine, sine], axis=1), [], None),
            ("clipped", clipped, [], None),
            ("faulty", faulty, [], "corrupt:ch0:23/23"),
            ("short", np.stack([sine, sine], axis=1)[:1000], [], "frames:1000!=48000"),
            ("silent", np.zeros((frames, 2)), ["--expect-sound"], "silent"),
        ]
        for name, audio, options, reasons in cases:
            with self.subTest(name=name):
                path = self.path(name + ".wav")
                write_wav24(path, audio, rate)
                facts = harness.ardour("check-wav", path, "--expect-frames", str(frames), "--expect-rate", "48000",
                                       "--expect-channels", "2", "--expect-bits", "24", *options,
                                       expect_rc=0 if reasons is None else 7)
                check = facts.one("CHECK")
                if reasons is None:
                    self.assertEqual(check.args, ["ok"])
                else:
                    self.assertEqual((check.args, check["reasons"]), (["fail"], reasons))

    def test_damaged_midi_and_wav_files_fail_cleanly(self):
        # The driver's readers, in this process: every damaged file is a usage failure (MIDI) or
        # a failed check (WAV), never an unexpected exception.
        sys.dont_write_bytecode = True             # nothing into the source tree
        loader = importlib.machinery.SourceFileLoader("tessavine_ardour", PATHS.ardour)
        driver = importlib.util.module_from_spec(importlib.util.spec_from_loader(loader.name, loader))
        loader.exec_module(driver)
        midi = harness.make_midi(self.path("good.mid"), "60:0.1-0.5:100", "cc:64:0.2:127", "pb:0.3:100")
        wav = self.path("good.wav")
        write_wav24(wav, 0.25 * np.ones((3000, 2)))
        random = np.random.default_rng(5)
        for source in (midi, wav):
            with open(source, "rb") as f:
                good = f.read()
            for trial in range(300):
                damaged = bytearray(good)
                for _ in range(random.integers(1, 8)):
                    damaged[random.integers(0, len(damaged))] = random.integers(0, 256)
                cut = random.integers(0, len(damaged) + 1) if trial % 3 == 0 else len(damaged)
                path = self.path("damaged")
                with open(path, "wb") as f:
                    f.write(bytes(damaged[:cut]))
                with self.subTest(source=os.path.basename(source), trial=trial), \
                        contextlib.redirect_stdout(io.StringIO()):
                    if source == midi:
                        try:
                            driver.read_midi(path)
                        except driver.Failure as e:
                            self.assertEqual(e.code, 2)
                    else:
                        driver.check_wav(path, 3000, 48000, 2, 24)


if __name__ == "__main__":
    harness.main()
