#!/usr/bin/env python3
"""The DOS programs' tests, each a small scenario run under one engine
(DOSBox 0.74 or DOSBox-X, so one XMS driver or the other) with
tools/dosbox-run (exe_layout looks at the files alone). Each test is
registered at its case (tests/support/scenario.py); CTest runs it once for
each engine:

  dosbox_tests.py --dos --harness tools/dosbox-run --programs build/dos \
      --engine dosbox|dosbox-x CASE [ARGS]

Prints what it ran and every mismatch; exit status 0 when all held.
"""

import concurrent.futures
import importlib.machinery
import importlib.util
import os
import re
import struct
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True   # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import scenario  # noqa: E402
from expectations import expect  # noqa: E402

scenarios = scenario.Scenarios(__doc__, programs=(
    "XMSAVAIL", "XMSBENCH", "XMSTEST", "XMSPROBE", "CONCOPY", "EXITCHK", "CONEXIT", "STACKUSE",
    "BENCHLOG", "BIGARRAY"))
# Only DOSBox-X has these: processors before the 386, key presses, machines
# past 64 MB.
DOSBOX_X = ("dosbox-x",)


def as_on_screen(dos, text):
    """What the harness shows of text that a program at the keyboard wrote
    (platforms.Dos.screen_drops_high_bytes)."""
    return "".join(c for c in text if ord(c) < 0x80) if dos.screen_drops_high_bytes else text


def avail_line(kb):
    return f"XMS available: {kb * 1024} bytes ({kb}.0 Kbytes)\r\n"


def probe_free_kb(result):
    match = re.fullmatch(r"largest free block: (\d+) KB\r\n", result["output"])
    expect(match is not None and result["status"] == 0,
           f"XMSPROBE FREE answered {result['output']!r} with status {result['status']}")
    return int(match.group(1)) if match else None


def probe_hog_count(result):
    match = re.fullmatch(r"took (\d+) handles, then error ([0-9A-F]+)h\r\n", result["output"])
    expect(match is not None and result["status"] == 0,
           f"XMSPROBE HOG answered {result['output']!r} with status {result['status']}")
    if not match:
        return None
    expect(match.group(2) == "A1", f"the driver refused with {match.group(2)}h, not A1h "
                                   "(all handles in use)")
    return int(match.group(1))


def expect_avail(result, kb, what):
    expect(result["output"] == avail_line(kb),
           f"{what}: printed {result['output']!r}, expected {avail_line(kb)!r}")
    expect(result["status"] == 0, f"{what}: exit status {result['status']}, expected 0")


@scenarios.dos("dos.xmsavail.memsize16", "--memsize", "16")
@scenarios.dos("dos.xmsavail.memsize4", "--memsize", "4")
@scenarios.dos("dos.xmsavail.memsize128", "--memsize", "128", engines=DOSBOX_X)
def case_avail(dos, args):
    """XMSAVAIL prints the largest free block that the driver reports, with
    and without arguments, and its 0-KB block leaves that figure alone."""
    results = dos.session(["XMSPROBE.EXE", "XMSAVAIL.EXE"],
                          ["XMSPROBE.EXE FREE", "XMSAVAIL.EXE", "XMSAVAIL.EXE /? 12 --help",
                           "XMSPROBE.EXE FREE"], memsize=args.memsize)
    kb = probe_free_kb(results[0])
    if kb is None:
        return
    expect(0 < kb < args.memsize * 1024,
           f"{kb} KB free is not plausible for {args.memsize} MB of memory")
    if args.memsize >= 128:
        # Past 64 MB function 08h's 16-bit KB figure stops at 65535.
        expect(kb == 65535, f"the driver reports {kb} KB, not 65535, on {args.memsize} MB")
    expect_avail(results[1], kb, "XMSAVAIL.EXE")
    expect_avail(results[2], kb, "XMSAVAIL.EXE with arguments")
    expect(probe_free_kb(results[3]) == kb, "free memory changed after XMSAVAIL ended")


@scenarios.dos("dos.xmsavail.no_xms")
def case_avail_no_xms(dos, args):
    """Without an XMS driver XMSAVAIL prints 0."""
    results = dos.session(["XMSPROBE.EXE", "XMSAVAIL.EXE"],
                          ["XMSPROBE.EXE FREE", "XMSAVAIL.EXE"], xms=False)
    expect(results[0]["status"] == 1 and results[0]["output"] == "no XMS driver\r\n",
           "XMSPROBE found a driver although xms=false")
    expect_avail(results[1], 0, "XMSAVAIL.EXE without XMS")


@scenarios.dos("dos.xmsavail.no_handles")
def case_avail_no_handles(dos, args):
    """With every handle taken the 0-KB block is refused: XMSAVAIL prints 0
    though memory is free."""
    results = dos.session(["XMSPROBE.EXE", "XMSAVAIL.EXE"],
                          ["XMSPROBE.EXE HOG", "XMSAVAIL.EXE", "XMSPROBE.EXE FREE"])
    taken = probe_hog_count(results[0])
    expect(taken is not None and taken > 0, "XMSPROBE HOG took no handle")
    expect_avail(results[1], 0, "XMSAVAIL.EXE with no free handle")
    kb = probe_free_kb(results[2])
    expect(kb is not None and kb > 0, "no memory free, so the test shows nothing about handles")


@scenarios.dos("dos.xmsavail.exit_hook_frees_emb")
def case_avail_exit_hook(dos, args):
    """The exit hook returns the EMB: more XMSAVAIL runs in one session than
    the driver has handles, and all of them still find memory and a handle."""
    handles = probe_hog_count(dos.session(["XMSPROBE.EXE"], ["XMSPROBE.EXE HOG"])[0])
    if not expect(handles is not None and 0 < handles < 200,
                  f"cannot count the driver's handles ({handles})"):
        return
    runs = handles + 2
    results = dos.session(["XMSPROBE.EXE", "XMSAVAIL.EXE"],
                          ["XMSPROBE.EXE FREE"] + ["XMSAVAIL.EXE"] * runs + ["XMSPROBE.EXE HOG"])
    kb = probe_free_kb(results[0])
    for number, result in enumerate(results[1:1 + runs], start=1):
        expect_avail(result, kb, f"XMSAVAIL.EXE run {number} of {runs}")
    expect(probe_hog_count(results[-1]) == handles,
           "after the runs the driver has fewer free handles than at the start")


# What XMSTEST's group past 65535 KB says each driver did: DOSBox 0.74's
# keeps only the low 16 bits of a size in 89h and 8Fh, and caps its memory at
# 64 MB; DOSBox-X's keeps all 32 and grows the heap past 64 MB where the
# memory is there.
PAST_64MB_LINES = {
    ("dosbox", False): ("  8Fh and 89h for 65536 KB: gave 0 KB\r\n",
                        "  heap past 65535 KB: refused, 8Fh keeps 16 bits\r\n"),
    ("dosbox-x", False): ("  8Fh and 89h for 65536 KB: refused A0h\r\n",
                          "  heap past 65535 KB: refused, not enough memory\r\n"),
    ("dosbox-x", True): ("  8Fh and 89h for 65536 KB: exact\r\n",
                         "  heap past 65535 KB: grown\r\n"),
}


# XMSTEST's groups in the order they run.
SELFTEST_ORDER = ["startup", "memory functions", "near heap", "tick source", "XMS layer",
                  "XMS heap", "XMS heap at the 65535-KB limit", "XMS heap past 65535 KB",
                  "XMS array", "XMS array resize"]


@scenarios.dos("dos.selftest")
@scenarios.dos("dos.selftest.memsize1", "--memsize", "1")
@scenarios.dos("dos.selftest.memsize2", "--memsize", "2")
@scenarios.dos("dos.selftest.memsize4", "--memsize", "4")
@scenarios.dos("dos.selftest.memsize63", "--memsize", "63")
@scenarios.dos("dos.selftest.memsize128", "--memsize", "128", engines=DOSBOX_X)
@scenarios.dos("dos.selftest.memsize256", "--memsize", "256", engines=DOSBOX_X)
def case_selftest(dos, args):
    """XMSTEST's checks all pass on the real driver, whatever the machine's
    size. The groups that need extended memory say "not run" where there is
    too little for them, and only there: the layer's moves, the heap, the
    heap past 65535 KB, the array and its resizes on a machine of 1 MB (DOSBox: a driver
    with 0 KB free; DOSBox-X: no driver), the heap's checks at its 65535-KB
    limit on any machine below 128 MB. Past 65535 KB the heap grows where the
    driver has the memory and keeps all 32 bits of a size (DOSBox-X past 64
    MB), and is refused with nothing lost elsewhere, DOSBox 0.74's truncating
    driver included; an array grows past it where the driver has 66 MB free."""
    result = dos.session(["XMSTEST.EXE"], ["XMSTEST.EXE"], memsize=args.memsize)[0]
    found = re.findall(r"== ([^\r\n]+)\r\n((?:(?!== ).*\r\n)*)", result["output"])
    groups = dict(found)
    # Every group runs once, by its place (selftest/selftest_group.h), not in
    # the order the build links the files; a group added later may go anywhere.
    known = [name for name, _ in found if name in SELFTEST_ORDER]
    expect(known == SELFTEST_ORDER, f"the groups ran as {known}, expected {SELFTEST_ORDER}")
    small = args.memsize <= 1
    for group, skipped in (("XMS layer", small), ("XMS heap", small), ("XMS array", small),
                           ("XMS array resize", small), ("XMS heap past 65535 KB", small),
                           ("XMS heap at the 65535-KB limit", args.memsize < 128)):
        if expect(group in groups, f"no group of checks {group!r}"):
            expect(("  not run:" in groups[group]) == skipped,
                   f"{group}: {'ran' if not skipped else 'did not run'} on {args.memsize} MB, "
                   f"expected the other: {groups[group][:80]!r}")
    if not small and "XMS heap past 65535 KB" in groups:
        big = args.engine == "dosbox-x" and args.memsize >= 128
        for line in PAST_64MB_LINES[(args.engine, big)]:
            expect(line in groups["XMS heap past 65535 KB"], f"past 65535 KB: no line {line!r}")
        if "XMS array resize" in groups:
            line = "  past 65535 KB: grown\r\n" if big else "  past 65535 KB: not run: "
            expect(line in groups["XMS array resize"], f"array resize: no line {line!r}")
    lines = result["output"].split("\r\n")
    summary = lines[-2] if len(lines) >= 2 else ""
    match = re.fullmatch(r"(\d+) passed, (\d+) failed", summary)
    expect(match is not None, f"no summary line at the end: {summary!r}")
    if match:
        expect(int(match.group(1)) > 0, "no check passed")
        expect(int(match.group(2)) == 0, f"{match.group(2)} checks failed")
    expect("FAILED" not in result["output"], "a check failed")
    expect(result["status"] == 0, f"exit status {result['status']}, expected 0")


def dos_text(data):
    """What the DOS console makes of input bytes: everything before the first
    Ctrl-Z, each LF written as CR LF."""
    return data.split(b"\x1a")[0].replace(b"\n", b"\r\n")


@scenarios.dos("dos.console")
def case_console(dos, args):
    """Standard input comes through unchanged up to Ctrl-Z (then nothing
    more), and '\\n' goes out as CR LF, also across the writer's chunks."""
    long_line = bytes(range(32, 127)) * 3
    inputs = {
        "ctrl-z in a piece": b"one\ntwo\r\nthree\n" + long_line + b"\n" + b"\n" * 150 +
                             b"x\x1ayz after\n",
        "no ctrl-z": b"\n".join(bytes([65 + i % 26]) * (i % 200) for i in range(60)) + b"end",
        "ctrl-z first": b"\x1ahidden\n",
        "empty": b"",
        "cr and bytes above 127": b"a\rb\r\n\xe6\xfe\x01\tq\n",
    }
    with tempfile.TemporaryDirectory() as directory:
        commands = []
        for number, data in enumerate(inputs.values()):
            path = os.path.join(directory, f"input{number}")
            with open(path, "wb") as f:
                f.write(data)
            commands.append(f"CONCOPY.EXE < {path}")
        results = dos.session(["CONCOPY.EXE"], commands)
    for (name, data), result in zip(inputs.items(), results):
        want = dos_text(data).decode("latin-1")
        expect(result["output"] == want,
               f"{name}: wrote {result['output'][:80]!r}..., expected {want[:80]!r}...")
        expect(result["status"] == 0, f"{name}: exit status {result['status']} "
                                      "(3: a read after the end gave bytes)")


@scenarios.dos("dos.process_exit")
def case_exit(dos, args):
    """Static constructors run before main; exit hooks and static destructors
    run newest first after a return from main and after exit(), also when a
    hook calls exit(); the status reaches DOS as its low 8 bits."""
    hooks = "hook C\r\nhook B\r\nhook A\r\ndestroyed\r\n"
    start = "constructed\r\nmain\r\n"
    cases = [(f"RETURN {n}", start + hooks, n & 0xFF) for n in (0, 1, 3, 127, 128, 254, 256)]
    cases += [(f"EXIT {n}", start + "calling exit\r\n" + hooks, n) for n in (2, 200, 255)]
    cases += [("NESTED 9", start + hooks, 9)]
    results = dos.session(["EXITCHK.EXE"], ["EXITCHK.EXE " + c[0] for c in cases] +
                          ["EXITCHK.EXE FULL"])
    for (command, output, status), result in zip(cases, results):
        expect(result["output"] == output, f"{command}: wrote {result['output']!r}")
        expect(result["status"] == status, f"{command}: exit status {result['status']}, "
                                           f"expected {status}")

    full = results[-1]
    match = re.fullmatch(start + r"hooks taken: (\d+) of (\d+)\r\ncounting hooks ran: (\d+)\r\n" +
                         hooks, full["output"])
    if expect(match is not None, f"FULL: wrote {full['output']!r}"):
        taken, slots, ran = (int(g) for g in match.groups())
        # Four slots were in use before: the static destructor and hooks A to C.
        expect(taken == slots - 4, f"FULL: took {taken} hooks of {slots} slots")
        expect(ran == taken, f"FULL: {ran} of {taken} counting hooks ran")
    expect(full["status"] == 0, f"FULL: exit status {full['status']}")


@scenarios.dos("dos.console.at_exit")
def case_console_exit(dos, args):
    """What the consoles hold goes out when the program returns or calls
    DosExit, without a flush of its own; standard error goes out by lines,
    after standard output's pending text, and the harness shows it."""
    cases = [("RETURN 3", "standard output, 42\r\nreturning", "", 3),
             ("EXIT 4", "standard output, 42\r\nexiting", "", 4),
             ("ERROR", "standard output, 42\r\nstandard output again\r\n",
              "standard error, 1\r\nstandard error without a line end", 0)]
    results = dos.session(["CONEXIT.EXE"], ["CONEXIT.EXE " + c[0] for c in cases])
    for (command, output, error, status), result in zip(cases, results):
        expect(result["output"] == output, f"{command}: wrote {result['output']!r}")
        expect(result["error"] == error, f"{command}: wrote {result['error']!r} to standard error")
        expect(result["status"] == status, f"{command}: exit status {result['status']}")


@scenarios.dos("dos.console.at_ctrl_c", engines=DOSBOX_X)
def case_console_break(dos, args):
    """Ctrl-C while the program waits in a DOS call: what its console holds
    goes out through the exit hooks, before it ends with status 130."""
    keys = [{"wait": "waiting\r\n"}, {"sleep": 300}, {"chord": ["ctrl", "c"]}]
    result = dos.session(["CONEXIT.EXE"], ["CONEXIT.EXE BREAK < CON"], keys=keys, timeout=60)[0]
    expect(result["output"].startswith("waiting\r\n") and
           "standard output, 42\r\ninterrupted\r\n" in result["output"],
           f"the console's text did not come out after the key: {result['output']!r}")
    expect(result["status"] == INTERRUPTED, f"exit status {result['status']}")


BENCH_MENU = ("Choose size of array items:\r\n  1) 10 bytes\r\n  2) 100 bytes\r\n"
              "  3) 1000 bytes\r\n  4) 10000 bytes\r\n  X) Exit program\r\nEnter your choice: ")
BENCH_PROMPTS = ("Enter number of array elements: Enter number of iterations:     "
                 "Enter size of internal buffer:  ")
BENCH_HEADER = ("             Elapsed (ms)  Time per item (\xe6s)  Time per byte (\xe6s)\r\n")
BENCH_LABELS = ["Writing:     ", "Reading:     ", "Copying (1): ", "Copying (2): "]


def run_bench(dos, script, memsize=16, xms=True):
    """XMSBENCH.EXE with the script as its standard input, after XMSPROBE FREE."""
    with tempfile.TemporaryDirectory() as directory:
        path = os.path.join(directory, "script")
        with open(path, "wb") as f:
            f.write(script.encode("latin-1"))
        probe = ["XMSPROBE.EXE FREE"] if xms else []
        results = dos.session(["XMSPROBE.EXE", "XMSBENCH.EXE"],
                              probe + [f"XMSBENCH.EXE < {path}"], memsize=memsize, xms=xms)
    return (probe_free_kb(results[0]) if xms else 0), results[-1]


def expect_bench_run(text, what, count, size, buffer, outcome, status, screen=None):
    """Takes one run's report, rows and status line off the front of text
    (screen: the DOS platform, when the run wrote to its screen); returns
    the rest, or None when it does not match."""
    head = (BENCH_PROMPTS + f"\r\nAllocation of {count} items of {size} bytes each ...\b\b\b"
            f"{outcome}\r\n")
    if not expect(text.startswith(head), f"{what}: report starts {text[:len(head) + 20]!r}"):
        return None
    text = text[len(head):]
    match = re.match(r"(\d+) bytes of XMS free, buffer size = (-?\d+) bytes\r\n\r\n", text)
    if not expect(match is not None and match.group(2) == str(buffer),
                  f"{what}: free line {text[:70]!r}"):
        return None
    text = text[match.end():]
    header = as_on_screen(screen, BENCH_HEADER) if screen else BENCH_HEADER
    if not expect(text.startswith(header), f"{what}: header {text[:70]!r}"):
        return None
    text = text[len(header):]
    for label in BENCH_LABELS:
        row = text[:13 + 7 + 18 + 20 + 2]
        fields = re.fullmatch(re.escape(label) + r"( {0,6}\d{1,7})( *-?\d+\.\d\d)( *-?\d+\.\d\d)\r\n",
                              row)
        if not expect(fields is not None and len(fields.group(2)) == 18 and
                      len(fields.group(3)) == 20, f"{what}: row {row!r}"):
            return None
        expect(int(fields.group(1)) % 55 == 0, f"{what}: {row!r} is not whole ticks")
        text = text[len(row):]
    line = f"XMS status = {status}\r\n\r\n"
    if not expect(text.startswith(line), f"{what}: status line {text[:30]!r}, expected {line!r}"):
        return None
    return text[len(line):]


@scenarios.dos("dos.xmsbench.runs")
def case_bench(dos, args):
    """A run of each item size, the 10000-byte one with the largest buffer
    (the data segment's worst case), then x: every run succeeds, its rows are
    whole ticks and the status is 0; the opening line shows the driver's figure."""
    runs = [("1", 2000, 10, 1024), ("2", 300, 100, 4096), ("3", 40, 1000, 32767),
            ("4", 12, 10000, 32767), ("4", 3, 10000, 16384)]
    script = "".join(f"{choice}\n{count}\n2\n{buffer}\n" for choice, count, _, buffer in runs)
    kb, result = run_bench(dos, script + "x\n")
    text = result["output"]
    opening = f"XMS array speed test: {kb * 1024} bytes of XMS free initially\r\n\r\n"
    if not expect(text.startswith(opening + BENCH_MENU), f"opening {text[:90]!r}"):
        return
    text = text[len(opening + BENCH_MENU):]
    for choice, count, size, buffer in runs:
        text = expect_bench_run(text, f"{size}-byte items", count, size, buffer, "succeeded", "0")
        if text is None:
            return
        if not expect(text.startswith(BENCH_MENU), f"menu after the run: {text[:40]!r}"):
            return
        text = text[len(BENCH_MENU):]
    expect(text == "", f"after x: {text!r}")
    expect(result["status"] == 0, f"exit status {result['status']}")


@scenarios.dos("dos.xmsbench.exhausted")
def case_bench_exhausted(dos, args):
    """More than 4 MB of items: "failed", the rows all the same, and the
    driver's code A0h in the status line; a run that fits succeeds after it."""
    _, result = run_bench(dos, "4 1000 1 16\n1 100 1 100\nx", memsize=4)
    text = result["output"]
    start = text.find(BENCH_PROMPTS)
    text = expect_bench_run(text[start:], "exhausted", 1000, 10000, 16, "failed", "A0")
    if text is not None and expect(text.startswith(BENCH_MENU), "menu after the failed run"):
        text = expect_bench_run(text[len(BENCH_MENU):], "after it", 100, 10, 100, "succeeded", "0")
    expect(result["status"] == 0, f"exit status {result['status']}")


@scenarios.dos("dos.xmsbench.no_xms")
def case_bench_no_xms(dos, args):
    """Without XMS: 0 bytes free, "failed", status 0."""
    _, result = run_bench(dos, "1 50 1 64\nx", xms=False)
    text = result["output"]
    opening = "XMS array speed test: 0 bytes of XMS free initially\r\n\r\n" + BENCH_MENU
    if expect(text.startswith(opening), f"opening {text[:90]!r}"):
        rest = expect_bench_run(text[len(opening):], "no XMS", 50, 10, 64, "failed", "0")
        expect(rest == BENCH_MENU, f"after the run: {rest!r}")
    expect(result["status"] == 0, f"exit status {result['status']}")


@scenarios.dos("dos.xmsbench.line_ends")
def case_bench_line_ends(dos, args):
    """An unreadable number drops only the rest of its line, whether lines
    end in CR LF, LF or a lone CR: the run on the next line is made, and the
    three transcripts are the same."""
    results = {}
    with tempfile.TemporaryDirectory() as directory:
        commands = []
        for name, end in (("CR LF", "\r\n"), ("LF", "\n"), ("CR", "\r")):
            path = os.path.join(directory, name.replace(" ", ""))
            with open(path, "wb") as f:
                f.write(end.join(["1 abc 9 9", "1 50 1 64", "x", ""]).encode())
            commands.append(f"XMSBENCH.EXE < {path}")
        for name, result in zip(("CR LF", "LF", "CR"),
                                dos.session(["XMSBENCH.EXE"], commands)):
            results[name] = result
    for name, result in results.items():
        text = result["output"]
        start = text.find(BENCH_MENU)
        expect(start >= 0, f"{name}: no menu in {text[:100]!r}")
        text = text[start + len(BENCH_MENU):]
        refused = "Enter number of array elements: Invalid number!\r\n\r\n" + BENCH_MENU
        if expect(text.startswith(refused), f"{name}: {text[:120]!r}"):
            rest = expect_bench_run(text[len(refused):], name, 50, 10, 64, "succeeded", "0")
            if rest is not None:
                expect(rest == BENCH_MENU, f"{name}: after the run {rest!r}")
        expect(result["status"] == 0, f"{name}: exit status {result['status']}")
    # The figures aside (elapsed ticks), the transcripts are one.
    figures = re.compile(r"[ \d.]{45}\r\n")
    expect(len({figures.sub("", r["output"]) for r in results.values()}) == 1,
           "the transcripts differ by the line ends of their input")


@scenarios.dos("dos.xmsbench.hostile_input_many_runs")
def case_bench_hostile(dos, args):
    """A tiny machine, many XMSBENCH runs in one session and hostile input:
    huge, negative and wrapping numbers, bytes above 127 and control bytes,
    input ending in the middle of a line. Every run writes its report and
    status line, runs that do not fit report "failed", every program ends
    with status 0, and afterwards the driver has as many free handles and as
    much free memory as before."""
    scripts = [
        # Needs more than the machine has: failed, A0h.
        "4 300 1 16\n",
        # Past 65535 KB (70 MB): the driver is asked (8Fh) and has no room.
        "4 7000 0 32767\n",
        # Negative and wrapping counts and sizes; fits or does nothing.
        "1 -32768 5 100\n2 99999999999 0 -5\n3 -1 -1 0x7fff\n1 +0x10 2 -32768\n",
        # Binary and control bytes at the menu, then a run, then a bad number.
        "\x00\xff\x80\x1b\x07\x09 1 65536 1 16\n1 12 \x01\n",
        # The largest buffer with each item size, small counts.
        "1 100 1 32767\n2 50 1 32767\n3 20 1 32767\n4 4 1 32767\n",
        # Input ends in the middle of a line.
        "2 10 1",
    ]
    handles = probe_hog_count(dos.session(["XMSPROBE.EXE"], ["XMSPROBE.EXE HOG"], memsize=2)[0])
    if not expect(handles is not None and 0 < handles < 200, f"cannot count handles ({handles})"):
        return
    rounds = handles // len(scripts) + 2   # more XMSBENCH runs than the driver has handles
    with tempfile.TemporaryDirectory() as directory:
        commands = ["XMSPROBE.EXE FREE"]
        for number, script in enumerate(scripts):
            path = os.path.join(directory, f"script{number}")
            with open(path, "wb") as f:
                f.write(script.encode("latin-1"))
            commands.append(f"XMSBENCH.EXE < {path}")
        commands = commands[:1] + commands[1:] * rounds + ["XMSPROBE.EXE FREE", "XMSPROBE.EXE HOG"]
        results = dos.session(["XMSPROBE.EXE", "XMSBENCH.EXE"], commands, memsize=2)
    before = probe_free_kb(results[0])
    runs = results[1:-2]
    expect(len(runs) > handles, f"only {len(runs)} XMSBENCH runs for {handles} handles")
    for number, result in enumerate(runs):
        text = result["output"]
        what = f"XMSBENCH run {number + 1} ({commands[1 + number]})"
        expect(result["status"] == 0, f"{what}: exit status {result['status']}")
        expect(text.startswith(f"XMS array speed test: {before * 1024} bytes of XMS free "
                               "initially\r\n\r\n"), f"{what}: opening {text[:60]!r}")
        reports = text.count("\r\nAllocation of ")
        rows = sum(text.count("\r\n" + label) for label in BENCH_LABELS)
        statuses = re.findall(r"XMS status = ([0-9A-F]+)\r\n\r\n", text)
        expect(rows == 4 * reports and len(statuses) == reports,
               f"{what}: {reports} reports, {rows} rows, {len(statuses)} status lines")
        script = scripts[number % len(scripts)]
        if script.startswith("4 300 "):
            expect("\b\b\bfailed" in text and statuses == ["A0"], f"{what}: {statuses}")
        if script.startswith("4 7000"):
            expect("\b\b\bfailed" in text and statuses == ["A0"], f"{what}: {statuses}")
        if script.startswith("1 100 1 32767"):
            expect(text.count("\b\b\bsucceeded") == 4, f"{what}: a small run failed")
        if script.startswith("\x00"):
            expect(text.count("Invalid choice!\a") == 5 and "Invalid number!" in text,
                   f"{what}: the bytes were not refused as choices")
    expect(probe_free_kb(results[-2]) == before, "free memory differs after the runs")
    expect(probe_hog_count(results[-1]) == handles, "a handle leaked across the runs")


@scenarios.dos("dos.xmsbench.stack_room")
def case_stack_room(dos, args):
    """xmsbench's data-segment worst cases (10000-byte items with a 20000-byte
    window, 1000-byte items with a 32000-byte window) succeed, and heap and
    stack stay at least 2 KB apart (STACKUSE paints the room between them)."""
    cases = ["4 3 1 32767", "3 40 1 32767"]
    with tempfile.TemporaryDirectory() as directory:
        commands = []
        for number, script in enumerate(cases):
            path = os.path.join(directory, f"script{number}")
            with open(path, "wb") as f:
                f.write((script + "\nx\n").encode())
            commands.append(f"STACKUSE.EXE < {path}")
        results = dos.session(["STACKUSE.EXE"], commands)
    for script, result in zip(cases, results):
        text = result["output"]
        expect("\b\b\bsucceeded" in text, f"{script}: the array's storage was not obtained")
        match = re.search(r"heap reached (\d+), stack reached (\d+), gap (\d+)\r\n$", text)
        if expect(match is not None, f"{script}: no measurement in {text[-80:]!r}"):
            expect(int(match.group(3)) >= 2048, f"{script}: heap and stack came within "
                                                f"{match.group(3)} bytes")


OLD_PROCESSOR = "This program needs an 80386 or later processor.\r\n"


@scenarios.dos("dos.processor.8086", "--cputype", "8086", engines=DOSBOX_X)
@scenarios.dos("dos.processor.80186", "--cputype", "80186", engines=DOSBOX_X)
@scenarios.dos("dos.processor.286", "--cputype", "286", engines=DOSBOX_X)
@scenarios.dos("dos.processor.386", "--cputype", "386", engines=DOSBOX_X)
def case_processor(dos, args):
    """On an 8086, 186 or 286 every DOS program writes one line and ends with
    status 1 at once (before, they hung); on a 386 they run as ever."""
    programs = sorted(name + ".EXE" for name in args.dos_programs)
    expect(programs != [], "no programs to run (--dos-programs)")
    if args.cputype == "386":
        results = dos.session(["XMSPROBE.EXE", "XMSAVAIL.EXE", "EXITCHK.EXE"],
                              ["XMSPROBE.EXE FREE", "XMSAVAIL.EXE", "EXITCHK.EXE RETURN 7"],
                              cputype="386")
        kb = probe_free_kb(results[0])
        if kb is not None:
            expect_avail(results[1], kb, "XMSAVAIL.EXE on a 386")
        expect(results[2]["status"] == 7 and results[2]["output"].startswith("constructed"),
               f"EXITCHK on a 386: {results[2]}")
        return
    results = dos.session(programs, programs, cputype=args.cputype, timeout=60)
    for program, result in zip(programs, results):
        expect(result["output"] == OLD_PROCESSOR,
               f"{program} on a {args.cputype}: wrote {result['output'][:80]!r}")
        expect(result["status"] == 1,
               f"{program} on a {args.cputype}: exit status {result['status']}, expected 1")


def harness_module(path):
    """tools/dosbox-run itself, for its tables."""
    loader = importlib.machinery.SourceFileLoader("dosbox_run", path)
    module = importlib.util.module_from_spec(importlib.util.spec_from_loader(loader.name, loader))
    loader.exec_module(module)
    return module


@scenarios.dos("dos.processor_types")
def case_processor_types(dos, args):
    """The harness takes every processor type the engine has and refuses any
    other name (DOSBox-X would run its default processor for it, silently).
    DOSBox-X's types are its own list: the names of its processor menu in
    the engine's binary. Under each type XMSAVAIL runs, or before the 386
    says that it needs one."""
    harness = harness_module(args.harness)
    types = harness.CPU_TYPES[args.engine]
    if args.engine == "dosbox-x":
        wasm = os.path.join(os.path.dirname(os.path.abspath(args.harness)), "node_modules",
                            "emulators", "dist", "wdosbox-x.wasm")
        with open(wasm, "rb") as f:
            names = re.findall(rb"(?<=\x00)cputype_([a-z0-9_]+)(?=\x00)", f.read())
        own = {name.decode() for name in names}
        expect(types == own, f"the harness's DOSBox-X processors {sorted(types)}, the engine's "
                             f"{sorted(own)}")
    refused = subprocess.run([args.harness, "--engine", args.engine, "--cputype", "80586",
                              "XMSAVAIL.EXE"], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    expect(refused.returncode == 2 and b"no cputype '80586'" in refused.stderr,
           f"--cputype 80586: status {refused.returncode}, {refused.stderr[-200:]!r}")

    def run(cputype):
        return dos.harness.run([os.path.join(args.programs, "XMSAVAIL.EXE")],
                                   ["XMSAVAIL.EXE"], cputype=cputype, timeout=60)[0]

    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        results = dict(zip(sorted(types), pool.map(run, sorted(types))))
    for cputype, result in results.items():
        print(f"--cputype {cputype}: {result['output'].strip()!r}, status {result['status']}")
        if re.match(r"(8086|80186|286)", cputype):
            expect(result["output"] == OLD_PROCESSOR and result["status"] == 1,
                   f"XMSAVAIL on {cputype}: {result}")
        else:
            expect(result["output"].startswith("XMS available: ") and result["status"] == 0,
                   f"XMSAVAIL on {cputype}: {result}")


def bench_keys(count, iterations, buffer, size_choice="1"):
    """Key steps that answer one menu of an XMSBENCH at the keyboard."""
    return [{"wait": "  X) Exit program\r\n"},
            {"type": f"{size_choice}\n{count}\n{iterations}\n{buffer}\n"}]


INTERRUPTED = 130


@scenarios.dos("dos.xmsbench.ctrl_c_and_ctrl_break", engines=DOSBOX_X)
def case_break(dos, args):
    """Ctrl-C and Ctrl-Break, pressed at the keyboard during xmsbench's long
    phases and at a prompt, end it through its exit hooks: the exit status
    is 130 and the free memory afterwards is what it was before (without
    the hooks the EMB stayed allocated)."""
    header = as_on_screen(dos, BENCH_HEADER)
    keys = (
        # Ctrl-C in the writing phase: the program ends at the phase's row.
        bench_keys(30000, 20, 1024) + [{"wait": header}, {"sleep": 300},
                                       {"chord": ["ctrl", "c"]}] +
        # Ctrl-Break in the reading phase.
        bench_keys(30000, 20, 1024) + [{"wait": "\r\nWriting:"}, {"sleep": 300},
                                       {"chord": ["ctrl", "break"]}] +
        # Ctrl-C at the prompt for the element count.
        [{"wait": "  X) Exit program\r\n"}, {"type": "3\n"}, {"sleep": 300},
         {"chord": ["ctrl", "c"]}])
    commands = ["XMSPROBE.EXE FREE"]
    for _ in range(3):
        commands += ["XMSBENCH.EXE < CON", "XMSPROBE.EXE FREE"]
    results = dos.session(["XMSPROBE.EXE", "XMSBENCH.EXE"], commands, keys=keys, timeout=120)
    before = probe_free_kb(results[0])
    runs = [("Ctrl-C while writing", "Writing:", "Reading:"),
            ("Ctrl-Break while reading", "Reading:", "Copying (1):"),
            ("Ctrl-C at a prompt", "Enter number of array elements: ", "Enter number of iterations")]
    for number, (what, reached, not_reached) in enumerate(runs):
        run, after = results[1 + 2 * number], results[2 + 2 * number]
        text = run["output"]
        expect(run["status"] == INTERRUPTED,
               f"{what}: exit status {run['status']}, expected {INTERRUPTED}")
        expect(reached in text and not_reached not in text and "XMS status" not in text,
               f"{what}: the program did not end where the key was pressed: {text[-160:]!r}")
        expect(probe_free_kb(after) == before,
               f"{what}: {probe_free_kb(after)} KB free afterwards, {before} KB before: the "
               "EMB was not freed")


def ticks_of(result):
    match = re.fullmatch(r"ticks: (\d+)\r\n", result["output"])
    expect(match is not None, f"XMSPROBE TICKS answered {result['output']!r}")
    return int(match.group(1)) if match else None


@scenarios.dos("dos.xmsbench.ctrl_c_redirected", engines=DOSBOX_X)
def case_break_redirected(dos, args):
    """Ctrl-C and Ctrl-Break with both standard streams redirected (the
    dialogue from a file, the output into NUL or a file), BREAK ON and OFF:
    DOS looks for neither then, and xmsbench looks itself, inside a timed
    phase too, over an array that was refused (32767 items of 10000 bytes,
    whose reading phase alone takes minutes) and over hits of one window
    (2000 items of 10 bytes, 30000 passes). Each run ends within seconds of
    the key with status 130, its extended memory given back and no key left
    in the BIOS keyboard buffer for the next program."""
    scripts = {"refused": "4 32767 100 100\nx\n", "hits": "1 2000 30000 1024\nx\n"}
    runs = [("BREAK OFF", "NUL", "refused", "c"), ("BREAK ON", "OUT1.TXT", "hits", "c"),
            ("BREAK OFF", "OUT2.TXT", "refused", "break"), ("BREAK ON", "NUL", "hits", "break")]
    commands = ["XMSPROBE.EXE FREE"]
    keys = []
    with tempfile.TemporaryDirectory() as directory:
        for name, script in scripts.items():
            with open(os.path.join(directory, name), "w") as f:
                f.write(script)
        for state, output, script, key in runs:
            commands += [state, "XMSPROBE.EXE TICKS"]
            # The key half a second after xmsbench has started.
            keys += [{"wait": f"-B{len(commands) + 1:03}"}, {"sleep": 500},
                     {"chord": ["ctrl", key]}]
            commands += [f"XMSBENCH.EXE > {output} < {os.path.join(directory, script)}",
                         "XMSPROBE.EXE TICKS", "XMSPROBE.EXE FREE", "XMSPROBE.EXE KEYS"]
        commands += [f"TYPE {output}" for _, output, _, _ in runs if output != "NUL"]
        results = dos.session(["XMSPROBE.EXE", "XMSBENCH.EXE"], commands, keys=keys,
                              timeout=150)
    before = probe_free_kb(results[0])
    typed = iter(results[1 + 6 * len(runs):])
    for number, (state, output, script, key) in enumerate(runs):
        _, start, run, end, free, left = results[1 + 6 * number:7 + 6 * number]
        what = f"{state}, output into {output}, {script}, Ctrl-{key.capitalize()}"
        took = ticks_of(end) - ticks_of(start) if None not in (ticks_of(end), ticks_of(start)) \
            else None
        print(f"> {what}: exit status {run['status']}, {took} ticks")
        expect(run["status"] == INTERRUPTED,
               f"{what}: exit status {run['status']}, expected {INTERRUPTED}")
        # The key comes half a second after the start (emulated time runs no
        # faster than the host's); uninterrupted, the run takes minutes.
        expect(took is not None and took < 5 * 18.2,
               f"{what}: {took} ticks from the start to the end: the key was not seen at once")
        expect(probe_free_kb(free) == before,
               f"{what}: {probe_free_kb(free)} KB free afterwards, {before} KB before: the EMB "
               "was not freed")
        expect(left["output"] == "no key waiting\r\n",
               f"{what}: XMSPROBE KEYS answered {left['output']!r}: a key was left behind")
        if output != "NUL":
            text = next(typed)["output"]
            expect(text.startswith("XMS array speed test: ") and "Writing:" in text and
                   "XMS status" not in text,
                   f"{what}: {output} holds {text[:60]!r}...{text[-60:]!r}")


@scenarios.dos("dos.xmsbench.keyboard", engines=DOSBOX_X)
def case_keyboard(dos, args):
    """xmsbench driven by key presses (no redirected input): two runs and x
    give the same dialogue as typed input from a file, status 0, and the
    free memory comes back."""
    runs = [("2", 300, 100, 4096), ("4", 5, 10000, 16384)]
    keys = []
    for choice, count, _, buffer in runs:
        keys += bench_keys(count, 2, buffer, choice)
    keys += [{"wait": "  X) Exit program\r\n"}, {"type": "x\n"}]
    results = dos.session(["XMSPROBE.EXE", "XMSBENCH.EXE"],
                          ["XMSPROBE.EXE FREE", "XMSBENCH.EXE < CON", "XMSPROBE.EXE FREE"],
                          keys=keys, timeout=120)
    kb = probe_free_kb(results[0])
    result = results[1]
    text = result["output"]
    opening = f"XMS array speed test: {kb * 1024} bytes of XMS free initially\r\n\r\n"
    if expect(text.startswith(opening + BENCH_MENU), f"opening {text[:90]!r}"):
        text = text[len(opening + BENCH_MENU):]
        for choice, count, size, buffer in runs:
            text = expect_bench_run(text, f"{size}-byte items at the keyboard", count, size,
                                    buffer, "succeeded", "0", screen=dos)
            if text is None or not expect(text.startswith(BENCH_MENU), "menu after the run"):
                break
            text = text[len(BENCH_MENU):]
        else:
            expect(text == "", f"after x: {text!r}")
    expect(result["status"] == 0, f"exit status {result['status']}")
    expect(probe_free_kb(results[2]) == kb, "free memory differs after the run")


def probe_total_kb(result):
    match = re.fullmatch(r"total free: (\d+) KB\r\n", result["output"])
    expect(match is not None and result["status"] == 0,
           f"XMSPROBE TOTAL answered {result['output']!r} with status {result['status']}")
    return int(match.group(1)) if match else None


@scenarios.dos("dos.xmsbench.past_64mb", "--memsize", "128")
def case_bench_past_64mb(dos, args):
    """xmsbench on a machine of 128 MB (DOSBox 0.74 caps it at 64): 6700 items
    of 10000 bytes (65430 KB in the one EMB, function 0Fh's reach), then 6711,
    whose heap passes 65535 KB, twice, then a small run. BENCHLOG, xmsbench
    with its driver calls logged, shows what each driver was asked: 0Fh below
    the limit as ever; past it the version (00h) once, then 8Fh with the size
    checked by 8Eh. DOSBox-X's driver gives 65538 KB, so every run succeeds;
    DOSBox 0.74's has no 65430 KB (A0h), and for 65538 KB gives 2 KB while
    reporting success: the heap takes the EMB back to its size and refuses,
    with no code and without asking again. Afterwards all the memory is free
    again on both."""
    script = "4\n6700\n1\n16384\n4\n6711\n1\n16384\n4\n6711\n1\n100\n1\n100\n1\n100\nx\n"
    with tempfile.TemporaryDirectory() as directory:
        path = os.path.join(directory, "script")
        with open(path, "w") as f:
            f.write(script)
        results = dos.session(["XMSPROBE.EXE", "BENCHLOG.EXE", "XMSAVAIL.EXE"],
                              ["XMSPROBE.EXE TOTAL", "XMSPROBE.EXE FREE", f"BENCHLOG.EXE < {path}",
                               "XMSPROBE.EXE TOTAL", "XMSAVAIL.EXE"],
                              memsize=args.memsize, timeout=170)
    total = probe_total_kb(results[0])
    free = probe_free_kb(results[1])
    exact = args.engine == "dosbox-x"
    if exact:
        expect(total is not None and total > 65538 + 1024,
               f"only {total} KB in all: the machine is not past 64 MB")
        runs = [(6700, 10000, 16384, "succeeded", "0"), (6711, 10000, 16384, "succeeded", "0"),
                (6711, 10000, 100, "succeeded", "0"), (100, 10, 100, "succeeded", "0")]
        calls = ["09h: ok", "0Fh 65430 KB: ok", "00h: version 3.00", "8Eh: 65430 KB",
                 "8Fh 65538 KB: ok", "8Eh: 65538 KB",
                 # The third run cuts the free block off and appends again.
                 "8Eh: 65538 KB", "8Fh 65538 KB: ok", "8Eh: 65538 KB", "0Ah: ok"]
    else:
        expect(total is not None and total < 65430, f"{total} KB in all: more than DOSBox 0.74 has")
        runs = [(6700, 10000, 16384, "failed", "A0"), (6711, 10000, 16384, "failed", "0"),
                (6711, 10000, 100, "failed", "0"), (100, 10, 100, "succeeded", "0")]
        calls = ["09h: ok", "0Fh 65430 KB: failed A0h", "00h: version 3.00", "8Eh: 0 KB",
                 "8Fh 65538 KB: ok", "8Eh: 2 KB", "0Fh 0 KB: ok", "0Fh 2 KB: ok", "0Ah: ok"]
    text = results[2]["output"]
    start = text.find(BENCH_PROMPTS)
    if expect(start >= 0, f"no prompts in {text[:200]!r}"):
        text = text[start:]
        for count, size, buffer, outcome, status in runs:
            text = expect_bench_run(text, f"{count} items of {size} bytes", count, size, buffer,
                                    outcome, status)
            if text is None or not expect(text.startswith(BENCH_MENU), "menu after the run"):
                break
            text = text[len(BENCH_MENU):]
        else:
            logged = "".join(f"driver {call}\r\n" for call in calls)
            expect(text == logged, f"driver calls {text!r}, expected {logged!r}")
    expect(results[2]["status"] == 0, f"exit status {results[2]['status']}")
    expect(probe_total_kb(results[3]) == total, "less memory free after the runs than before")
    if free is not None:
        expect_avail(results[4], free, "XMSAVAIL.EXE after the runs")


@scenarios.dos("dos.big_array", "--memsize", "256")
def case_big_array(dos, args):
    """BIGARRAY: a 200-MB XmsArray (209728 items of 1000 bytes, 6554 windows
    of 32000 bytes) beside a small array in use. Under DOSBox-X at 256 MB it
    is usable, and every window, written whole with each item stamped with
    its index, reads back right at its first, middle and last item. DOSBox
    0.74 has at most 64 MB and drops the high 16 bits of 8Fh's size: the
    array is refused with no code and nothing lost (the small array, and the
    free memory before and after). Either way all the memory is free again
    when the program has ended."""
    results = dos.session(["XMSPROBE.EXE", "BIGARRAY.EXE"],
                          ["XMSPROBE.EXE TOTAL", "BIGARRAY.EXE", "XMSPROBE.EXE TOTAL"],
                          memsize=args.memsize, timeout=170)
    total = probe_total_kb(results[0])
    head = ("small array: 4096 items written\r\n"
            "big array: 209728 items of 1000 bytes in 6554 windows of 32000 bytes: ")
    text = results[1]["output"]
    match = re.fullmatch(re.escape(head) + r"(usable\r\nwindows checked: 6554, wrong: 0|unusable)"
                         r"\r\nsmall array: intact\r\nXMS status: 0\r\n"
                         r"free before the big array: (\d+) KB, after: (\d+) KB\r\n", text)
    if expect(match is not None, f"BIGARRAY wrote {text!r}"):
        usable = match.group(1) != "unusable"
        before, after = int(match.group(2)), int(match.group(3))
        if args.engine == "dosbox-x":
            expect(usable, "the 200-MB array was not usable under DOSBox-X")
            expect(after <= before - 200 * 1024, f"{before} KB free before, {after} after: "
                                                 "the array did not take 200 MB")
        else:
            expect(not usable, "a 200-MB array under DOSBox 0.74, which has 64 MB")
            expect(after == before, f"{before} KB free before the refused array, {after} after")
    expect(results[1]["status"] == 0, f"BIGARRAY: exit status {results[1]['status']}")
    expect(probe_total_kb(results[2]) == total, "less memory free after BIGARRAY than before")


def symbols(options, elf):
    text = subprocess.run([options.nm, elf], check=True, stdout=subprocess.PIPE).stdout.decode()
    table = {}
    for line in text.splitlines():
        parts = line.split()
        if len(parts) == 3:
            table[parts[2]] = int(parts[0], 16)
    return table


def section_bytes(options, elf, section):
    with tempfile.NamedTemporaryFile() as out:
        subprocess.run([options.objcopy, "-O", "binary", "-j", section, elf, out.name],
                       check=True)
        return open(out.name, "rb").read()


# First opcode bytes of instructions an 8086 does not have: 186 (PUSHA, POPA,
# BOUND, PUSH imm, IMUL imm, INS/OUTS, shifts by an immediate, ENTER, LEAVE),
# the 0Fh page (286 and 386), and the 386's prefixes (FS, GS, operand and
# address size).
NOT_8086 = {0x0F, 0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x6B,
            0x6C, 0x6D, 0x6E, 0x6F, 0xC0, 0xC1, 0xC8, 0xC9}


def expect_8086_startup(options, code, sym):
    """The startup up to __start_386 (the processor check) is 8086 code: no
    instruction there begins with a byte an 8086 lacks."""
    end = sym.get("__start_386")
    if not expect(end is not None and sym["_start"] < end <= len(code),
                  "no __start_386 after _start: where does the 8086 code end?"):
        return
    # The check is straight code: decode it with the 16-bit disassembler.
    with tempfile.NamedTemporaryFile(suffix=".bin") as f:
        f.write(code[sym["_start"]:end])
        f.flush()
        listing = subprocess.run([options.objdump, "-D", "-b", "binary", "-m", "i8086", f.name],
                                 check=True, stdout=subprocess.PIPE).stdout.decode()
    instructions = re.findall(r"^\s*[0-9a-f]+:\t((?:[0-9a-f]{2} )+)\s*\t(.*)$", listing, re.M)
    expect(len(instructions) > 10, f"only {len(instructions)} instructions before __start_386")
    for raw, text in instructions:
        first = int(raw.split()[0], 16)
        expect(first not in NOT_8086, f"not an 8086 instruction before __start_386: {text}")
        expect(re.search(r"%e(ax|bx|cx|dx|si|di|sp|bp)", text) is None,
               f"a 32-bit register before __start_386: {text}")


# dos.exe_layout.PROGRAM for every program shipped, and the test programs'.
@scenarios.files("dos.exe_layout", each_program=True,
                 also=("XMSTEST", "XMSPROBE", "CONCOPY", "EXITCHK"))
def case_exe_layout(dos, args):
    """The .EXE is the small-model MZ layout: a 32-byte header without
    relocations, the code, then the data image, SS:SP at the top of a full
    64-KB data segment, and room left there for the stack."""
    options = dos.options
    exe_path = os.path.join(options.programs, args.program + ".EXE")
    elf_path = os.path.join(options.programs, args.program + ".elf")
    image = open(exe_path, "rb").read()
    sym = symbols(options, elf_path)
    (magic, last_page, pages, relocations, header_paragraphs, min_alloc, max_alloc, ss, sp,
     _checksum, ip, cs, relocation_offset, _overlay) = struct.unpack("<14H", image[:28])
    code = section_bytes(options, elf_path, ".text")
    data = section_bytes(options, elf_path, ".data")

    expect(magic == 0x5A4D, "no MZ signature")
    expect(header_paragraphs == 2 and relocations == 0 and relocation_offset == 0x1C,
           "the header is not 32 bytes without relocations")
    expect((pages - 1) * 512 + (last_page or 512) == len(image),
           f"the header's size ({pages} pages, {last_page} in the last) is not the file's "
           f"{len(image)} bytes")
    expect(cs == 0 and ip == sym["_start"], f"entry {cs:04X}:{ip:04X} is not _start")
    expect(len(code) % 16 == 0 and ss * 16 == len(code),
           f"SS {ss:04X} is not the paragraph after {len(code)} bytes of code")
    expect(image[32:32 + len(code)] == code, "the code is not at the start of the image")
    expect(image[32 + len(code):] == data, "the data image does not follow the code")
    expect(sp == sym["__stack_top"] and sp >= 0xFFF0 and sp % 4 == 0,
           f"SP {sp:04X} is not the top of the segment")
    expect(len(data) + min_alloc * 16 >= 0x10000 and max_alloc == min_alloc,
           f"minalloc {min_alloc:04X} does not give the data segment 64 KB")
    expect(sym["__bss_start"] >= len(data) and sym["__heap_start"] >= sym["__bss_start"],
           "BSS overlaps the data image")
    expect_8086_startup(options, code, sym)
    room = sp - sym["__heap_start"]
    expect(room >= sym["__heap_stack_margin"], f"only {room} bytes for heap and stack")
    print(f"{args.program}.EXE: code {len(code)} bytes, data image {len(data)}, "
          f"BSS {sym['__bss_end'] - sym['__bss_start']}, heap and stack {room}")


def arguments(parser):
    parser.add_argument("program", nargs="?", help="for exe_layout: the program's name")
    parser.add_argument("--memsize", type=int, default=16)
    parser.add_argument("--cputype", default="386", help="for processor: the processor")


if __name__ == "__main__":
    sys.exit(scenarios.main(arguments=arguments))
