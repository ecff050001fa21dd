"""DOS commands under one engine of tools/dosbox-run, for the Python tests
and benchmarks.

A script that runs DOS programs takes the engine as an option (the scenario
scripts through tests/support/scenario.py, which CMake registers once per
engine, so that a failure names the engine) and runs its commands through
Harness.run:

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
