#!/usr/bin/env python3
"""The installable kit, tried as a user would: installs it from the build tree
into BUILD/kit, builds an example as an outside project against it with
nothing but find_package and runs the example's host program and host tests;
then, as a test of its own on each engine, runs the example's DOS program
under the DOS harness, checking their output.

  kit_test.py --build BUILD --example examples/sum_records --cmake cmake ... [--dos]
  kit_test.py --build BUILD --run-dos --harness tools/dosbox-run --engine dosbox|dosbox-x
"""

import argparse
import json
import os
import shutil
import subprocess
import sys

sys.dont_write_bytecode = True   # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import dos_harness  # noqa: E402
import expectations  # noqa: E402
from expectations import expect  # noqa: E402


# The headers a user includes; nothing else may be installed.
PUBLIC_HEADERS = {
    "xms.h", "xms_array.h", "xms_platform.h",
    "console_in.h", "console_out.h", "console_platform.h", "number_format.h",
    "dos_runtime.h", "tick_source.h",
    "standin_driver.h", "host_platform.h",
}

SUMRECS_LINES = [
    "250000 records of 8 bytes in extended memory, 4096-byte window",
    "sum of values: 124875000",
    "records wrong: 0",
    "XMS status: 0",
]



def run(args, **kwargs):
    print("$ " + " ".join(args), flush=True)
    done = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, **kwargs)
    text = done.stdout.decode("latin-1")
    if done.returncode != 0:
        print(text)
    return done.returncode, text


def install(options, kit):
    shutil.rmtree(kit, ignore_errors=True)
    status, _ = run([options.cmake, "--install", options.build, "--prefix", kit])
    if not expect(status == 0, "the kit did not install"):
        return False
    headers = set(os.listdir(os.path.join(kit, "include", "xmsarray")))
    expect(headers == PUBLIC_HEADERS,
           f"installed headers: {sorted(headers - PUBLIC_HEADERS)} more, "
           f"{sorted(PUBLIC_HEADERS - headers)} missing")
    for what in ["lib/cmake/XmsArray/XmsArrayConfig.cmake", "lib/xmsarray/host/libxms.a",
                 "share/doc/xmsarray/library.md",
                 "share/doc/xmsarray/examples/sum_records/CMakeLists.txt"] + \
                (["lib/xmsarray/dos/dos_exe.ld", "lib/xmsarray/dos/libdos_platform.a"]
                 if options.dos else []):
        expect(os.path.exists(os.path.join(kit, what)), f"the kit has no {what}")
    return True


def build_example(options, kit, build):
    shutil.rmtree(build, ignore_errors=True)
    status, _ = run([options.cmake, "-S", options.example, "-B", build, "-G", options.generator,
                     f"-DCMAKE_CXX_COMPILER={options.compiler}", f"-DCMAKE_PREFIX_PATH={kit}",
                     "-DCMAKE_BUILD_TYPE=RelWithDebInfo", "-DCMAKE_EXPORT_COMPILE_COMMANDS=ON"])
    if not expect(status == 0, "the example did not configure against the kit"):
        return False
    status, _ = run([options.cmake, "--build", build, "-j4"])
    if not expect(status == 0, "the example did not build against the kit"):
        return False
    # Nothing of this source tree but the example itself was used.
    tree = os.path.realpath(options.source)
    allowed = (os.path.realpath(kit), os.path.realpath(options.example), os.path.realpath(build))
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
    return True


def check_host(options, build):
    status, text = run([os.path.join(build, "sumrecs")])
    expected = "".join(line + "\n" for line in SUMRECS_LINES)
    expect(text == expected, f"sumrecs wrote {text!r}, expected {expected!r}")
    expect(status == 0, f"sumrecs: exit status {status}")
    status, text = run([options.ctest, "--test-dir", build, "--output-on-failure"])
    expect(status == 0, "the example's host tests failed")
    expect("100% tests passed, 0 tests failed out of 3" in text, "the example did not run 3 tests")


def check_dos(options, build):
    exe = os.path.join(build, "dos", "SUMRECS.EXE")
    if not expect(os.path.exists(exe), f"no {exe}: kit.first_example did not build it"):
        return
    harness = dos_harness.Harness(options.harness, options.engine)
    for memsize, lines, status in [(16, SUMRECS_LINES, 0), (2, [], 1)]:
        result = harness.run([exe], ["SUMRECS.EXE"], memsize=memsize)[0]
        print(f"SUMRECS.EXE on {memsize} MB under {dos_harness.ENGINE_NAMES[options.engine]}: "
              f"exit status {result['status']}\n{result['output']}", end="")
        expected = "".join(line + "\r\n" for line in lines)
        expect(result["output"] == expected,
               f"SUMRECS.EXE (memsize {memsize}) wrote {result['output']!r}, expected {expected!r}")
        expect(result["status"] == status,
               f"SUMRECS.EXE (memsize {memsize}): exit status {result['status']}, expected {status}")


parser = argparse.ArgumentParser(description=__doc__,
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
parser.add_argument("--build", required=True, help="the build tree to install from")
parser.add_argument("--source", help="this source tree")
parser.add_argument("--example", help="the example's source folder")
parser.add_argument("--cmake")
parser.add_argument("--ctest")
parser.add_argument("--generator")
parser.add_argument("--compiler")
parser.add_argument("--dos", action="store_true",
                    help="the kit has the DOS parts: check them and the example's DOS build")
parser.add_argument("--run-dos", action="store_true",
                    help="only run the DOS program that a run without it built")
dos_harness.add_arguments(parser, harness_required=False)
options = parser.parse_args()

kit = os.path.join(options.build, "kit")
example_build = os.path.join(options.build, "kit-example")
if options.run_dos:
    if not options.harness:
        parser.error("--run-dos needs --harness")
    check_dos(options, example_build)
else:
    missing = [name for name in ("source", "example", "cmake", "ctest", "generator", "compiler")
               if getattr(options, name) is None]
    if missing:
        parser.error("building the example needs " + ", ".join("--" + m for m in missing))
    if install(options, kit) and build_example(options, kit, example_build):
        check_host(options, example_build)
        if options.dos:
            expect(os.path.exists(os.path.join(example_build, "dos", "SUMRECS.EXE")),
                   "the example made no SUMRECS.EXE")
sys.exit(expectations.exit_status())
