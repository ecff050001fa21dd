#!/usr/bin/env python3
"""The C library of the DOS programs checked through CLIBCHK, on the host
(clib_check, on the host's C library: the tables' expectations hold there
too) and on DOS (each test registered at its case, tests/support/scenario.py):

  clib_tests.py --host-program CLIBCHK=build/bin/clib_check ... --host CASE
  clib_tests.py --dos --harness tools/dosbox-run --programs build/dos \\
      --host-program CLIBCHK=build/bin/clib_check [--engine dosbox|dosbox-x] CASE

Each group prints "P passed, F failed"; the helpers' case holds the DOS
program's results against the host build's. Prints what it ran and every
mismatch; exit status 0 when all held.
"""

import os
import re
import subprocess
import sys

sys.dont_write_bytecode = True   # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import scenario  # noqa: E402
from expectations import expect  # noqa: E402
from platforms import Run  # noqa: E402

# On DOS the groups make four programs, each under 64 KB of code
# (clibcheck_main.cpp): CLIBFMT (FORMAT), CLIBIO (STDIO), CLIBSCAN (SCAN) and
# CLIBCHK (the rest); on the host one build, clib_check, stands for all four.
PROGRAM_OF_GROUP = {"FORMAT": "CLIBFMT", "STDIO": "CLIBIO", "SCAN": "CLIBSCAN"}
scenarios = scenario.Scenarios(__doc__, programs=("CLIBCHK", "CLIBFMT", "CLIBIO", "CLIBSCAN"))


def run_program(platform, words):
    """CLIBCHK's group words[0] on the platform, its program's output with
    LF line ends."""
    program = PROGRAM_OF_GROUP.get(words[0], "CLIBCHK")
    result = platform.run([Run(words, program=program)], timeout=300)[0]
    return {"output": result["output"].decode("latin-1").replace("\r\n", "\n"),
            "error": (result["error"] or b"").decode("latin-1").replace("\r\n", "\n"),
            "status": result["status"]}


def run_group(platform, *words):
    result = run_program(platform, list(words))
    print(f"> CLIBCHK {' '.join(words)}  [exit status {result['status']}]")
    print(result["output"], end="")
    if result["error"]:
        print("[standard error]\n" + result["error"], end="")
    match = re.search(r"^(\d+) passed, (\d+) failed$", result["output"], re.MULTILINE)
    if expect(match is not None, f"{' '.join(words)}: no summary line"):
        expect(int(match.group(1)) > 0, f"{' '.join(words)}: no check passed")
        expect(match.group(2) == "0", f"{' '.join(words)}: {match.group(2)} checks failed")
    expect(result["status"] == 0, f"{' '.join(words)}: exit status {result['status']}")
    return result


@scenarios.host("clib.host.format")
@scenarios.dos("clib.dos.format")
def case_format(platform, options):
    """printf's conversions, flags, widths, precisions and sizes; the rest of
    its family, the stream forms on standard output."""
    result = run_group(platform, "FORMAT")
    expect("printf 1 line\nfprintf 2.5\nvprintf ff\nvfprintf -5\nputs\n!\n" in result["output"],
           "the stream forms' lines are not on standard output")


@scenarios.host("clib.host.scan")
@scenarios.dos("clib.dos.scan")
def case_scan(platform, options):
    """sscanf."""
    run_group(platform, "SCAN")


@scenarios.host("clib.host.convert")
@scenarios.dos("clib.dos.convert")
def case_convert(platform, options):
    """strtol, strtoul, strtoll, strtoull, strtoimax, strtoumax, atoi, atol,
    atoll, strtod, atof."""
    run_group(platform, "CONVERT")


@scenarios.host("clib.host.ctype")
@scenarios.dos("clib.dos.ctype")
def case_ctype(platform, options):
    """Every <ctype.h> class and case mapping from EOF to 255."""
    run_group(platform, "CTYPE")


@scenarios.host("clib.host.stdlib")
@scenarios.dos("clib.dos.stdlib")
def case_stdlib(platform, options):
    """abs, labs, llabs, imaxabs, div, ldiv, lldiv, imaxdiv, qsort, bsearch,
    rand, srand, malloc, calloc, realloc, free."""
    run_group(platform, "STDLIB")


@scenarios.host("clib.host.strings")
@scenarios.dos("clib.dos.strings")
def case_strings(platform, options):
    """strtok, strdup, strndup, strnlen, strerror, strcoll, strxfrm (the other
    string functions: RTCHECK STRINGS)."""
    run_group(platform, "STRINGS")


@scenarios.host("clib.host.stdio")
@scenarios.dos("clib.dos.stdio")
def case_stdio(platform, options):
    """Files through FILE in text and binary mode, positions, flags, buffers,
    errors, remove, fileno; perror's line on standard error."""
    result = run_group(platform, "STDIO", platform.text_line_end)
    expect(result["error"] == "perror: No such file or directory\n",
           f"perror wrote {result['error']!r} to standard error")


@scenarios.dos("clib.dos.helpers")
def case_helpers(platform, options):
    """GCC's 64-bit helpers (division, remainder, bit counts, shifts,
    conversions, powers) on edge values: the DOS program's results are the
    host build's, line for line."""
    result = run_program(platform, ["HELPERS"])
    done = subprocess.run([platform.host_program("CLIBCHK"), "HELPERS"], stdout=subprocess.PIPE,
                          timeout=60)
    wanted = done.stdout.decode("latin-1").splitlines()
    got = result["output"].splitlines()
    print(f"> CLIBCHK HELPERS: {len(got)} lines, the host's {len(wanted)}")
    expect(len(wanted) > 400, f"the host build printed only {len(wanted)} lines")
    differing = [(w, g) for w, g in zip(wanted, got) if w != g]
    for w, g in differing[:10]:
        print(f"host: {w}\nDOS:  {g}")
    expect(not differing and len(got) == len(wanted),
           f"{len(differing)} of {len(wanted)} lines differ from the host's, {len(got)} lines")
    expect(result["status"] == 0, f"exit status {result['status']}")


if __name__ == "__main__":
    sys.exit(scenarios.main())
