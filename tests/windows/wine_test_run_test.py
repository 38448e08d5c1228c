#!/usr/bin/python3
"""The command that runs the Windows test programs under Wine, run here on
the test child: what a program writes passes through unchanged, and a failed
program gets a report of how it ended and of what Wine itself wrote.

    wine_test_run_test.py RUNNER WINE CHILD
"""

import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest

RUNNER, WINE, CHILD = sys.argv[1:4]


def read(path):
    try:
        with open(path) as f:
            return f.read()
    except OSError:
        return ""


def run(*args):
    return subprocess.run([RUNNER, WINE, *args], stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, check=False)


class WineTestRun(unittest.TestCase):
    def test_a_passing_program_passes_through_unchanged(self):
        # "stderr HEX COUNT": 300 KiB without a line feed, then "exit 0".
        r = run(CHILD, "stderr", "616263", str(100 * 1024))
        self.assertEqual(r.returncode, 0, r.stderr[-2000:])
        self.assertEqual(r.stdout, b"")
        self.assertEqual(r.stderr, b"abc" * (100 * 1024))

    def test_a_failed_program_reports_its_exit_code(self):
        r = run(CHILD, "exit", "3")
        self.assertEqual(r.returncode, 3)
        text = r.stderr.decode()
        self.assertTrue(text.startswith("bye\nwine-test-run: "), text)
        self.assertIn(" exit 3 ended with exit code 3 ", text)
        self.assertIn("it wrote 0 bytes on standard output", text)
        self.assertIn("it wrote 3 bytes on standard error", text)
        self.assertIn("Wine wrote nothing of its own", text)

    def test_a_start_that_fails_inside_wine_shows_what_wine_wrote(self):
        with tempfile.TemporaryDirectory() as d:
            missing = os.path.join(d, "missing.exe")
            r = run(missing)
        self.assertNotEqual(r.returncode, 0)
        text = r.stderr.decode()
        self.assertIn("ended with exit code %d " % r.returncode, text)
        self.assertIn("what Wine itself wrote:\n  wine: ", text)
        self.assertIn("missing.exe", text.split("what Wine itself wrote:")[1])

    def test_a_program_ended_by_a_signal_is_told_so(self):
        with tempfile.TemporaryDirectory() as d:
            marker = os.path.join(d, "marker")
            runner = subprocess.Popen([RUNNER, WINE, CHILD, "sleep", "Z:" + marker],
                                      stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            # The child writes its marker once it runs; Wine runs it in the
            # runner's own child process.
            while not read(marker).endswith("\n"):
                if runner.poll() is not None:
                    self.fail("the child ended before its marker: %r" % runner.stderr.read())
                time.sleep(0.05)
            with open("/proc/%d/task/%d/children" % (runner.pid, runner.pid)) as f:
                children = [int(p) for p in f.read().split()]
            self.assertEqual(len(children), 1)
            os.kill(children[0], signal.SIGKILL)
            out, err = runner.communicate()
        # The runner ends the way its program did.
        self.assertEqual(runner.returncode, -signal.SIGKILL)
        self.assertIn(b"was ended by signal 9 (SIGKILL)", err)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
