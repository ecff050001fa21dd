#!/usr/bin/env python3
"""The runtime services' checks, run through RTCHECK on one platform (each
test registered at its case, tests/support/scenario.py):

  runtime_tests.py --host-program RTCHECK=build/bin/runtime_check --host CASE
  runtime_tests.py --dos --harness tools/dosbox-run --programs build/dos \
      [--engine dosbox|dosbox-x] CASE

Both platforms meet the same expectations; where they differ by design (the
line end of text mode) the case says so. Prints what it ran and every
mismatch; exit status 0 when all held.
"""

import os
import re
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True   # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import scenario  # noqa: E402
from expectations import expect  # noqa: E402
from platforms import Dos, Run, dos_words  # noqa: E402

# RTCHECK; on the host with a small table of handles, as DOS has, so that
# handles run out.
scenarios = scenario.Scenarios(__doc__, programs=("RTCHECK",), host_handles=40)


def lines(platform, *texts):
    return b"".join(t.encode("latin-1") + platform.line_end for t in texts)


@scenarios.host("runtime.host.words")
@scenarios.dos("runtime.dos.words")
def case_words(platform, options):
    """The words after the program's name, as typed (case kept), split by
    the one rule (blanks and tabs outside quotes); an index outside them
    gives "". The tail: on DOS as typed, on the host argv joined as
    subprocess.list2cmdline joins it, which splits back into the words."""
    many = " ".join(chr(ord("a") + i % 26) for i in range(40))
    tails = ["", "alpha  Beta\tc /R /+3 x", "\"quoted words\" a,b;c=d", many,
             '/C /S "x gamma" BIG.TXT', 'C:\\DIR\\F.TXT a\\"b "end\\\\" ""  "tab\there"',
             'un"closed  quote']
    results = platform.run([Run(f"WORDS {tail}".rstrip()) for tail in tails])
    for tail, result in zip(tails, results):
        words = dos_words(f"WORDS {tail}")
        if isinstance(platform, Dos):
            # The shell hands over the line as typed, less the harness's
            # redirections and the blanks before them.
            whole = f"WORDS {tail}".rstrip()
        else:
            whole = subprocess.list2cmdline(words)
        expected = lines(platform, f"{len(words)} words", *[f"[{w}]" for w in words],
                         "outside: [][]", f"tail {len(whole)}: [{whole}]",
                         f"cut {len(whole[:7])}: [{whole[:7]}]")
        expect(result["output"] == expected,
               f"WORDS {tail[:30]!r}: wrote {result['output'][:300]!r}, expected {expected[:300]!r}")
        expect(result["status"] == 0, f"WORDS: exit status {result['status']}")


@scenarios.host("runtime.host.exit")
@scenarios.dos("runtime.dos.exit")
def case_exit(platform, options):
    """DosExit runs the exit hooks, newest first (the DosAtExit hook, then
    one registered before it; the XMS layer's frees its EMB, last), and ends
    with the low 8 bits of the status."""
    statuses = [(0, 0), (3, 3), (255, 255), (256, 0), (300, 44)]
    results = platform.run([Run(f"EXIT {given}") for given, _ in statuses])
    for (given, status), result in zip(statuses, results):
        expected = lines(platform, f"ending with {given}", "runtime exit hook ran",
                         "exit hook ran")
        expect(result["output"] == expected, f"EXIT {given}: wrote {result['output']!r}")
        expect(result["status"] == status, f"EXIT {given}: status {result['status']}, "
                                           f"expected {status}")
        expect(result["took"] is not False, f"EXIT {given}: no EMB was taken")
        expect(result["freed"], f"EXIT {given}: the EMB was not freed")


@scenarios.host("runtime.host.env")
@scenarios.dos("runtime.dos.env")
def case_env(platform, options):
    """Environment variables by their exact name: a value, an empty one, one
    that does not fit the capacity given (its length, nothing copied past
    it), names that are only a prefix or an extension of one that is set,
    and an empty name."""
    variables = {"RTVAR": "C:\\SOME\\PLACE", "RTEMPTY": "", "RTLONG": "x" * 40}
    queries = [("RTVAR", None, "RTVAR: 13 [C:\\SOME\\PLACE]"),
               ("RTVAR", "13", "RTVAR: 13, not copied"),
               ("RTVAR", "14", "RTVAR: 13 [C:\\SOME\\PLACE]"),
               ("RTVA", None, "RTVA: not set"), ("RTVARX", None, "RTVARX: not set"),
               ("RTLONG", "10", "RTLONG: 40, not copied"),
               ("RTLONG", None, f"RTLONG: 40 [{'x' * 40}]"),
               ("RTNOSUCH", None, "RTNOSUCH: not set")]
    if isinstance(platform, Dos):
        # SET drops a variable whose value is empty: DOS has no empty values.
        del variables["RTEMPTY"]
        commands = [f"SET {name}={value}" for name, value in variables.items()]
        results = platform.run(commands + [Run(f"ENV {name} {n or ''}".rstrip())
                                           for name, n, _ in queries])[len(commands):]
    else:
        queries.append(("RTEMPTY", None, "RTEMPTY: 0 []"))
        results = []
        for name, n, _ in queries:
            results += platform.run([Run(f"ENV {name} {n or ''}".rstrip())],
                                    variables=variables)
    for (name, n, answer), result in zip(queries, results):
        expect(result["output"] == lines(platform, answer),
               f"ENV {name} {n or ''}: wrote {result['output']!r}, expected {answer!r}")
        expect(result["status"] == 0, f"ENV {name}: exit status {result['status']} (3: a byte "
                                      "was written past the capacity)")


@scenarios.host("runtime.host.hold")
@scenarios.dos("runtime.dos.hold")
def case_hold(platform, options):
    """A DosAtExit hook deletes a file however the program ends: at the end
    of its input, and on the host when SIGINT, SIGTERM, SIGHUP or SIGPIPE
    end it (the process still ends by the signal); an ignored SIGINT stays
    ignored. (DOS's Ctrl-C runs the exit hooks: XMSSORT's interrupted tests
    see its temporary file go.)"""
    if isinstance(platform, Dos):
        results = platform.run([Run("HOLD HELD.TMP", b""), Run("HOLD HELD.TMP", b"")])
        for result in results:
            expect(result["status"] == 0 and result["output"] == lines(platform, "holding HELD.TMP"),
                   f"HOLD: status {result['status']}, wrote {result['output']!r} (the second "
                   "fails when the first left its file)")
        return
    import signal
    for how in ("end of input", signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGPIPE,
                "SIGINT ignored"):
        with tempfile.TemporaryDirectory() as directory:
            held = os.path.join(directory, "HELD.TMP")
            ignore = how == "SIGINT ignored"
            child = subprocess.Popen(
                [platform.program, "HOLD", held], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                preexec_fn=(lambda: signal.signal(signal.SIGINT, signal.SIG_IGN)) if ignore
                else None)
            line = child.stdout.readline()
            expect(line == lines(platform, f"holding {held}"), f"HOLD ({how}): wrote {line!r}")
            expect(os.path.exists(held), f"HOLD ({how}): no file while it runs")
            if isinstance(how, signal.Signals):
                child.send_signal(how)
            elif ignore:
                child.send_signal(signal.SIGINT)
            try:
                child.wait(timeout=2 if not ignore else 0.5)
            except subprocess.TimeoutExpired:
                pass
            if ignore:
                expect(child.poll() is None, "HOLD: an ignored SIGINT ended it")
            child.stdin.close()
            status = child.wait(timeout=30)
            expected = -how if isinstance(how, signal.Signals) else 0
            expect(status == expected, f"HOLD ({how}): status {status}, expected {expected}")
            expect(not os.path.exists(held), f"HOLD ({how}): the file is still there")


def text_reading(platform, data):
    if platform.text_line_end == "LF":
        return data
    data = data.split(b"\x1a")[0]
    return data.replace(b"\r\n", b"\n")


@scenarios.host("runtime.host.stdin")
@scenarios.dos("runtime.dos.stdin")
def case_stdin(platform, options):
    """Standard input in binary mode comes through unchanged (Ctrl-Z is a
    byte like any other); in text mode as text mode reads it, and nothing
    comes after the end."""
    inputs = {
        "line ends": b"one\r\ntwo\nthree\rfour\r\n\r\r\n" + bytes(range(256)) + b"\r",
        "ctrl-z": b"before\r\n\x1aafter\r\n",
        "long": b"\r\n".join(bytes([65 + i % 26]) * (i % 90) for i in range(200)),
        "empty": b"",
    }
    commands = []
    for mode in ("BINARY", "TEXT"):
        for piece in (1, 3, 64, 512):
            for name, data in inputs.items():
                commands.append((f"STDIN {mode} {piece}", data, name, mode))
    results = platform.run([Run(c, d) for c, d, _, _ in commands])
    for (command, data, name, mode), result in zip(commands, results):
        expected = data if mode == "BINARY" else text_reading(platform, data)
        expect(result["output"] == expected,
               f"{command} ({name}): wrote {result['output'][:60]!r}..., expected "
               f"{expected[:60]!r}...")
        expect(result["status"] == 0, f"{command} ({name}): exit status {result['status']} "
                                      "(3: a call failed, 4: bytes after the end)")


@scenarios.host("runtime.host.stderr")
@scenarios.dos("runtime.dos.stderr")
def case_stderr(platform, options):
    """Standard error is writable (in text mode: the platform's line end);
    nothing goes to standard output. (On DOS the harness sees standard error
    through its DBERR; FILES checks the bytes through a redirection too.)"""
    result = platform.run([Run("STDERR")])[0]
    expect(result["status"] == 0, f"exit status {result['status']}")
    expect(result["output"] == b"", f"standard output got {result['output']!r}")
    if result["error"] is not None:
        expected = b"RTCHECK: a line on standard error" + platform.line_end
        expect(result["error"] == expected, f"standard error got {result['error']!r}")


def run_checks(platform, command):
    result = platform.run([Run(command)])[0]
    text = result["output"].decode("latin-1")
    match = re.search(r"(\d+) passed, (\d+) failed\r?\n$", text)
    if expect(match is not None, f"{command}: no summary line"):
        expect(int(match.group(1)) > 0, f"{command}: no check passed")
        expect(match.group(2) == "0", f"{command}: {match.group(2)} checks failed")
    expect(result["status"] == 0, f"{command}: exit status {result['status']}")
    return text


@scenarios.host("runtime.host.files")
@scenarios.dos("runtime.dos.files")
def case_files(platform, options):
    """Files through handles: writes, seeks, reads, every error code for bad
    input, duplicates, standard error redirected into a file, handles running
    out (DOS: 20 a program; the host run gets a table of 40)."""
    text = run_checks(platform, f"FILES {platform.separator}")
    match = re.search(r"opened (\d+) handles", text)
    if expect(match is not None, "no count of handles"):
        expect(5 <= int(match.group(1)) <= 40, f"opened {match.group(1)} handles")


@scenarios.host("runtime.host.text")
@scenarios.dos("runtime.dos.text")
def case_text(platform, options):
    """Text mode with the platform's line end."""
    run_checks(platform, f"TEXT {platform.text_line_end}")


@scenarios.host("runtime.host.heap")
@scenarios.dos("runtime.dos.heap")
def case_heap(platform, options):
    """DosAlloc and DosHeapAvailable."""
    run_checks(platform, "HEAP")


@scenarios.host("runtime.host.strings")
@scenarios.dos("runtime.dos.strings")
def case_strings(platform, options):
    """<string.h>'s string functions (on DOS the runtime's own)."""
    run_checks(platform, "STRINGS")


if __name__ == "__main__":
    sys.exit(scenarios.main())
