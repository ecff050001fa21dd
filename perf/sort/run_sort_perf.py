#!/usr/bin/env python3
"""XMSSORT's benchmark, on the host (the stand-in driver) and under DOSBox
(core=normal, fixed cycles), in one run on one machine:

- driver moves per line and bytes moved per input byte at 25k, 50k, 100k and
  200k random lines (about 40 bytes a line, line end included), counted by
  SORTMEAS where the calls reach the driver;
- the 4 MB, 100,000-line file: under DOSBox the shipped XMSSORT.EXE's
  emulated time and SORTMEAS's counts, with an estimate for a real 386; on
  the host xmssort's time beside GNU sort's on the same file, as a ratio.

Every output is checked against a reference order (GNU sort: LC_ALL=C sort -s
-f gives XMSSORT's order for these lines), and the driver's count against
the sort's own.

  perf/sort/run_sort_perf.py [--build build]           full run, about 4 minutes;
                                                       writes docs/perf/sort.*
  perf/sort/run_sort_perf.py --quick [--no-dos]        small inputs, checks only

Exit status 0 when every check held.
"""

import argparse
import csv
import json
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.dont_write_bytecode = True   # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(ROOT, "tests", "support"))
import expectations  # noqa: E402
from expectations import expect as check  # noqa: E402
FIELDS = ["lines", "input_bytes", "memory", "runs", "merges", "compactions", "merged_bytes",
          "final_runs", "comparisons", "moves", "bytes_moved", "driver_moves", "driver_bytes",
          "ticks", "segments", "peak_blocks"]
CYCLES = 20000
MS_PER_TICK = 65536 / 1193182 * 1000   # 54.925 ms

# The cost model for a 386DX at 25 MHz (see docs/performance.md): clocks per
# instruction of our code, the driver's fixed cost per call (its switch to
# protected mode and back), and the clocks per byte it copies.
CLOCK_MHZ = 25.0
CLOCKS_PER_INSTRUCTION = 5.0
US_PER_DRIVER_CALL = 25.0
CLOCKS_PER_BYTE_MOVED = 1.0

def generate(lines, seed):
    """Random lines of 1 to 76 characters (about 38 on average): with CR LF
    about 40 bytes a line, so 100,000 lines make 4 MB."""
    rng = random.Random(seed)
    alphabet = b"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 "
    return [bytes(rng.choices(alphabet, k=rng.randrange(1, 77))) for _ in range(lines)]


def reference(path):
    """GNU sort's stable case-folding sort in the C locale: XMSSORT's order
    for lines without CR (the LF file)."""
    return subprocess.run(["sort", "-s", "-f", path], env=dict(os.environ, LC_ALL="C"),
                          stdout=subprocess.PIPE, check=True).stdout


def parse(text):
    values = [int(v) for v in text.strip().split(",")]
    return dict(zip(FIELDS, values))


def host_point(build, lines, directory):
    lf = os.path.join(directory, f"in{lines}.lf")
    with open(lf, "wb") as f:
        f.write(b"".join(line + b"\n" for line in generate(lines, lines)))
    out = os.path.join(directory, "out")
    done = subprocess.run([os.path.join(build, "bin", "sort_measure"), lf, out],
                          stdout=subprocess.PIPE, check=True)
    row = parse(done.stdout.decode())
    check(open(out, "rb").read() == reference(lf), f"host {lines} lines: output differs")
    return row, lf


# The harness's engine: the figures are DOSBox 0.74's (there emulated time
# is instructions); --quick --engine dosbox-x checks the counts on the other
# driver too.
ENGINE = "dosbox"


def dos_session(build, commands, files, timeout):
    args = [os.path.join(ROOT, "tools", "dosbox-run"), "--json", "--engine", ENGINE,
            "--memsize", "32", "--cycles", str(CYCLES), "--timeout", str(timeout)]
    for path in files:
        args += ["--file", path]
    done = subprocess.run(args + commands, stdout=subprocess.PIPE, check=True)
    return json.loads(done.stdout)


def dos_point(build, lines, directory, time_xmssort):
    crlf = os.path.join(directory, "IN.TXT")
    lf = os.path.join(directory, "in.lf")
    data = generate(lines, lines)
    with open(crlf, "wb") as f:
        f.write(b"".join(line + b"\r\n" for line in data))
    with open(lf, "wb") as f:
        f.write(b"".join(line + b"\n" for line in data))
    programs = [os.path.join(build, "dos", name) for name in ("SORTMEAS.EXE", "XMSSORT.EXE")]
    commands = ["SORTMEAS.EXE IN.TXT OUT.TXT"]
    if time_xmssort:
        commands += ["SORTMEAS.EXE TICKS", "XMSSORT.EXE IN.TXT", "SORTMEAS.EXE TICKS"]
    results = dos_session(build, commands, programs + [crlf], timeout=900)
    row = parse(results[0]["output"])
    expected = reference(lf).replace(b"\n", b"\r\n")
    if time_xmssort:
        output = results[2]["output"].encode("latin-1")
        check(output == expected, f"DOS {lines} lines: XMSSORT's output differs")
        check(results[2]["status"] == 0,
              f"DOS {lines} lines: XMSSORT status {results[2]['status']}")
        first, last = int(results[1]["output"]), int(results[3]["output"])
        row["xmssort_ticks"] = last - first
    return row


def timed(command, repeats, stdout=subprocess.DEVNULL, env=None):
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        subprocess.run(command, stdout=stdout, check=True, env=env)
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def host_versus_gnu(build, lf, repeats):
    xmssort = os.path.join(build, "bin", "xmssort")
    directory, name = os.path.split(lf)
    env_c = dict(os.environ, LC_ALL="C")
    # xmssort names a file by a relative path: a word starting with / is an option.
    here = os.getcwd()
    os.chdir(directory)
    try:
        ours = timed([xmssort, name], repeats)
        gnu = timed(["sort", "-s", "-f", name], repeats, env=env_c)
        gnu1 = timed(["sort", "-s", "-f", "--parallel=1", name], repeats, env=env_c)
        with open("xmssort.out", "wb") as out:
            subprocess.run([xmssort, name], stdout=out, check=True)
        check(open("xmssort.out", "rb").read() == reference(name), "host xmssort: output differs")
    finally:
        os.chdir(here)
    return {"xmssort_s": ours, "gnu_s": gnu, "gnu_parallel1_s": gnu1}


def check_counts(where, row):
    lines = row["lines"]
    check(row["driver_moves"] >= row["moves"], f"{where}: fewer driver moves than the sort's own")
    # The rest are the XMS heap's header moves when segments are taken and freed.
    # Each segment's allocation reads the headers before it and writes its own;
    # each free reads and writes one.
    s = row["segments"]
    check(row["driver_moves"] - row["moves"] <= s * (s - 1) // 2 + 3 * s,
          f"{where}: {row['driver_moves'] - row['moves']} moves the sort does not account for")
    check(row["moves"] / lines < 1.0, f"{where}: {row['moves'] / lines:.2f} moves a line")
    passes = 2 + 2 * row["merged_bytes"] / (row["input_bytes"] + lines)
    check(row["bytes_moved"] <= 1.05 * passes * (row["input_bytes"] + 2 * lines),
          f"{where}: {row['bytes_moved']} bytes moved")


def estimate_386(row, ticks):
    """Seconds on a 386DX-25 by the cost model."""
    instructions = ticks * MS_PER_TICK * CYCLES
    cpu = instructions * CLOCKS_PER_INSTRUCTION / (CLOCK_MHZ * 1e6)
    calls = row["driver_moves"] * US_PER_DRIVER_CALL / 1e6
    copies = row["driver_bytes"] * CLOCKS_PER_BYTE_MOVED / (CLOCK_MHZ * 1e6)
    return instructions, cpu, calls, copies


def write_outputs(host_rows, dos_rows, versus, out_dir):
    os.makedirs(out_dir, exist_ok=True)
    with open(os.path.join(out_dir, "sort.csv"), "w", newline="") as f:
        writer = csv.writer(f)
        writer.writerow(["platform"] + FIELDS)
        for name, rows in (("host", host_rows), ("dos", dos_rows)):
            for row in rows:
                writer.writerow([name] + [row[k] for k in FIELDS])
    if shutil.which("gnuplot") is None:
        print("gnuplot is missing (apt-get install gnuplot-nox): no plot written")
        return
    with tempfile.TemporaryDirectory() as directory:
        series = []
        for name, rows in (("host", host_rows), ("DOSBox", dos_rows)):
            data = os.path.join(directory, f"{name}.dat")
            with open(data, "w") as f:
                for r in rows:
                    f.write(f"{r['lines']} {r['driver_moves'] / r['lines']} "
                            f"{r['driver_bytes'] / r['input_bytes']}\n")
            series.append((name, data))
        script = ["set terminal pngcairo size 1000,450 font ',10'",
                  f"set output '{os.path.join(out_dir, 'sort.png')}'",
                  "set multiplot layout 1,2 title 'XMSSORT: driver moves against input size'",
                  "set logscale x 2", "set xlabel 'lines (about 40 bytes each)'", "set grid",
                  "set key top left", "set yrange [0:*]",
                  "set title 'driver moves per line'", "set ylabel 'moves / line'",
                  "plot " + ", ".join(f"'{d}' using 1:2 with linespoints title '{n}'"
                                      for n, d in series),
                  "set title 'bytes moved per input byte'", "set ylabel 'bytes / byte'",
                  "plot " + ", ".join(f"'{d}' using 1:3 with linespoints title '{n}'"
                                      for n, d in series),
                  "unset multiplot"]
        subprocess.run(["gnuplot"], input="\n".join(script).encode(), check=True)


def print_tables(host_rows, dos_rows, versus):
    print("\n| lines | input | platform | runs | merges before the last | runs in the last | "
          "comparisons / line | moves / line | bytes moved / input byte |")
    print("|---|---|---|---|---|---|---|---|---|")
    for name, rows in (("host", host_rows), ("DOSBox", dos_rows)):
        for r in rows:
            print(f"| {r['lines']} | {r['input_bytes'] / 1e6:.2f} MB | {name} | {r['runs']} | "
                  f"{r['merges']} | {r['final_runs']} | {r['comparisons'] / r['lines']:.1f} | "
                  f"{r['driver_moves'] / r['lines']:.3f} | "
                  f"{r['driver_bytes'] / r['input_bytes']:.2f} |")
    bench = [r for r in dos_rows if r["lines"] == 100000 and "xmssort_ticks" in r]
    if bench:
        r = bench[0]
        ticks = r["xmssort_ticks"]
        instructions, cpu, calls, copies = estimate_386(r, ticks)
        print(f"\nDOSBox, XMSSORT.EXE on {r['input_bytes']} bytes, {r['lines']} lines: "
              f"{ticks} ticks = {ticks * MS_PER_TICK / 1000:.1f} s emulated at {CYCLES} cycles "
              f"(SORTMEAS's sort alone: {r['ticks']} ticks); "
              f"{instructions / 1e6:.0f} M instructions, {r['driver_moves']} driver moves, "
              f"{r['driver_bytes']} bytes moved")
        print(f"386DX-25 estimate: {cpu:.1f} s of instructions + {calls:.2f} s of driver calls + "
              f"{copies:.2f} s of copying = {cpu + calls + copies:.1f} s "
              "(disk and DOS not included)")
    if versus:
        v = versus
        print(f"\nhost, 100,000 lines: xmssort {v['xmssort_s'] * 1000:.0f} ms, GNU sort "
              f"{v['gnu_s'] * 1000:.0f} ms (ratio {v['xmssort_s'] / v['gnu_s']:.2f}), GNU sort "
              f"--parallel=1 {v['gnu_parallel1_s'] * 1000:.0f} ms "
              f"(ratio {v['xmssort_s'] / v['gnu_parallel1_s']:.2f})")


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--quick", action="store_true", help="small inputs, checks only")
    parser.add_argument("--no-dos", action="store_true", help="the host only")
    parser.add_argument("--no-host", action="store_true", help="with --quick: DOS only")
    parser.add_argument("--engine", choices=("dosbox", "dosbox-x"), default="dosbox",
                        help="the DOS harness's engine (figures are DOSBox 0.74's)")
    parser.add_argument("--out", default=os.path.join(ROOT, "docs", "perf"))
    options = parser.parse_args()
    if (options.no_host or options.engine != "dosbox") and not options.quick:
        parser.error("--no-host and --engine dosbox-x go with --quick")
    global ENGINE
    ENGINE = options.engine
    sizes = [2000, 6000] if options.quick else [25000, 50000, 100000, 200000]

    host_rows, dos_rows, versus = [], [], None
    with tempfile.TemporaryDirectory() as directory:
        for lines in sizes if not options.no_host else []:
            row, lf = host_point(options.build, lines, directory)
            check_counts(f"host {lines} lines", row)
            host_rows.append(row)
            if lines == 100000:
                versus = host_versus_gnu(options.build, lf, repeats=5)
        if not options.no_dos:
            for lines in sizes:
                row = dos_point(options.build, lines, directory,
                                time_xmssort=lines in (100000, 6000))
                check_counts(f"DOS {lines} lines", row)
                dos_rows.append(row)
    print_tables(host_rows, dos_rows, versus)
    if not options.quick:
        write_outputs(host_rows, dos_rows, versus, options.out)
    return expectations.exit_status()


if __name__ == "__main__":
    sys.exit(main())
