#!/usr/bin/env python3
"""XMSSORT as a user runs it, on one platform:

  sort_program_tests.py --host build/bin/xmssort CASE
  sort_program_tests.py --dos --harness tools/dosbox-run [--engine dosbox-x] \
      --programs build/dos CASE

Every output is compared byte for byte with a reference order computed here
(Python's stable sort with a key that implements XMSSORT's order); every
failure with its message, exit status and empty output; and after every run
the extended memory must be back: on DOS the driver's free figure (XMSPROBE
FREE) equals the one before the first run of the session, on the host the
stand-in's log shows the EMB freed at the end. Prints what it ran and every
mismatch; exit status 0 when all held.
"""

import argparse
import json
import os
import random
import re
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True   # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import dos_harness  # noqa: E402
import expectations  # noqa: E402
from expectations import expect  # noqa: E402




# ---- The reference

FOLD = bytes(c - 32 if ord("a") <= c <= ord("z") else c for c in range(256))


def reference_lines(data):
    """Lines as XMSSORT reads them: up to the first Ctrl-Z, split at LF, the CR
    of a CR LF dropped, a last line without LF kept unless empty."""
    data = data.split(b"\x1a")[0]
    pieces = data.split(b"\n")
    lines = [p[:-1] if p.endswith(b"\r") else p for p in pieces[:-1]]
    if pieces[-1]:
        lines.append(pieces[-1])
    return lines


def reference_sort(data, reverse=False, column=1):
    lines = reference_lines(data)
    # Python's sort is stable, also with reverse=True.
    return sorted(lines, key=lambda line: line[column - 1:].translate(FOLD), reverse=reverse)


def options_of(words):
    reverse, column = False, 1
    for word in words:
        if word.upper() == "/R":
            reverse = True
        elif word.startswith("/+"):
            column = int(word[2:])
    return reverse, column


# ---- The platforms

class Run:
    """One run of XMSSORT: its command-line words and its input, either a
    file named among the words or standard input."""

    def __init__(self, words, stdin=None, program="XMSSORT"):
        self.words = words
        self.stdin = stdin
        self.program = program


class Host:
    line_end = b"\n"

    def __init__(self, options):
        self.program = os.path.abspath(options.host)

    def run(self, runs, files, machine="", stdout_path=None):
        results = []
        with tempfile.TemporaryDirectory() as directory:
            for name, data in files.items():
                with open(os.path.join(directory, name), "wb") as f:
                    f.write(data)
            for run in runs:
                log = os.path.join(directory, "standin.log")
                env = dict(os.environ, XMS_STANDIN=f"{machine} log={log}".strip())
                out = open(stdout_path, "wb") if stdout_path else subprocess.PIPE
                done = subprocess.run([self.program] + run.words, input=run.stdin or b"",
                                      cwd=directory, stdout=out, stderr=subprocess.PIPE,
                                      env=env, timeout=120)
                if stdout_path:
                    out.close()
                calls = open(log).read().splitlines() if os.path.exists(log) else []
                driver_calls = [c for c in calls if c.startswith("call ")]
                # The EMB, if one was taken, is freed at the end (function 0Ah, success).
                took = any(c.startswith("call 09") and "ax=0001" in c for c in driver_calls)
                freed = not took or (driver_calls[-1].startswith("call 0A") and
                                     "ax=0001" in driver_calls[-1])
                result = {"words": run.words, "output": done.stdout or b"",
                          "error": done.stderr, "status": done.returncode, "freed": freed}
                report(result)
                results.append(result)
        return results


class Dos:
    line_end = b"\r\n"

    def __init__(self, options):
        self.options = options
        # DOSBox-X emulates several times slower than DOSBox 0.74 here: it
        # sorts the same kinds of file at 40% of their size (the DOSBox 0.74
        # runs keep the full sizes, 2.6 MB for the large file).
        self.scale = 0.4 if options.engine == "dosbox-x" else 1.0
        self.harness = dos_harness.Harness(options.harness, options.engine,
                                           ["--cycles", "100000"])

    def run(self, runs, files, memsize=16, xms=True, timeout=120, keys=None):
        """All runs in one DOS session, each followed by XMSPROBE FREE. A
        run's command may be a shell command of its own (Run.program None)."""
        with tempfile.TemporaryDirectory() as directory:
            paths = [os.path.join(self.options.programs, program)
                     for program in ("XMSSORT.EXE", "SORTERR.EXE", "XMSPROBE.EXE")]
            for name, data in files.items():
                path = os.path.join(directory, name)
                with open(path, "wb") as f:
                    f.write(data)
                paths.append(path)
            commands = ["XMSPROBE.EXE FREE"]
            for number, run in enumerate(runs):
                command = " ".join([run.program + ".EXE"] + run.words)
                if run.stdin is not None:
                    path = os.path.join(directory, f"stdin{number}")
                    with open(path, "wb") as f:
                        f.write(run.stdin)
                    command += f" < {path}"
                commands += [command, "XMSPROBE.EXE FREE"]
            # DOSBox-X emulates several times slower than DOSBox 0.74 here.
            if self.options.engine == "dosbox-x":
                timeout *= 4
            answers = self.harness.run(paths, commands, memsize=memsize, xms=xms,
                                       timeout=timeout, keys=keys)
        start = answers[0]["output"]
        expect(xms is False or re.fullmatch(r"largest free block: \d+ KB\r\n", start),
               f"XMSPROBE FREE answered {start!r}")
        results = []
        for run, answer, probe in zip(runs, answers[1::2], answers[2::2]):
            output = answer["output"].encode("latin-1")
            error = None
            if run.program == "SORTERR":
                output, marker, error = output.partition(b"[standard error]\r\n")
                if not marker:
                    error = None
            result = {"words": run.words, "output": output, "error": error,
                      "status": answer["status"], "freed": probe["output"] == start}
            report(result)
            results.append(result)
        return results


def report(result):
    print(f"> xmssort {' '.join(result['words'])[:80]}  [exit status {result['status']}, "
          f"{len(result['output'])} bytes out]")
    if result["error"]:
        print("  standard error: " + result["error"].decode("latin-1").rstrip())


def expect_sorted(platform, result, data, words):
    reverse, column = options_of(words)
    expected = b"".join(line + platform.line_end
                        for line in reference_sort(data, reverse, column))
    what = f"xmssort {' '.join(words)}"
    if not expect(result["output"] == expected,
                  f"{what}: {len(result['output'])} bytes out, expected {len(expected)}"):
        got = result["output"].split(platform.line_end)
        want = expected.split(platform.line_end)
        for i, (a, b) in enumerate(zip(got, want)):
            if a != b:
                print(f"  first difference at output line {i + 1}: {a[:60]!r} / {b[:60]!r}")
                break
    expect(result["status"] == 0, f"{what}: exit status {result['status']}")
    expect(not result["error"], f"{what}: wrote to standard error: {result['error']!r}")
    expect(result["freed"], f"{what}: the extended memory was not given back")


# ---- The inputs

def lines_to_bytes(lines, rng, last_end=True):
    ends = [rng.choice((b"\r\n", b"\n")) for _ in lines]
    if not last_end and ends:
        ends[-1] = b""
    return b"".join(line + end for line, end in zip(lines, ends))


def duplicates(rng, count):
    """Many equal keys in different cases, empty lines, CR LF and LF mixed,
    the last line without a line end."""
    words = [b"apple", b"Apple", b"APPLE", b"banana", b"Banana", b"cherry", b"", b"apple pie",
             b"Zebra", b"zebra", b"_under", b"[bracket", b"`tick", b"{brace"]
    lines = [rng.choice(words) + b" #%d" % rng.randrange(4) for _ in range(count)]
    lines += [b""] * (count // 20)
    rng.shuffle(lines)
    return lines_to_bytes(lines, rng, last_end=False)


def binary(rng, count):
    """Every byte but LF and Ctrl-Z, 00h and 80h-FFh among them; CRs inside lines."""
    alphabet = bytes(b for b in range(256) if b not in (0x0A, 0x1A))
    lines = []
    for _ in range(count):
        line = bytes(rng.choices(alphabet, k=rng.randrange(30)))
        lines.append(line.rstrip(b"\r"))   # a CR at the very end would join the line end
    return lines_to_bytes(lines, rng)


def long_lines(rng, count):
    """Lines up to the maximum of 4096 bytes, among short ones."""
    lines = []
    for i in range(count):
        if i % 10 == 0:
            length = rng.choice((4096, 4095, 4000, 2049, 1000))
            lines.append(bytes(rng.choices(b"abcAB", k=length)))
        else:
            lines.append(bytes(rng.choices(b"abcdefABCDEF 012", k=rng.randrange(60))))
    return lines_to_bytes(lines, rng)


def after_ctrl_z(rng, count):
    """Lines, a Ctrl-Z, then bytes that must not be read: a line far over the
    maximum among them."""
    before = lines_to_bytes([b"line %05d" % rng.randrange(100000) for _ in range(count)], rng)
    return before + b"partial\x1a" + b"x" * 9000 + b"\r\nafter\r\n"


def columns(rng, count):
    """Keys from a column on, lines shorter than the column among them."""
    lines = [bytes(rng.choices(b"xyz", k=rng.randrange(8))) for _ in range(count)]
    return lines_to_bytes(lines, rng)


def random_lines(rng, count, longest=70):
    alphabet = b"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789,.-"
    return b"".join(bytes(rng.choices(alphabet, k=rng.randrange(longest))) + b"\r\n"
                    for _ in range(count))


# ---- The cases

def case_orders(platform, options):
    """Generated files in every order: plain, /R, /+n and both; by name and
    on standard input; a few hundred KB each, so that XMSSORT merges runs."""
    rng = random.Random(13)
    scale = getattr(platform, "scale", 1.0)
    files = {
        "DUPS.TXT": duplicates(rng, int(20000 * scale)),
        "BINARY.TXT": binary(rng, int(10000 * scale)),
        "LONG.TXT": long_lines(rng, int(300 * scale)),
        "CTRLZ.TXT": after_ctrl_z(rng, int(2000 * scale)),
        "COLUMNS.TXT": columns(rng, int(3000 * scale)),
        "EMPTY.TXT": b"",
        "NOEND.TXT": b"only line",
        "ENDS.TXT": b"\r\n\n\r\n",
    }
    runs = []
    for name in ("DUPS.TXT", "BINARY.TXT", "LONG.TXT", "CTRLZ.TXT"):
        for words in ([], ["/R"], ["/+3"]):
            runs.append(Run(words + [name]))
    runs += [Run(["/r", "/+2", "COLUMNS.TXT"]), Run(["/+5", "/R", "COLUMNS.TXT"]),
             Run(["/+100", "DUPS.TXT"]), Run(["/+1"], stdin=files["DUPS.TXT"]),
             Run([], stdin=files["BINARY.TXT"]), Run(["/R"], stdin=files["CTRLZ.TXT"]),
             Run(["EMPTY.TXT"]), Run(["NOEND.TXT"]), Run(["ENDS.TXT"]), Run([], stdin=b"")]
    for run, result in zip(runs, platform.run(runs, files)):
        name = next((w for w in run.words if not w.startswith("/")), None)
        data = files[name] if name else run.stdin
        expect_sorted(platform, result, data, run.words)

    # /? answers with its help on standard output.
    result = platform.run([Run(["/?"])], {})[0]
    expect(result["status"] == 0, f"/?: exit status {result['status']}")
    expect(result["output"].startswith(b"Sorts the lines of a file") and
           b"XMSSORT [/R] [/+n] [file]" + platform.line_end in result["output"],
           f"/?: wrote {result['output'][:80]!r}")


def case_large(platform, options):
    """A file far larger than conventional memory. On DOS 2.6 MB (DOSBox-X:
    1 MB) with a 4000-byte line now and then, which needs big merge buffers, so that merges run
    before the last; on the host 18 MB, which fills XMSSORT's table of runs."""
    rng = random.Random(17)
    if isinstance(platform, Dos):
        lines = []
        size = 0
        while size < 2_600_000 * platform.scale:
            if len(lines) % 900 == 0:
                line = bytes(rng.choices(b"abcdefghij", k=4000))
            else:
                line = bytes(rng.choices(b"abcdefghijklmnopqrstuvwxyzABC 0123",
                                         k=rng.randrange(70)))
            lines.append(line)
            size += len(line) + 2
        data = b"".join(line + b"\r\n" for line in lines)
        result = platform.run([Run(["BIG.TXT"])], {"BIG.TXT": data}, timeout=240)[0]
    else:
        data = random_lines(rng, 300_000, longest=120)
        with tempfile.NamedTemporaryFile() as out:
            result = platform.run([Run(["BIG.TXT"])], {"BIG.TXT": data}, machine="memory=65536",
                                  stdout_path=out.name)[0]
            result["output"] = open(out.name, "rb").read()
    print(f"  input: {len(data)} bytes")
    expect_sorted(platform, result, data, ["BIG.TXT"])


def expect_failure(result, status, message, what):
    expect(result["status"] == status, f"{what}: exit status {result['status']}, expected {status}")
    expect(result["output"] == b"",
           f"{what}: wrote {len(result['output'])} bytes to standard output")
    if result["error"] is not None:
        expected = message.encode("latin-1") + (b"\r\n" if b"\r\n" in result["error"] else b"\n")
        expect(result["error"] == expected,
               f"{what}: standard error got {result['error']!r}, expected {expected!r}")
    expect(result["freed"], f"{what}: the extended memory was not given back")


USAGE = "(usage: XMSSORT [/R] [/+n] [file])"


def case_failures(platform, options):
    """Each fault: one line on standard error, its exit status, nothing on
    standard output. On DOS each runs as XMSSORT.EXE (status and output) and
    as SORTERR.EXE (the same program with standard error caught)."""
    rng = random.Random(19)
    too_long = b"one\r\ntwo\n" + b"x" * 4097 + b"\r\nfour\r\n"
    files = {"A.TXT": b"a\r\n", "B.TXT": b"b\r\n", "TOOLONG.TXT": too_long,
             "TOOLONG2.TXT": random_lines(rng, 5000) + b"y" * 4097}
    faults = [
        (["/X"], None, 1, f"xmssort: unknown option /X {USAGE}"),
        (["A.TXT", "/Y"], None, 1, f"xmssort: unknown option /Y {USAGE}"),
        (["/+0"], None, 1, "xmssort: bad column in /+0: n is a number from 1 to 65535"),
        (["/+65536", "A.TXT"], None, 1,
         "xmssort: bad column in /+65536: n is a number from 1 to 65535"),
        (["A.TXT", "B.TXT"], None, 1, f"xmssort: more than one file named: B.TXT {USAGE}"),
        (["MISSING.TXT"], None, 2, "xmssort: cannot open MISSING.TXT: file not found"),
        (["TOOLONG.TXT"], None, 3, "xmssort: line 3 is longer than 4096 characters"),
        # The last line, without a line end, after 5000 others: still nothing out.
        (["/R", "TOOLONG2.TXT"], None, 3, "xmssort: line 5001 is longer than 4096 characters"),
        ([], too_long, 3, "xmssort: line 3 is longer than 4096 characters"),
    ]
    check_faults(platform, faults, files)

    # Not enough extended memory for the input: about 1.2 MB of lines.
    big = {"BIG.TXT": random_lines(rng, 35000)}
    memory = [(["BIG.TXT"], None, 4, "xmssort: not enough extended memory for the input")]
    no_driver = [(["A.TXT"], None, 5,
                  "xmssort: no XMS driver; XMSSORT keeps the lines in extended memory")]
    if isinstance(platform, Dos):
        check_faults(platform, memory, big, memsize=2)     # 960 KB of XMS
        check_faults(platform, no_driver, files, xms=False)
    else:
        check_faults(platform, memory, big, machine="memory=960")
        check_faults(platform, no_driver, files, machine="driver=off")
        check_faults(platform, [(["A.TXT"], None, 5, "xmssort: the XMS driver gave no extended "
                                 "memory block (error A1h)")], files, machine="fail=09:1:A1")
        # A move the driver fails while the runs are written: the third move.
        check_faults(platform, [(["BIG.TXT"], None, 5,
                                 "xmssort: an extended memory transfer failed (error A7h)")],
                     big, machine="fail=0B:3:A7")
        # The output cannot be written.
        with tempfile.TemporaryDirectory() as directory:
            with open(os.path.join(directory, "A.TXT"), "wb") as f:
                f.write(b"b\na\n")
            with open("/dev/full", "wb") as full:
                done = subprocess.run([platform.program, "A.TXT"], cwd=directory, stdout=full,
                                      stderr=subprocess.PIPE, timeout=60)
        expect(done.returncode == 2, f"to /dev/full: exit status {done.returncode}")
        expect(done.stderr == b"xmssort: cannot write the output: disk full\n",
               f"to /dev/full: standard error got {done.stderr!r}")


def check_faults(platform, faults, files, **machine):
    runs = []
    for words, stdin, _, _ in faults:
        runs.append(Run(words, stdin))
        if isinstance(platform, Dos):
            runs.append(Run(words, stdin, program="SORTERR"))
    results = platform.run(runs, files, **machine)
    per_fault = 2 if isinstance(platform, Dos) else 1
    for number, (words, _, status, message) in enumerate(faults):
        for result in results[number * per_fault:(number + 1) * per_fault]:
            expect_failure(result, status, message, f"xmssort {' '.join(words)}")
        if isinstance(platform, Dos):
            expect(results[number * 2 + 1]["error"] is not None,
                   f"xmssort {' '.join(words)}: SORTERR caught nothing")


def case_interrupted(platform, options):
    """Ctrl-C and Ctrl-Break during a sort end XMSSORT through its exit hooks:
    exit status 130, the extended memory given back, and what was written
    before is the start of the sorted output. DOSBox-X presses the keys (the
    other engines have none). With BREAK ON, DOS notices the keys at any of
    its calls, reads from the file included, not only at console output."""
    if not isinstance(platform, Dos) or options.engine != "dosbox-x":
        raise SystemExit("interrupted: DOS under DOSBox-X only (it presses the keys)")
    data = random_lines(random.Random(23), 50000)
    expected = b"".join(line + platform.line_end for line in reference_sort(data))
    keys = []
    commands = ["BREAK ON", "XMSPROBE.EXE FREE"]
    for number, chord in enumerate((["ctrl", "c"], ["ctrl", "break"])):
        # Each sort's output is the keyboard's screen; it starts after its
        # command's first line in the harness's stream.
        keys += [{"wait": f"-B{len(commands) + 1:03}"}, {"sleep": 1000}, {"chord": chord}]
        commands += ["XMSSORT.EXE BIG.TXT < CON", "XMSPROBE.EXE FREE"]
    with tempfile.TemporaryDirectory() as directory:
        big = os.path.join(directory, "BIG.TXT")
        with open(big, "wb") as f:
            f.write(data)
        # The default cycles: a sort of 2 MB then takes several emulated seconds.
        harness = dos_harness.Harness(options.harness, options.engine)
        results = harness.run([os.path.join(options.programs, "XMSSORT.EXE"),
                               os.path.join(options.programs, "XMSPROBE.EXE"), big],
                              commands, keys=keys, timeout=600)
    start = results[1]["output"]
    for what, run, probe in (("Ctrl-C", results[2], results[3]),
                             ("Ctrl-Break", results[4], results[5])):
        output = run["output"].encode("latin-1")
        print(f"> xmssort BIG.TXT, {what}  [exit status {run['status']}, {len(output)} bytes out]")
        # DOS itself writes ^C where it noticed the key.
        output = output.removesuffix(b"^C\r\n")
        expect(run["status"] == 130, f"{what}: exit status {run['status']}, expected 130")
        # Written to the screen, which loses bytes above 7Fh: the lines here have none.
        expect(expected.startswith(output), f"{what}: the output is not the sorted lines' start")
        expect(len(output) < len(expected), f"{what}: the sort ran to its end")
        expect(probe["output"] == start, f"{what}: XMSPROBE FREE answered {probe['output']!r} "
                                         f"after it, {start!r} before: the EMB was not freed")


CASES = {"orders": case_orders, "large": case_large, "failures": case_failures,
         "interrupted": case_interrupted}


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    dos_harness.add_platform_arguments(parser, "xmssort")
    parser.add_argument("case", choices=sorted(CASES))
    options = dos_harness.parse_platform_arguments(parser)
    platform = Dos(options) if options.dos else Host(options)
    CASES[options.case](platform, options)
    return expectations.exit_status()


if __name__ == "__main__":
    sys.exit(main())
