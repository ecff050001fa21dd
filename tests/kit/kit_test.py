#!/usr/bin/env python3
"""The installable kit, tried as a user would.

  kit_test.py --build BUILD --source SRC --cmake cmake --ctest ctest \\
      --generator G --compiler g++ [--nm nm] [--dos]

installs the kit from the build tree into BUILD/kit and checks what it holds:
the headers, documents whose links all resolve (into the API reference as
well), the DOS harness in bin/, and
archives that export no name without one of the kit's prefixes; with --dos
it installs DOSBox-X there as the guide says (`npm ci` in the folder the
harness names). Then it builds the examples (examples/sum_records,
examples/word_counts) and a user's project of its own
(tests/kit/user_project: the host targets in every link order, a program
with the names the library's state once had, each freestanding header on
DOS, every integer type on the console, the command line, an array doubled
to 1 MB on a machine of 1100 KB) as outside projects with nothing but
find_package, and runs their host programs and host tests. A project whose
DOS program calls a function the DOS build lacks (broken_link/) must fail
to link naming it, and leave no EXE.

  kit_test.py --build BUILD --source SRC --run-dos --engine dosbox|dosbox-x

then runs the DOS programs that the first run built under the kit's own
bin/dosbox-run, which shows what they write to standard error: each example
(word_counts twice in one session, the second run meeting the first one's
table in extended memory), and the user's project's programs (ARGS with a
command as long as DOS takes, 126 characters; CLIBUSE, the C and C++
libraries, writes what its host build wrote; STACKOVR, whose stack runs into
its heap, is stopped with one line and status 139; THROWS, vector::at past
its end, with one line naming std::out_of_range and status 134).
"""

import argparse
import collections
import json
import os
import re
import shutil
import subprocess
import sys

sys.dont_write_bytecode = True   # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import dos_harness  # noqa: E402
import expectations  # noqa: E402
from expectations import expect  # noqa: E402


# The headers a user includes; nothing else may be installed (dos/ holds the
# stand-in that the DOS build's own headers need).
PUBLIC_HEADERS = {
    "xms.h", "xms_array.h", "xms_platform.h",
    "console_in.h", "console_out.h", "console_platform.h", "number_format.h",
    "dos_runtime.h", "tick_source.h",
    "standin_driver.h", "host_platform.h",
}

# What the archives may export: names with one of the kit's prefixes, its
# documented accessors, and on DOS what the compiled code needs of a C and
# C++ runtime (the C library's names, the C++ ABI's, the startup's).
PREFIXES = ("Xms", "Dos", "Console", "StandIn", "Host", "Tick", "kConsole")
ACCESSORS = {"TheConsole", "TheErrorConsole", "TheStandIn"}
RUNTIME_NAMES = {
    "memcpy", "memmove", "memset", "memcmp", "memchr", "exit", "atexit", "_exit", "abort",
    "_start", "operator new", "operator new[]", "operator delete", "operator delete[]",
    "malloc", "free", "calloc", "realloc", "_malloc_r", "_free_r", "_calloc_r", "_realloc_r",
    "open", "close", "read", "write", "lseek", "fstat", "isatty", "unlink", "sbrk",
}
# The C library (newlib) and GCC's helpers: the C standard's names and theirs.
STANDARD_ARCHIVES = {"libdos_c.a", "libdos_gcc.a"}

EXAMPLES = ["sum_records", "word_counts"]

SUMRECS_LINES = [
    "250000 records of 8 bytes in extended memory, 4096-byte window",
    "sum of values: 124875000",
    "records wrong: 0",
    "XMS status: 0",
]
NAMES_LINE = "counts[5] 1001, own names 18, XMS status 0"
HEADERS = ["<new> 23", "<cstdint> 1", "<stdint.h> 1", "<cstddef> 1", "<stddef.h> 1",
           "<string.h> 1", "<cstring> 1", "<limits> 1", "<climits> 1", "<type_traits> 1",
           "<utility> 1", "<initializer_list> 1", "<array> 1"]


def console_hex(value):
    """ConsoleOut's hexadecimal: what 32 bits hold as 32 bits, else 64."""
    bits = 32 if -2**31 <= value < 2**32 else 64
    return format(value & (2**bits - 1), "X")


def integers_lines():
    """What INTEGERS writes, worked out here from the values alone."""
    def line(name, low, high):
        return f"{name} {low} {high} {console_hex(low)} {console_hex(high)}"
    ends = [(f"int{bits}_t", -2**(bits - 1), 2**(bits - 1) - 1) for bits in (8, 16, 32, 64)]
    ends += [(f"uint{bits}_t", 0, 2**bits - 1) for bits in (8, 16, 32, 64)]
    ends += [("unsigned", 0, 2**32 - 1), ("size_t", 0, 4000000000), ("long", -2**31, 2**31 - 1),
             ("unsigned long", 0, 2**32 - 1), ("long long", -2**63, 2**63 - 1)]
    seed = 0x0123456789ABCDEF
    product = seed * 7
    return [line(*e) for e in ends] + [f"product {product} negative {-(seed >> 3)}",
                                      f"{product:>24}  7"]


# ARGS's words: quoted phrases, a backslash, and a filler that makes the DOS
# command line ("ARGS.EXE " and the words as subprocess.list2cmdline joins
# them) exactly as long as DOS takes, 126 characters.
ARGS_WORDS = ["/C", "/S", "x gamma", "C:\\DATA\\BIG.TXT", "say \"hi\""]
ARGS_WORDS.append("f" * (126 - len("ARGS.EXE " + subprocess.list2cmdline(ARGS_WORDS) + " ")))
ARGS_TAIL = subprocess.list2cmdline(ARGS_WORDS)
ARGS_LINES = [f"[{word}]" for word in ARGS_WORDS] + [f"tail [{ARGS_TAIL}]"]

ORDERS = ["order_readme", "order_platform_first", "order_console_first", "order_umbrella"]
# 262144 values of 4 bytes, doubled from 1024 with resize: the EMB holds
# them, the header and the rest of its last KB.
GROW_LINES = ["values: 262144 after 8 doublings, 0 wrong", "EMB: 1049600 bytes, 1048576 in use",
              "XMS status: 0"]


def run(args, **kwargs):
    print("$ " + " ".join(args), flush=True)
    done = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, **kwargs)
    text = done.stdout.decode("latin-1")
    if done.returncode != 0:
        print(text)
    return done.returncode, text


def kit_dir(options):
    return os.path.join(options.build, "kit")


def project_dir(options, name):
    return os.path.join(options.build, "kit-projects", name)


def clibuse_output_path(options):
    return os.path.join(options.build, "kit-projects", "clibuse-host.txt")


def words_text_path(options):
    return os.path.join(options.build, "kit-projects", "words.txt")


# --- what the kit holds ---------------------------------------------------

def install(options, kit):
    shutil.rmtree(kit, ignore_errors=True)
    status, _ = run([options.cmake, "--install", options.build, "--prefix", kit])
    if not expect(status == 0, "the kit did not install"):
        return False
    headers = set(os.listdir(os.path.join(kit, "include", "xmsarray")))
    wanted = PUBLIC_HEADERS | ({"dos"} if options.dos else set())
    expect(headers == wanted,
           f"installed headers: {sorted(headers - wanted)} more, {sorted(wanted - headers)} missing")
    doc = "share/doc/xmsarray"
    needed = ["lib/cmake/XmsArray/XmsArrayConfig.cmake", "lib/xmsarray/host/libxms.a",
              f"{doc}/README.md", f"{doc}/docs/library.md", f"{doc}/docs/dos-build.md",
              f"{doc}/docs/performance.md", f"{doc}/api/index.html", f"{doc}/api/xms_8h.html",
              f"{doc}/examples/sum_records/CMakeLists.txt",
              f"{doc}/examples/word_counts/CMakeLists.txt",
              "share/xmsarray/dosbox-run/dosbox-x-session.js",
              "share/xmsarray/dosbox-run/package.json",
              "share/xmsarray/dosbox-run/package-lock.json"]
    if options.dos:
        needed += ["lib/xmsarray/dos/dos_exe.ld", "lib/xmsarray/dos/libdos_platform.a",
                   "lib/xmsarray/dos/libdos_c.a", "lib/xmsarray/dos/libdos_gcc.a",
                   "include/xmsarray/dos/bits/c++config.h", "include/xmsarray/dos/bits/os_defines.h",
                   "include/xmsarray/dos/c/stdio.h", "include/xmsarray/dos/libc/newlib.h",
                   "share/xmsarray/dosbox-run/DBERR.EXE"]
    for what in needed:
        expect(os.path.exists(os.path.join(kit, what)), f"the kit has no {what}")
    harness = os.path.join(kit, "bin", "dosbox-run")
    expect(os.access(harness, os.X_OK), "the kit has no runnable bin/dosbox-run")
    return True


def check_links(kit):
    """Every relative link of every installed document names a file there."""
    root = os.path.join(kit, "share", "doc", "xmsarray")
    checked = 0
    for folder, _, files in os.walk(root):
        for name in files:
            if not name.endswith(".md"):
                continue
            path = os.path.join(folder, name)
            with open(path, encoding="utf-8") as f:
                text = f.read()
            for target in re.findall(r"\]\(([^)\s]+)\)", text):
                if re.match(r"^[a-z]+:", target) or target.startswith("#"):
                    continue
                checked += 1
                where = os.path.normpath(os.path.join(folder, target.split("#")[0]))
                expect(os.path.exists(where),
                       f"{os.path.relpath(path, root)} links {target}, which the kit does not hold")
    expect(checked >= 20, f"only {checked} links checked in {root}")


def leading_name(symbol):
    """The identifier a demangled symbol begins with ("XmsArrayBase" of
    "XmsArrayBase::release()", "operator new" of "operator new(unsigned int)")."""
    if symbol.startswith("operator "):
        return re.match(r"operator [a-z]+(\[\])?", symbol).group(0)
    return re.match(r"[A-Za-z_.$][A-Za-z0-9_.$]*", symbol).group(0)


def check_exported_names(options, kit):
    archives = []
    for folder, _, files in os.walk(os.path.join(kit, "lib", "xmsarray")):
        archives += [os.path.join(folder, f) for f in files if f.endswith(".a")]
    expect(len(archives) == (8 if options.dos else 3), f"archives: {archives}")
    for archive in sorted(archives):
        if os.path.basename(archive) in STANDARD_ARCHIVES:
            continue
        done = subprocess.run([options.nm, "-g", "--defined-only", "-C", archive],
                              stdout=subprocess.PIPE, check=True)
        dos = os.sep + "dos" + os.sep in archive
        for line in done.stdout.decode().splitlines():
            match = re.match(r"^[0-9a-f]+ ([A-Za-z]) (.*)$", line)
            if not match:
                continue
            symbol = match.group(2)
            first = leading_name(symbol)
            # Compiler-made template instances of the standard library (host).
            if first in ("std", "__gnu_cxx", "DW.ref.__gxx_personality_v0"):
                continue
            fine = (first.startswith(PREFIXES) or first in ACCESSORS or
                    (dos and (first in RUNTIME_NAMES or first.startswith("__"))))
            expect(fine, f"{os.path.basename(archive)} exports {symbol}, "
                         "which has none of the kit's prefixes")


# --- outside projects -----------------------------------------------------

def build_project(options, kit, source, build):
    shutil.rmtree(build, ignore_errors=True)
    status, _ = run([options.cmake, "-S", source, "-B", build, "-G", options.generator,
                     f"-DCMAKE_CXX_COMPILER={options.compiler}", f"-DCMAKE_PREFIX_PATH={kit}",
                     "-DCMAKE_BUILD_TYPE=RelWithDebInfo", "-DCMAKE_EXPORT_COMPILE_COMMANDS=ON"])
    if not expect(status == 0, f"{source} did not configure against the kit"):
        return False
    status, _ = run([options.cmake, "--build", build, "-j4"])
    if not expect(status == 0, f"{source} did not build against the kit"):
        return False
    # Nothing of this source tree but the project itself was used.
    tree = os.path.realpath(options.source)
    allowed = (os.path.realpath(kit), os.path.realpath(source), os.path.realpath(build))
    with open(os.path.join(build, "compile_commands.json")) as f:
        for entry in json.load(f):
            for word in entry["command"].split():
                for prefix in ("-I", "-isystem", "-iquote", ""):
                    if word.startswith(prefix + "/"):
                        path = os.path.realpath(word[len(prefix):])
                        break
                else:
                    continue
                if path.startswith(tree + os.sep):
                    expect(path.startswith(allowed),
                           f"{entry['file']} is compiled with {word}, which is outside the kit")
    if options.dos:
        for exe in re.findall(r"add_dos_program\((\w+)", open(os.path.join(source, "CMakeLists.txt")).read()):
            expect(os.path.exists(os.path.join(build, "dos", exe + ".EXE")),
                   f"{source} made no {exe}.EXE")
    return True


def run_program(path, lines, status=0, stdin=None, arguments=(), machine=None):
    env = dict(os.environ, XMS_STANDIN=machine) if machine else None
    with open(stdin, "rb") if stdin else open(os.devnull, "rb") as f:
        done = subprocess.run([path, *arguments], stdin=f, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, env=env)
    text = done.stdout.decode("latin-1")
    expected = "".join(line + "\n" for line in lines)
    expect(text == expected, f"{os.path.basename(path)} wrote {text!r}, expected {expected!r}")
    expect(done.returncode == status,
           f"{os.path.basename(path)}: exit status {done.returncode}, expected {status}")


def run_tests(options, build, count):
    status, text = run([options.ctest, "--test-dir", build, "--output-on-failure"])
    expect(status == 0, f"the host tests of {build} failed")
    expect(f"100% tests passed, 0 tests failed out of {count}" in text,
           f"{build} did not run {count} tests")


def write_words(path):
    """A text of 5000 different words (some in capitals, some over 19
    letters), each coming a different number of times, scattered."""
    letters = "abcdefghijklmnopqrstuvwxyz"
    vocabulary = []
    for k in range(5000):
        word, v = "", k * 7 + 3
        while v:
            word += letters[v % 26]
            v //= 26
        vocabulary.append(word * (6 if k % 400 == 0 else 1))
    words = []
    for k, word in enumerate(vocabulary):
        words += [word.upper() if k % 9 == 0 else word] * (1 + (k * 37) % 29)
    order = sorted(range(len(words)), key=lambda i: (i * 2654435761) % 4294967296)
    lines = [" ".join(words[i] for i in order[at:at + 11]) + ", and so on."
             for at in range(0, len(order), 11)]
    with open(path, "w", newline="\r\n") as f:
        f.write("\n".join(lines) + "\n")


def wordcnt_lines(path):
    """WORDCNT's output for the text, counted here: runs of letters without
    case, the first 19 letters of each."""
    with open(path, encoding="ascii") as f:
        words = [w.lower()[:19] for w in re.findall(r"[A-Za-z]+", f.read())]
    counts = collections.Counter(words)
    capacity, growths = 1024, 0
    while len(counts) * 4 > capacity * 3:
        capacity, growths = capacity * 2, growths + 1
    best = sorted(counts.items(), key=lambda item: (-item[1], item[0]))[:10]
    return ([f"words: {len(words)}", f"different words: {len(counts)}",
             f"table: {capacity} entries of 24 bytes, grown {growths} times"] +
            [f"{n:8} {w}" for w, n in best] + ["XMS status: 0"])


def check_host(options):
    sumrecs = project_dir(options, "sum_records")
    run_program(os.path.join(sumrecs, "sumrecs"), SUMRECS_LINES)
    run_tests(options, sumrecs, 3)
    wordcnt = project_dir(options, "word_counts")
    run_program(os.path.join(wordcnt, "wordcnt"), wordcnt_lines(words_text_path(options)),
                stdin=words_text_path(options))
    run_tests(options, wordcnt, 5)
    user = project_dir(options, "user_project")
    for program in ORDERS:
        run_program(os.path.join(user, program), [NAMES_LINE])
    run_program(os.path.join(user, "headers"), HEADERS)
    run_program(os.path.join(user, "integers"), integers_lines())
    run_program(os.path.join(user, "args"), ARGS_LINES, arguments=ARGS_WORDS)
    # Doubling to 1 MB fits a machine of 1100 KB: the array grows where it lies.
    run_program(os.path.join(user, "grow"), GROW_LINES, machine="memory=1100")
    # CLIBUSE's host output is what its DOS build must write.
    done = subprocess.run([os.path.join(user, "clibuse")], stdout=subprocess.PIPE)
    expect(done.returncode == 0 and done.stdout.count(b"\n") >= 10,
           f"clibuse: status {done.returncode}, output {done.stdout!r}")
    with open(clibuse_output_path(options), "wb") as f:
        f.write(done.stdout)


def set_up_dosbox_x(kit):
    """As the guide tells a user: without DOSBox-X the kit's harness names the
    kit's own folder to run `npm ci` in (and nothing of this source tree),
    and `npm ci` there, with what the kit installed, installs it (from npm's
    cache where the set-up script already filled it)."""
    helpers = os.path.realpath(os.path.join(kit, "share", "xmsarray", "dosbox-run"))
    done = subprocess.run([os.path.join(kit, "bin", "dosbox-run"), "--engine", "dosbox-x", "VER"],
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    message = done.stderr.decode("latin-1")
    expect(done.returncode == 1 and f'run "npm ci" in {helpers}' in message and
           "setup.sh" not in message,
           f"the kit's harness without DOSBox-X: status {done.returncode}, {message!r}")
    status, _ = run(["npm", "ci", "--no-audit", "--no-fund", "--prefer-offline",
                     "--loglevel=error"], cwd=helpers)
    expect(status == 0 and os.path.isfile(
        os.path.join(helpers, "node_modules", "emulators", "dist", "wdosbox-x.wasm")),
        f"npm ci in {helpers} did not install DOSBox-X")


def build_all(options):
    kit = kit_dir(options)
    if not install(options, kit):
        return
    check_links(kit)
    check_exported_names(options, kit)
    if options.dos:
        set_up_dosbox_x(kit)
    os.makedirs(os.path.join(options.build, "kit-projects"), exist_ok=True)
    write_words(words_text_path(options))
    built = True
    for name in EXAMPLES:
        built = build_project(options, kit, os.path.join(options.source, "examples", name),
                              project_dir(options, name)) and built
    built = build_project(options, kit, os.path.join(options.source, "tests", "kit", "user_project"),
                          project_dir(options, "user_project")) and built
    if built:
        check_host(options)
    check_broken_link(options, kit)


def check_broken_link(options, kit):
    """A DOS link that fails names the missing function and leaves no EXE,
    not even one an earlier build made."""
    source = os.path.join(options.source, "tests", "kit", "broken_link")
    build = project_dir(options, "broken_link")
    shutil.rmtree(build, ignore_errors=True)
    status, _ = run([options.cmake, "-S", source, "-B", build, "-G", options.generator,
                     f"-DCMAKE_CXX_COMPILER={options.compiler}", f"-DCMAKE_PREFIX_PATH={kit}"])
    if not expect(status == 0, "broken_link did not configure against the kit"):
        return
    stale = os.path.join(build, "dos", "BROKEN.EXE")
    os.makedirs(os.path.dirname(stale), exist_ok=True)
    with open(stale, "wb") as f:
        f.write(b"MZ an EXE of an earlier build")
    status, text = run([options.cmake, "--build", build])
    expect(status != 0, "broken_link built, though it calls time()")
    expect(re.search(r"undefined reference to [`']time'", text) is not None,
           "the failed link does not name time()")
    expect(not os.path.exists(stale), "the failed link left BROKEN.EXE behind")


# --- the DOS half, under the kit's own harness ------------------------------

def kit_harness(options):
    """The kit's bin/dosbox-run, with its DBERR.EXE (not this build's) and,
    for DOSBox-X, the npm package that `npm ci` installed in the kit
    (set_up_dosbox_x)."""
    os.environ.pop("DOSBOX_RUN_DBERR", None)
    return dos_harness.Harness(os.path.join(kit_dir(options), "bin", "dosbox-run"), options.engine)


def dos_lines(lines):
    return "".join(line + "\r\n" for line in lines)


def expect_run(result, what, output, status, error=""):
    print(f"{what} under {dos_harness.ENGINE_NAMES[result['engine']]}: exit status "
          f"{result['status']}\n{result['output']}", end="")
    expect(result["output"] == output, f"{what} wrote {result['output']!r}, expected {output!r}")
    if isinstance(error, re.Pattern):
        expect(result["error"] is not None and error.fullmatch(result["error"]),
               f"{what} wrote {result['error']!r} to standard error")
    else:
        expect(result["error"] == error, f"{what} wrote {result['error']!r} to standard error, "
                                         f"expected {error!r}")
    expect(result["status"] == status, f"{what}: exit status {result['status']}, expected {status}")


def check_dos(options):
    dos = {name: os.path.join(project_dir(options, name), "dos")
           for name in EXAMPLES + ["user_project"]}
    programs = [os.path.join(dos["sum_records"], "SUMRECS.EXE"),
                os.path.join(dos["word_counts"], "WORDCNT.EXE"),
                os.path.join(dos["user_project"], "NAMES.EXE"),
                os.path.join(dos["user_project"], "HEADERS.EXE"),
                os.path.join(dos["user_project"], "INTEGERS.EXE"),
                os.path.join(dos["user_project"], "ARGS.EXE"),
                os.path.join(dos["user_project"], "GROW.EXE"),
                os.path.join(dos["user_project"], "CLIBUSE.EXE"),
                os.path.join(dos["user_project"], "STACKOVR.EXE"),
                os.path.join(dos["user_project"], "THROWS.EXE")]
    for exe in programs:
        if not expect(os.path.exists(exe), f"no {exe}: kit.examples did not build it"):
            return
    harness = kit_harness(options)

    for memsize, lines, status, error in [
            (16, SUMRECS_LINES, 0, ""),
            (2, [], 1, re.compile(r"SUMRECS: not enough extended memory "
                                  r"\(2002944 bytes wanted, \d+ free\)\r\n"))]:
        result = harness.run(programs[:1], ["SUMRECS.EXE"], memsize=memsize, timeout=120)[0]
        result["engine"] = options.engine
        expect_run(result, f"SUMRECS.EXE on {memsize} MB", dos_lines(lines), status, error)

    # Twice in one session: the second table lies where the first one's
    # entries still are (no driver clears memory).
    text = words_text_path(options)
    results = harness.run(programs[1:2], [f"WORDCNT.EXE < {text}"] * 2, timeout=300)
    for number, result in enumerate(results, start=1):
        result["engine"] = options.engine
        expect_run(result, f"WORDCNT.EXE, run {number}", dos_lines(wordcnt_lines(text)), 0)

    # The longest command DOS takes, through the harness that adds its own
    # redirections and DBERR (which shows ARGS's standard error).
    command = "ARGS.EXE " + ARGS_TAIL
    expect(len(command) == 126, f"the ARGS command has {len(command)} characters")
    with open(clibuse_output_path(options), "rb") as f:
        clibuse = f.read().decode("latin-1").splitlines()
    results = harness.run(programs[2:],
                          ["NAMES.EXE", "HEADERS.EXE", "INTEGERS.EXE", command, "GROW.EXE",
                           "CLIBUSE.EXE", "STACKOVR.EXE", "THROWS.EXE"], timeout=120)
    for result, lines, error in zip(results,
                                    [[NAMES_LINE], HEADERS, integers_lines(), ARGS_LINES, GROW_LINES,
                                     clibuse],
                                    ["", "", "", f"ARGS: {len(ARGS_WORDS)} words\r\n", "", ""]):
        result["engine"] = options.engine
        expect_run(result, result["command"][:40], dos_lines(lines), 0, error)
    # The stack ran into the heap: stopped before it printed, through the
    # exit hooks.
    result = results[6]
    result["engine"] = options.engine
    expect_run(result, "STACKOVR.EXE", "", 139, "stack overflow: the stack ran into the heap\r\n")
    # A throw of the C++ library: one line, status 134, nothing printed.
    result = results[7]
    result["engine"] = options.engine
    expect_run(result, "THROWS.EXE", "", 134,
               "std::out_of_range: vector::_M_range_check: __n (which is 5) >= "
               "this->size() (which is 3)\r\n")


parser = argparse.ArgumentParser(description=__doc__,
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
parser.add_argument("--build", required=True, help="the build tree to install from")
parser.add_argument("--source", required=True, help="this source tree")
parser.add_argument("--cmake")
parser.add_argument("--ctest")
parser.add_argument("--generator")
parser.add_argument("--compiler")
parser.add_argument("--nm", default="nm")
parser.add_argument("--dos", action="store_true",
                    help="the kit has the DOS parts: check them and the projects' DOS builds")
parser.add_argument("--run-dos", action="store_true",
                    help="only run the DOS programs that a run without it built")
parser.add_argument("--engine", choices=dos_harness.ENGINES, default="dosbox")
options = parser.parse_args()

if options.run_dos:
    check_dos(options)
else:
    missing = [name for name in ("cmake", "ctest", "generator", "compiler")
               if getattr(options, name) is None]
    if missing:
        parser.error("building the projects needs " + ", ".join("--" + m for m in missing))
    build_all(options)
sys.exit(expectations.exit_status())
