#!/usr/bin/env python3
"""XMSSORT as a user runs it, on one platform (each test registered at its
case, tests/support/scenario.py):

  sort_program_tests.py --host-program XMSSORT=build/bin/xmssort --host CASE
  sort_program_tests.py --dos --harness tools/dosbox-run [--engine dosbox-x] \
      --programs build/dos CASE

Every output is compared byte for byte with a reference order computed here
(Python's stable sort with a key that implements XMSSORT's order); every
failure with its message, exit status and empty output; and after every run
the extended memory must be back: on DOS the driver's free figure (XMSPROBE
FREE) equals the one before the first run of the session, on the host the
stand-in's log shows the EMB freed at the end (tests/support/platforms.py).
Prints what it ran and every mismatch; exit status 0 when all held.
"""

import itertools
import json
import os
import random
import re
import shutil
import struct
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True   # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import dos_harness  # noqa: E402
import scenario  # noqa: E402
from expectations import expect  # noqa: E402
from platforms import Dos, Host, Run, report  # noqa: E402

# XMSSORT, and SORTERR: XMSSORT with its standard error caught, on DOS. The
# DOS runs at fixed cycles, the same for every session of a case.
scenarios = scenario.Scenarios(__doc__, programs=("XMSSORT", "SORTERR"), dos_cycles=100000)
# DOSBox-X alone presses keys.
DOSBOX_X = ("dosbox-x",)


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
    error = result["error"]
    if not data and platform.stdout_is_file and error:
        # An empty input, and standard output a file that is empty too: the
        # warning that the shell may have emptied the input (docs/xmssort.md).
        expect(re.fullmatch(rb"xmssort: warning: \S.* is empty, and so is the file of the "
                            rb"output: .*\r?\n", error) is not None,
               f"{what}: wrote to standard error: {error!r}")
    else:
        expect(not error, f"{what}: wrote to standard error: {error!r}")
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


def carriage_returns(rng, count):
    """CRs before the line end: of CR CR LF, the first CR is a character of
    the line (a file read in text mode would lose it), and CRs inside lines."""
    lines = [bytes(rng.choices(b"ab\r", k=rng.randrange(6))) for _ in range(count)]
    return b"".join(line + rng.choice((b"\r\r\n", b"\r\n", b"\n", b"\r\r\r\n"))
                    for line in lines)


def columns(rng, count):
    """Keys from a column on, lines shorter than the column among them."""
    lines = [bytes(rng.choices(b"xyz", k=rng.randrange(8))) for _ in range(count)]
    return lines_to_bytes(lines, rng)


def records_kb(data, block=4096):
    """The KB of blocks of data's records: each line's bytes and 2 for its
    length, without its line end (up to a Ctrl-Z)."""
    lines = data.split(b"\x1a")[0].split(b"\n")
    last = lines.pop()
    records = sum(len(line) - line.endswith(b"\r") + 2 for line in lines)
    if last:
        records += len(last) + 2
    return -(-records // (block - 2)) * block // 1024


def room_refused(records_kb_of, room_kb):
    """The message of an input refused for room, and the KB it names: its
    records' blocks."""
    return (f"xmssort: not enough room for the input: its lines take {records_kb_of} KB of "
            f"extended memory and disk space, and 960 KB of extended memory and {room_kb} KB "
            "of disk space in A:\\ are free")


def random_lines(rng, count, longest=70):
    alphabet = b"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789,.-"
    return b"".join(bytes(rng.choices(alphabet, k=rng.randrange(longest))) + b"\r\n"
                    for _ in range(count))


# ---- The cases

@scenarios.host("sort.host.orders", timeout=180)
@scenarios.dos("sort.dos.orders", timeout=900)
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
        "CRCR.TXT": carriage_returns(rng, int(3000 * scale)),
        "COLUMNS.TXT": columns(rng, int(3000 * scale)),
        "EMPTY.TXT": b"",
        "NOEND.TXT": b"only line",
        "ENDS.TXT": b"\r\n\n\r\n",
    }
    runs = []
    for name in ("DUPS.TXT", "BINARY.TXT", "LONG.TXT", "CTRLZ.TXT", "CRCR.TXT"):
        for words in ([], ["/R"], ["/+3"]):
            runs.append(Run(words + [name]))
    runs += [Run(["/r", "/+2", "COLUMNS.TXT"]), Run(["/+5", "/R", "COLUMNS.TXT"]),
             Run(["/+100", "DUPS.TXT"]), Run(["/+1"], stdin=files["DUPS.TXT"]),
             Run([], stdin=files["BINARY.TXT"]), Run(["/R"], stdin=files["CTRLZ.TXT"]),
             Run([], stdin=files["CRCR.TXT"]),
             Run(["EMPTY.TXT"]), Run(["NOEND.TXT"]), Run(["ENDS.TXT"]), Run([], stdin=b"")]
    if isinstance(platform, Host):
        # On the host a word starting with / that names a file, or that holds a
        # second /, is a path: an absolute one sorts as a relative one does.
        runs += [Run(["{dir}/DUPS.TXT", "/R"])]
    for run, result in zip(runs, platform.run(runs, files)):
        name = next((os.path.basename(w) for w in run.words if not w.startswith("/") or
                     "{dir}" in w), None)
        data = files[name] if name else run.stdin
        expect_sorted(platform, result, data, run.words)

    # /? answers with its help on standard output.
    result = platform.run([Run(["/?"])], {})[0]
    expect(result["status"] == 0, f"/?: exit status {result['status']}")
    expect(result["output"].startswith(b"Sorts the lines of a file") and
           b"XMSSORT [/R] [/+n] [/O file] [file]" + platform.line_end in result["output"],
           f"/?: wrote {result['output'][:80]!r}")


@scenarios.host("sort.host.large", timeout=180)
@scenarios.dos("sort.dos.large", timeout=900)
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
    if isinstance(platform, Host):
        # Close to its records: 10 MB of words sort in 8 % more extended memory
        # than their records take (measured: 6 %), though the table of runs
        # fills and merges run before the last, each run giving its blocks back.
        # The temporary file cannot be made: extended memory alone must do.
        count = 1_230_000
        ends = list(itertools.accumulate(2 + b % 10 for b in rng.randbytes(count)))
        letters = rng.randbytes(ends[-1]).translate(bytes(97 + b % 26 for b in range(256)))
        words = b"\n".join(letters[a:b] for a, b in zip([0] + ends, ends)) + b"\n"
        records = len(words) + words.count(b"\n")
        kb = records * 108 // 100 // 1024
        with tempfile.NamedTemporaryFile() as out:
            result = platform.run([Run(["WORDS.TXT"])], {"WORDS.TXT": words},
                                  machine=f"memory={kb}", stdout_path=out.name,
                                  variables={"TEMP": "/nonexistent/xmssort-temp"})[0]
            result["output"] = open(out.name, "rb").read()
        print(f"  {len(words)} bytes of words, {records} of records, in {kb} KB")
        expect_sorted(platform, result, words, ["WORDS.TXT"])


@scenarios.host("sort.host.long_lines", timeout=180)
@scenarios.dos("sort.dos.long_lines", timeout=900)
def case_long_lines(platform, options):
    """Long lines through every stage: distinct lines of up to 4096 letters,
    most of them longer than a read of the input, with short ones of odd
    length between, so that runs fill while a line is half read, the table
    of runs fills and is compacted, and merges hold the longest records at
    odd places. 40 MB on the host (at 64 MB of extended memory: five
    compactions); 2.6 MB on DOS (DOSBox-X 1 MB), where the merge buffers of
    so long lines make many merges before the last."""
    rng = random.Random(41)
    size = 40_000_000 if isinstance(platform, Host) else int(2_600_000 * platform.scale)
    letters = rng.randbytes(size).translate(bytes(97 + b % 26 for b in range(256)))
    lengths = (4096, 4095, 4094, 4093, 4000, 3500, 3072, 3071, 2500, 2047)
    lines, at = [], 0
    while at < size:
        # Stretches of one length put a compaction at every place of a line.
        length = rng.choice(lengths)
        for _ in range(rng.randrange(1, 400)):
            line_length = length if rng.random() < 0.95 else rng.choice((1, 3, 5))
            lines.append(letters[at:at + line_length])
            at += line_length
    data = b"".join(line + b"\r\n" for line in lines)
    if isinstance(platform, Host):
        with tempfile.NamedTemporaryFile() as out:
            result = platform.run([Run(["LONG.TXT"])], {"LONG.TXT": data},
                                  machine="memory=65536", stdout_path=out.name)[0]
            result["output"] = open(out.name, "rb").read()
    else:
        result = platform.run([Run(["LONG.TXT"])], {"LONG.TXT": data}, timeout=240)[0]
    print(f"  input: {len(data)} bytes, {len(lines)} lines")
    expect_sorted(platform, result, data, ["LONG.TXT"])


def expect_failure(result, status, message, what, line_end):
    expect(result["status"] == status, f"{what}: exit status {result['status']}, expected {status}")
    expect(result["output"] == b"",
           f"{what}: wrote {len(result['output'])} bytes to standard output")
    if result["error"] is not None:
        # The platform's line end: CR LF on DOS, where standard error is in text mode.
        expected = message.encode("latin-1") + line_end
        expect(result["error"] == expected,
               f"{what}: standard error got {result['error']!r}, expected {expected!r}")
    expect(result["freed"], f"{what}: the extended memory was not given back")


USAGE = "(usage: XMSSORT [/R] [/+n] [/O file] [file])"


@scenarios.host("sort.host.failures", timeout=180)
@scenarios.dos("sort.dos.failures", timeout=900)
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
        # A word starting with - is a file's name, as DOS has it, unless that
        # makes two: then it was meant as an option.
        (["-R", "A.TXT"], None, 1, f"xmssort: unknown option -R: options start with /, as /R {USAGE}"),
        (["A.TXT", "-x"], None, 1, f"xmssort: unknown option -x: options start with / {USAGE}"),
        (["MISSING.TXT"], None, 2, "xmssort: cannot open MISSING.TXT: file not found"),
        (["TOOLONG.TXT"], None, 3, "xmssort: line 3 is longer than 4096 characters"),
        # The last line, without a line end, after 5000 others: still nothing out.
        (["/R", "TOOLONG2.TXT"], None, 3, "xmssort: line 5001 is longer than 4096 characters"),
        ([], too_long, 3, "xmssort: line 3 is longer than 4096 characters"),
    ]
    check_faults(platform, faults, files)

    # More than the free extended memory: 1.2 MB of lines and 0.9 MB of
    # short ones, whose records take more than their bytes, in 960 KB sort
    # through the temporary file (the case temporary has its failures); a
    # file whose Ctrl-Z comes early is sorted up to it.
    big = {"BIG.TXT": random_lines(rng, 35000),
           "SHORT.TXT": b"".join(bytes(rng.choices(b"abcdef", k=6)) + b"\n"
                                 for _ in range(130000)),
           "EARLYZ.TXT": random_lines(rng, 300) + b"\x1a" + random_lines(rng, 35000)}
    beyond = [Run([name]) for name in big]
    no_driver = [(["A.TXT"], None, 5,
                  "xmssort: no XMS driver; XMSSORT keeps the lines in extended memory")]
    if isinstance(platform, Dos):
        sorted_beyond = platform.run(beyond, big, memsize=2)     # 960 KB of XMS
        check_faults(platform, no_driver, files, xms=False)
    else:
        sorted_beyond = platform.run(beyond, big, machine="memory=960")
        check_faults(platform, no_driver, files, machine="driver=off")
        check_faults(platform, [(["A.TXT"], None, 5, "xmssort: the XMS driver gave no extended "
                                 "memory block (error A1h)")], files, machine="fail=09:1:A1")
        # A move the driver fails while the runs are written: the third move.
        check_faults(platform, [(["BIG.TXT"], None, 5,
                                 "xmssort: an extended memory transfer failed (error A7h)")],
                     big, machine="fail=0B:3:A7")
        # A word with a second / is a path on the host, and so is one that names
        # something that exists.
        check_faults(platform, [
            (["/nowhere-" + "x" * 8 + "/A.TXT"], None, 2,
             f"xmssort: cannot open /nowhere-{'x' * 8}/A.TXT: path not found"),
            (["/tmp"], None, 2, "xmssort: cannot open /tmp: access denied"),
            (["/nowhere"], None, 1, f"xmssort: unknown option /nowhere {USAGE}")], files)
        # Standard input that cannot be read: opened for writing only.
        with tempfile.TemporaryDirectory() as directory:
            with open(os.path.join(directory, "in"), "wb") as unreadable:
                done = subprocess.run([platform.program], stdin=unreadable,
                                      stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        expect(done.returncode == 2 and done.stdout == b"" and
               done.stderr == b"xmssort: cannot read standard input: access denied\n",
               f"unreadable standard input: status {done.returncode}, wrote {done.stdout!r}, "
               f"standard error got {done.stderr!r}")
    for run, result in zip(beyond, sorted_beyond):
        expect_sorted(platform, result, big[run.words[0]], run.words)


@scenarios.host("sort.host.full_disk", timeout=180)
@scenarios.dos("sort.dos.full_disk", timeout=900)
def case_full_disk(platform, options):
    """The output cannot all be written: status 2 and "disk full" after the
    sorted lines that fitted. The host writes to /dev/full (the help too);
    DOS to a 360-KB floppy image (FAT12, made here with mkfs.fat) mounted as
    A: (XMSSORT.EXE BIG.TXT > A:\\OUT.TXT; the harness shows standard
    error). XMSSORT stops at the first short write (both engines' FAT code
    goes wrong on writes past a full disk): the file holds exactly what the
    disk had room for, the start of the sorted lines. An output of one
    write, the last merge's last, fails alike: two lines to /dev/full, a few
    KB onto a floppy with 2 KB free."""
    rng = random.Random(29)
    data = random_lines(rng, 14000)   # about 500 KB
    expected = b"".join(line + platform.line_end for line in reference_sort(data))
    disk_full = "xmssort: cannot write the output: disk full"
    if isinstance(platform, Host):
        # Two lines: the whole output is one write, the last.
        two = b"b\r\na\r\n"
        for words in (["BIG.TXT"], ["TWO.TXT"], ["/?"]):
            with tempfile.TemporaryDirectory() as directory:
                with open(os.path.join(directory, "BIG.TXT"), "wb") as f:
                    f.write(data)
                with open(os.path.join(directory, "TWO.TXT"), "wb") as f:
                    f.write(two)
                with open("/dev/full", "wb") as full:
                    done = subprocess.run([platform.program] + words, cwd=directory, stdout=full,
                                          stderr=subprocess.PIPE, timeout=60)
            what = f"xmssort {' '.join(words)} > /dev/full"
            expect(done.returncode == 2, f"{what}: exit status {done.returncode}")
            expect(done.stderr == disk_full.encode() + b"\n",
                   f"{what}: standard error got {done.stderr!r}")
        return
    with tempfile.TemporaryDirectory() as directory:
        image = floppy_image(directory)
        if image is None:
            return
        room = fat_data_bytes(image)
        # Lines whose sorted output is one write of the last merge's buffer,
        # onto the disk with only 2 KB left by a file of the rest. (DOSBox
        # 0.74 takes a small write onto a disk that has no room at all.)
        small = random_lines(rng, 250)
        small_sorted = b"".join(line + platform.line_end for line in reference_sort(small))
        files = {"BIG.TXT": data, "SMALL.TXT": small, "FILL.TXT": b"f" * (room - 2048)}
        write_files(directory, files)
        commands = ["IMGMOUNT A FLOPPY.IMG -t floppy", "XMSPROBE.EXE FREE",
                    "XMSSORT.EXE BIG.TXT > A:\\OUT.TXT", "XMSPROBE.EXE FREE",
                    "TYPE A:\\OUT.TXT", "DIR A:",
                    "DEL A:\\OUT.TXT", "COPY FILL.TXT A:\\",
                    "XMSSORT.EXE SMALL.TXT > A:\\SMALL.TXT", "TYPE A:\\SMALL.TXT"]   # 8, 9
        results = platform.harness.run(
            [image] + [os.path.join(directory, n) for n in files] +
            [os.path.join(options.programs, p) for p in ("XMSSORT.EXE", "XMSPROBE.EXE")],
            commands, timeout=480 if options.engine == "dosbox-x" else 120)
    expect(room < len(expected), f"the disk has room for {room} bytes: nothing to fill")
    sort = results[2]
    expect(sort["status"] == 2, f"to a full disk: exit status {sort['status']}")
    expect(sort["error"] == f"{disk_full}\r\n",
           f"to a full disk: standard error got {sort['error']!r}")
    written = results[4]["output"].encode("latin-1")
    print(f"  the disk had room for {room} bytes; the file holds {len(written)}")
    expect(len(written) == room,
           f"the file holds {len(written)} bytes, the disk had room for {room}")
    expect(expected.startswith(written), "the file is not the start of the sorted lines")
    expect(results[3]["output"] == results[1]["output"],
           "the extended memory was not given back after the full disk")
    expect(re.search(r"\b0 Bytes free", results[5]["output"]) is not None,
           f"DIR A: after the sort answered {results[5]['output']!r}")
    expect(2048 < len(small_sorted) < 16384, f"the small output has {len(small_sorted)} bytes")
    last = results[8]
    expect(last["status"] == 2 and last["error"] == f"{disk_full}\r\n",
           f"one write onto a disk of 2 KB: exit status {last['status']}, "
           f"standard error got {last['error']!r}")
    # What the disk took stays (DOSBox 0.74 takes one cluster of the two).
    kept = results[9]["output"].encode("latin-1")
    expect(0 < len(kept) <= 2048 and small_sorted.startswith(kept),
           f"the disk of 2 KB holds {len(kept)} bytes, not the sorted lines' start")


def floppy_image(directory):
    """A new 360-KB FAT12 floppy image, FLOPPY.IMG in the folder, made with
    mkfs.fat (package dosfstools); None, the lack reported, without it."""
    mkfs = shutil.which("mkfs.fat", path=os.environ.get("PATH", "") + ":/usr/sbin:/sbin")
    if not expect(mkfs is not None, "mkfs.fat is missing: apt-get install dosfstools"):
        return None
    image = os.path.join(directory, "FLOPPY.IMG")
    subprocess.run([mkfs, "-C", "-F", "12", image, "360"], check=True, stdout=subprocess.DEVNULL)
    return image


def write_files(directory, files):
    for name, contents in files.items():
        with open(os.path.join(directory, name), "wb") as f:
            f.write(contents)


def fat_data_bytes(image):
    """The bytes a freshly made FAT12 image has for files: its data clusters,
    from the boot sector's figures."""
    with open(image, "rb") as f:
        boot = f.read(512)
    sector, per_cluster, reserved, fats, root_entries, sectors, _, per_fat = struct.unpack_from(
        "<HBHBHHBH", boot, 11)
    root_sectors = (root_entries * 32 + sector - 1) // sector
    data_sectors = sectors - reserved - fats * per_fat - root_sectors
    return data_sectors // per_cluster * per_cluster * sector


def check_faults(platform, faults, files, **machine):
    runs = []
    for words, stdin, _, _ in faults:
        runs.append(Run(words, stdin))
        if isinstance(platform, Dos):
            runs.append(Run(words, stdin, program="SORTERR"))
    results = platform.run(runs, files, **machine)
    for run, result in zip(runs, results):
        if run.program == "SORTERR":
            # SORTERR writes what XMSSORT wrote to standard error after its
            # standard output, behind a line of its own.
            output, marker, error = result["output"].partition(b"[standard error]\r\n")
            result.update(output=output, error=error if marker else None)
    per_fault = 2 if isinstance(platform, Dos) else 1
    for number, (words, _, status, message) in enumerate(faults):
        for result in results[number * per_fault:(number + 1) * per_fault]:
            expect_failure(result, status, message, f"xmssort {' '.join(words)}",
                           platform.line_end)
        if isinstance(platform, Dos):
            expect(results[number * 2 + 1]["error"] is not None,
                   f"xmssort {' '.join(words)}: SORTERR caught nothing")
    return results[::per_fault]


def run_on_big_file(options, data, commands, harness=None, **run_options):
    """The commands in one session with XMSSORT, XMSPROBE and data as BIG.TXT
    on C:, through the harness given or one at the harness's own cycles."""
    with tempfile.TemporaryDirectory() as directory:
        big = os.path.join(directory, "BIG.TXT")
        with open(big, "wb") as f:
            f.write(data)
        harness = harness or dos_harness.Harness(options.harness, options.engine)
        return harness.run([os.path.join(options.programs, "XMSSORT.EXE"),
                            os.path.join(options.programs, "XMSPROBE.EXE"), big],
                           commands, **run_options)


@scenarios.dos("sort.dos.interrupted", engines=DOSBOX_X, timeout=900)
def case_interrupted(platform, options):
    """Ctrl-C and Ctrl-Break during a sort end XMSSORT through its exit hooks:
    exit status 130, the extended memory given back, and what was written
    before is the start of the sorted output. DOSBox-X presses the keys (the
    other engines have none). With BREAK ON, DOS notices the keys at any of
    its calls, reads from the file included, not only at console output."""
    data = random_lines(random.Random(23), 50000)
    expected = b"".join(line + platform.line_end for line in reference_sort(data))
    keys = []
    commands = ["BREAK ON", "XMSPROBE.EXE FREE"]
    for number, chord in enumerate((["ctrl", "c"], ["ctrl", "break"])):
        # Each sort's output is the keyboard's screen; it starts after its
        # command's first line in the harness's stream.
        keys += [{"wait": f"-B{len(commands) + 1:03}"}, {"sleep": 1000}, {"chord": chord}]
        commands += ["XMSSORT.EXE BIG.TXT < CON", "XMSPROBE.EXE FREE"]
    # The default cycles: a sort of 2 MB then takes several emulated seconds.
    results = run_on_big_file(options, data, commands, keys=keys, timeout=600)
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


# DOS only: the host's files are in every case.
@scenarios.dos("sort.dos.to_file", timeout=900)
def case_to_file(platform, options):
    """2 MB sorted into a DOS file by the shell's redirection, as a user runs
    it, twice (with and without /R). Under DOSBox-X with the keyboard as
    standard input, the mode in which that engine broke down closing a large
    redirected output at program end (25 sessions of 27 in a soak, before
    the programs closed their standard output themselves and the harness's
    handler of the engine's output was made fast: docs/dos-build.md), and
    without the harness's rerun of a session that broke down. The files are
    read back from C:."""
    data = random_lines(random.Random(31), 55000)
    keyboard = " < CON" if options.engine == "dosbox-x" else ""
    runs = [(["BIG.TXT"], "OUT1.TXT"), (["/R", "BIG.TXT"], "OUT2.TXT")]
    commands = ["XMSPROBE.EXE FREE"]
    for words, out in runs:
        commands += [f"XMSSORT.EXE {' '.join(words)} > {out}{keyboard}", "XMSPROBE.EXE FREE"]
    with tempfile.TemporaryDirectory() as saved:
        results = run_on_big_file(options, data, commands, harness=platform.harness,
                                  attempts=1, save=saved,
                                  timeout=600 if options.engine == "dosbox-x" else 240)
        print(f"  input: {len(data)} bytes")
        for number, (words, out) in enumerate(runs):
            with open(os.path.join(saved, out), "rb") as f:
                output = f.read()
            result = {"words": words, "output": output, "error": None,
                      "status": results[1 + 2 * number]["status"],
                      "freed": results[2 + 2 * number]["output"] == results[0]["output"]}
            report(result)
            expect_sorted(platform, result, data, words)


@scenarios.dos("sort.dos.interrupted_redirected", engines=DOSBOX_X, timeout=900)
def case_interrupted_redirected(platform, options):
    """Ctrl-C and Ctrl-Break with standard output redirected and BREAK OFF,
    where DOS looks for neither during the sort: XMSSORT looks for them
    itself between blocks. It stops early, whether it is still reading (into
    NUL: in less than a third of the time the whole sort takes, timed by the
    BIOS ticks) or writing (into a file); its extended memory is given back,
    the keys are not left for the next program, a file holds the start of
    the sorted lines (after which DOS may have written ^C), and the exit
    status is 130: DOSBox-X reported 0 until the program showed its ^C on the
    console (docs/dos-build.md)."""
    # About 3.3 MB (the engine reports at most 4 MB of a command's output
    # into NUL): reading takes over a second, so that a key pressed half a
    # second after the start comes while the sort still reads.
    data = random_lines(random.Random(37), 90000)
    lines = reference_sort(data)
    expected = b"".join(line + platform.line_end for line in lines)
    # A line well into the output, long enough to be the only one of its kind.
    writing = next(line for line in lines[3000:] if len(line) > 40).decode("latin-1") + "\r\n"
    runs = [("Ctrl-C while reading, into NUL", "XMSSORT.EXE BIG.TXT > NUL < CON",
             [{"sleep": 500}, {"chord": ["ctrl", "c"]}], None),
            ("Ctrl-C while writing, into a file", "XMSSORT.EXE BIG.TXT > OUT.TXT < CON",
             [{"wait": writing}, {"chord": ["ctrl", "c"]}], "OUT.TXT"),
            ("Ctrl-Break while reading, into a file", "XMSSORT.EXE BIG.TXT > OUT2.TXT < CON",
             [{"sleep": 500}, {"chord": ["ctrl", "break"]}], "OUT2.TXT")]
    # The whole sort, uninterrupted, timed.
    commands = ["BREAK OFF", "XMSPROBE.EXE FREE", "XMSPROBE.EXE TICKS",
                "XMSSORT.EXE BIG.TXT > NUL < CON", "XMSPROBE.EXE TICKS"]
    keys = []
    for _, command, chord, _ in runs:
        commands.append("XMSPROBE.EXE TICKS")
        keys += [{"wait": f"-B{len(commands) + 1:03}"}] + chord
        commands += [command, "XMSPROBE.EXE TICKS", "XMSPROBE.EXE FREE", "XMSPROBE.EXE KEYS"]
    commands += [f"TYPE {file}" for _, _, _, file in runs if file]
    results = run_on_big_file(options, data, commands, keys=keys, timeout=600)

    def ticks(result):
        match = re.fullmatch(r"ticks: (\d+)\r\n", result["output"])
        return int(match.group(1)) if match else None

    start = results[1]["output"]
    whole = results[3]
    expect(whole["status"] == 0 and whole["output"].encode("latin-1") == expected,
           f"the whole sort into NUL: status {whole['status']}, {len(whole['output'])} bytes")
    whole_ticks = ticks(results[4]) - ticks(results[2])
    print(f"> the whole sort into NUL: {whole_ticks} ticks")
    typed = iter(results[5 + 5 * len(runs):])
    for number, (what, _, _, file) in enumerate(runs):
        before, run, after, probe, left = results[5 + 5 * number:10 + 5 * number]
        # What it wrote, as the engine reported it, or the file.
        output = (next(typed) if file else run)["output"].encode("latin-1")
        took = ticks(after) - ticks(before)
        print(f"> {what}  [exit status {run['status']}, {len(output)} bytes out, {took} ticks]")
        output = output.removesuffix(b"^C\r\n")
        expect(run["status"] == 130, f"{what}: exit status {run['status']}, expected 130")
        expect(expected.startswith(output), f"{what}: the output is not the sorted lines' start")
        expect(len(output) < len(expected), f"{what}: the sort ran to its end")
        if "writing" in what:
            expect(len(output) > 0, f"{what}: nothing was written")
        else:
            expect(took < whole_ticks / 3, f"{what}: it took {took} ticks, the whole sort "
                                           f"{whole_ticks}: it did not stop while reading")
        expect(probe["output"] == start, f"{what}: XMSPROBE FREE answered {probe['output']!r} "
                                         f"after it, {start!r} before: the EMB was not freed")
        expect(left["output"] == "no key waiting\r\n",
               f"{what}: XMSPROBE KEYS answered {left['output']!r}")


# ---- Beyond the free extended memory: the temporary file

TEMP_NAME = re.compile(rb"XMSS\d{4}\.TMP", re.IGNORECASE)


def temporary_files(directory):
    return sorted(n for n in os.listdir(directory) if TEMP_NAME.fullmatch(n.encode()))


def host_sort(platform, words, directory, machine, env=None, stdin=b"", preexec=None):
    """xmssort in `directory`, its environment without TEMP and TMP but for
    those given; the stand-in's log tells whether the EMB was freed."""
    return platform.run([Run(words, stdin)], machine=machine, folder=directory, preexec=preexec,
                        variables={"TEMP": None, "TMP": None, **(env or {})})[0]


def file_limit(size):
    """For preexec_fn: files of at most `size` bytes, a longer write failing
    with EFBIG (a full disk, to the program) instead of SIGXFSZ."""
    def limit():
        import resource
        import signal
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (size, size))
    return limit


@scenarios.host("sort.host.capacity", timeout=300)
@scenarios.dos("sort.dos.capacity", timeout=900)
def case_capacity(platform, options):
    """Whatever extended memory there is, the sort takes what its records
    take, in extended memory and the temporary file together: empty lines
    with LF, whose records take twice the input, sort with extended memory
    a little short of them, just enough and more (on the host 21 MiB with
    40, 42 and 44 MB, from the file and from a pipe; the table of blocks
    once held 80 MB in all and refused the first two). On DOS 1 MiB in 960
    KB of extended memory."""
    if isinstance(platform, Host):
        data = b"\n" * (21 << 20)
        runs = [(["BIG.TXT"], None, kb) for kb in (40960, 43008, 45056)]
        runs.append(([], data, 43008))
        for words, stdin, kb in runs:
            with tempfile.NamedTemporaryFile() as out:
                result = platform.run([Run(words, stdin)], {"BIG.TXT": data},
                                      machine=f"memory={kb}", stdout_path=out.name)[0]
                with open(out.name, "rb") as f:
                    same = f.read() == data
            what = f"xmssort {' '.join(words) or '< BIG.TXT'} in {kb} KB"
            expect(result["status"] == 0, f"{what}: exit status {result['status']} "
                                          f"({result['error']!r})")
            expect(same, f"{what}: the output is not the input's lines")
            expect(result["freed"], f"{what}: the extended memory was not given back")
    else:
        data = b"\n" * (1 << 20)
        result = platform.run([Run(["BIG.TXT"])], {"BIG.TXT": data}, memsize=2,
                              timeout=600)[0]
        expect(result["status"] == 0, f"XMSSORT BIG.TXT: exit status {result['status']}")
        expect(result["output"] == b"\r\n" * (1 << 20),
               f"XMSSORT BIG.TXT: {len(result['output'])} bytes out, not the input's lines")
        expect(result["freed"], "XMSSORT BIG.TXT: the extended memory was not given back")


@scenarios.host("sort.host.temporary", timeout=180)
@scenarios.dos("sort.dos.temporary", timeout=900)
def case_temporary(platform, options):
    """Input four times the free extended memory sorts right through the
    temporary file, made in the folder TEMP names, else TMP, else the
    current folder (on DOS the output's drive), under a name no file has:
    a file of the user's of the first name is left alone. The file is gone
    after every run, and after every failure: a folder it cannot be made in
    (found before the input is read where the input's size is known), a full
    disk, and on DOS an input that even extended memory and the disk's free
    space together cannot hold (unless a Ctrl-Z ends it early). Each failure is one line on standard error,
    a nonzero status and nothing on standard output, the input untouched."""
    rng = random.Random(43)
    data = random_lines(rng, 110_000)   # about 4 MB, four times 960 KB
    print(f"  input: {len(data)} bytes in 960 KB of extended memory")
    if isinstance(platform, Host):
        temporary_on_host(platform, data)
    else:
        temporary_on_dos(platform, options, data, rng)


def temporary_on_host(platform, data):
    with tempfile.TemporaryDirectory() as directory:
        big = os.path.join(directory, "BIG.TXT")
        with open(big, "wb") as f:
            f.write(data)
        temp = os.path.join(directory, "temp")
        os.mkdir(temp)
        with open(os.path.join(temp, "XMSS0001.TMP"), "wb") as f:
            f.write(b"the user's\n")
        os.mkdir(os.path.join(temp, "XMSS0002.TMP"))   # a folder takes a name too
        nowhere = os.path.join(directory, "nowhere")
        machine = "memory=960"
        # (words, standard input, environment): the current folder; TEMP
        # before TMP; TMP, for standard input from a pipe (size unknown).
        # (words, standard input, environment, file-size limit): the current
        # folder; TEMP before TMP; TMP, for standard input from a pipe (size
        # unknown); a disk with room for the records less the free extended
        # memory and a quarter of it, which is all a file of known size needs.
        records = len(data)   # lines of CR LF: a record's 2-byte length for its line end
        enough = records - 960 * 1024 + 240 * 1024
        for words, stdin, env, limit in ((["BIG.TXT"], b"", {}, None),
                                         ([big], b"", {"TEMP": temp, "TMP": nowhere}, None),
                                         ([], data, {"TMP": temp + "/"}, None),
                                         (["BIG.TXT"], b"", {"TEMP": temp}, enough)):
            result = host_sort(platform, words, directory, machine, env, stdin,
                               file_limit(enough) if limit else None)
            expect_sorted(platform, result, data, words)
            expect(result["moves"] > 0, "nothing was moved")
        with open(os.path.join(temp, "XMSS0001.TMP"), "rb") as f:
            expect(f.read() == b"the user's\n", "the user's XMSS0001.TMP was changed")
        cannot = f"xmssort: cannot create a temporary file in {nowhere}: path not found"
        failures = [
            # Found before the input is read: nothing moved.
            (["BIG.TXT"], b"", {"TEMP": nowhere}, None, cannot, 0),
            # Found when extended memory is full.
            ([], data, {"TMP": nowhere}, None, cannot, None),
            # A disk that takes 1 MB of a file.
            (["BIG.TXT"], b"", {"TEMP": temp}, file_limit(1 << 20),
             f"xmssort: cannot write the temporary file {temp}/XMSS0003.TMP: disk full", None),
        ]
        for words, stdin, env, preexec, message, moves in failures:
            result = host_sort(platform, words, directory, machine, env, stdin, preexec)
            expect_failure(result, 2, message, f"xmssort {' '.join(words)} with {env}", b"\n")
            if moves is not None:
                expect(result["moves"] == moves, f"refused after {result['moves']} moves")
        # A TEMP of 114 characters: the longest for which the file's path fits
        # XMSSORT's 128 bytes.
        longest = os.path.join(directory, "t" * (113 - len(directory)))
        os.mkdir(longest)
        result = host_sort(platform, ["BIG.TXT"], directory, machine, {"TEMP": longest})
        expect(len(longest) == 114, f"TEMP has {len(longest)} characters")
        expect_sorted(platform, result, data, ["BIG.TXT"])
        expect(temporary_files(longest) == [], f"{longest} holds {temporary_files(longest)}")
        # TEMP unusable: what comes before the Ctrl-Z fits all the same. At
        # 9 KB of extended memory, 2 blocks: 8188 bytes of lines fill them
        # exactly and sort; one more is refused before a move.
        for before, fits in ((8188, True), (8189, False)):
            lines = b"".join(bytes([65 + i * 7 % 26]) * 90 + b"\r\n" for i in range(89))
            exact = (lines[:-2] + b"x" * (before - 8188) + b"\r\n" + b"\x1a" +
                     random_lines(random.Random(5), 200))
            with open(os.path.join(directory, "EXACT.TXT"), "wb") as f:
                f.write(exact)
            result = host_sort(platform, ["EXACT.TXT"], directory, "memory=9", {"TEMP": nowhere})
            if fits:
                expect_sorted(platform, result, exact, ["EXACT.TXT"])
            else:
                expect_failure(result, 2, cannot, f"{before} bytes before a Ctrl-Z", b"\n")
                expect(result["moves"] == 0, f"refused after {result['moves']} moves")
        early_z = random_lines(random.Random(7), 300) + b"\x1a" + data
        with open(os.path.join(directory, "EARLYZ.TXT"), "wb") as f:
            f.write(early_z)
        result = host_sort(platform, ["EARLYZ.TXT"], directory, machine, {"TEMP": nowhere})
        expect_sorted(platform, result, early_z, ["EARLYZ.TXT"])
        with open(big, "rb") as f:
            expect(f.read() == data, "the input was changed")
        for folder in (directory, temp):
            expect(temporary_files(folder) ==
                   (["XMSS0001.TMP", "XMSS0002.TMP"] if folder == temp else []),
                   f"{folder} holds {temporary_files(folder)} after the runs")


def temporary_on_dos(platform, options, data, rng):
    # 960 KB of extended memory and 354 KB on the floppy: 4 MB cannot fit
    # them, which is known before it is read; nor can 1.3 MB of lines of 6
    # characters and LF, whose records (1.5 MB) are counted before; 1.1 MB
    # of lines fit, the file taking only what extended memory lacks.
    short = b"".join(bytes(rng.choices(b"abcdef", k=6)) + b"\n" for _ in range(185_000))
    middle = random_lines(rng, 30_000)
    with tempfile.TemporaryDirectory() as directory:
        # 4 MB after a Ctrl-Z that ends the input at 10 KB: not refused.
        early_z = random_lines(rng, 300) + b"\x1a" + data
        files = {"BIG.TXT": data, "SHORT.TXT": short, "EARLYZ.TXT": early_z,
                 "MIDDLE.TXT": middle, "USER.TXT": b"the user's\r\n"}
        write_files(directory, files)
        image = floppy_image(directory)
        if image is None:
            return
        room = fat_data_bytes(image)
        big = os.path.join(directory, "BIG.TXT")
        commands = ["XMSPROBE.EXE FREE",
                    "XMSSORT.EXE BIG.TXT",                      # 1: the current folder
                    "MD TMP", "COPY USER.TXT TMP\\XMSS0001.TMP", "SET TEMP=C:\\TMP",
                    f"XMSSORT.EXE < {big}",                     # 5: TEMP, standard input
                    "DIR TMP", "TYPE TMP\\XMSS0001.TMP",
                    "SET TEMP=C:\\NOWHERE", "XMSSORT.EXE BIG.TXT",             # 9
                    "IMGMOUNT A FLOPPY.IMG -t floppy", "SET TEMP=A:\\",
                    "XMSSORT.EXE BIG.TXT", "XMSSORT.EXE SHORT.TXT",            # 12, 13
                    "DIR A:", "XMSPROBE.EXE FREE", "XMSSORT.EXE EARLYZ.TXT",       # 14-16
                    "XMSSORT.EXE MIDDLE.TXT", "DIR A:",                            # 17, 18
                    # A folder takes a name as a file does: skipped.
                    "SET TEMP=C:\\TMP", "MD TMP\\XMSS0002.TMP", "XMSSORT.EXE MIDDLE.TXT",  # 21
                    "DIR TMP",
                    # TEMP unusable: what comes before the Ctrl-Z fits all the same.
                    "SET TEMP=C:\\NOWHERE", "XMSSORT.EXE EARLYZ.TXT"]                # 24
        saved = os.path.join(directory, "saved")
        paths = [os.path.join(options.programs, p) for p in ("XMSSORT.EXE", "XMSPROBE.EXE")]
        results = platform.harness.run(
            paths + [image] + [os.path.join(directory, n) for n in files], commands,
            memsize=2, save=saved, timeout=480 if options.engine == "dosbox-x" else 120)
        left = temporary_files(saved)
        with open(os.path.join(saved, "BIG.TXT"), "rb") as f:
            untouched = f.read() == data
    expect(re.fullmatch(r"largest free block: 960 KB\r\n", results[0]["output"]),
           f"XMSPROBE FREE answered {results[0]['output']!r}")
    for number in (1, 5):
        run = results[number]
        result = {"words": [run["command"]], "output": run["output"].encode("latin-1"),
                  "error": run["error"], "status": run["status"], "freed": True}
        report(result)
        expect_sorted(platform, result, data, [])
    expect(re.search(r"XMSS0001 +TMP +12 ", results[6]["output"]) and
           results[6]["output"].count("TMP ") == 1,
           f"DIR TMP after the sort answered {results[6]['output']!r}")
    expect(results[7]["output"] == "the user's\r\n",
           f"the user's XMSS0001.TMP holds {results[7]['output']!r}")
    room_kb = room // 1024
    run = results[9]
    result = {"words": [run["command"]], "output": run["output"].encode("latin-1"),
              "error": run["error"].encode("latin-1") if run["error"] is not None else None,
              "status": run["status"], "freed": True}
    report(result)
    expect_failure(result, 2, "xmssort: cannot create a temporary file in C:\\NOWHERE: path not found",
                   run["command"], b"\r\n")
    for number, contents in ((12, data), (13, short)):
        run = results[number]
        result = {"words": [run["command"]], "output": run["output"].encode("latin-1"),
                  "error": run["error"].encode("latin-1") if run["error"] is not None else None,
                  "status": run["status"], "freed": True}
        report(result)
        expect_failure(result, 4, room_refused(records_kb(contents), room_kb), run["command"],
                       b"\r\n")
        expect(run["error"] is not None, f"{run['command']}: standard error was not seen")
    # DOSBox 0.74 lists an empty disk as "File A:*.* not found", without its
    # free bytes; DOSBox-X shows them: all of the disk's room again.
    listing = results[14]["output"]
    expect("XMSS" not in listing and ("Bytes free" not in listing or
                                      re.search(rf"\b{room:,} Bytes free", listing)),
           f"DIR A: after the sorts answered {listing!r} (room {room:,})")
    expect(results[15]["output"] == results[0]["output"],
           f"XMSPROBE FREE answered {results[15]['output']!r} at the end")
    for number, name, contents in ((16, "EARLYZ.TXT", early_z), (17, "MIDDLE.TXT", middle),
                                   (21, "MIDDLE.TXT", middle), (24, "EARLYZ.TXT", early_z)):
        run = results[number]
        error = run["error"].encode("latin-1") if run["error"] is not None else None
        result = {"words": [name], "output": run["output"].encode("latin-1"),
                  "error": error, "status": run["status"], "freed": True}
        report(result)
        expect_sorted(platform, result, contents, [])
    expect("XMSS" not in results[18]["output"],
           f"DIR A: after the last sort answered {results[18]['output']!r}")
    listing = results[22]["output"]
    expect(re.search(r"XMSS0001 +TMP +12 ", listing) and re.search(r"XMSS0002 +TMP +<DIR>", listing)
           and listing.count("TMP ") == 2,
           f"DIR TMP after the sort beside a folder answered {listing!r}")
    expect(untouched, "BIG.TXT was changed")
    expect(left == [], f"C:\\ holds {left} after the runs")


@scenarios.host("sort.host.interrupted_temporary", timeout=180)
@scenarios.dos("sort.dos.interrupted_temporary", engines=DOSBOX_X, timeout=900)
def case_interrupted_temporary(platform, options):
    """Ctrl-C and Ctrl-Break while XMSSORT sorts 4 MB in 960 KB of extended
    memory, its output in NUL (or with /O onto the file itself) and BREAK OFF:
    exit status 130, the extended memory given back, the temporary file and
    /O's new file removed, the file as it was. DOSBox-X presses the
    keys; on the host, SIGINT, SIGTERM and SIGHUP while it reads a pipe
    after its first spill."""
    data = random_lines(random.Random(47), 110_000)
    if isinstance(platform, Host):
        return interrupted_on_host(platform, data)
    commands = ["BREAK OFF", "XMSPROBE.EXE FREE"]
    keys = []
    # The third sorts the file onto itself (/O), which stays as it was.
    for chord, command in ((["ctrl", "c"], "XMSSORT.EXE BIG.TXT > NUL < CON"),
                           (["ctrl", "break"], "XMSSORT.EXE BIG.TXT > NUL < CON"),
                           (["ctrl", "c"], "XMSSORT.EXE BIG.TXT /O BIG.TXT < CON")):
        keys += [{"wait": f"-B{len(commands) + 1:03}"}, {"sleep": 1500}, {"chord": chord}]
        commands += [command, "XMSPROBE.EXE FREE"]
    with tempfile.TemporaryDirectory() as saved:
        results = run_on_big_file(options, data, commands, keys=keys, timeout=600,
                                  memsize=2, save=saved)
        left = temporary_files(saved) + output_files(saved)
        with open(os.path.join(saved, "BIG.TXT"), "rb") as f:
            expect(f.read() == data, "BIG.TXT is not as it was after Ctrl-C with /O BIG.TXT")
    start = results[1]["output"]
    for what, run, probe in (("Ctrl-C", results[2], results[3]),
                             ("Ctrl-Break", results[4], results[5]),
                             ("Ctrl-C with /O", results[6], results[7])):
        print(f"> xmssort BIG.TXT > NUL, {what}  [exit status {run['status']}]")
        expect(run["status"] == 130, f"{what}: exit status {run['status']}, expected 130")
        expect(probe["output"] == start, f"{what}: XMSPROBE FREE answered {probe['output']!r} "
                                         f"after it, {start!r} before: the EMB was not freed")
    expect(left == [], f"C:\\ holds {left} after the interrupted sorts")


def interrupted_on_host(platform, data):
    import signal
    import time
    with tempfile.TemporaryDirectory() as directory:
        env = {k: v for k, v in os.environ.items() if k not in ("TEMP", "TMP")}
        env["XMS_STANDIN"] = "memory=960"
        for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            sort = subprocess.Popen([platform.program], cwd=directory, env=env,
                                    stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                    stderr=subprocess.PIPE)
            # Half the input, then the pipe stays open: the sort waits for more.
            sort.stdin.write(data[:len(data) // 2])
            sort.stdin.flush()
            deadline = time.monotonic() + 60
            while not temporary_files(directory) and time.monotonic() < deadline:
                time.sleep(0.01)
            made = temporary_files(directory)
            sort.send_signal(sig)
            output, error = sort.communicate(timeout=60)
            name = signal.Signals(sig).name
            print(f"> xmssort < pipe, {name} after {made}  [exit status {sort.returncode}]")
            expect(made != [], f"{name}: no temporary file was made")
            expect(sort.returncode == -sig, f"{name}: exit status {sort.returncode}")
            expect(output == b"" and error == b"",
                   f"{name}: wrote {output[:60]!r} and {error[:60]!r}")
            expect(temporary_files(directory) == [],
                   f"{name}: {temporary_files(directory)} left behind")


# ---- Sorting a file onto itself: /O

def emptied_warning(name):
    return (f"xmssort: warning: {name} is empty, and so is the file of the output: if they are "
            "one file, the shell emptied it before XMSSORT ran (XMSSORT FILE /O FILE sorts a "
            "file onto itself)")


OUTPUT_NAMES = re.compile(rb"XMSO\d{4}\.TMP", re.IGNORECASE)


@scenarios.host("sort.host.onto_itself", timeout=180)
@scenarios.dos("sort.dos.onto_itself", timeout=900)
def case_onto_itself(platform, options):
    """XMSSORT A.TXT > A.TXT: the shell empties A.TXT before XMSSORT runs,
    which says so (an empty input and an empty output file), also for
    < A.TXT > A.TXT. /O FILE writes the sorted lines to a new file in FILE's
    folder that replaces FILE only once it is complete: FILE may be the
    input; a failure (a full disk, a folder that is not there, a folder as
    FILE, a Ctrl-C or signal) leaves FILE as it was and no new file; a
    device is written straight."""
    rng = random.Random(59)
    data = duplicates(rng, 6000)            # about 60 KB
    other = random_lines(rng, 3000)
    if isinstance(platform, Host):
        return onto_itself_on_host(platform, data, other)
    onto_itself_on_dos(platform, options, data, other, rng)


def output_files(directory):
    return sorted(n for n in os.listdir(directory) if OUTPUT_NAMES.fullmatch(n.encode()))


def expect_file(path, contents, what):
    with open(path, "rb") as f:
        got = f.read()
    expect(got == contents, f"{what}: {os.path.basename(path)} holds {len(got)} bytes, "
                            f"expected {len(contents)}")


def onto_itself_on_host(platform, data, other):
    import signal
    import time
    sorted_data = b"".join(line + b"\n" for line in reference_sort(data))
    reversed_other = b"".join(line + b"\n" for line in reference_sort(other, reverse=True))
    with tempfile.TemporaryDirectory() as directory:
        def path(name):
            return os.path.join(directory, name)

        def write(name, contents):
            with open(path(name), "wb") as f:
                f.write(contents)

        # The shell's redirection, as the shell makes it: the output first.
        for words, stdin_name in ((["A.TXT"], None), ([], "A.TXT")):
            write("A.TXT", data)
            with open(path("A.TXT"), "wb") as out:
                stdin = open(path(stdin_name), "rb") if stdin_name else subprocess.DEVNULL
                done = subprocess.run([platform.program] + words, cwd=directory, stdin=stdin,
                                      stdout=out, stderr=subprocess.PIPE, timeout=60)
                if stdin_name:
                    stdin.close()
            name = "A.TXT" if words else "standard input"
            what = f"xmssort {' '.join(words)}{' < A.TXT' if stdin_name else ''} > A.TXT"
            expect(done.returncode == 0, f"{what}: exit status {done.returncode}")
            expect(done.stderr == emptied_warning(name).encode() + b"\n",
                   f"{what}: standard error got {done.stderr!r}")
        # No warning for an input that is not empty, or an output that is not a file.
        write("A.TXT", data)
        with open(path("OUT.TXT"), "wb") as out:
            done = subprocess.run([platform.program, "A.TXT"], cwd=directory, stdout=out,
                                  stderr=subprocess.PIPE, timeout=60)
        expect(done.returncode == 0 and done.stderr == b"",
               f"xmssort A.TXT > OUT.TXT: status {done.returncode}, {done.stderr!r}")
        expect_file(path("OUT.TXT"), sorted_data, "xmssort A.TXT > OUT.TXT")
        write("EMPTY.TXT", b"")
        with open(path("OUT.TXT"), "ab") as out:
            done = subprocess.run([platform.program, "EMPTY.TXT"], cwd=directory, stdout=out,
                                  stderr=subprocess.PIPE, timeout=60)
        expect(done.returncode == 0 and done.stderr == b"",
               f"xmssort EMPTY.TXT >> OUT.TXT: status {done.returncode}, {done.stderr!r}")

        # /O onto the input, and into another folder over an older file.
        os.mkdir(path("out"))
        write("out/B.TXT", b"older\n")
        runs = [(["A.TXT", "/O", "A.TXT"], "A.TXT", sorted_data),
                (["/r", "/o", "out/B.TXT", "B.TXT"], "out/B.TXT", reversed_other),
                (["B.TXT", "/O", path("C.TXT")], "C.TXT", b"".join(
                    line + b"\n" for line in reference_sort(other)))]
        write("B.TXT", other)
        for words, target, expected in runs:
            done = subprocess.run([platform.program] + words, cwd=directory,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
            what = f"xmssort {' '.join(words)}"
            expect(done.returncode == 0 and done.stdout == b"" and done.stderr == b"",
                   f"{what}: status {done.returncode}, wrote {done.stdout[:60]!r}, "
                   f"{done.stderr!r}")
            expect_file(path(target), expected, what)
        # A device is written straight.
        done = subprocess.run([platform.program, "A.TXT", "/O", "/dev/null"], cwd=directory,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        expect(done.returncode == 0 and done.stdout == b"" and done.stderr == b"",
               f"xmssort A.TXT /O /dev/null: status {done.returncode}, {done.stderr!r}")

        # Failures leave the file as it was: a disk that takes 20 KB of the new
        # file, a folder that is not there, a folder as the file, /O twice or
        # without a file.
        write("A.TXT", data)
        os.mkdir(path("sub"))
        failures = [
            (["A.TXT", "/O", "A.TXT"], file_limit(20000), 2,
             "xmssort: cannot write A.TXT: disk full"),
            (["A.TXT", "/O", "nowhere/A.TXT"], None, 2,
             "xmssort: cannot write nowhere/A.TXT: path not found"),
            (["A.TXT", "/O", "sub"], None, 2, "xmssort: cannot write sub: access denied"),
            (["A.TXT", "/O", "X.TXT", "/O", "Y.TXT"], None, 1,
             f"xmssort: more than one output file named: Y.TXT {USAGE}"),
            (["A.TXT", "/o"], None, 1, f"xmssort: /o names no file {USAGE}"),
        ]
        for words, preexec, status, message in failures:
            # No stand-in log: the file-size limit would cut it.
            done = subprocess.run([platform.program] + words, cwd=directory,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60,
                                  preexec_fn=preexec)
            result = {"words": words, "output": done.stdout, "error": done.stderr,
                      "status": done.returncode, "freed": True}
            report(result)
            expect_failure(result, status, message, f"xmssort {' '.join(words)}", b"\n")
            expect_file(path("A.TXT"), data, f"xmssort {' '.join(words)}")
        # A signal while the new file is written: the file as it was.
        env = {k: v for k, v in os.environ.items() if k not in ("TEMP", "TMP")}
        write("OUT.TXT", b"keep me\n")
        sort = subprocess.Popen([platform.program, "/O", "OUT.TXT"], cwd=directory, env=env,
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)
        sort.stdin.write(data)
        sort.stdin.flush()
        deadline = time.monotonic() + 60
        while not output_files(directory) and time.monotonic() < deadline:
            time.sleep(0.01)
        made = output_files(directory)
        time.sleep(0.2)   # the sort reads its input, as a user's Ctrl-C finds it
        sort.send_signal(signal.SIGINT)
        sort.communicate(timeout=60)
        expect(made != [] and sort.returncode == -signal.SIGINT,
               f"SIGINT with /O: made {made}, exit status {sort.returncode}")
        expect_file(path("OUT.TXT"), b"keep me\n", "SIGINT with /O")
        for folder in (directory, path("out")):
            expect(output_files(folder) == [] and temporary_files(folder) == [],
                   f"{folder} holds {output_files(folder) + temporary_files(folder)}")


def onto_itself_on_dos(platform, options, data, other, rng):
    sorted_data = b"".join(line + b"\r\n" for line in reference_sort(data))
    reversed_other = b"".join(line + b"\r\n" for line in reference_sort(other, reverse=True))
    big = random_lines(rng, 6000)   # about 210 KB: more than the 360-KB floppy keeps after it
    with tempfile.TemporaryDirectory() as directory:
        # The harness gives standard input from files of its own: a batch file
        # redirects from D.TXT, through the harness's DBERR, which sends
        # standard error to a file.
        files = {"A.TXT": data, "B.TXT": other, "C.TXT": data, "D.TXT": data, "BIG.TXT": big,
                 "TRAP.BAT": b"SET DBERR=TRAPERR.TXT XMSSORT.EXE\r\n"
                             b"DBERR.EXE < D.TXT > D.TXT\r\nSET DBERR=\r\n"}
        write_files(directory, files)
        image = floppy_image(directory)
        if image is None:
            return
        commands = ["XMSSORT.EXE C.TXT > C.TXT", "CALL TRAP.BAT", "TYPE TRAPERR.TXT",  # 0-2
                    "XMSSORT.EXE A.TXT /O A.TXT", "TYPE A.TXT",                     # 3, 4
                    "MD OUT", "COPY C.TXT OUT\\B.TXT",
                    "XMSSORT.EXE /R B.TXT /o OUT\\B.TXT", "TYPE OUT\\B.TXT",      # 7, 8
                    "XMSSORT.EXE B.TXT /O NUL",                                     # 9
                    "XMSSORT.EXE B.TXT /O NOWHERE\\B.TXT", "XMSSORT.EXE B.TXT /O OUT",  # 10, 11
                    "IMGMOUNT A FLOPPY.IMG -t floppy", "COPY BIG.TXT A:\\",
                    "XMSSORT.EXE A:\\BIG.TXT /O A:\\BIG.TXT", "DIR A:",          # 14, 15
                    "DIR", "DIR OUT", "TYPE A:\\BIG.TXT"]                          # 16-18
        results = platform.harness.run(
            [os.path.join(options.programs, "XMSSORT.EXE"), image] +
            [os.path.join(directory, name) for name in files], commands,
            timeout=480 if options.engine == "dosbox-x" else 120)

    def check(number, status, error, what):
        run = results[number]
        expect(run["status"] == status, f"{what}: exit status {run['status']}, expected {status}")
        expected = error + "\r\n" if error else ""
        expect(run["error"] == expected, f"{what}: standard error got {run['error']!r}")

    check(0, 0, emptied_warning("C.TXT"), "XMSSORT C.TXT > C.TXT")
    expect(results[1]["status"] == 0, f"XMSSORT < D.TXT > D.TXT: status {results[1]['status']}")
    expect(results[2]["output"] == emptied_warning("standard input") + "\r\n",
           f"XMSSORT < D.TXT > D.TXT: standard error got {results[2]['output']!r}")
    for number, typed, expected, what in ((3, 4, sorted_data, "/O A.TXT"),
                                          (7, 8, reversed_other, "/R /o OUT\\B.TXT")):
        check(number, 0, None, what)
        expect(results[number]["output"] == "", f"{what}: wrote to standard output")
        got = results[typed]["output"].encode("latin-1")
        expect(got == expected, f"{what}: the file holds {len(got)} bytes, expected {len(expected)}")
    check(9, 0, None, "/O NUL")
    check(10, 2, "xmssort: cannot write NOWHERE\\B.TXT: path not found", "/O NOWHERE\\B.TXT")
    check(11, 2, "xmssort: cannot write OUT: access denied", "/O OUT (a folder)")
    # The floppy has room for BIG.TXT but not for it twice: sorted onto
    # itself, the new file fills the disk, and BIG.TXT stays as it was.
    check(14, 2, "xmssort: cannot write A:\\BIG.TXT: disk full", "/O A:\\BIG.TXT on a full disk")
    expect(results[18]["output"].encode("latin-1") == big,
           "BIG.TXT on the floppy is not as it was")
    for number in (15, 16, 17):
        expect("XMSO" not in results[number]["output"],
               f"{results[number]['command']} answered {results[number]['output']!r}")


# ---- Progress on the terminal

def on_terminal(platform, words, directory, env, stdin=None, output_too=False):
    """xmssort with standard error on a terminal (a pty) and standard output
    in a file, or on the terminal too; standard input from a pipe fed as it
    reads (stdin bytes) or none. Returns (what the terminal got, the output
    file's bytes or None, the exit status)."""
    import pty
    import threading
    master, slave = pty.openpty()
    out_path = os.path.join(directory, "out")
    out = slave if output_too else open(out_path, "wb")
    sort = subprocess.Popen([platform.program] + words, cwd=directory, env=env,
                            stdin=subprocess.PIPE if stdin is not None else subprocess.DEVNULL,
                            stdout=out, stderr=slave)
    os.close(slave)
    if not output_too:
        out.close()
    feeder = None
    if stdin is not None:
        def feed():
            sort.stdin.write(stdin)
            sort.stdin.close()
        feeder = threading.Thread(target=feed)
        feeder.start()
    chunks = []
    while True:
        try:
            chunk = os.read(master, 1 << 16)
        except OSError:   # EIO: the program closed the terminal's last handle
            break
        if not chunk:
            break
        chunks.append(chunk)
    os.close(master)
    status = sort.wait(timeout=120)
    if feeder:
        feeder.join()
    output = None
    if not output_too:
        with open(out_path, "rb") as f:
            output = f.read()
    return b"".join(chunks), output, status


SHOWN = re.compile(rb"\r(xmssort: (\d+)(%| KB) (read|merged)) *")


def check_progress(what, terminal, unit):
    """The progress line on the terminal, with the fake tick count's trace
    ({N} at every reading) between its writes: shown first 9 ticks or more
    after the first reading, then at least 5 ticks apart, rising, each
    written over the last, and cleared at the end."""
    pieces = re.split(rb"\{(\d+)\}", terminal)
    texts, ticks = pieces[0::2], [int(t) for t in pieces[1::2]]
    shows = []   # (the tick read before it, value, unit, phase)
    for index, text in enumerate(texts[1:]):
        for match in SHOWN.finditer(text):
            shows.append((ticks[index], int(match.group(2)), match.group(3), match.group(4)))
    shown = b"".join(texts)
    day = 1573040
    expect(b"\n" not in shown, f"{what}: a line end on standard error")
    expect(re.fullmatch(rb"(\rxmssort: \d+(%| KB) (read|merged) *)+\r +\r", shown),
           f"{what}: standard error got {shown[:80]!r} ... {shown[-80:]!r}")
    phases = [phase for _, _, _, phase in shows]
    expect(b"read" in phases and b"merged" in phases and
           phases == sorted(phases, key=lambda p: p != b"read"),
           f"{what}: the phases shown were {sorted(set(phases))}")
    expect(all(u == unit for _, _, u, p in shows if p == b"read") and
           all(u == b"%" for _, _, u, p in shows if p == b"merged"),
           f"{what}: units {sorted(set(u for _, _, u, _ in shows))}, expected {unit!r} read")
    for phase in (b"read", b"merged"):
        values = [v for _, v, _, p in shows if p == phase]
        expect(values == sorted(values) and len(set(values)) == len(values) and
               (unit == b" KB" and phase == b"read" or all(v <= 100 for v in values)),
               f"{what}: {phase.decode()} went {values}")
    if shows:
        gaps = [(b[0] - a[0]) % day for a, b in zip(shows, shows[1:])]
        expect((shows[0][0] - ticks[0]) % day >= 9,
               f"{what}: shown {(shows[0][0] - ticks[0]) % day} ticks after the start")
        expect(min(gaps, default=5) >= 5, f"{what}: shown {min(gaps)} ticks apart")
    # The terminal's line as the writes leave it: each showing reads alone
    # (blanks over what a longer one left), and at the end nothing.
    line, column, seen = bytearray(), 0, []
    for match in re.finditer(rb"\r|[^\r]+", shown):
        if match.group() == b"\r":
            column = 0
            continue
        text = match.group()
        line[column:column + len(text)] = text
        column += len(text)
        seen.append(bytes(line).rstrip(b" "))
    wrong = [text for text in seen[:-1] if not SHOWN.fullmatch(b"\r" + text)]
    expect(not wrong, f"{what}: the line read {wrong[:1]!r}")
    expect(bytes(line).strip(b" ") == b"" and column == 0, f"{what}: the line is not cleared")
    print(f"  {what}: {len(shows)} showings over {len(ticks)} tick readings")


@scenarios.host("sort.host.progress", timeout=180)
def case_progress(platform, options):
    """How far the sort is, on standard error, when standard output is not
    the terminal and standard error is: the share of the input read (of a
    file of known size; its KB from a pipe), then of the merges, rewritten
    in place at most every 5 ticks and cleared at the end. Nothing when
    standard output is the terminal too, or standard error is not one. The
    host's tick count is faked (XMS_TICKS, a tick at every reading, from
    just before midnight) so that the times are the program's own."""
    data = random_lines(random.Random(53), 110_000)   # 4 MB in 960 KB: spills and merges
    with tempfile.TemporaryDirectory() as directory:
        with open(os.path.join(directory, "BIG.TXT"), "wb") as f:
            f.write(data)
        env = {k: v for k, v in os.environ.items() if k not in ("TEMP", "TMP")}
        env["XMS_STANDIN"] = "memory=960"
        traced = dict(env, XMS_TICKS="1572900:1:trace")
        for what, words, stdin, unit in (("a file", ["BIG.TXT"], None, b"%"),
                                         ("a pipe", [], data, b" KB")):
            terminal, output, status = on_terminal(platform, words, directory, traced, stdin)
            result = {"words": words, "output": output, "error": None, "status": status,
                      "freed": True}
            report(result)
            expect_sorted(platform, result, data, words)
            check_progress(what, terminal, unit)
        # Nothing: the output on the terminal too; standard error not one.
        quick = dict(env, XMS_TICKS="0:1")
        terminal, _, status = on_terminal(platform, ["BIG.TXT"], directory, quick,
                                          output_too=True)
        expect(status == 0 and b"xmssort:" not in terminal and
               len(terminal) >= len(data),
               f"output on the terminal: status {status}, {len(terminal)} bytes, progress "
               f"{b'xmssort:' in terminal}")
        with open(os.path.join(directory, "out"), "wb") as out:
            done = subprocess.run([platform.program, "BIG.TXT"], cwd=directory, env=quick,
                                  stdout=out, stderr=subprocess.PIPE, timeout=120)
        expect(done.returncode == 0 and done.stderr == b"",
               f"standard error in a pipe: status {done.returncode}, got {done.stderr[:80]!r}")
        expect(temporary_files(directory) == [], "a temporary file was left behind")


if __name__ == "__main__":
    sys.exit(scenarios.main())
