#!/usr/bin/env python3
"""Runs the array benchmarks side by side, on the host (Google Benchmark on
the stand-in driver) and under DOSBox (XMSPERF.EXE and the shipped
XMSBENCH.EXE itself, core=normal, fixed cycles), checks that every pass made
exactly the driver moves the window protocol predicts, and in a full run
writes the tables, ratios, plots and the cost model for real machines to
docs/perf/ and into the generated sections of docs/performance.md.

  perf/run_perf.py                      full run (several minutes), writes docs/
  perf/run_perf.py --baseline DIR       also runs the build in DIR (the same
                                        benchmarks of an earlier version) and
                                        writes a before/after comparison
  perf/run_perf.py --quick              tiny sizes, checks the moves only (for CI)

Exit status 0 when every figure's moves match the prediction.
"""

import argparse
import csv
import datetime
import io
import json
import math
import os
import platform
import re
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.dont_write_bytecode = True   # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(ROOT, "tests", "support"))
import dos_harness  # noqa: E402
PHASES = ["writing", "reading", "copy0to0", "copyLastTo0"]
ITEMS = [10, 100, 1000, 10000]
BUFFERS = [256, 1024, 4096, 16384, 32767]
LARGEST = 32767
DOC = os.path.join(ROOT, "docs", "performance.md")

# xmsbench's phase labels and the names used here.
BENCH_LABELS = {"Writing:": "writing", "Reading:": "reading", "Copying (1):": "copy0to0",
                "Copying (2):": "copyLastTo0"}
# XMSBENCH's own phases are timed, for each item size (its menu choice), over
# one window of the largest buffer, where every access is a hit.
BENCH_ITEMS = {10: 2048, 100: 256, 1000: 32, 10000: 2}
BENCH_TICKS = 100   # ticks the fastest phase spans: the tick is the resolution

# The targets, as ratios to the plain array (cycles per item) and as our
# instructions per driver move. XMSBENCH's hold for every item size,
# XMSPERF's for 10-byte items.
TARGETS = {
    ("xmsbench", "writing"): 1.6, ("xmsbench", "reading"): 1.6,
    ("xmsperf", "writing"): 1.5, ("xmsperf", "reading"): 1.5,
}
MOVE_TARGET = 60

# DOSBox 0.74's XMS entry point runs a short jump, its callback instruction
# and a far return; the call figures measure it (entry - entryEmpty).
WRAPPER = "__wrap_XmsPlatformCallMove"   # the counting shim, perf/dos_driver_moves.cpp
CALL_ENTRY = "XmsPlatformCallEntry"

# The cost model's machines. Clocks per counted instruction are the averages
# of the listings' instructions at the published timings (see the page); a
# driver call switches to protected mode and back; the driver copies about a
# byte per clock (REP MOVSD, no wait states).
MACHINES = [
    {"name": "386DX-25", "mhz": 25.0, "clocks": 5.0, "call_us": 25.0, "bytes_per_clock": 1.0},
    {"name": "486DX-33", "mhz": 33.0, "clocks": 3.6, "call_us": 15.0, "bytes_per_clock": 1.0},
]


# --- running the benchmarks ------------------------------------------------

def host_rows(build, quick, min_time):
    env = dict(os.environ, XMS_PERF_SCALE="64" if quick else "1")
    done = subprocess.run([os.path.join(build, "bin", "host_array_bench"),
                           "--benchmark_format=json",
                           "--benchmark_min_time=" + ("0.001" if quick else str(min_time))],
                          env=env, stdout=subprocess.PIPE, check=True)
    rows = []
    for b in json.loads(done.stdout)["benchmarks"]:
        parts = b["name"].split("/")
        rows.append({
            "impl": parts[0], "item": int(parts[1]), "phase": parts[2],
            "buffer": int(parts[3]) if len(parts) > 3 else 0,
            "window": int(b.get("window_bytes", 0)),
            "ns_per_item": b.get("ns_per_item", 0.0) * 1e9,   # reported in seconds
            "bytes_per_second": b.get("bytes_per_second", 0.0),
            "moves": b.get("moves_per_pass", -1.0),
            "predicted": b.get("predicted_moves", -2.0),
            "error": b.get("error_message", "") if b.get("error_occurred") else "",
        })
    return rows


def host_rounds(builds, quick, rounds, min_time):
    """Runs each build's host benchmark `rounds` times, alternating builds,
    and keeps each figure's fastest time: on a shared machine the slower
    runs are the ones another load disturbed."""
    best = [None] * len(builds)
    for _ in range(rounds):
        for n, build in enumerate(builds):
            rows = host_rows(build, quick, min_time)
            if best[n] is None:
                best[n] = rows
                continue
            for kept, new in zip(best[n], rows):
                if new["ns_per_item"] < kept["ns_per_item"]:
                    kept["ns_per_item"] = new["ns_per_item"]
                    kept["bytes_per_second"] = new["bytes_per_second"]
                if new["error"]:
                    kept["error"] = new["error"]
    return best


# The harness's engine: the figures are DOSBox 0.74's (there emulated time
# is instructions); --quick --engine dosbox-x checks the moves on the other
# driver too.
ENGINE = "dosbox"


def dosbox(cycles, timeout, files, commands):
    harness = dos_harness.Harness(os.path.join(ROOT, "tools", "dosbox-run"), ENGINE,
                                  ["--cycles", str(cycles)])
    return [r["output"].replace("\r\n", "\n")
            for r in harness.run(files, commands, timeout=timeout)]


def dos_rows(dos_dir, quick, cycles):
    output = dosbox(cycles, 120 if quick else 1800, [os.path.join(dos_dir, "XMSPERF.EXE")],
                    ["XMSPERF.EXE QUICK" if quick else "XMSPERF.EXE"])[0]
    rows = []
    for r in csv.DictReader(io.StringIO(output)):
        rows.append({
            "impl": r["impl"], "item": int(r["item"]), "phase": r["phase"],
            "buffer": int(r["buffer"]), "window": int(r["window"]),
            "count": int(r["count"]), "passes": int(r["passes"]), "ticks": int(r["ticks"]),
            "us_per_item": float(r["us_per_item"]),
            "cycles_per_item": float(r["us_per_item"]) * cycles / 1000.0,
            "moves": float(r["moves_per_pass"]), "predicted": float(r["predicted_moves"]),
            "error": "",
        })
    return rows


def xmsbench_run(dos_dir, cycles, iterations):
    """Runs XMSBENCH.EXE as a user does, once for each item size (its menu
    choice, the element count, the iterations given for that size, the
    largest buffer), in one session, and returns each phase's elapsed ms by
    item size."""
    with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as script:
        for choice, item in enumerate(ITEMS, start=1):
            script.write(f"{choice}\n{BENCH_ITEMS[item]}\n{iterations[item]}\n{LARGEST}\n")
        script.write("x\n")
    try:
        timeout = 60 + sum(iterations.values())
        output = dosbox(cycles, timeout, [os.path.join(dos_dir, "XMSBENCH.EXE")],
                        [f"XMSBENCH.EXE < {script.name}"])[0]
    finally:
        os.remove(script.name)
    elapsed, item = {}, None
    for line in output.splitlines():
        allocation = re.search(r"Allocation of \d+ items of (\d+) bytes", line)
        if allocation:
            item = int(allocation.group(1))
            elapsed[item] = {}
        for label, phase in BENCH_LABELS.items():
            if line.startswith(label) and item is not None:
                elapsed[item][phase] = int(line[len(label):].split()[0])
    if sorted(elapsed) != ITEMS or any(sorted(e) != sorted(PHASES) for e in elapsed.values()):
        raise SystemExit(f"XMSBENCH.EXE in {dos_dir}: no row for every phase:\n{output}")
    return elapsed


def xmsbench_rows(dos_dir, quick, cycles):
    """XMSBENCH's own phases in cycles per item, for every item size. A first
    short run estimates them; the measured run then makes each size's
    fastest phase span BENCH_TICKS."""
    if quick:
        iterations = {item: 2 for item in ITEMS}
    else:
        probe = xmsbench_run(dos_dir, cycles, {item: 100 for item in ITEMS})
        iterations = {}
        for item in ITEMS:
            fastest = max(1, min(probe[item].values())) * cycles / (BENCH_ITEMS[item] * 100)
            iterations[item] = min(32767, math.ceil(BENCH_TICKS * 55 * cycles /
                                                    (BENCH_ITEMS[item] * fastest)))
    elapsed = xmsbench_run(dos_dir, cycles, iterations)
    return [{"item": item, "phase": phase, "count": BENCH_ITEMS[item],
             "iterations": iterations[item], "ms": elapsed[item][phase],
             "ticks": elapsed[item][phase] // 55,
             "cycles_per_item": elapsed[item][phase] * cycles /
                                (BENCH_ITEMS[item] * iterations[item])}
            for item in ITEMS for phase in PHASES]


# --- the cost of a driver move ---------------------------------------------

def instructions_of(elf, symbol):
    """The number of instructions in a function of straight-line code."""
    done = subprocess.run(["objdump", "-d", "-m", "i8086", "--no-show-raw-insn", elf],
                          stdout=subprocess.PIPE, check=True)
    count, inside = 0, False
    for line in done.stdout.decode().splitlines():
        if line.endswith(f"<{symbol}>:"):
            inside = True
        elif inside and not line.strip():
            break
        elif inside and re.match(r"\s+[0-9a-f]+:\t", line):
            count += 1
    return count if inside else None


def move_cost(dos, elf):
    """Our instructions from the call into the layer to the driver's far call
    and back, from the call figures: a copy's loop minus its empty twin's,
    plus the call into the layer and the empty function's return it
    replaces, less the counting wrapper and the driver's entry."""
    calls = {r["phase"]: r["cycles_per_item"] for r in dos if r["impl"] == "call"}
    if not {"empty", "copyToXms", "copyFromXms", "entryEmpty", "entry"} <= set(calls):
        return None
    wrapper = instructions_of(elf, WRAPPER) or 0   # a build without it counts no moves
    entry = instructions_of(elf, CALL_ENTRY)
    stub = calls["entry"] - calls["entryEmpty"] + 1 - entry
    return {
        "toXms": calls["copyToXms"] - calls["empty"] + 2 - wrapper - stub,
        "fromXms": calls["copyFromXms"] - calls["empty"] + 2 - wrapper - stub,
        "stub": stub, "wrapper": wrapper, "entry": entry,
        "empty": calls["empty"],
    }


# --- checks and lookups ----------------------------------------------------

def check_moves(rows, where):
    bad = [r for r in rows if r["error"] or abs(r["moves"] - r["predicted"]) > 1e-9]
    for r in bad:
        print(f"{where}: {r['impl']}/{r['item']}/{r['phase']}/{r['buffer']}: "
              f"{r['moves']} moves per pass, predicted {r['predicted']} {r['error']}")
    print(f"{where}: {len(rows)} figures, {len(rows) - len(bad)} with the predicted moves")
    return not bad


def find(rows, impl, item, phase, buffer=0):
    for r in rows:
        if (r["impl"], r["item"], r["phase"], r["buffer"]) == (impl, item, phase, buffer):
            return r
    return None


def ratio(a, b):
    return a / b if b else float("nan")


# --- tables ----------------------------------------------------------------

def ratio_table(rows, key, unit):
    lines = [f"| item | phase | buffer | window bytes | windowed {unit} | plain {unit} | "
             f"naive {unit} | windowed / plain | naive / windowed | moves per pass (windowed : naive) |",
             "|---|---|---|---|---|---|---|---|---|---|"]
    for item in ITEMS:
        for phase in PHASES:
            plain = find(rows, "plain", item, phase)
            naive = find(rows, "naive", item, phase)
            for w in sorted((r for r in rows if r["impl"] == "windowed" and r["item"] == item
                             and r["phase"] == phase), key=lambda r: r["buffer"]):
                p = plain[key] if plain else float("nan")
                n = naive[key] if naive else float("nan")
                lines.append(
                    f"| {item} | {phase} | {w['buffer']} | {w['window']} | {w[key]:.3f} | "
                    f"{p:.3f} | {n:.3f} | {ratio(w[key], p):.2f} | {ratio(n, w[key]):.2f} | "
                    f"{w['moves']:g} : {naive['moves'] if naive else float('nan'):g} |")
    return "\n".join(lines)


def largest_window_table(rows, key, unit, digits):
    lines = [f"| item | phase | windowed | plain | naive | windowed / plain | naive / windowed |",
             "|---|---|---|---|---|---|---|"]
    for item in ITEMS:
        for phase in ["writing", "reading"]:
            w = find(rows, "windowed", item, phase, LARGEST)
            p = find(rows, "plain", item, phase)
            n = find(rows, "naive", item, phase)
            if not (w and p and n):
                continue
            lines.append(f"| {item} | {phase} | {w[key]:.{digits}f} {unit} | "
                         f"{p[key]:.{digits}f} {unit} | {n[key]:.{digits}f} {unit} | "
                         f"{ratio(w[key], p[key]):.2f} | {ratio(n[key], w[key]):.2f} |")
    return "\n".join(lines)


def verdict(value, target, resolution):
    """Met, missed, or at the limit: within the timer's resolution of it."""
    if value <= target:
        return "yes"
    if value <= target * (1 + resolution):
        return f"at the limit: over by less than the figures resolve ({resolution:.1%})"
    return f"no, {value / target - 1:.0%} over"


def resolution_of(row):
    """The relative error of a figure: XMSBENCH's phases are timed from
    somewhere inside a tick, so to one tick; XMSPERF's figures start on a
    tick and stop within a pass after their last, so to one pass."""
    return 1 / max(1, row["passes"] if "passes" in row else row["ticks"])


def bench_row(bench, item, phase):
    return next(r for r in bench if (r["item"], r["phase"]) == (item, phase))


def targets_table(bench, dos, moves):
    lines = ["| what | measured | plain | ratio | target | met |", "|---|---|---|---|---|---|"]
    rows = [(f"XMSBENCH.EXE's own {phase}", "xmsbench", item, phase, bench_row(bench, item, phase))
            for phase in ["writing", "reading"] for item in ITEMS]
    rows += [(f"XMSPERF.EXE's hit path, {phase}", "xmsperf", 10, phase,
              find(dos, "windowed", 10, phase, LARGEST)) for phase in ["writing", "reading"]]
    for name, source, item, phase, row in rows:
        plain = find(dos, "plain", item, phase)
        r = ratio(row["cycles_per_item"], plain["cycles_per_item"])
        resolution = resolution_of(row) + resolution_of(plain)
        target = TARGETS[(source, phase)]
        lines.append(f"| {name}, {item}-byte items | {row['cycles_per_item']:.1f} cycles/item | "
                     f"{plain['cycles_per_item']:.1f} | {r:.2f}x | at most {target}x | "
                     f"{verdict(r, target, resolution)} |")
    if moves:
        for direction in ["toXms", "fromXms"]:
            n = moves[direction]
            lines.append(f"| our instructions per move, XmsCopy{direction[0].upper()}"
                         f"{direction[1:]} | {n:.1f} | | | at most {MOVE_TARGET} | "
                         f"{'yes' if n <= MOVE_TARGET else 'no'} |")
    return "\n".join(lines)


def xmsbench_table(bench, dos):
    lines = ["| item | elements | phase | iterations | elapsed (ms) | ticks | cycles per item | "
             "plain | ratio |", "|---|---|---|---|---|---|---|---|---|"]
    for r in bench:
        plain = (find(dos, "plain", r["item"], r["phase"])
                 if r["phase"] in ("writing", "reading") else None)
        p = f"{plain['cycles_per_item']:.1f}" if plain else ""
        q = f"{ratio(r['cycles_per_item'], plain['cycles_per_item']):.2f}x" if plain else ""
        lines.append(f"| {r['item']} | {r['count']} | {r['phase']} | {r['iterations']} | "
                     f"{r['ms']} | {r['ticks']} | {r['cycles_per_item']:.1f} | {p} | {q} |")
    return "\n".join(lines)


def move_table(moves):
    return "\n".join([
        "| | instructions |", "|---|---|",
        f"| XmsCopyToXms, ours per move | {moves['toXms']:.1f} |",
        f"| XmsCopyFromXms, ours per move | {moves['fromXms']:.1f} |",
        f"| the driver's entry in DOSBox (measured) | {moves['stub']:.1f} |",
        f"| the benchmark's counting wrapper (listing) | {moves['wrapper']} |",
        f"| the empty call's loop (measured) | {moves['empty']:.1f} |",
    ])


def estimate_us(machine, instructions, moves, moved_bytes):
    return (instructions * machine["clocks"] / machine["mhz"] + moves * machine["call_us"]
            + moved_bytes / (machine["bytes_per_clock"] * machine["mhz"]))


def cost_rows(dos):
    rows = []
    for w in dos:
        if w["impl"] != "windowed":
            continue
        moves = w["moves"] / w["count"]
        transfer = w["window"] + (w["window"] & 1)
        row = dict(w, moves_per_item=moves, bytes_per_item=moves * transfer)
        for m in MACHINES:
            row[m["name"]] = estimate_us(m, w["cycles_per_item"], moves, moves * transfer)
        rows.append(row)
    return rows


def cost_table(rows, items):
    names = [m["name"] for m in MACHINES]
    lines = ["| item | phase | buffer | window | DOSBox us/item | instructions/item | "
             "moves per 1000 items | bytes moved/item | " + " | ".join(f"{n} us/item" for n in names)
             + f" | {names[0]} / DOSBox |",
             "|---" * (9 + len(names)) + "|"]
    for r in sorted(rows, key=lambda r: (ITEMS.index(r["item"]), PHASES.index(r["phase"]),
                                         r["buffer"])):
        if r["item"] not in items:
            continue
        lines.append(f"| {r['item']} | {r['phase']} | {r['buffer']} | {r['window']} | "
                     f"{r['us_per_item']:.2f} | {r['cycles_per_item']:.0f} | "
                     f"{r['moves_per_item'] * 1000:.2f} | {r['bytes_per_item']:.1f} | "
                     + " | ".join(f"{r[n]:.2f}" for n in names)
                     + f" | {ratio(r[names[0]], r['us_per_item']):.0f} |")
    return "\n".join(lines)


def machines_table():
    lines = ["| machine | clock | clocks per counted instruction | per driver call | "
             "driver's copy |", "|---|---|---|---|---|"]
    for m in MACHINES:
        lines.append(f"| {m['name']} | {m['mhz']:g} MHz | {m['clocks']:g} | {m['call_us']:g} us "
                     f"({m['call_us'] * m['mhz']:.0f} clocks) | {m['bytes_per_clock']:g} byte "
                     f"per clock |")
    return "\n".join(lines)


def comparison_table(before, after, key, unit, digits, impls=("windowed",), buffers=(LARGEST,)):
    lines = [f"| item | phase | buffer | before | after | after / before |", "|---|---|---|---|---|---|"]
    for item in ITEMS:
        for phase in PHASES:
            for impl in impls:
                for buffer in (buffers if impl == "windowed" else (0,)):
                    b = find(before, impl, item, phase, buffer)
                    a = find(after, impl, item, phase, buffer)
                    if not (a and b):
                        continue
                    name = str(buffer) if impl == "windowed" else impl
                    lines.append(f"| {item} | {phase} | {name} | {b[key]:.{digits}f} {unit} | "
                                 f"{a[key]:.{digits}f} {unit} | {ratio(a[key], b[key]):.2f} |")
    return "\n".join(lines)


def geometric_mean_ratio(before, after, key):
    logs = []
    for a in after:
        if a["impl"] != "windowed":
            continue
        b = find(before, a["impl"], a["item"], a["phase"], a["buffer"])
        if b and b[key] > 0 and a[key] > 0:
            logs.append(math.log(a[key] / b[key]))
    return (math.exp(sum(logs) / len(logs)), len(logs)) if logs else (float("nan"), 0)


# --- output ----------------------------------------------------------------

def plot(rows, key, ylabel, title, png, data_dir):
    if shutil.which("gnuplot") is None:
        print("gnuplot is missing (apt-get install gnuplot-nox): no plot written")
        return
    script = [f"set terminal pngcairo size 1400,1000 font ',10'", f"set output '{png}'",
              "set multiplot layout 2,2 title '" + title + "'", "set logscale xy",
              "set xlabel 'window size (bytes)'", f"set ylabel '{ylabel}'", "set key outside right",
              "set grid"]
    for item in ITEMS:
        series = []
        for phase in ["writing", "reading", "copyLastTo0"]:
            name = os.path.join(data_dir, f"{os.path.basename(png)}-{item}-{phase}.dat")
            with open(name, "w") as f:
                for r in sorted((r for r in rows if r["impl"] == "windowed" and r["item"] == item
                                 and r["phase"] == phase and r[key] > 0), key=lambda r: r["window"]):
                    f.write(f"{r['window']} {r[key]}\n")
            series.append(f"'{name}' with linespoints title 'windowed {phase}'")
            for impl in ["plain", "naive"]:
                r = find(rows, impl, item, phase)
                if r and r[key] > 0 and phase != "copyLastTo0":
                    series.append(f"{r[key]} with lines dashtype 2 title '{impl} {phase}'")
        script.append(f"set title '{item}-byte items'")
        script.append("plot " + ", ".join(series))
    script.append("unset multiplot")
    subprocess.run(["gnuplot"], input="\n".join(script).encode(), check=True)
    for name in os.listdir(data_dir):
        if name.endswith(".dat"):
            os.remove(os.path.join(data_dir, name))


def write_csv(rows, path):
    with open(path, "w", newline="") as f:
        writer = csv.DictWriter(f, fieldnames=list(rows[0].keys()))
        writer.writeheader()
        writer.writerows(rows)


def replace_section(text, name, content):
    """Replaces what lies between <!-- perf:NAME --> and <!-- /perf:NAME -->."""
    begin, end = f"<!-- perf:{name} -->", f"<!-- /perf:{name} -->"
    if begin not in text or end not in text:
        print(f"docs/performance.md has no section {name}: left as it is")
        return text
    head, rest = text.split(begin, 1)
    _, tail = rest.split(end, 1)
    return f"{head}{begin}\n{content.strip()}\n{end}{tail}"


def git_commit(path):
    done = subprocess.run(["git", "-C", path, "rev-parse", "--short", "HEAD"],
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    return done.stdout.decode().strip() or "unknown"


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--baseline", help="a build directory of an earlier version to compare")
    parser.add_argument("--baseline-name", default="the baseline",
                        help="what to call the baseline in the comparison")
    parser.add_argument("--quick", action="store_true")
    parser.add_argument("--cycles", type=int, default=20000)
    parser.add_argument("--rounds", type=int, default=None,
                        help="host runs per build, fastest kept (default 1, or 3 with --baseline)")
    parser.add_argument("--no-dos", action="store_true", help="skip the DOSBox half")
    parser.add_argument("--no-host", action="store_true",
                        help="with --quick: skip the host half")
    parser.add_argument("--engine", choices=dos_harness.ENGINES, default="dosbox",
                        help="the DOS harness's engine (figures are DOSBox 0.74's)")
    options = parser.parse_args()
    if options.no_host and not options.quick:
        parser.error("--no-host goes with --quick")
    if options.engine != "dosbox" and not options.quick:
        parser.error("the figures are DOSBox 0.74's: --engine dosbox-x goes with --quick")
    global ENGINE
    ENGINE = options.engine
    builds = [options.build] + ([options.baseline] if options.baseline else [])
    rounds = options.rounds or (3 if options.baseline and not options.quick else 1)

    ok = True
    if not options.no_host:
        hosts = host_rounds(builds, options.quick, rounds, 0.2 if options.baseline else 0.3)
        host = hosts[0]
        ok = check_moves(host, "host")
    dos, bench, moves = [], [], None
    dos_dir = os.path.join(options.build, "dos")
    if not options.no_dos:
        dos = dos_rows(dos_dir, options.quick, options.cycles)
        ok = check_moves(dos, "DOSBox-X" if ENGINE == "dosbox-x" else "DOSBox") and ok
        bench = xmsbench_rows(dos_dir, options.quick, options.cycles)
        print("XMSBENCH.EXE: " + ", ".join(f"{r['item']}-byte {r['phase']} "
                                           f"{r['cycles_per_item']:.1f}" for r in bench)
              + " cycles per item")
        moves = move_cost(dos, os.path.join(dos_dir, "XMSPERF.elf"))
        if moves:
            print(f"our instructions per move: {moves['toXms']:.1f} to XMS, "
                  f"{moves['fromXms']:.1f} from XMS")
    if options.quick:
        return 0 if ok else 1

    before = None
    if options.baseline:
        base_dos_dir = os.path.join(options.baseline, "dos")
        before = {"host": hosts[1]}
        if not options.no_dos:
            before["dos"] = dos_rows(base_dos_dir, False, options.cycles)
            before["bench"] = xmsbench_rows(base_dos_dir, False, options.cycles)
            before["moves"] = move_cost(before["dos"], os.path.join(base_dos_dir, "XMSPERF.elf"))

    out = os.path.join(ROOT, "docs", "perf")
    os.makedirs(out, exist_ok=True)
    write_csv(host, os.path.join(out, "host.csv"))
    plot(host, "ns_per_item", "ns per item", "Host: time per item against window size",
         os.path.join(out, "host.png"), out)
    tables = {"host": ratio_table(host, "ns_per_item", "ns")}
    if dos:
        write_csv(dos, os.path.join(out, "dos.csv"))
        write_csv(bench, os.path.join(out, "xmsbench.csv"))
        plot(dos, "us_per_item", "emulated us per item",
             f"DOSBox (core=normal, cycles=fixed {options.cycles}): time per item against window size",
             os.path.join(out, "dos.png"), out)
        tables["dos"] = ratio_table(dos, "us_per_item", "us")
        costs = cost_rows(dos)
        write_csv(costs, os.path.join(out, "cost_model.csv"))
        tables["cost"] = cost_table(costs, ITEMS)
    machine = f"{platform.node()}: {platform.processor() or platform.machine()}, {os.cpu_count()} cores"
    with open(os.path.join(out, "tables.md"), "w") as f:
        f.write(f"Machine: {machine}\n\n## Host\n\n{tables['host']}\n")
        if "dos" in tables:
            f.write(f"\n## DOSBox, cycles=fixed {options.cycles}\n\n{tables['dos']}\n")
            f.write(f"\n## Cost model for real machines\n\n{machines_table()}\n\n{tables['cost']}\n")

    text = open(DOC).read()
    windowed = [r for r in host if r["impl"] == "windowed"]
    setup = [f"Measured on {datetime.date.today().isoformat()} at commit {git_commit(ROOT)}:"]
    if before:
        setup.append(f"- **Before and after:** against {options.baseline_name}, in the same run.")
    setup += [f"- **Host:** {machine}, g++ at -O2; {rounds} run(s) per build, "
              "each figure the fastest of them.",
             "- **Host counts:** about 1 MB of items per array (65536 x 10 B down to 104 x 10000 B)."]
    if dos:
        setup += [f"- **DOSBox:** 0.74 with `core=normal`, `cycles=fixed {options.cycles}` "
                  f"({options.cycles} instructions per emulated millisecond), `memsize=16`, XMS on.",
                  "- **DOSBox counts:** the plain array what the data segment's heap holds "
                  "(4000 x 10 B, 400 x 100 B, 40 x 1000 B, 4 x 10000 B); the XMS arrays twice "
                  "the items of the largest window (4096, 512, 64, 4).",
                  "- **DOSBox timing:** every XMSPERF figure starts on a tick and spans at least "
                  f"18 ticks; XMSBENCH's fastest phase of each item size spans at least "
                  f"{BENCH_TICKS}."]
    text = replace_section(text, "setup", "\n".join(setup))
    counted = f"All {len(host)} host figures"
    if dos:
        counted += f" and all {len(dos)} DOSBox figures"
    text = replace_section(text, "moves", counted + (" made exactly the predicted moves per "
                                                     "steady-state pass." if ok else
                                                     " were checked; some did not make the "
                                                     "predicted moves (see the run's output)."))
    text = replace_section(text, "host", largest_window_table(host, "ns_per_item", "ns", 2))
    if dos:
        text = replace_section(text, "targets", targets_table(bench, dos, moves))
        text = replace_section(text, "xmsbench", xmsbench_table(bench, dos))
        if moves:
            text = replace_section(text, "movecost", move_table(moves))
        text = replace_section(text, "dos", largest_window_table(dos, "us_per_item", "us", 2))
        text = replace_section(text, "machines", machines_table())
        text = replace_section(text, "costmodel", cost_table(costs, [10, 1000]))
        example = next(r for r in costs if (r["item"], r["phase"], r["buffer"])
                       == (10, "copyLastTo0", LARGEST))
        m = MACHINES[0]
        text = replace_section(text, "example", (
            f"\"Copying (2)\" with 10-byte items and a {LARGEST}-byte buffer moves "
            f"{example['moves_per_item']:g} windows of {example['window']} bytes per copy. "
            f"DOSBox shows {example['us_per_item']:.1f} us per copy; by this model a "
            f"{m['name']} takes {example[m['name']]:.0f} us, "
            f"{ratio(example[m['name']], example['us_per_item']):.0f} times as long, "
            f"almost all of it in the driver."))
    if before:
        lines = [f"Before: {options.baseline_name}; after: this version; same run, same machine.", ""]
        if dos and before.get("bench"):
            lines += ["XMSBENCH.EXE's own phases (one window of each item size), cycles per item:",
                      "", "| item | phase | before | after | after / before |",
                      "|---|---|---|---|---|"]
            for a, b in zip(bench, before["bench"]):
                lines.append(f"| {a['item']} | {a['phase']} | {b['cycles_per_item']:.1f} | "
                             f"{a['cycles_per_item']:.1f} | "
                             f"{ratio(a['cycles_per_item'], b['cycles_per_item']):.2f} |")
            lines += ["", "XMSPERF.EXE, cycles per item:", "",
                      comparison_table(before["dos"], dos, "cycles_per_item", "", 1,
                                       impls=("windowed", "plain", "naive"))]
            if before.get("moves") is None:
                lines += ["", "The baseline's XMSPERF.EXE has no call figures: its instructions "
                          "per move are not measured here."]
            elif moves:
                lines += ["", "Our instructions per driver move (call figures): "
                          f"XmsCopyToXms {before['moves']['toXms']:.1f} before, "
                          f"{moves['toXms']:.1f} after; XmsCopyFromXms "
                          f"{before['moves']['fromXms']:.1f} before, {moves['fromXms']:.1f} after."]
        mean, n = geometric_mean_ratio(before["host"], host, "ns_per_item")
        lines += ["", f"Host, ns per item (the fastest of {rounds} runs per build; over all {n} "
                  f"windowed figures the geometric mean of after / before is {mean:.2f}):", "",
                  comparison_table(before["host"], host, "ns_per_item", "ns", 2,
                                   impls=("windowed", "plain"))]
        text = replace_section(text, "baseline", "\n".join(lines))
        with open(os.path.join(out, "baseline.md"), "w") as f:
            f.write("\n".join(lines) + "\n\nAll host figures:\n\n"
                    + comparison_table(before["host"], host, "ns_per_item", "ns", 2,
                                       impls=("windowed",), buffers=BUFFERS) + "\n")
    with open(DOC, "w") as f:
        f.write(text)
    print("wrote docs/perf/ and the generated sections of docs/performance.md")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
