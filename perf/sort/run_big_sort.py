#!/usr/bin/env python3
"""XMSSORT on big files under DOSBox-X, a benchmark (not a test):

- a 200 MB file at memsize 256, where the lines' records fit extended memory
  (the XMS library's heap grown past 64 MB through XMS 3.0's functions);
- a 100 MB file at memsize 16, where most of them go to the temporary file;
- 300 MB of words at memsize 64: past 255 MB of records, in blocks of 8 KB,
  most of them in the temporary file;
- and on the host, 300 MB of words with 64 MB of the stand-in's extended
  memory (`xmssort` beside GNU sort, its time and peak resident memory).

Each file (random lines of 1 to 76 characters, or words, LF line ends;
perf/sort/sort_inputs.py) is sorted twice, in sessions of their own that
run side by side:
by the shipped XMSSORT.EXE into a DOS file, timed by the BIOS ticks around
it and by the wall clock, and by SORTMEAS, the same sort counting its driver
moves, its spills to the temporary file and that file's reads and writes.
Both outputs are checked against GNU `LC_ALL=C sort -s -f` (XMSSORT's order
for lines without CR), and no temporary file may be left on C:.

  perf/sort/run_big_sort.py [--build build] [--case MB:MEMSIZE[:KIND] ...] [--no-doc]
  perf/sort/run_big_sort.py --host-only [--host MB:XMS_MB[:KIND] ...] [--no-doc]

Without --case the three DOS cases above, and the host's case unless
--no-host. It rewrites the sections perf:sort-big (DOS) and perf:sort-big-host
of docs/performance.md unless --no-doc; --host-only runs and rewrites the
host's alone. Exit status 0 when every check held.
"""

import argparse
import concurrent.futures
import datetime
import os
import re
import shutil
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
from run_sort_perf import FIELDS, MS_PER_TICK, reference, run_once  # noqa: E402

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


def measure_host(build, megabytes, xms_mb, kind, seed, work):
    """The host's xmssort with xms_mb of the stand-in's extended memory, its
    temporary file in a folder of its own, beside GNU sort with its threads."""
    label = f"{megabytes} MB of {sort_inputs.DESCRIPTIONS[kind]} with {xms_mb} MB of XMS"
    directory = os.path.join(work, f"host_{megabytes}mb_{xms_mb}_{kind}")
    temp = os.path.join(directory, "temp")
    os.makedirs(temp)
    big = os.path.join(directory, "big.txt")
    with open(big, "wb") as f:
        for piece in range(0, megabytes, 10):
            f.write(sort_inputs.text(kind, min(10, megabytes - piece) * 1024 * 1024,
                                     seed + piece))
    out = os.path.join(directory, "out.txt")
    # xmssort names a file by a relative path (a word starting with / is an
    # option); the DOS sessions run beside this in threads, so no chdir.
    gnu_s, gnu_kb = run_once(["sort", "-s", "-f", "big.txt"], None,
                             dict(os.environ, LC_ALL="C", TMPDIR=temp), out, cwd=directory)
    with open(out, "rb") as f:
        expected = f.read()
    os.remove(out)
    env = dict(os.environ, XMS_STANDIN=f"memory={min(xms_mb * 1024, 65535)}", TEMP=temp)
    seconds, kb = run_once([os.path.join(build, "bin", "xmssort"), "big.txt"], None, env, out,
                           cwd=directory)
    with open(out, "rb") as f:
        check(f.read() == expected, f"host {label}: xmssort's output differs from GNU sort's")
    check(not os.listdir(temp), f"host {label}: xmssort left {os.listdir(temp)}")
    row = {"label": label, "size": os.path.getsize(big), "lines": expected.count(b"\n"),
           "xms_mb": xms_mb, "kind": sort_inputs.DESCRIPTIONS[kind], "s": seconds,
           "rss_kb": kb, "gnu_s": gnu_s, "gnu_rss_kb": gnu_kb}
    shutil.rmtree(directory)
    print(f"host {label}: {row}", flush=True)
    return row


def host_table(rows):
    lines = ["| file | the stand-in's extended memory | xmssort | peak RSS | "
             "GNU sort (threads) | peak RSS | ratio |", "|---|---|---|---|---|---|---|"]
    for r in rows:
        lines.append(f"| {r['size'] / 1e6:.1f} MB of {r['kind']}, {r['lines']:,} lines | "
                     f"{r['xms_mb']} MB | {r['s']:.1f} s | {r['rss_kb'] / 1024:.0f} MB | "
                     f"{r['gnu_s']:.1f} s | {r['gnu_rss_kb'] / 1024:.0f} MB | "
                     f"{r['s'] / r['gnu_s']:.2f} |")
    return "\n".join(lines)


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
    parser.add_argument("--host", action="append", metavar="MB:XMS_MB",
                        help="a host file's size in MB and the stand-in's extended memory")
    parser.add_argument("--host-only", action="store_true", help="the host's cases alone")
    parser.add_argument("--no-host", action="store_true", help="the DOS cases alone")
    parser.add_argument("--no-doc", action="store_true")
    options = parser.parse_args()

    def parsed(specs, default_kind):
        for c in specs:
            parts = c.split(":")
            yield int(parts[0]), int(parts[1]), parts[2] if len(parts) > 2 else default_kind
    cases = [] if options.host_only else list(
        parsed(options.case or ["200:256", "100:16", "300:64:words"], "random"))
    host_cases = [] if options.no_host else list(parsed(options.host or ["300:64"], "words"))
    with tempfile.TemporaryDirectory() as work:
        with concurrent.futures.ThreadPoolExecutor(max(1, len(cases))) as pool:
            futures = [pool.submit(measure, options.build, mb, memsize, kind, 1000 + mb, work)
                       for mb, memsize, kind in cases]
            # The host's sorts one at a time, beside the DOS sessions.
            host_rows = [measure_host(options.build, mb, xms, kind, 1000 + mb, work)
                         for mb, xms, kind in host_cases]
            rows = [f.result() for f in futures]
    if rows:
        print(table(rows))
    if host_rows:
        print(host_table(host_rows))
    if not options.no_doc and expectations.exit_status() == 0:
        with open(DOC) as f:
            doc = f.read()
        if rows:
            setup = (f"Measured on {datetime.date.today()} at commit {git_commit(ROOT)}: DOSBox-X "
                     f"(the npm package `emulators`) with `core=normal`, `cycles=fixed {CYCLES}`; "
                     "LF line ends; every output checked against GNU `LC_ALL=C sort -s -f`.")
            doc = replace_section(doc, "sort-big", setup + "\n\n" + table(rows))
        if host_rows:
            setup = (f"Measured on {datetime.date.today()} at commit {git_commit(ROOT)}: host "
                     f"{os.uname().machine}, {os.cpu_count()} cores (shared), single runs; the "
                     "output checked against GNU `LC_ALL=C sort -s -f`'s, no temporary file left.")
            doc = replace_section(doc, "sort-big-host", setup + "\n\n" + host_table(host_rows))
        with open(DOC, "w") as f:
            f.write(doc)
    return expectations.exit_status()


if __name__ == "__main__":
    sys.exit(main())
