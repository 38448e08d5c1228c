#!/usr/bin/env python3
"""Times two sides of a comparison as whole processes, run by run in turn.

Each side is one or more command lines, run one after the other without a
shell; a run of a side is the wall time from starting its first process to
the end of its last. The sides alternate, and which one goes first flips
every pair (A B, B A, A B, ...), so that drift of the machine and whatever
one run leaves warm for the next fall on both sides alike. Prints the median
of each side and the median of the per-pair ratios A / B with its spread.

  interleave.py [--runs N] [--warmup W] [--target "<= 1.05"]
      --name-a NAME (--a CMD | --a-any CMD)... [--before-a SH]
      --name-b NAME (--b CMD | --b-any CMD)... [--before-b SH]

CMD is split like a shell word list (shlex) and run directly; a command
given with --a-any / --b-any may end with any exit status (FFmpeg's report
run always fails), the others must succeed. SH is a shell command run, not
timed, before every run of its side (to remove what the previous run wrote).
Python standard library only.
"""

import argparse
import shlex
import statistics
import subprocess
import sys
import time


class Step(argparse.Action):
    """Appends (argv, must_succeed) to the side's list, in command-line order."""

    def __call__(self, parser, namespace, value, option_string=None):
        steps = getattr(namespace, self.dest) or []
        argv = shlex.split(value)
        if not argv:
            parser.error("%s: empty command" % option_string)
        steps.append((argv, not option_string.endswith("-any")))
        setattr(namespace, self.dest, steps)


def run_side(name, steps, before):
    if before:
        subprocess.run(before, shell=True, check=True)
    start = time.perf_counter_ns()
    for argv, must_succeed in steps:
        proc = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE)
        _, err = proc.communicate()
        if must_succeed and proc.returncode != 0:
            took = (time.perf_counter_ns() - start) / 1e9
            sys.stderr.write("%s: %s exited with %d after %.3f s\n%s" % (
                name, shlex.join(argv), proc.returncode, took,
                err.decode(errors="replace")[-2000:]))
            sys.exit(1)
    return (time.perf_counter_ns() - start) / 1e9


def spread(values):
    """min, first quartile, median, third quartile, max."""
    if len(values) < 2:
        v = values[0]
        return v, v, v, v, v
    q1, q2, q3 = statistics.quantiles(values, n=4, method="inclusive")
    return min(values), q1, q2, q3, max(values)


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--runs", type=int, default=9, help="timed runs of each side (default 9)")
    p.add_argument("--warmup", type=int, default=1,
                   help="untimed pairs run first (default 1)")
    p.add_argument("--target", default="", help="printed next to the ratio, e.g. '<= 1.05'")
    p.add_argument("--verbose", action="store_true", help="print every run's time")
    for side in "ab":
        p.add_argument("--name-" + side, required=True)
        p.add_argument("--" + side, dest=side, action=Step, metavar="CMD")
        p.add_argument("--%s-any" % side, dest=side, action=Step, metavar="CMD")
        p.add_argument("--before-" + side, default="", metavar="SH")
    args = p.parse_args()
    if not args.a or not args.b:
        p.error("each side needs at least one command")
    if args.runs < 1:
        p.error("--runs must be at least 1")

    sides = [(args.name_a, args.a, args.before_a), (args.name_b, args.b, args.before_b)]
    for _ in range(args.warmup):
        for side in sides:
            run_side(*side)

    a_times, b_times, ratios = [], [], []
    for i in range(args.runs):
        order = (0, 1) if i % 2 == 0 else (1, 0)
        took = {}
        for k in order:
            took[k] = run_side(*sides[k])
        a_times.append(took[0])
        b_times.append(took[1])
        ratios.append(took[0] / took[1])
        if args.verbose:
            print("  pair %2d: %s %.4f s, %s %.4f s, ratio %.3f" % (
                i + 1, args.name_a, took[0], args.name_b, took[1], ratios[-1]), flush=True)

    width = max(len(args.name_a), len(args.name_b))
    print("%d runs of each side, alternating, whole processes (after %d warm-up pair%s)" % (
        args.runs, args.warmup, "" if args.warmup == 1 else "s"))
    for name, times in ((args.name_a, a_times), (args.name_b, b_times)):
        lo, _, med, _, hi = spread(times)
        print("  %-*s  median %.4f s  (min %.4f, max %.4f)" % (width, name, med, lo, hi))
    lo, q1, med, q3, hi = spread(ratios)
    print("  ratio %s / %s: median %.3f  (IQR %.3f-%.3f, min %.3f, max %.3f)%s" % (
        args.name_a, args.name_b, med, q1, q3, lo, hi,
        "  target %s" % args.target if args.target else ""))


if __name__ == "__main__":
    main()
