"""The skeleton of the scenario scripts (tests/scenarios/): cases that run a
program whole, as a user runs it, under the DOS engines and on the host.

Each test is registered at its case, and nowhere else:

    scenarios = scenario.Scenarios(__doc__)

    @scenarios.host("sort.host.orders", timeout=180)
    @scenarios.dos("sort.dos.orders", timeout=900)
    def case_orders(platform, options):
        ...

    if __name__ == "__main__":
        sys.exit(scenarios.main(host=Host, dos=Dos))

CMake asks the script for its tests (`script --list`, which add_scenario_tests
in scenarios.cmake reads) and registers each one:

- host: `script --host PROGRAM CASE ARGS...`, once;
- dos: `script --dos --harness H --programs P CASE ARGS... --engine E`, once
  for each of its engines (both unless given), as NAME.dosbox and
  NAME.dosbox-x (tests/support/dos_engines.cmake);
- files: the same without an engine, for a case that looks at the built
  files alone.

A case runs only where it is registered, and --list fails on a case
function (case_...) that has no test, so that none is left unrun. The case
gets the platform object that main makes from the options (host or dos),
and the options; it reports mismatches through expectations.expect, and the
script ends with status 0 when every expectation held.
"""

import argparse
import sys

import dos_harness
import expectations


class Scenarios:
    def __init__(self, description):
        self.description = description
        self.tests = []    # (name, platform, engines, timeout, case, args)
        self.cases = {}    # case name: function

    def _register(self, name, platform, engines, timeout, args):
        def register(function):
            if not function.__name__.startswith("case_"):
                raise SystemExit(f"{function.__name__}: a case's function is named case_NAME")
            case = function.__name__[len("case_"):]
            self.cases[case] = function
            self.tests.append((name, platform, tuple(engines), timeout, case, tuple(args)))
            return function
        return register

    def host(self, name, *args, timeout=None):
        """The case once on the host, with the case's arguments args."""
        return self._register(name, "host", (), timeout, args)

    def dos(self, name, *args, engines=dos_harness.ENGINES, timeout=None):
        """The case under each of the engines, as NAME.ENGINE."""
        return self._register(name, "dos", engines, timeout, args)

    def files(self, name, *args):
        """The case on the built DOS files alone, no engine."""
        return self._register(name, "files", (), None, args)

    def list_tests(self):
        unregistered = sorted(name for name, value in vars(sys.modules["__main__"]).items()
                              if name.startswith("case_") and callable(value)
                              and name[len("case_"):] not in self.cases)
        if unregistered:
            raise SystemExit(f"cases without a test: {', '.join(unregistered)}")
        for name, platform, engines, timeout, case, args in self.tests:
            print(" ".join([name, platform, ",".join(engines) or "-",
                            str(timeout) if timeout else "-", case] + list(args)))

    def main(self, host=None, dos=None, arguments=None):
        """Runs the case named on the command line (or lists the tests):
        host(options) and dos(options) make the platform object the case
        gets; arguments(parser) adds the script's own options."""
        parser = argparse.ArgumentParser(description=self.description,
                                         formatter_class=argparse.RawDescriptionHelpFormatter)
        parser.add_argument("--list", action="store_true",
                            help="the tests to register, one a line: NAME PLATFORM ENGINES "
                                 "TIMEOUT CASE ARGS...")
        where = parser.add_mutually_exclusive_group()
        if host is not None:
            where.add_argument("--host", metavar="PROGRAM", help="the program's host build")
        where.add_argument("--dos", action="store_true", help="the DOS programs, under --engine")
        parser.add_argument("--harness", help="tools/dosbox-run")
        parser.add_argument("--engine", choices=dos_harness.ENGINES, default="dosbox",
                            help="the emulator, and so the XMS driver (default dosbox)")
        parser.add_argument("--programs", help="the directory of the .EXE files")
        parser.add_argument("case", nargs="?", choices=sorted(self.cases))
        if arguments is not None:
            arguments(parser)
        options = parser.parse_args()
        if options.list:
            self.list_tests()
            return 0
        on_host = getattr(options, "host", None) is not None
        if options.case is None or not (on_host or options.dos):
            parser.error("a case, with --host PROGRAM or --dos")
        if options.dos and not (options.harness and options.programs):
            parser.error("--dos needs --harness and --programs")
        registered = [test for test in self.tests if test[4] == options.case and
                      (test[1] == "host" if on_host else
                       test[1] == "files" or options.engine in test[2])]
        if not registered:
            where = "the host" if on_host else dos_harness.ENGINE_NAMES[options.engine]
            parser.error(f"{options.case} is not registered for {where}")
        platform = host(options) if on_host else dos(options)
        self.cases[options.case](platform, options)
        return expectations.exit_status()
