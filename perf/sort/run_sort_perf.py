#!/usr/bin/env python3
"""XMSSORT's benchmark, in one run on one machine, on the kinds of text
people sort (sort_inputs.py makes them from a seed: words, log lines, DOS
paths, CSV records, sorted and reverse-sorted input, one line over and over,
many duplicates, 1-9-character lines, long lines) beside random characters:

- DOS, under DOSBox 0.74 (core=normal, cycles fixed 20000, so that emulated
  time counts instructions): the shipped XMSSORT.EXE's ticks on 4 MB of each
  kind, and on 1, 16 and 40 MB of random characters and of words;
  instructions per input byte; SORTMEAS's counts of the same sorts (runs,
  merges, comparisons, driver moves, bytes moved, the phases' ticks);
  sampling profiles of the 4 MB sorts of words and of short lines by share;
  and the cost model for a 386DX-25 and a 486DX-33, string instructions at
  their own clocks;
- the host (stand-in driver): xmssort beside GNU sort (LC_ALL=C sort -s -f,
  with its default threads and with --parallel=1) on 50 MB of each kind (40
  MB of short lines, of long lines from standard input, of 4096-character
  lines) and 10 MB of random characters and words: medians of several runs
  and peak resident memory;
- with --baseline, the same of an earlier build (the "before").

Every output is checked against GNU sort (LC_ALL=C sort -s -f gives XMSSORT's
order for lines without CR) and the driver's count of moves against the
sort's own. It writes docs/perf/sort.csv and docs/perf/sort.png (cost against
input size on both platforms) and rewrites the marked XMSSORT sections of
docs/performance.md.

  perf/sort/run_sort_perf.py [--build build] [--baseline DIR]
                                          full run, about 20 minutes
  perf/sort/run_sort_perf.py --quick [--no-dos | --no-host] [--engine dosbox-x]
                                          small inputs, checks only (CTest)

A baseline build of main, for instance:
  git worktree add /tmp/xms-main main && cmake -S /tmp/xms-main -B /tmp/xms-main/build \\
      -DCMAKE_BUILD_TYPE=RelWithDebInfo && cmake --build /tmp/xms-main/build -j

Exit status 0 when every check held.
"""

import argparse
import bisect
import concurrent.futures
import csv
import os
import random
import re
import shutil
import statistics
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
import sort_inputs  # noqa: E402
from expectations import expect as check  # noqa: E402
from run_perf import git_commit, replace_section  # noqa: E402  (the array benchmark's)

DOC = os.path.join(ROOT, "docs", "performance.md")
FIELDS = ["lines", "input_bytes", "memory", "runs", "merges", "compactions", "merged_bytes",
          "final_runs", "comparisons", "moves", "bytes_moved", "driver_moves", "driver_bytes",
          "ticks", "segments", "peak_blocks", "tie_comparisons", "ticks_forming",
          "ticks_merging", "ticks_last"]
CYCLES = 20000
MS_PER_TICK = 65536 / 1193182 * 1000   # 54.925 ms
ENGINE = "dosbox"   # --quick --engine dosbox-x checks the other driver too

# The cost model's machines: clocks per ordinary counted instruction (those of
# XMSBENCH's loop at the published timings, see the array's cost model), the
# clocks of one iteration of each rep string instruction (Intel's 80386 and
# i486 programmer's reference manuals: REP MOVS 7+4n and 12+3n, REP STOS 5+5n
# and 7+4n, REPNE SCAS 5+8n and 7+5n, REPE CMPS 5+9n and 7+7n), the driver's
# fixed cost per call (a switch to protected mode and back) and its copy.
MACHINES = [
    {"name": "386DX-25", "mhz": 25.0, "clocks": 5.0, "call_us": 25.0, "bytes_per_clock": 1.0,
     "string": {"movs": 4, "stos": 5, "scas": 8, "cmps": 9, "other": 5}},
    {"name": "486DX-33", "mhz": 33.0, "clocks": 3.6, "call_us": 15.0, "bytes_per_clock": 1.0,
     "string": {"movs": 3, "stos": 4, "scas": 5, "cmps": 7, "other": 4}},
]

# The DOS files: (name, kind, bytes with CR LF). Each kind at 4 MB; random
# characters and words at 1, 16 and 40 MB too, for the cost's growth.
MB = 1_000_000
DOS_FILES = ([(f"{n} MB of random characters", "random", n * MB) for n in (1, 4, 16, 40)] +
             [(f"{n} MB of words", "words", n * MB) for n in (1, 4, 16, 40)] +
             [(f"4 MB of {sort_inputs.DESCRIPTIONS[k]}", k, 4 * MB)
              for k in sort_inputs.KINDS if k not in ("random", "words")])
QUICK_DOS_FILES = [("80 KB of random characters", "random", 80_000),
                   ("240 KB of words", "words", 240_000),
                   ("40 KB of 1-9-character lines", "short", 40_000),
                   ("100 KB of log lines", "logs", 100_000)]
# The sorts profiled, and the one whose profile the cost model prices.
PROFILED = ["4 MB of words", "4 MB of 1-9-character lines"]
QUICK_PROFILED = ["240 KB of words"]
WORDS_4, WORDS_16 = "4 MB of words", "16 MB of words"
SHORT_4, RANDOM_4 = "4 MB of 1-9-character lines", "4 MB of random characters"

# The host files: (name, kind, bytes, from standard input).
HOST_FILES = ([("10 MB of random characters", "random", 10 * MB, False),
               ("10 MB of words", "words", 10 * MB, False)] +
              [(f"50 MB of {sort_inputs.DESCRIPTIONS[k]}", k, 50 * MB, False)
               for k in sort_inputs.KINDS if k not in ("short", "long")] +
              [("40 MB of 1-9-character lines", "short", 40 * MB, False),
               ("40 MB of 1000-4096-character lines, standard input", "long", 40 * MB, True),
               ("40 MB of 4096-character lines", "long4096", 40 * MB, False)])
QUICK_HOST_FILES = [("200 KB of random characters", "random", 200_000, False),
                    ("200 KB of log lines", "logs", 200_000, False),
                    ("200 KB of long lines, standard input", "long", 200_000, True)]


# --- inputs ----------------------------------------------------------------

def host_text(kind, size, seed):
    """The host's LF file: a kind of sort_inputs, or lines of exactly 4096
    random characters."""
    if kind != "long4096":
        return sort_inputs.text(kind, size, seed)
    rng = random.Random(seed)
    table = bytes(sort_inputs.ALPHABET[i % len(sort_inputs.ALPHABET)] for i in range(256))
    line = 4096
    text = rng.randbytes(size // (line + 1) * line).translate(table)
    return b"".join(text[i:i + line] + b"\n" for i in range(0, len(text), line))


def reference(path):
    """GNU sort's stable case-folding sort in the C locale: XMSSORT's order
    for lines without CR (an LF file)."""
    return subprocess.run(["sort", "-s", "-f", path], env=dict(os.environ, LC_ALL="C"),
                          stdout=subprocess.PIPE, check=True).stdout


def parse(text):
    """SORTMEAS's CSV line; an earlier SORTMEAS gives fewer fields."""
    values = [int(v) for v in text.strip().split(",")]
    return dict(zip(FIELDS, values))


# --- DOS -------------------------------------------------------------------

def dos_session(commands, files, memsize, timeout):
    harness = dos_harness.Harness(os.path.join(ROOT, "tools", "dosbox-run"), ENGINE,
                                  ["--cycles", str(CYCLES)])
    return harness.run(files, commands, memsize=memsize, timeout=timeout)


def dos_files(directory, name, kind, size):
    """IN.TXT (CR LF) in a directory of its own and the LF twin for the reference."""
    here = os.path.join(directory, re.sub(r"\W+", "_", name))
    os.makedirs(here, exist_ok=True)
    lines = sort_inputs.lines_of(kind, size, size, 2)
    crlf, lf = os.path.join(here, "IN.TXT"), os.path.join(here, "in.lf")
    with open(crlf, "wb") as f:
        f.write(b"".join(line + b"\r\n" for line in lines))
    with open(lf, "wb") as f:
        f.write(b"".join(line + b"\n" for line in lines))
    return crlf, lf


def dos_point(build, crlf, lf, label, profile):
    """XMSSORT.EXE timed from outside, then SORTMEAS's counts of the same sort
    (and its profile)."""
    dos = os.path.join(build, "dos")
    size = os.path.getsize(crlf)
    memsize = 32 if size < 20_000_000 else 64
    commands = ["SORTMEAS.EXE TICKS", "XMSSORT.EXE IN.TXT", "SORTMEAS.EXE TICKS",
                "SORTMEAS.EXE IN.TXT OUT.TXT" + (" PROFILE" if profile else "")]
    results = dos_session(commands, [os.path.join(dos, "SORTMEAS.EXE"),
                                     os.path.join(dos, "XMSSORT.EXE"), crlf], memsize,
                          timeout=3600)
    expected = reference(lf).replace(b"\n", b"\r\n")
    output = results[1]["output"].encode("latin-1")
    check(results[1]["status"] == 0, f"DOS {label}: XMSSORT status {results[1]['status']}")
    check(output == expected, f"DOS {label}: XMSSORT's output differs")
    lines = results[3]["output"].strip().splitlines()
    row = parse(lines[0])
    row["xmssort_ticks"] = int(results[2]["output"]) - int(results[0]["output"])
    row["samples"] = {}
    for line in lines[1:]:
        _, address, samples = line.split(",")
        row["samples"][int(address)] = int(samples)
    return row


def dos_points(build, files, profiled, workers=6):
    with concurrent.futures.ThreadPoolExecutor(workers) as pool:
        futures = {label: pool.submit(dos_point, build, crlf, lf, label, label in profiled)
                   for label, crlf, lf in files}
        return {label: future.result() for label, future in futures.items()}


def check_counts(where, row):
    lines = row["lines"]
    check(row["driver_moves"] >= row["moves"], f"{where}: fewer driver moves than the sort's own")
    # The rest are the XMS heap's header moves when segments are taken and freed.
    s = row["segments"]
    check(row["driver_moves"] - row["moves"] <= s * (s - 1) // 2 + 3 * s,
          f"{where}: {row['driver_moves'] - row['moves']} moves the sort does not account for")
    # A move a line at most, and one more for each least buffer's worth of a long line.
    check(row["moves"] < lines + row["input_bytes"] / 256,
          f"{where}: {row['moves'] / lines:.2f} moves a line")
    passes = 2 + 2 * row["merged_bytes"] / (row["input_bytes"] + lines)
    check(row["bytes_moved"] <= 1.05 * passes * (row["input_bytes"] + 2 * lines),
          f"{where}: {row['bytes_moved']} bytes moved")


def instructions(ticks):
    return ticks * MS_PER_TICK * CYCLES


# --- the profile -----------------------------------------------------------

STRING = re.compile(r"^(rep|repz|repnz|repe|repne)\s+(movs|stos|scas|cmps)")

# Shares of the DOS sort, by what the code does: (group, pattern of function names).
GROUPS = [
    ("DOS's charge for reads and writes", r"CallDos|RawRead|RawWrite|DosRead|DosWrite|"
                                          r"HandleInput|HandleOutput|TextWrite|outside"),
    ("splitting the input into lines", r"LineChunk::(split|received|readRoom|endOfText)|memchr"),
    ("sorting runs (radix sort, equal prefixes)", r"LineChunk::(sort|mergeSort|merge|"
                                                  r"sortEqualPrefixes|difference)|Distribute"),
    ("comparing lines by their bytes", r"LineOrder::compare|beatsOnTie|beatsOnCode|codeAgainst"),
    ("writing runs to extended memory", r"writeRun|RunWriter|BlockSpace::(write|take)|"
                                        r"XmsCopyToXms"),
    ("the last merge and the output", r"^ExternalSort$|mergeToOutput|OutputSink"),
    ("merges before the last", r"mergeWindow|mergeTowardFinal|compact|MergePlan"),
    ("reading runs back (readers, their keys)", r"Sorter::advance|RunReader|BlockSpace::read|"
                                                r"XmsCopyFromXms"),
    ("driver calls", r"XmsPlatformCallMove|__wrap_|XmsPlatformFarAddress|XmsTakeStatus|"
                     r"XmsPlatformCallEntry|XmsInit|XmsHeap"),
]


def disassembly(elf):
    """[(address, text, function)] of every instruction of the program."""
    done = subprocess.run(["objdump", "-d", "-m", "i8086", "--no-show-raw-insn", "-C", elf],
                          stdout=subprocess.PIPE, check=True, text=True)
    out, function = [], "?"
    for line in done.stdout.splitlines():
        head = re.match(r"^[0-9a-f]+ <(.*)>:$", line)
        if head:
            function = re.sub(r"\(.*$", "", head.group(1).replace("(anonymous namespace)::", ""))
            continue
        m = re.match(r"^\s+([0-9a-f]+):\s+(.*)$", line)
        if m:
            out.append((int(m.group(1), 16), m.group(2).strip(), function))
    return out


def profile(elf, samples):
    """Samples by function and by string instruction kind. A rep string
    instruction's samples land on it or on the instruction after it."""
    code = disassembly(elf)
    starts = [a for a, _, _ in code]
    functions, strings, total = {}, {}, 0
    for address, n in samples.items():
        total += n
        if address < 0:
            functions["outside"] = functions.get("outside", 0) + n
            continue
        i = bisect.bisect_right(starts, address) - 1
        if i < 0:
            continue
        name = code[i][2]
        kind = STRING.match(code[i][1])
        if kind is None and i > 0 and starts[i] == address:
            kind = STRING.match(code[i - 1][1])
            if kind:
                name = code[i - 1][2]
        if kind:
            strings[kind.group(2)] = strings.get(kind.group(2), 0) + n
        functions[name] = functions.get(name, 0) + n
    return {"functions": functions, "strings": strings, "total": total}


def group_of(function):
    for group, pattern in GROUPS:
        if re.search(pattern, function):
            return group
    return "the rest"


def profile_table(prof):
    total = prof["total"]
    groups = {}
    for function, n in prof["functions"].items():
        group = group_of(function)
        members = groups.setdefault(group, {})
        members[function] = n
    rows = ["| share | what | of which |", "|---|---|---|"]
    for group, members in sorted(groups.items(), key=lambda g: -sum(g[1].values())):
        n = sum(members.values())
        top = sorted(members.items(), key=lambda m: -m[1])[:4]
        parts = ", ".join(f"`{f}` {100 * m / total:.1f}" for f, m in top if m * 200 >= total)
        rows.append(f"| {100 * n / total:.1f}% | {group} | {parts} |")
    strings = prof["strings"]
    text = "\n".join(rows)
    text += (f"\n\n{total} samples. Rep string instructions (their iterations, each of which "
             "DOSBox counts as an instruction): " +
             ", ".join(f"{k} {100 * v / total:.1f}%" for k, v in sorted(strings.items())) + ".")
    return text


# --- the cost model --------------------------------------------------------

def cost_model(row, prof):
    """Seconds on each machine for the sort SORTMEAS timed: DOS's charge left
    out, ordinary instructions at the machine's average, rep iterations at
    their own clocks, driver calls and copying added."""
    total = instructions(row["ticks"])
    dos_share = (prof["functions"].get("outside", 0) +
                 sum(n for f, n in prof["functions"].items() if group_of(f).startswith("DOS")))
    dos_share /= prof["total"]
    strings = {k: total * v / prof["total"] for k, v in prof["strings"].items()}
    ordinary = total * (1 - dos_share) - sum(strings.values())
    out = []
    for m in MACHINES:
        hz = m["mhz"] * 1e6
        cpu = ordinary * m["clocks"] / hz
        string = sum(n * m["string"].get(k, m["string"]["other"]) for k, n in strings.items()) / hz
        flat = (ordinary + sum(strings.values())) * m["clocks"] / hz
        calls = row["driver_moves"] * m["call_us"] / 1e6
        copies = row["driver_bytes"] / m["bytes_per_clock"] / hz
        out.append({"machine": m["name"], "ordinary": ordinary, "strings": sum(strings.values()),
                    "cpu_s": cpu, "string_s": string, "flat_s": flat, "calls_s": calls,
                    "copies_s": copies, "total_s": cpu + string + calls + copies,
                    "dos_share": dos_share})
    return out


def cost_table(row, models):
    rows = ["| machine | ordinary instructions | rep iterations | their time | string time | "
            "driver calls | driver copying | total | all at the flat rate |",
            "|---|---|---|---|---|---|---|---|---|"]
    for c in models:
        rows.append(f"| {c['machine']} | {c['ordinary'] / 1e6:.1f} M | {c['strings'] / 1e6:.1f} M | "
                    f"{c['cpu_s']:.1f} s | {c['string_s']:.1f} s | {c['calls_s']:.2f} s | "
                    f"{c['copies_s']:.2f} s | **{c['total_s']:.1f} s** | "
                    f"{c['flat_s'] + c['calls_s'] + c['copies_s']:.1f} s |")
    return "\n".join(rows)


def machines_table():
    rows = ["| machine | clock | clocks per ordinary instruction | rep movs | rep stos | "
            "repne scas | repe cmps | per driver call | driver's copy |",
            "|---|---|---|---|---|---|---|---|---|"]
    for m in MACHINES:
        s = m["string"]
        rows.append(f"| {m['name']} | {m['mhz']:.0f} MHz | {m['clocks']} | {s['movs']} | "
                    f"{s['stos']} | {s['scas']} | {s['cmps']} | {m['call_us']:.0f} us | "
                    f"{m['bytes_per_clock']:.0f} byte per clock |")
    return "\n".join(rows) + "\n\n(string instructions: clocks per iteration, a byte or a doubleword)"


# --- the host --------------------------------------------------------------

# GNU time gives a run's peak resident memory: a child forked from this script
# would count the script's own pages until it starts the program. Without it
# (Debian package `time`) memory is not reported.
GNU_TIME = "/usr/bin/time" if os.access("/usr/bin/time", os.X_OK) else None


def run_once(command, stdin_path, env, out_path, cwd=None):
    """Seconds and peak resident KB (0: unknown) of one run; stdout into out_path."""
    report = out_path + ".time"
    wrapper = [GNU_TIME, "-f", "%M", "-o", report] if GNU_TIME else []
    stdin = open(stdin_path, "rb") if stdin_path else subprocess.DEVNULL
    with open(out_path, "wb") as out:
        start = time.perf_counter()
        done = subprocess.run(wrapper + command, stdin=stdin, stdout=out, env=env, cwd=cwd)
        seconds = time.perf_counter() - start
    if stdin_path:
        stdin.close()
    check(done.returncode == 0, f"{' '.join(command)}: status {done.returncode}")
    if not GNU_TIME:
        return seconds, 0
    with open(report) as f:
        return seconds, int(f.read().split()[-1])


def host_point(programs, path, from_stdin, repeats, directory):
    """Medians of `repeats` runs of each program on the file, interleaved."""
    expected = reference(path)
    env_c = dict(os.environ, LC_ALL="C")
    env_x = dict(os.environ, XMS_STANDIN="memory=65535")
    name = os.path.basename(path)
    commands = {}
    for label, binary in programs.items():
        commands[label] = ([binary] + ([] if from_stdin else [name]), env_x)
    commands["gnu1"] = (["sort", "-s", "-f", "--parallel=1"] + ([] if from_stdin else [name]), env_c)
    commands["gnu"] = (["sort", "-s", "-f"] + ([] if from_stdin else [name]), env_c)
    times = {k: [] for k in commands}
    rss = {k: 0 for k in commands}
    out = os.path.join(directory, "host.out")
    for i in range(repeats):
        for label, (command, env) in commands.items():
            # In the file's folder: xmssort names a file by a relative path.
            seconds, kb = run_once(command, path if from_stdin else None, env, out,
                                   cwd=os.path.dirname(path))
            times[label].append(seconds)
            rss[label] = max(rss[label], kb)
            if i == 0:
                with open(out, "rb") as f:
                    check(f.read() == expected, f"host {label} on {name}: output differs")
    return {label: {"s": statistics.median(times[label]), "rss_kb": rss[label]}
            for label in commands}


# --- the outputs -----------------------------------------------------------

def mb(row):
    return row["input_bytes"] / 1e6


def per_byte(row):
    return instructions(row["xmssort_ticks"]) / row["input_bytes"]


def dos_table(after, before, labels):
    rows = ["| file | lines | before: ticks | instructions / byte | after: ticks | emulated time | "
            "instructions / byte | after / before |", "|---|---|---|---|---|---|---|---|"]
    for label in labels:
        a = after[label]
        b = before.get(label) if before else None
        cells = ["", "", ""]
        if b:
            cells = [f"{b['xmssort_ticks']}", f"{per_byte(b):.1f}",
                     f"{a['xmssort_ticks'] / b['xmssort_ticks']:.2f}"]
        rows.append(f"| {label} ({mb(a):.2f} MB) | {a['lines']:,} | {cells[0]} | {cells[1]} | "
                    f"**{a['xmssort_ticks']}** | {a['xmssort_ticks'] * MS_PER_TICK / 1000:.1f} s | "
                    f"{per_byte(a):.1f} | {cells[2]} |")
    return "\n".join(rows)


def counts_table(after, labels):
    rows = ["| file | runs | merges before the last (compactions) | bytes they merged / input | "
            "runs in the last | comparisons / line | of them by the bytes | driver moves / line | "
            "bytes moved / input byte | ticks: forming, merging before, the last |",
            "|---|---|---|---|---|---|---|---|---|---|"]
    for label in labels:
        r = after[label]
        n = r["lines"]
        rows.append(f"| {label} | {r['runs']} | {r['merges']} ({r['compactions']}) | "
                    f"{r['merged_bytes'] / r['input_bytes']:.2f} | {r['final_runs']} | "
                    f"{r['comparisons'] / n:.1f} | {r['tie_comparisons'] / n:.2f} | "
                    f"{r['driver_moves'] / n:.3f} | {r['driver_bytes'] / r['input_bytes']:.2f} | "
                    f"{r['ticks_forming']}, {r['ticks_merging']}, {r['ticks_last']} |")
    return "\n".join(rows)


def memory(kb):
    return f"{kb / 1024:.0f} MB" if kb else "n/a"


def host_table(host, baseline):
    rows = ["| file | xmssort | peak RSS | GNU sort (threads) | peak RSS | ratio | "
            "GNU sort --parallel=1 | peak RSS | ratio |" + (" before: xmssort |" if baseline else ""),
            "|---|---|---|---|---|---|---|---|---|" + ("---|" if baseline else "")]
    for label, r in host.items():
        a = r["after"]
        rows.append(f"| {label} | {a['s'] * 1000:.0f} ms | {memory(a['rss_kb'])} "
                    f"| {r['gnu']['s'] * 1000:.0f} ms | {memory(r['gnu']['rss_kb'])} | "
                    f"**{a['s'] / r['gnu']['s']:.2f}** | {r['gnu1']['s'] * 1000:.0f} ms | "
                    f"{memory(r['gnu1']['rss_kb'])} | {a['s'] / r['gnu1']['s']:.2f} |" +
                    (f" {r['before']['s'] * 1000:.0f} ms |" if baseline else ""))
    return "\n".join(rows)


def yes(met):
    return "yes" if met else "no"


def goals_table(after, before, host):
    """The goals against what this run measured."""
    rows = ["| goal | measured | met |", "|---|---|---|"]

    def ticks(label, rows_of=after):
        return rows_of[label]["xmssort_ticks"] if rows_of and label in rows_of else None

    def was(label):
        t = ticks(label, before)
        return f" (before: {t})" if t is not None else ""
    if ticks(WORDS_4) is not None:
        w4 = ticks(WORDS_4)
        rows.append(f"| DOS: 4 MB of words in at most 80 ticks | {w4}{was(WORDS_4)} | "
                    f"{yes(w4 <= 80)} |")
        if ticks(WORDS_16) is not None:
            ratio = ticks(WORDS_16) / w4
            rows.append(f"| DOS: 16 MB of words at most 4.5 times the 4 MB | {ticks(WORDS_16)} "
                        f"ticks, {ratio:.2f} times{was(WORDS_16)} | {yes(ratio <= 4.5)} |")
        for kind in ("log lines", "DOS paths"):
            label = f"4 MB of {kind}"
            if ticks(label) is not None:
                # Of the same size: the files' bytes differ a little.
                ratio = (ticks(label) / mb(after[label])) / (w4 / mb(after[WORDS_4]))
                rows.append(f"| DOS: 4 MB of {kind} within 1.3 times words, per byte | "
                            f"{ticks(label)} ticks, {ratio:.2f} times{was(label)} | "
                            f"{yes(ratio <= 1.3)} |")
    if ticks(SHORT_4) is not None:
        rows.append(f"| DOS: 4 MB of 1-9-character lines in at most 300 ticks | "
                    f"{ticks(SHORT_4)}{was(SHORT_4)} | {yes(ticks(SHORT_4) <= 300)} |")
    if ticks(RANDOM_4) is not None and ticks(RANDOM_4, before) is not None:
        rows.append(f"| DOS: 4 MB of random characters no slower than before | "
                    f"{ticks(RANDOM_4)}{was(RANDOM_4)} | "
                    f"{yes(ticks(RANDOM_4) <= ticks(RANDOM_4, before))} |")
    if not host:
        return "\n".join(rows)
    slower = [label for label, r in host.items() if r["after"]["s"] > r["gnu"]["s"]]
    worst = max(host.items(), key=lambda r: r[1]["after"]["s"] / r[1]["gnu"]["s"])
    rows.append(f"| host: every file no slower than GNU sort with its threads | the highest ratio "
                f"{worst[1]['after']['s'] / worst[1]['gnu']['s']:.2f} ({worst[0]}) | "
                f"{yes(not slower)} |")
    heavier = [label for label, r in host.items()
               if r["after"]["rss_kb"] > min(r["gnu"]["rss_kb"], r["gnu1"]["rss_kb"])]
    rows.append(f"| host: peak memory no more than GNU sort's (either way) | "
                + (f"more on {', '.join(heavier)}" if heavier else "at most GNU's on every file")
                + f" | {yes(not heavier)} |")
    return "\n".join(rows)


def dos_memory_table(after):
    """What runs formed in DOS memory would save: the merges before the last
    go, and a merge of every byte out of DOS memory into extended memory
    comes in their place, at about the measured cost per byte of a merge
    (a tenth less for its shallower tree)."""
    rows = ["| file | ticks of the sort | merges before the last: ticks | bytes they merged | "
            "ticks per MB merged | a merge of every byte out of DOS memory, estimated | "
            "saved | of the sort |", "|---|---|---|---|---|---|---|---|"]
    for label in after:
        r = after[label]
        if not label.startswith(("16 MB", "40 MB")) or r["merged_bytes"] == 0:
            continue
        per_mb = r["ticks_merging"] / (r["merged_bytes"] / 1e6)
        staging = 0.9 * per_mb * r["input_bytes"] / 1e6
        saved = r["ticks_merging"] - staging
        rows.append(f"| {label} | {r['ticks']} | {r['ticks_merging']} | "
                    f"{r['merged_bytes'] / 1e6:.1f} MB | {per_mb:.1f} | {staging:.0f} | "
                    f"{saved:.0f} | {100 * saved / r['ticks']:.0f}% |")
    return "\n".join(rows)


def write_csv(after, before, host, out_dir):
    with open(os.path.join(out_dir, "sort.csv"), "w", newline="") as f:
        writer = csv.writer(f)
        writer.writerow(["platform", "build", "file", "xmssort_ticks"] + FIELDS)
        for build, rows in (("after", after), ("before", before or {})):
            for label, row in rows.items():
                writer.writerow(["dos", build, label, row["xmssort_ticks"]] +
                                [row.get(k, "") for k in FIELDS])
        writer.writerow([])
        writer.writerow(["platform", "file", "program", "seconds", "peak_rss_kb"])
        for label, r in host.items():
            for program, v in r.items():
                writer.writerow(["host", label, program, f"{v['s']:.4f}", v["rss_kb"]])


def plot(after, before, host, host_sizes, out_dir):
    if shutil.which("gnuplot") is None:
        print("gnuplot is missing (apt-get install gnuplot-nox): no plot written")
        return
    with tempfile.TemporaryDirectory() as directory:
        def series(name, points):
            path = os.path.join(directory, re.sub(r"\W+", "_", name) + ".dat")
            with open(path, "w") as f:
                for x, y in sorted(points):
                    f.write(f"{x} {y}\n")
            return f"'{path}' using 1:2 with linespoints title '{name}'"
        dos = []
        for kind in ("random characters", "words"):
            labels = [l for l in after if l.endswith(f" MB of {kind}")]
            dos.append(series(f"XMSSORT.EXE, {kind}",
                              [(mb(after[l]), per_byte(after[l])) for l in labels]))
            if before:
                dos.append(series(f"XMSSORT.EXE before, {kind}",
                                  [(mb(before[l]), per_byte(before[l])) for l in labels
                                   if l in before]))
        hosts = []
        for kind in ("random characters", "words"):
            labels = [l for l in host if l.endswith(f" MB of {kind}")]
            for program, title in (("after", "xmssort"), ("before", "xmssort before"),
                                   ("gnu", "GNU sort")):
                points = [(host_sizes[l] / 1e6, host[l][program]["s"] * 1e9 / host_sizes[l])
                          for l in labels if program in host[l]]
                if points:
                    hosts.append(series(f"{title}, {kind}", points))
        script = ["set terminal pngcairo size 1000,450 font ',10'",
                  f"set output '{os.path.join(out_dir, 'sort.png')}'",
                  "set multiplot layout 1,2 title 'XMSSORT: cost against input size "
                  "(random characters and words, about 40 bytes a line)'",
                  "set logscale x 2", "set xlabel 'input (MB)'", "set grid", "set key top left",
                  "set yrange [0:*]",
                  "set title 'DOSBox 0.74: counted instructions per input byte'",
                  "set ylabel 'instructions / byte'", "plot " + ", ".join(dos),
                  "set title 'host: ns per input byte'", "set ylabel 'ns / byte'",
                  "plot " + ", ".join(hosts), "unset multiplot"]
        subprocess.run(["gnuplot"], input="\n".join(script).encode(), check=True)


def write_doc(after, before, host, profiles, models, options):
    labels = list(after)
    setup = (f"Measured on {time.strftime('%Y-%m-%d')} at commit {git_commit(ROOT)}"
             + (f", against {options.baseline_name or 'the build in ' + options.baseline} "
                "(\"before\"), in the same run" if before else "")
             + f": DOSBox 0.74 with `core=normal`, `cycles=fixed {CYCLES}` (memsize 32, 64 from "
             f"20 MB); XMSSORT sorts in the conventional memory it finds "
             f"({after[WORDS_4]['memory']} bytes on DOS); host {os.uname().machine}, "
             f"{os.cpu_count()} cores, g++ -O2, GNU sort "
             f"{subprocess.run(['sort', '--version'], stdout=subprocess.PIPE, text=True).stdout.split()[3]}"
             f", medians of {options.repeats} runs.")
    text = open(DOC).read()
    text = replace_section(text, "sort-setup", setup)
    text = replace_section(text, "sort-goals", goals_table(after, before, host))
    text = replace_section(text, "sort-dos", dos_table(after, before, labels))
    text = replace_section(text, "sort-counts", counts_table(after, labels))
    text = replace_section(text, "sort-dosmemory", dos_memory_table(after))
    for label, name in zip(PROFILED, ("sort-profile", "sort-profile-short")):
        text = replace_section(text, name, profile_table(profiles[label]))
    text = replace_section(text, "sort-machines", machines_table())
    text = replace_section(text, "sort-costmodel", cost_table(after[PROFILED[0]], models))
    text = replace_section(text, "sort-host", host_table(host, before is not None))
    with open(DOC, "w") as f:
        f.write(text)


# --- main ------------------------------------------------------------------

def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--baseline", help="a build directory of an earlier version: the before")
    parser.add_argument("--baseline-name", help="what the baseline is, for the page "
                        "(\"main at abc1234\")")
    parser.add_argument("--quick", action="store_true", help="small inputs, checks only")
    parser.add_argument("--no-dos", action="store_true", help="the host only")
    parser.add_argument("--no-host", action="store_true", help="DOS only")
    parser.add_argument("--only", help="the files whose names hold this text, checks only")
    parser.add_argument("--profile", action="append", metavar="FILE",
                        help="with --only: profile this file's sort too (its name)")
    parser.add_argument("--counts", action="store_true",
                        help="with --only: print SORTMEAS's counts of each sort")
    parser.add_argument("--engine", choices=dos_harness.ENGINES, default="dosbox",
                        help="the DOS harness's engine (figures are DOSBox 0.74's)")
    parser.add_argument("--repeats", type=int, default=5, help="host runs per program and file")
    parser.add_argument("--out", default=os.path.join(ROOT, "docs", "perf"))
    options = parser.parse_args()
    partial = options.quick or options.only
    if (options.no_host or options.no_dos or options.engine != "dosbox") and not partial:
        parser.error("--no-host, --no-dos and --engine dosbox-x go with --quick or --only")
    global ENGINE
    ENGINE = options.engine
    dos_list = QUICK_DOS_FILES if options.quick else DOS_FILES
    host_list = QUICK_HOST_FILES if options.quick else HOST_FILES
    profiled = QUICK_PROFILED if options.quick else PROFILED
    if options.only:
        dos_list = [f for f in dos_list if options.only in f[0]]
        host_list = [f for f in host_list if options.only in f[0]]
        profiled = profiled + (options.profile or [])

    after, before, host, host_sizes, profiles = {}, None, {}, {}, {}
    with tempfile.TemporaryDirectory() as directory:
        if not options.no_dos and dos_list:
            files = [(label,) + dos_files(directory, label, kind, size)
                     for label, kind, size in dos_list]
            after = dos_points(options.build, files, profiled)
            if options.baseline:
                before = dos_points(options.baseline, files, ())
            for label, row in after.items():
                check_counts(f"DOS {label}", row)
                print(f"DOS {label}: {row['xmssort_ticks']} ticks"
                      + (f" (before {before[label]['xmssort_ticks']})" if before else ""))
            for label in profiled:
                if label not in after:
                    continue
                prof = profile(os.path.join(options.build, "dos", "SORTMEAS.elf"),
                               after[label]["samples"])
                # The profile covers the sort: about 1193 samples a second of it (a
                # tick, 65 samples, either way: the sort's ticks are whole).
                expected = after[label]["ticks"] * MS_PER_TICK / 1000 * 1193182 / 1000
                check(ENGINE != "dosbox" or abs(prof["total"] - expected) <= 0.05 * expected + 70,
                      f"the profile of {label} has {prof['total']} samples for {expected:.0f} "
                      "expected")
                check(prof["total"] > 0, f"the profile of {label} has no samples")
                profiles[label] = prof
                print(label)
                print(profile_table(prof))
        if not options.no_host:
            if not GNU_TIME and not options.quick:
                print("GNU time is missing (apt-get install time): no peak memory reported")
            programs = {"after": os.path.join(options.build, "bin", "xmssort")}
            if options.baseline:
                programs["before"] = os.path.join(options.baseline, "bin", "xmssort")
            for label, kind, size, from_stdin in host_list:
                path = os.path.join(directory, re.sub(r"\W+", "_", label) + ".txt")
                with open(path, "wb") as f:
                    f.write(host_text(kind, size, size))
                host_sizes[label] = os.path.getsize(path)
                host[label] = host_point(programs, path, from_stdin,
                                         1 if options.quick else options.repeats, directory)
                os.remove(path)
                r = host[label]
                print(f"host {label}: xmssort {r['after']['s'] * 1000:.0f} ms "
                      f"({memory(r['after']['rss_kb'])}), GNU {r['gnu']['s'] * 1000:.0f} ms "
                      f"({memory(r['gnu']['rss_kb'])}), GNU --parallel=1 "
                      f"{r['gnu1']['s'] * 1000:.0f} ms" +
                      (f", before {r['before']['s'] * 1000:.0f} ms" if "before" in r else ""))
    if not partial:
        models = cost_model(after[PROFILED[0]], profiles[PROFILED[0]])
        print(cost_table(after[PROFILED[0]], models))
        os.makedirs(options.out, exist_ok=True)
        write_csv(after, before, host, options.out)
        plot(after, before, host, host_sizes, options.out)
        write_doc(after, before, host, profiles, models, options)
    elif after or host:
        if options.counts and after:
            print(counts_table(after, list(after)))
        print(goals_table(after, before, host))
    return expectations.exit_status()


if __name__ == "__main__":
    sys.exit(main())
