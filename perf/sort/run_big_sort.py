#!/usr/bin/env python3
"""XMSSORT on big files under DOSBox-X, a benchmark (not a test):

- a 200 MB file at memsize 256, where the lines' records fit extended memory
  (the XMS library's heap grown past 64 MB through XMS 3.0's functions);
- a 100 MB file at memsize 16, where most of them go to the temporary file;
- 300 MB of words at memsize 64: past 255 MB of records, in blocks of 8 KB,
  most of them in the temporary file.

Each file (random lines of 1 to 76 characters, or words, LF line ends;
perf/sort/sort_inputs.py) is sorted twice, in sessions of their own that
run side by side:
by the shipped XMSSORT.EXE into a DOS file, timed by the BIOS ticks around
it and by the wall clock, and by SORTMEAS, the same sort counting its driver
moves, its spills to the temporary file and that file's reads and writes.
Both outputs are checked against GNU `LC_ALL=C sort -s -f` (XMSSORT's order
for lines without CR), and no temporary file may be left on C:.

  perf/sort/run_big_sort.py [--build build] [--case MB:MEMSIZE[:KIND] ...] [--no-doc]

Without --case the two cases above. It rewrites the section perf:sort-big
of docs/performance.md unless --no-doc. Exit status 0 when every check held.
"""

import argparse
import concurrent.futures
import datetime
import os
import re
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.dont_write_bytecode = True   # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(ROOT, "tests", "support"))
sys.path.insert(0, os.path.join(ROOT, "perf"))
sys.path.insert(0, os.path.join(ROOT, "perf", "sort"))
import dos_harness  # noqa: E402
import expectations  # noqa: E402
from expectations import expect as check  # noqa: E402
from run_perf import git_commit, replace_section  # noqa: E402
import sort_inputs  # noqa: E402
from run_sort_perf import FIELDS, MS_PER_TICK, reference  # noqa: E402

DOC = os.path.join(ROOT, "docs", "performance.md")
ENGINE = "dosbox-x"
CYCLES = 20000
MEASURED = FIELDS + ["spills", "disk_moves", "disk_bytes"]


def session(build, files, commands, memsize, save):
    harness = dos_harness.Harness(os.path.join(ROOT, "tools", "dosbox-run"), ENGINE,
                                  ["--cycles", str(CYCLES)])
    programs = [os.path.join(build, "dos", p) for p in ("XMSSORT.EXE", "SORTMEAS.EXE",
                                                        "XMSPROBE.EXE")]
    start = time.monotonic()
    results = harness.run(programs + files, commands, memsize=memsize, timeout=6 * 3600,
                          attempts=2, save=save)
    return results, time.monotonic() - start


def ticks_of(result):
    match = re.fullmatch(r"ticks: (\d+)\r\n", result["output"])
    return int(match.group(1)) if match else None


def run_xmssort(build, big, memsize, expected, label, directory):
    save = os.path.join(directory, "xmssort")
    commands = ["XMSPROBE.EXE FREE", "XMSPROBE.EXE TICKS", "XMSSORT.EXE BIG.TXT > OUT.TXT",
                "XMSPROBE.EXE TICKS", "XMSPROBE.EXE FREE"]
    results, wall = session(build, [big], commands, memsize, save)
    status = results[2]["status"]
    check(status == 0, f"{label}: XMSSORT's exit status {status} ({results[2]['error']!r})")
    with open(os.path.join(save, "OUT.TXT"), "rb") as f:
        check(f.read() == expected, f"{label}: XMSSORT's output differs from GNU sort's")
    check(results[4]["output"] == results[0]["output"],
          f"{label}: the free extended memory is not back after XMSSORT")
    left = [n for n in os.listdir(save) if n.upper().endswith(".TMP")]
    check(not left, f"{label}: XMSSORT left {left}")
    ticks = ticks_of(results[3]) - ticks_of(results[1])
    return {"xmssort_ticks": ticks, "wall": wall, "free": results[0]["output"].strip()}


def run_sortmeas(build, big, memsize, expected, label, directory):
    save = os.path.join(directory, "sortmeas")
    results, wall = session(build, [big], ["SORTMEAS.EXE BIG.TXT OUT.TXT"], memsize, save)
    check(results[0]["status"] == 0, f"{label}: SORTMEAS answered {results[0]['output']!r}")
    with open(os.path.join(save, "OUT.TXT"), "rb") as f:
        check(f.read() == expected, f"{label}: SORTMEAS's output differs from GNU sort's")
    values = [int(v) for v in results[0]["output"].strip().split(",")]
    row = dict(zip(MEASURED, values))
    row["measure_wall"] = wall
    return row


def measure(build, megabytes, memsize, kind, seed, work):
    label = f"{megabytes} MB of {sort_inputs.DESCRIPTIONS[kind]} at memsize {memsize}"
    directory = os.path.join(work, f"{megabytes}mb_{memsize}_{kind}")
    os.makedirs(directory)
    big = os.path.join(directory, "BIG.TXT")
    with open(big, "wb") as f:
        for piece in range(0, megabytes, 10):   # in pieces of 10 MB: less memory
            f.write(sort_inputs.text(kind, min(10, megabytes - piece) * 1024 * 1024,
                                     seed + piece))
    start = time.monotonic()
    expected = reference(big).replace(b"\n", b"\r\n")
    gnu = time.monotonic() - start
    print(f"{label}: {os.path.getsize(big)} bytes; GNU sort {gnu:.1f} s", flush=True)
    with concurrent.futures.ThreadPoolExecutor(2) as pool:
        timed = pool.submit(run_xmssort, build, big, memsize, expected, label, directory)
        counted = pool.submit(run_sortmeas, build, big, memsize, expected, label, directory)
        row = counted.result()
        row.update(timed.result())
    row.update({"label": label, "megabytes": megabytes, "memsize": memsize, "gnu": gnu,
                "kind": sort_inputs.DESCRIPTIONS[kind], "size": os.path.getsize(big)})
    print(f"{label}: {row}", flush=True)
    return row


def table(rows):
    lines = ["| file | memsize | free XMS | XMSSORT: ticks | emulated time | wall time | "
             "runs | spills | driver moves | MB moved by the driver | file reads and writes | "
             "MB through the file | SORTMEAS: ticks |",
             "|---|---|---|---|---|---|---|---|---|---|---|---|---|"]
    for r in rows:
        free = r["free"].removeprefix("largest free block: ")
        lines.append(
            f"| {r['size'] / 1e6:.1f} MB of {r['kind']}, {r['lines']:,} lines | {r['memsize']} MB | "
            f"{free} | "
            f"{r['xmssort_ticks']:,} | {r['xmssort_ticks'] * MS_PER_TICK / 60000:.1f} min | "
            f"{r['wall'] / 60:.1f} min | {r['runs']:,} | {r['spills']:,} | "
            f"{r['driver_moves']:,} | {r['driver_bytes'] / 1e6:,.0f} | {r['disk_moves']:,} | "
            f"{r['disk_bytes'] / 1e6:,.0f} | {r['ticks']:,} |")
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--case", action="append", metavar="MB:MEMSIZE",
                        help="a file's size in MB and the session's memsize")
    parser.add_argument("--no-doc", action="store_true")
    options = parser.parse_args()
    cases = []
    for c in options.case or ["200:256", "100:16", "300:64:words"]:
        parts = c.split(":")
        cases.append((int(parts[0]), int(parts[1]), parts[2] if len(parts) > 2 else "random"))
    with tempfile.TemporaryDirectory() as work:
        with concurrent.futures.ThreadPoolExecutor(len(cases)) as pool:
            futures = [pool.submit(measure, options.build, mb, memsize, kind, 1000 + mb, work)
                       for mb, memsize, kind in cases]
            rows = [f.result() for f in futures]
    text = table(rows)
    print(text)
    if not options.no_doc and expectations.exit_status() == 0:
        setup = (f"Measured on {datetime.date.today()} at commit {git_commit(ROOT)}: DOSBox-X "
                 f"(the npm package `emulators`) with `core=normal`, `cycles=fixed {CYCLES}`; "
                 "LF line ends; every output checked against GNU `LC_ALL=C sort -s -f`.")
        with open(DOC) as f:
            doc = f.read()
        doc = replace_section(doc, "sort-big", setup + "\n\n" + text)
        with open(DOC, "w") as f:
            f.write(doc)
    return expectations.exit_status()


if __name__ == "__main__":
    sys.exit(main())
