"""DOS commands under one engine of tools/dosbox-run, for the Python tests.

A test script that runs DOS programs takes --harness and --engine (see
add_arguments) and runs its commands through Harness.run; CMake registers the
script once per engine (tests/support/dos_engines.cmake), so that a failure
names the engine:

    sys.dont_write_bytecode = True
    sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
    import dos_harness
    ...
    harness = dos_harness.Harness(options.harness, options.engine)
    results = harness.run(["build/dos/XMSAVAIL.EXE"], ["XMSAVAIL.EXE"])

Each result is {"command", "output" (the bytes as Latin-1 text), "status"}.
On both engines the output is byte for byte (the harness's --capture file).
"""

import json
import os
import subprocess
import sys
import tempfile

ENGINES = ("dosbox", "dosbox-x")
ENGINE_NAMES = {"dosbox": "DOSBox 0.74", "dosbox-x": "DOSBox-X"}


def add_arguments(parser, harness_required=True):
    parser.add_argument("--harness", required=harness_required, help="tools/dosbox-run")
    parser.add_argument("--engine", choices=ENGINES, default="dosbox",
                        help="the emulator, and so the XMS driver (default dosbox)")


def add_platform_arguments(parser, program):
    """For a script that runs one program on the host or under DOS:
    --host PATH (the host build) or --dos with --harness, --engine and
    --programs (the directory of the .EXE files)."""
    where = parser.add_mutually_exclusive_group(required=True)
    where.add_argument("--host", metavar="PROGRAM", help=f"the host build of {program}")
    where.add_argument("--dos", action="store_true", help=f"{program} under the DOS harness")
    add_arguments(parser, harness_required=False)
    parser.add_argument("--programs", help="the directory of the .EXE files")


def parse_platform_arguments(parser):
    """parser.parse_args(), refusing --dos without --harness and --programs."""
    options = parser.parse_args()
    if options.dos and not (options.harness and options.programs):
        parser.error("--dos needs --harness and --programs")
    return options


class HarnessFailed(SystemExit):
    """The harness could not run the session (engine missing, failed, hung)."""


class Harness:
    def __init__(self, path, engine="dosbox", options=()):
        self.path = path
        self.engine = engine
        self.options = list(options)   # more harness options, for every run

    def run(self, files, commands, memsize=None, xms=True, cputype=None, keys=None,
            timeout=None, capture=None, attempts=None, save=None):
        """Runs the commands in one session with the files on C:; returns
        their results in order. Raises HarnessFailed, naming the engine, when
        the harness fails (its messages are on standard error). attempts: how
        often DOSBox-X's session is run when the engine throws an error;
        save: a directory for the files left on C:."""
        args = [self.path, "--json", "--engine", self.engine] + self.options
        if attempts is not None:
            args += ["--attempts", str(attempts)]
        if save is not None:
            args += ["--save", save]
        if memsize is not None:
            args += ["--memsize", str(memsize)]
        if not xms:
            args.append("--no-xms")
        if cputype is not None:
            args += ["--cputype", cputype]
        if timeout is not None:
            args += ["--timeout", str(timeout)]
        if capture is not None:
            args += ["--capture", capture]
        with tempfile.TemporaryDirectory() as directory:
            if keys is not None:
                keys_path = os.path.join(directory, "keys.json")
                with open(keys_path, "w") as f:
                    json.dump(keys, f)
                args += ["--keys", keys_path]
            for path in files:
                args += ["--file", path]
            done = subprocess.run(args + list(commands), stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE)
        sys.stderr.write(done.stderr.decode("latin-1"))
        if done.returncode != 0:
            raise HarnessFailed(f"dosbox-run --engine {self.engine} "
                                f"({ENGINE_NAMES[self.engine]}) failed with status "
                                f"{done.returncode}")
        return json.loads(done.stdout)
