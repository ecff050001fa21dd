"""The skeleton of the scenario scripts (tests/scenarios/): cases that run
programs whole, as a user runs them, under the DOS engines and on the host.

A script names the programs it runs, by their DOS names, and each test is
registered at its case, and nowhere else:

    scenarios = scenario.Scenarios(__doc__, programs=("XMSSORT", "SORTERR"))

    @scenarios.host("sort.host.orders", timeout=180)
    @scenarios.dos("sort.dos.orders", timeout=900)
    def case_orders(platform, options):
        results = platform.run([Run(["/R", "A.TXT"])], {"A.TXT": data})
        ...

    if __name__ == "__main__":
        sys.exit(scenarios.main())

The case gets the platform the test names (tests/support/platforms.py:
Host or Dos, the same for every script) and the options. CMake asks the
script for its programs (`script --list-programs`) and its tests
(`script --list`, which add_scenario_tests in scenarios.cmake reads), and
registers each test:

- host: `script --host-program NAME=FILE... --host CASE ARGS...`, once;
- dos: `script --host-program NAME=FILE... --dos --harness H --programs P
  --dos-programs LIST --shipped-programs LIST --objcopy ... CASE ARGS...
  --engine E`, once for each of its engines (both unless given), as
  NAME.dosbox and NAME.dosbox-x (tests/support/dos_engines.cmake);
- files: the same without an engine, for a case that looks at the built
  files alone; with each_program, one test NAME.PROGRAM for every program
  this tree ships (programs/CMakeLists.txt, --shipped-programs) and every
  one named in also, the program's name its last argument.

A case runs only where it is registered, and --list fails on a case
function (case_...) that has no test, so that none is left unrun. The case
reports mismatches through expectations.expect, and the script ends with
status 0 when every expectation held.
"""

import argparse
import sys

import dos_harness
import expectations
import platforms


class Scenarios:
    def __init__(self, description, programs, host_handles=None, dos_cycles=None):
        """programs: the DOS names of the programs the cases run, the one the
        script is about first (Run's default). host_handles: the host runs'
        table of file handles (DOS gives a program 20); dos_cycles: the DOS
        engine's fixed cycles per millisecond, for the cases' runs and their
        harness (tools/dosbox-run's default otherwise)."""
        self.description = description
        self.programs = tuple(programs)
        self.host_settings = {"handles": host_handles}
        self.dos_settings = {"cycles": dos_cycles}
        self.tests = []    # (name, platform, engines, timeout, case, args, each_program)
        # each_program: None, or the programs a test is made for besides the
        # shipped ones
        self.cases = {}    # case name: function

    def _register(self, name, platform, engines, timeout, args, each_program=None):
        def register(function):
            if not function.__name__.startswith("case_"):
                raise SystemExit(f"{function.__name__}: a case's function is named case_NAME")
            case = function.__name__[len("case_"):]
            self.cases[case] = function
            self.tests.append((name, platform, tuple(engines), timeout, case, tuple(args),
                               each_program))
            return function
        return register

    def host(self, name, *args, timeout=None):
        """The case once on the host, with the case's arguments args."""
        return self._register(name, "host", (), timeout, args)

    def dos(self, name, *args, engines=dos_harness.ENGINES, timeout=None):
        """The case under each of the engines, as NAME.ENGINE."""
        return self._register(name, "dos", engines, timeout, args)

    def files(self, name, *args, each_program=False, also=()):
        """The case on the built DOS files alone, no engine; with
        each_program, as NAME.PROGRAM for every program this tree ships and
        for each one in also (test programs, by their DOS names)."""
        return self._register(name, "files", (), None, args,
                              tuple(also) if each_program else None)

    def list_programs(self):
        """The programs' DOS names, one a line: the script's and the DOS
        platform's own probe."""
        for program in self.programs + tuple(p for p in platforms.DOS_TOOLS
                                             if p not in self.programs):
            print(program)

    def list_tests(self, shipped_programs):
        unregistered = sorted(name for name, value in vars(sys.modules["__main__"]).items()
                              if name.startswith("case_") and callable(value)
                              and name[len("case_"):] not in self.cases)
        if unregistered:
            raise SystemExit(f"cases without a test: {', '.join(unregistered)}")
        for name, platform, engines, timeout, case, args, each_program in self.tests:
            programs = [None] if each_program is None else \
                list(shipped_programs) + [p for p in each_program if p not in shipped_programs]
            for program in programs:
                words = ([f"{name}.{program}"] if program else [name]) + \
                    [platform, ",".join(engines) or "-", str(timeout) if timeout else "-", case] + \
                    list(args) + ([program] if program else [])
                print(" ".join(words))

    def main(self, arguments=None):
        """Runs the case named on the command line (or lists the programs or
        the tests) on the platform named; arguments(parser) adds the
        script's own options."""
        parser = argparse.ArgumentParser(description=self.description,
                                         formatter_class=argparse.RawDescriptionHelpFormatter)
        parser.add_argument("--list", action="store_true",
                            help="the tests to register, one a line: NAME PLATFORM ENGINES "
                                 "TIMEOUT CASE ARGS...")
        parser.add_argument("--list-programs", action="store_true",
                            help="the programs the cases run, one a line")
        where = parser.add_mutually_exclusive_group()
        where.add_argument("--host", action="store_true",
                           help="the programs' host builds, on the stand-in driver")
        where.add_argument("--dos", action="store_true", help="the DOS programs, under --engine")
        parser.add_argument("--host-program", action="append", default=[], metavar="NAME=FILE",
                            help="the host build of the DOS program NAME (one for each)")
        parser.add_argument("--harness", help="tools/dosbox-run")
        parser.add_argument("--engine", choices=dos_harness.ENGINES, default="dosbox",
                            help="the emulator, and so the XMS driver (default dosbox)")
        parser.add_argument("--programs", help="the directory of the .EXE files")
        names = lambda text: [p for p in text.split(",") if p]  # noqa: E731
        parser.add_argument("--dos-programs", type=names, default=[], metavar="NAME,...",
                            help="every DOS program the build makes")
        parser.add_argument("--shipped-programs", type=names, default=[], metavar="NAME,...",
                            help="the programs this tree ships (programs/CMakeLists.txt)")
        # The DOS toolchain's binutils, for the cases that look into the
        # built files.
        parser.add_argument("--objcopy", default="objcopy")
        parser.add_argument("--nm", default="nm")
        parser.add_argument("--objdump", default="objdump")
        parser.add_argument("case", nargs="?", choices=sorted(self.cases))
        if arguments is not None:
            arguments(parser)
        options = parser.parse_args()
        if options.list_programs:
            self.list_programs()
            return 0
        if options.list:
            self.list_tests(options.shipped_programs)
            return 0
        if options.case is None or not (options.host or options.dos):
            parser.error("a case, with --host or --dos")
        if options.dos and not (options.harness and options.programs):
            parser.error("--dos needs --harness and --programs")
        registered = [test for test in self.tests if test[4] == options.case and
                      (test[1] == "host" if options.host else
                       test[1] == "files" or options.engine in test[2])]
        if not registered:
            where = "the host" if options.host else dos_harness.ENGINE_NAMES[options.engine]
            parser.error(f"{options.case} is not registered for {where}")
        if options.host:
            platform = platforms.Host(options, self.programs, **self.host_settings)
        else:
            platform = platforms.Dos(options, self.programs, **self.dos_settings)
        self.cases[options.case](platform, options)
        return expectations.exit_status()
