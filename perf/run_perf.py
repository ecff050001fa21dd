#!/usr/bin/env python3
"""Runs the array benchmarks side by side, on the host (Google Benchmark on
the stand-in driver) and under DOSBox (XMSPERF.EXE, core=normal, fixed
cycles), checks that every pass made exactly the driver moves the window
protocol predicts, and in a full run writes the tables, ratios and plots to
docs/performance.md and docs/perf/.

  perf/run_perf.py            full run (a few minutes), writes docs/
  perf/run_perf.py --quick    tiny sizes, checks the moves only (for CI)

Exit status 0 when every figure's moves match the prediction.
"""

import argparse
import csv
import io
import json
import os
import platform
import shutil
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PHASES = ["writing", "reading", "copy0to0", "copyLastTo0"]
ITEMS = [10, 100, 1000, 10000]


def host_rows(build, quick):
    env = dict(os.environ, XMS_PERF_SCALE="64" if quick else "1")
    done = subprocess.run([os.path.join(build, "bin", "host_array_bench"),
                           "--benchmark_format=json",
                           "--benchmark_min_time=" + ("0.001" if quick else "0.3")],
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


def dos_rows(build, quick, cycles):
    command = ["python3", os.path.join(ROOT, "tools", "dosbox-run"), "--json",
               "--cycles", str(cycles), "--timeout", "120" if quick else "900",
               "-f", os.path.join(build, "dos", "XMSPERF.EXE"),
               "XMSPERF.EXE QUICK" if quick else "XMSPERF.EXE"]
    done = subprocess.run(command, stdout=subprocess.PIPE, check=True)
    output = json.loads(done.stdout)[0]["output"].replace("\r\n", "\n")
    rows = []
    for r in csv.DictReader(io.StringIO(output)):
        rows.append({
            "impl": r["impl"], "item": int(r["item"]), "phase": r["phase"],
            "buffer": int(r["buffer"]), "window": int(r["window"]),
            "count": int(r["count"]), "passes": int(r["passes"]), "ticks": int(r["ticks"]),
            "us_per_item": float(r["us_per_item"]),
            "moves": float(r["moves_per_pass"]), "predicted": float(r["predicted_moves"]),
            "error": "",
        })
    return rows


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
                    f"{p:.3f} | {n:.3f} | {w[key] / p if p else float('nan'):.2f} | "
                    f"{n / w[key] if w[key] else float('nan'):.2f} | "
                    f"{w['moves']:g} : {naive['moves'] if naive else float('nan'):g} |")
    return "\n".join(lines)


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


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--quick", action="store_true")
    parser.add_argument("--cycles", type=int, default=20000)
    parser.add_argument("--no-dos", action="store_true", help="skip the DOSBox half")
    options = parser.parse_args()

    host = host_rows(options.build, options.quick)
    ok = check_moves(host, "host")
    dos = [] if options.no_dos else dos_rows(options.build, options.quick, options.cycles)
    if dos:
        ok = check_moves(dos, "DOSBox") and ok
    if options.quick:
        return 0 if ok else 1

    out = os.path.join(ROOT, "docs", "perf")
    os.makedirs(out, exist_ok=True)
    write_csv(host, os.path.join(out, "host.csv"))
    plot(host, "ns_per_item", "ns per item", "Host: time per item against window size",
         os.path.join(out, "host.png"), out)
    tables = {"host": ratio_table(host, "ns_per_item", "ns")}
    if dos:
        write_csv(dos, os.path.join(out, "dos.csv"))
        plot(dos, "us_per_item", "emulated us per item",
             f"DOSBox (core=normal, cycles=fixed {options.cycles}): time per item against window size",
             os.path.join(out, "dos.png"), out)
        tables["dos"] = ratio_table(dos, "us_per_item", "us")
    machine = f"{platform.node()}: {platform.processor() or platform.machine()}, {os.cpu_count()} cores"
    with open(os.path.join(out, "tables.md"), "w") as f:
        f.write(f"Machine: {machine}\n\n## Host\n\n{tables['host']}\n")
        if "dos" in tables:
            f.write(f"\n## DOSBox, cycles=fixed {options.cycles}\n\n{tables['dos']}\n")
    print("wrote docs/perf/")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
