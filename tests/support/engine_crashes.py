#!/usr/bin/env python3
"""How often the DOS engines broke down during a test run: the sessions that
tools/dosbox-run logged into $DOSBOX_RUN_LOG (one JSON line a session),
summed up.

  engine_crashes.py LOG             prints the summary
  engine_crashes.py --before LOG    copies standard input (CTest's output) to
                                    standard output and prints the summary
                                    just before CTest's own, which stays last

A crash is an error out of DOSBox-X's JavaScript; the harness runs such a
session again (and nothing else), so a test passes after one only when its
next run passed by itself.
"""

import collections
import json
import re
import sys

CTEST_SUMMARY = re.compile(rb"^\d+% tests passed, \d+ tests? failed out of \d+")


def summary(path):
    sessions = collections.Counter()
    outcomes = collections.Counter()
    kinds = collections.Counter()
    retried = 0
    try:
        with open(path) as f:
            lines = f.read().splitlines()
    except OSError:
        lines = []
    for line in lines:
        try:
            session = json.loads(line)
        except ValueError:
            continue
        sessions[session["engine"]] += 1
        outcomes[session["outcome"]] += 1
        if session["crashes"]:
            retried += 1
        for crash in session["crashes"]:
            # The message without the session's own details: the error and
            # where in the engine it came.
            kinds[re.sub(r"^the engine threw an error [a-z ,]+: ", "", crash)[:300]] += 1
    if not sessions:
        return "DOS engine sessions: none logged"
    text = ("DOS engine sessions: " +
            ", ".join(f"{n} under {e}" for e, n in sorted(sessions.items())) +
            f"; engine crashes: {sum(kinds.values())} in {retried} sessions, each run again "
            f"({outcomes['crashed']} crashed on every attempt); hung: {outcomes['hung']}, "
            f"ended by themselves: {outcomes['ended']}")
    for kind, count in kinds.most_common():
        text += f"\n  {count} x {kind}"
    return text


def main(argv):
    if len(argv) == 2 and argv[0] == "--before":
        out = sys.stdout.buffer
        shown = False
        for line in iter(sys.stdin.buffer.readline, b""):
            if not shown and CTEST_SUMMARY.match(line):
                out.write((summary(argv[1]) + "\n\n").encode())
                shown = True
            out.write(line)
            out.flush()
        if not shown:
            out.write((summary(argv[1]) + "\n").encode())
        return 0
    if len(argv) == 1:
        print(summary(argv[0]))
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
