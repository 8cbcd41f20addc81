"""Shared helpers of the integration tests: the paths CTest passes, running the hosts, and
parsing their one-fact-per-line output.

Every test script is a unittest module that ends with `harness.main()`. CTest calls it as
    python3 test_x.py --host H --bundle B --probe P --ardour DRIVER --page-server S --source-dir DIR
"""
import argparse
import os
import re
import shlex
import subprocess
import sys
import tempfile
import unittest


class Paths:
    host = None          # tools/tessavine-host binary
    bundle = None        # the Tessavine.vst3 under test
    probe = None         # the TessavineHostProbe.vst3 test instrument
    ardour = None        # tools/tessavine-ardour/tessavine-ardour, the Ardour driver
    page_server = None   # tools/tessavine-page-server binary
    source_dir = None    # the project's source root


PATHS = Paths()
FIELD = re.compile(r"^([a-z_][a-z0-9_]*)=(.*)$", re.S)


class Fact:
    """One output line: KEY, positional tokens and key=value fields."""

    def __init__(self, line):
        tokens = shlex.split(line)
        self.line = line
        self.key = tokens[0] if tokens else ""
        self.args = []
        self.fields = {}
        for token in tokens[1:]:
            m = FIELD.match(token)
            if m:
                self.fields[m.group(1)] = m.group(2)
            else:
                self.args.append(token)

    def __getitem__(self, name):
        return self.fields[name]

    def get(self, name, default=None):
        return self.fields.get(name, default)

    def num(self, name):
        return float(self.fields[name])

    def int(self, name):
        return int(self.fields[name])

    def flag(self, name):
        value = self.fields[name]
        if value not in ("true", "false"):
            raise ValueError("%s=%s is not a flag" % (name, value))
        return value == "true"

    def __repr__(self):
        return self.line


class Facts:
    """The parsed output of one host run."""

    def __init__(self, stdout, stderr="", returncode=0, command=()):
        self.stdout, self.stderr, self.returncode, self.command = stdout, stderr, returncode, command
        self.facts = [Fact(line) for line in stdout.splitlines() if line.strip()]

    def all(self, key):
        return [f for f in self.facts if f.key == key]

    def one(self, key):
        found = self.all(key)
        if len(found) != 1:
            raise AssertionError("expected one %s line, got %d in:\n%s" % (key, len(found), self.stdout))
        return found[0]

    def result(self):
        """The last line, which must be RESULT."""
        if not self.facts or self.facts[-1].key != "RESULT":
            raise AssertionError("output does not end with RESULT:\n%s\n%s" % (self.stdout, self.stderr))
        return self.facts[-1]

    def describe(self):
        return "command: %s\nexit: %d\nstdout:\n%s\nstderr:\n%s" % (
            " ".join(shlex.quote(str(c)) for c in self.command), self.returncode, self.stdout, self.stderr)


def run(command, expect_rc=0, timeout=300, env=None):
    """Runs a command and parses its output; checks the exit code unless expect_rc is None.
    env adds variables to this process's environment."""
    command = [str(c) for c in command]
    done = subprocess.run(command, capture_output=True, text=True, timeout=timeout,
                          env=dict(os.environ, **env) if env else None)
    facts = Facts(done.stdout, done.stderr, done.returncode, command)
    if expect_rc is not None and done.returncode != expect_rc:
        raise AssertionError("expected exit %d\n%s" % (expect_rc, facts.describe()))
    return facts


def host(command, bundle, *options, expect_rc=0, timeout=300):
    """Runs tools/tessavine-host COMMAND BUNDLE OPTIONS...; with expect_rc 0 the result must be ok."""
    facts = run([PATHS.host, command, bundle, *options], expect_rc=expect_rc, timeout=timeout)
    result = facts.result()
    if expect_rc == 0 and result.args != ["ok"]:
        raise AssertionError("host did not report ok\n" + facts.describe())
    return facts


def ardour(command, *arguments, expect_rc=0, timeout=600, env=None):
    """Runs tools/tessavine-ardour COMMAND ARGUMENTS...; with expect_rc 0 the result must be ok.
    The driver runs under this interpreter, which has numpy and mido."""
    facts = run([sys.executable, PATHS.ardour, command, *arguments], expect_rc=expect_rc, timeout=timeout,
                env=env)
    result = facts.result()
    if expect_rc == 0 and result.args != ["ok"]:
        raise AssertionError("tessavine-ardour did not report ok\n" + facts.describe())
    return facts


def make_midi(path, *items):
    """Writes a Standard MIDI File from KEY:START-END:VEL, cc:, pb: and pc: items."""
    ardour("make-midi", path, *items)
    return path


def own_parameters(info):
    """The PARAM lines of the plug-in's own parameters (automatable, not the wrapper's bypass)."""
    return [p for p in info.all("PARAM") if p.flag("automatable") and not p.flag("bypass")]


class TempDirTestCase(unittest.TestCase):
    """A test case with a fresh temporary folder per test in self.tmp."""

    def setUp(self):
        self._tmp = tempfile.TemporaryDirectory(prefix="tessavine-it-")
        self.tmp = self._tmp.name

    def tearDown(self):
        self._tmp.cleanup()

    def path(self, name):
        return os.path.join(self.tmp, name)


def main():
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--host")
    parser.add_argument("--bundle")
    parser.add_argument("--probe")
    parser.add_argument("--ardour")
    parser.add_argument("--page-server")
    parser.add_argument("--source-dir")
    known, rest = parser.parse_known_args()
    PATHS.host = known.host and os.path.abspath(known.host)
    PATHS.bundle = known.bundle and os.path.normpath(os.path.abspath(known.bundle))
    PATHS.probe = known.probe and os.path.normpath(os.path.abspath(known.probe))
    PATHS.ardour = known.ardour and os.path.abspath(known.ardour)
    PATHS.page_server = known.page_server and os.path.abspath(known.page_server)
    PATHS.source_dir = known.source_dir and os.path.abspath(known.source_dir)

    # Every instance creates its preset folder under the user's home: keep the tests' own.
    with tempfile.TemporaryDirectory(prefix="tessavine-home-") as home:
        os.environ["HOME"] = home
        os.environ.pop("XDG_CONFIG_HOME", None)
        program = unittest.main(argv=[sys.argv[0]] + rest, verbosity=2, exit=False)
    sys.exit(0 if program.result.wasSuccessful() else 1)
