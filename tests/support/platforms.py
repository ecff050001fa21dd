"""The two platforms every scenario script runs its programs on
(tests/support/scenario.py makes the one a test names and hands it to the
case):

- Host: each program's host build, on the stand-in XMS driver, as a process
  in a folder of its own; the stand-in's machine (XMS_STANDIN) as the run
  asks.
- Dos: the DOS programs under one engine of tools/dosbox-run (DOSBox 0.74
  or DOSBox-X, each with its own XMS driver), one session a call, with the
  machine's memory as the run asks.

Both run a list of Runs alike, and say of each whether the program gave its
extended memory back (freed): on the host from the stand-in's log of the
driver's calls (the EMB, if one was taken, freed by the last call), on DOS
from XMSPROBE FREE, which must answer after each run what it answered
before the first:

    results = platform.run([Run(["/R", "A.TXT"]), Run([], stdin=b"b\\na\\n")],
                           {"A.TXT": data})

Each result is a dict: program, words, command (as typed at DOS), output
and error (bytes; error None where it was not seen), status, freed, took
(host: whether the program took an EMB; DOS: None) and moves (host: the
driver's moves, function 0Bh; DOS: None). Programs are named by
their DOS names; a host run takes the program's host build, which CMake
names (--host-program NAME=FILE). Dos.session runs a session of commands as
typed, for the cases that look at a whole DOS session themselves.
"""

import os
import re
import subprocess
import tempfile

import dos_harness
from expectations import expect

# The DOS programs the platform runs itself: XMSPROBE FREE, the freed check.
DOS_TOOLS = ("XMSPROBE",)


class Run:
    """One run of a program: the words after its name (a list; or a string,
    the command's tail as typed at DOS, which the host splits as the
    runtime does), its standard input (bytes) or None, and the program's
    DOS name (None: the script's first program). In a Dos run list a string
    is a command for DOS's shell (SET, MD ...), run as typed."""

    def __init__(self, words=(), stdin=None, program=None):
        self.words = words
        self.stdin = stdin
        self.program = program


def dos_words(line):
    """The words a program sees in a command tail, by the runtime's rule:
    blanks and tabs separate words outside double quotes, which are not
    part of the word; backslashes are ordinary but before a quote, where
    each pair is one backslash and an odd one makes the quote ordinary."""
    words, word, in_word, quoted, at = [], "", False, False, 0
    while at < len(line):
        c = line[at]
        if c in " \t" and not quoted:
            if in_word:
                words.append(word)
            word, in_word = "", False
            at += 1
            continue
        in_word = True
        if c == "\\":
            run = len(line[at:]) - len(line[at:].lstrip("\\"))
            at += run
            if at < len(line) and line[at] == '"':
                word += "\\" * (run // 2)
                if run % 2:
                    word += '"'
                    at += 1
            else:
                word += "\\" * run
            continue
        if c == '"':
            quoted = not quoted
        else:
            word += c
        at += 1
    if in_word:
        words.append(word)
    return words


def command_line(program, words):
    """The run as typed at DOS: NAME.EXE and its tail."""
    tail = words if isinstance(words, str) else " ".join(words)
    return f"{program}.EXE {tail}".rstrip()


def standin_freed(log):
    """(took, freed, moves) from the stand-in's log of one process: whether
    it took an EMB (09h, success); whether the EMB, if one was taken, was
    freed by the last call (0Ah, success); how many moves (0Bh) it made."""
    calls = [c for c in log.splitlines() if c.startswith("call ")]
    took = any(c.startswith("call 09") and "ax=0001" in c for c in calls)
    freed = not took or (calls[-1].startswith("call 0A") and "ax=0001" in calls[-1])
    return took, freed, sum(c.startswith("call 0B") for c in calls)


def report(result):
    """Prints what ran and how it ended (the output too, when short)."""
    command = result.get("command") or " ".join(result["words"])
    print(f"> {command[:100]}  [exit status {result['status']}, "
          f"{len(result['output'])} bytes out]")
    if 0 < len(result["output"]) <= 2000:
        print(result["output"].decode("latin-1").replace("\r\n", "\n"), end="")
        if not result["output"].endswith(b"\n"):
            print()
    if result.get("error"):
        print("  standard error: " + result["error"].decode("latin-1").rstrip())


def host_twins(options):
    twins = {}
    for given in options.host_program:
        name, equals, path = given.partition("=")
        if not equals:
            raise SystemExit(f"--host-program {given}: NAME=FILE")
        twins[name] = os.path.abspath(path)
    return twins


class Platform:
    def __init__(self, options, programs):
        self.options = options
        self.programs = tuple(programs)
        self.twins = host_twins(options)

    def host_program(self, name):
        """The file of NAME's host build."""
        if name not in self.twins:
            raise SystemExit(f"{name} has no host build here (--host-program {name}=FILE)")
        return self.twins[name]


class Host(Platform):
    """The host builds, each run a process on the stand-in driver."""
    line_end = b"\n"
    text_line_end = "LF"
    separator = "/"
    scale = 1.0
    stdout_is_file = False   # a pipe, unless a run gives stdout_path

    def __init__(self, options, programs, handles=None):
        super().__init__(options, programs)
        self.handles = handles
        # The host build of the script's first program, for the cases that
        # start it themselves.
        self.program = self.twins.get(self.programs[0]) if self.programs else None

    def run(self, runs, files=None, machine="", stdout_path=None, variables=None,
            timeout=120, folder=None, preexec=None):
        """All runs in one fresh folder holding the files, one after the
        other. machine: the stand-in's settings (XMS_STANDIN, without its
        log); stdout_path: standard output into that file (output then
        empty); variables: more of the environment (None: without that
        variable); folder: the runs in this folder of the caller's instead;
        preexec: called in the child before the program starts. {dir} in a
        word is the folder."""
        if folder is not None:
            return self._run_in(folder, runs, files, machine, stdout_path, variables, timeout,
                                preexec)
        with tempfile.TemporaryDirectory() as directory:
            return self._run_in(directory, runs, files, machine, stdout_path, variables,
                                timeout, preexec)

    def _run_in(self, directory, runs, files, machine, stdout_path, variables, timeout,
                preexec):
        results = []

        def before_start():
            if self.handles is not None:
                import resource
                resource.setrlimit(resource.RLIMIT_NOFILE, (self.handles, self.handles))
            if preexec is not None:
                preexec()

        for name, data in (files or {}).items():
            with open(os.path.join(directory, name), "wb") as f:
                f.write(data)
        for run in runs:
            if isinstance(run, str):
                raise SystemExit(f"{run!r}: the host has no DOS shell")
            program = run.program or self.programs[0]
            log = os.path.join(directory, "standin.log")
            env = {**os.environ, **(variables or {}),
                   "XMS_STANDIN": f"{machine} log={log}".strip()}
            env = {name: value for name, value in env.items() if value is not None}
            words = dos_words(run.words) if isinstance(run.words, str) else \
                [word.replace("{dir}", directory) for word in run.words]
            out = open(stdout_path, "wb") if stdout_path else subprocess.PIPE
            done = subprocess.run([self.host_program(program)] + words,
                                  input=run.stdin or b"", cwd=directory, stdout=out,
                                  stderr=subprocess.PIPE, env=env, timeout=timeout,
                                  preexec_fn=before_start)
            if stdout_path:
                out.close()
            calls = ""
            if os.path.exists(log):
                with open(log) as f:
                    calls = f.read()
                os.remove(log)
            took, freed, moves = standin_freed(calls)
            result = {"program": program, "words": run.words,
                      "command": command_line(program, run.words),
                      "output": done.stdout or b"", "error": done.stderr,
                      "status": done.returncode, "took": took, "freed": freed,
                      "moves": moves}
            report(result)
            results.append(result)
        return results


class Dos(Platform):
    """The DOS programs under one engine of the harness."""
    line_end = b"\r\n"
    text_line_end = "CRLF"
    separator = "\\"

    def __init__(self, options, programs, cycles=None):
        super().__init__(options, programs)
        self.engine = options.engine
        self.harness = dos_harness.Harness(options.harness, options.engine,
                                           ["--cycles", str(cycles)] if cycles else [])
        # DOSBox-X emulates several times slower than DOSBox 0.74 here: a
        # case gives it this share of the work (XMSSORT's files at 40% of
        # their size), and a session four times the time.
        self.scale = 0.4 if options.engine == "dosbox-x" else 1.0
        # A command at the keyboard ("< CON") writes to the screen; under
        # DOSBox-X the harness takes that output from the engine's report of
        # DOS's writes, which drops bytes above 7Fh (tools/dosbox-run
        # --capture). Everything else comes byte for byte on both engines.
        self.screen_drops_high_bytes = options.engine == "dosbox-x"
        # Where a run's standard output goes: under DOSBox 0.74 the harness
        # sends it to a file, under DOSBox-X to NUL (it reports the writes).
        self.stdout_is_file = options.engine == "dosbox"

    def path(self, program):
        """The built file of a DOS program (XMSSORT or XMSSORT.EXE)."""
        name = program if program.upper().endswith(".EXE") else program + ".EXE"
        return os.path.join(self.options.programs, name)

    def run(self, runs, files=None, memsize=16, xms=True, timeout=120, keys=None,
            cputype=None):
        """All runs in one DOS session, with the script's programs and the
        files on C:, each run followed by XMSPROBE FREE. memsize: the
        machine's MB; xms False: no XMS driver."""
        if not isinstance(files, (dict, type(None))):
            raise TypeError("Dos.run(runs, files): the files are a dict of names and bytes; "
                            "a session of commands as typed is Dos.session(programs, commands)")
        with tempfile.TemporaryDirectory() as directory:
            paths = [self.path(p) for p in self.programs +
                     tuple(t for t in DOS_TOOLS if t not in self.programs)]
            for name, data in (files or {}).items():
                path = os.path.join(directory, name)
                with open(path, "wb") as f:
                    f.write(data)
                paths.append(path)
            commands = ["XMSPROBE.EXE FREE"]
            for number, run in enumerate(runs):
                if isinstance(run, str):
                    commands.append(run)
                    continue
                command = command_line(run.program or self.programs[0], run.words)
                if run.stdin is not None:
                    path = os.path.join(directory, f"stdin{number}")
                    with open(path, "wb") as f:
                        f.write(run.stdin)
                    command += f" < {path}"
                commands += [command, "XMSPROBE.EXE FREE"]
            if self.engine == "dosbox-x":
                timeout *= 4
            answers = self.harness.run(paths, commands, memsize=memsize, xms=xms,
                                       timeout=timeout, keys=keys, cputype=cputype)
        start = answers[0]["output"]
        expect(xms is False or re.fullmatch(r"largest free block: \d+ KB\r\n", start),
               f"XMSPROBE FREE answered {start!r}")
        results = []
        answers = iter(answers[1:])
        for run in runs:
            answer = next(answers)
            error = answer.get("error")
            result = {"program": None, "words": run, "command": answer["command"],
                      "output": answer["output"].encode("latin-1"),
                      "error": None if error is None else error.encode("latin-1"),
                      "status": answer["status"], "took": None, "freed": None,
                      "moves": None}
            if not isinstance(run, str):
                result.update(program=run.program or self.programs[0], words=run.words,
                              freed=next(answers)["output"] == start)
            report(result)
            results.append(result)
        return results

    def session(self, programs, commands, memsize=16, xms=True, cputype=None, keys=None,
                timeout=None):
        """The commands as typed, in one session with the programs named
        (XMSPROBE.EXE ...) on C:; prints each and what it wrote. Results as
        the harness gives them (dos_harness.Harness.run: the output as
        Latin-1 text)."""
        results = self.harness.run([self.path(p) for p in programs], commands,
                                   memsize=memsize, xms=xms, cputype=cputype, keys=keys,
                                   timeout=timeout)
        for r in results:
            print(f"C:\\>{r['command']}  [exit status {r['status']}]")
            print(r["output"].replace("\r\n", "\n"), end="")
        return results
