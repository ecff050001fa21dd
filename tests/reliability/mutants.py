#!/usr/bin/env python3
"""Faults made by hand, and the tests that must catch them.

  tests/reliability/mutants.py [--list | --check] [--jobs N] [NAME...]

Each mutant replaces one piece of text in one source file (it must occur
there exactly once), rebuilds the build directory it names (build/, or the
sanitizer build build-asan/ that scripts/sanitize.sh makes), runs the CTest
tests it names there and expects at least one of them to fail; then the file
is put back, whatever happened. Without names every mutant runs. Prints one
line a mutant; exit status 0 when every mutant run was caught, 1 otherwise.
--check only looks that each mutant's text still occurs exactly once in its
file (the test command runs it, so a mutant the code has moved away from is
seen when the code changes, not when the list is next run).
The whole list, with the DOS tests on both engines, takes about 10 minutes;
docs/reliability.md has the results.
"""

import argparse
import os
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

# (name, file, text, replacement, build directory, CTest regular expression)
MUTANTS = [
    # The seven faults that passed every test.
    ("compaction-overwrites-pending-bytes", "sort/external_sort.cpp",
     "AlignUp(chunk.bytesUsed())", "AlignUp(chunk.bytesUsed() / 2)", "build",
     r"^(ExternalSort\.ACompactionWhileALineIsHalfReadKeepsThatLine|sort\.host\.long_lines)$"),
    ("short-write-succeeds", "platform/dos/dos_files.cpp",
     "    return regs.ax == length ? 0 : kDosDiskFull;", "    return 0;", "build",
     r"^sort\.dos\.full_disk\."),
    ("named-input-in-text-mode", "sort/sort_program.cpp",
     "DosOpen(command.file, kDosReadOnly, input)",
     "DosOpen(command.file, kDosReadOnly | kDosText, input)", "build",
     r"^sort\.dos\.orders\."),
    ("standard-error-in-binary-mode", "sort/sort_program.cpp",
     "    DosSetTextMode(kDosStandardError, true);\n    SortCommand command;",
     "    SortCommand command;", "build", r"^sort\.dos\.failures\."),
    ("far-table-one-past-its-end", "platform/host/host_far_address.cpp",
     "slot >= kHostFarSlots", "slot > kHostFarSlots", "build-asan",
     r"^(HostFarAddress\.NamesRegionsAndResolvesThemBack|"
     r"StandIn\.AMoveNamingASegmentPastTheFarTableFailsWithA6h)$"),
    ("root-directory-taken-as-empty", "platform/host/host_files.cpp",
     "slash == path ? 1 : static_cast<size_t>(slash - path)",
     "static_cast<size_t>(slash - path)", "build",
     r"^HostFiles\.MissingFilesAndDirectoriesHaveTheirDosCodes$"),
    ("command-line-nul-past-the-buffer", "platform/dos/dos_command_line.cpp",
     "length + 1 < capacity", "length < capacity", "build", r"^dos\.selftest\.(dosbox|dosbox-x)$"),
    # Faults that one unit test alone caught, each now seen end to end as well.
    ("chunk-forgets-longest-record", "sort/line_chunk.cpp",
     "            most = static_cast<uint16_t>(length + 2);\n        } else if", "        } else if",
     "build",
     r"^sort\.(host|dos)\.long_lines"),
    # Only the unit test sees this one: on the host each run's reader place
    # is padded, and a DOS merge with no memory left over is not made on purpose.
    ("merge-buffer-without-odd-start-byte", "sort/merge_plan.cpp",
     "EvenUp(static_cast<uint32_t>(held) + 1u)", "EvenUp(static_cast<uint32_t>(held))",
     "build", r"^MergePlan\."),
    ("last-block-of-a-run-kept", "sort/run_streams.cpp",
     "    if (fetched + n >= end && holding) {", "    if (false) {", "build",
     r"^sort\.host\.large$"),
    ("run-table-one-past-its-end", "sort/external_sort.cpp",
     "runCount == settings.maxRuns && !compact(free)",
     "runCount > settings.maxRuns && !compact(free)", "build",
     r"^sort\.host\.long_lines$"),
    ("read-error-taken-as-end", "sort/external_sort.cpp",
     "                result.dosError = error;\n                return !fail(SortError::readFailed);",
     "                chunk.endInput();\n                break;", "build",
     r"^sort\.host\.failures$"),
    # The other items of the same review.
    ("help-write-fault-ignored", "sort/sort_program.cpp",
     "        if ((result.dosError = DosWriteString(kDosStandardOutput, kHelp)) != 0)",
     "        if ((result.dosError = DosWriteString(kDosStandardOutput, kHelp)) != 0 && false)",
     "build", r"^sort\.host\.full_disk$"),
    ("no-ctrl-c-between-blocks", "sort/block_space.cpp",
     "    DosCheckBreak();\n    return move(", "    return move(", "build",
     r"^sort\.dos\.interrupted_redirected\."),
    ("ctrl-c-left-in-the-keyboard-buffer", "platform/dos/dos_break.cpp",
     "    if (none || (key & 0xFF) != 0x03)", "    if (true)", "build",
     r"^sort\.dos\.interrupted_redirected\."),
    ("no-console-echo-of-ctrl-c", "platform/dos/dos_break.cpp",
     "        if (!IsConsoleOutput(kDosStandardOutput))\n            EchoBreakOnConsole();",
     "", "build", r"^sort\.dos\.interrupted_redirected\."),
    ("no-early-refusal", "sort/sort_plan.cpp",
     "                result.error = SortError::noExtendedMemory;\n", "", "build",
     r"^sort\.dos\.temporary\."),
    ("temporary-file-made-only-when-needed", "sort/sort_plan.cpp",
     "        if (const uint16_t error = spill.create()) {", "        if (const uint16_t error = 0) {",
     "build", r"^sort\.host\.temporary$"),
    ("temporary-file-may-empty-a-users-file", "sort/temporary_file.cpp",
     "DosCreateNew(pathText, 0, handle)", "DosCreate(pathText, 0, handle)", "build",
     r"^(sort\.host\.temporary|TemporaryFileTest\..*)$"),
    ("temporary-file-kept-at-ctrl-c", "sort/temporary_file.cpp",
     "hooked = DosAtExit(RemoveAtExit) != 0;", "hooked = true;", "build",
     r"^sort\.(host|dos)\.interrupted_temporary"),
    ("progress-with-the-output-on-the-console", "sort/progress_line.cpp",
     "!output.console &&", "", "build", r"^sort\.host\.progress$"),
    ("progress-not-blanked-over-a-longer-line", "sort/progress_line.cpp",
     "    for (uint16_t i = visible; i < shown; ++i)", "    for (uint16_t i = 0; i < 0; ++i)",
     "build", r"^sort\.host\.progress$"),
    ("slash-word-always-an-option", "sort/sort_program.cpp",
     "    if (word[0] != '/' || DosPathSeparator() != '/')", "    if (true)", "build",
     r"^sort\.host\.(orders|failures)$"),
    ("ctrl-z-not-looked-for", "sort/sort_plan.cpp",
     "        if (const void* end = __builtin_memchr(buffer, 0x1A, got)) {",
     "        if (const void* end = nullptr) {", "build", r"^sort\.dos\.temporary\."),
    # The ties, the lines' entries, the output in pieces and the capacity of
    # the sort on the text people sort (issue 28).
    ("tied-comparison-skips-the-fifth-byte", "sort/line_order.h",
     "        return compareFrom(a, lengthA, b, lengthB, 4);",
     "        return compareFrom(a, lengthA, b, lengthB, 5);", "build", r"^(LineOrder|LineChunk)\."),
    ("equal-bytes-not-folded", "sort/line_order.h",
     "                if (fold[a[i]] != fold[b[i]])", "                if (a[i] != b[i])", "build",
     r"^LineOrder\."),
    ("short-prefix-misplaces-its-third-byte", "sort/line_order.h",
     "                prefix = static_cast<uint32_t>(fold[key[2]]) << 8;",
     "                prefix = static_cast<uint32_t>(fold[key[2]]);", "build", r"^LineOrder\."),
    ("chunk-merge-takes-the-line-that-shares-less", "sort/line_chunk.cpp",
     "            takeB = sharedB > sharedA;", "            takeB = sharedB < sharedA;", "build",
     r"^(LineChunk|ExternalSort)\."),
    ("chunk-merge-forgets-what-the-loser-shares", "sort/line_chunk.cpp",
     "            if (takeB)\n                sharedA = at;\n            else\n                sharedB = at;",
     "", "build", r"^(LineChunk|ExternalSort)\."),
    ("line-length-keeps-the-cr-of-cr-lf", "sort/line_chunk.h",
     "            if (end > start && area[end - 1] == 0x0D)\n                --end;", "", "build",
     r"^(LineChunk|ExternalSort)\."),
    ("head-not-coded-against-the-line-out-last", "sort/external_sort.cpp",
     "        head->code = codeAgainst(head->reader);",
     "        head->code = LineOrder::kOutsidePrefix;", "build", r"^ExternalSort\."),
    ("tied-code-loser-keeps-its-code", "sort/external_sort.cpp",
     "    if (first)\n        b->code = LineOrder::codeOf(at, valueB);\n"
     "    else\n        a->code = LineOrder::codeOf(at, valueA);", "", "build", r"^ExternalSort\."),
    ("equal-keys-from-the-later-run-first", "sort/external_sort.cpp",
     "        return a < b;   // equal keys, each one's code the other's against it",
     "        return a > b;", "build", r"^ExternalSort\."),
    ("large-output-write-before-the-gathered", "sort/handle_streams.h",
     "        if (large || length > kPiece - used)", "        if (length > kPiece - used)", "build",
     r"^HandleOutput\."),
    ("far-write-ignores-text-mode", "platform/dos/dos_far_blocks.cpp",
     "    if (DosHandleIsText(handle)) {", "    if (false) {", "build", r"^runtime\.dos\.heap\."),
    ("writer-piece-past-its-block", "sort/run_streams.cpp",
     "    limit = limitAt(inBlock);", "    limit = piece;", "build", r"^RunStreams\."),
    ("records-counted-without-the-cr-of-cr-lf", "sort/sort_plan.cpp",
     "            lineEnds += (p > buffer ? p[-1] : last) == 0x0D ? 2 : 1;",
     "            lineEnds += 1;", "build", r"^sort\.dos\.temporary\."),
    ("table-without-extended-memory", "sort/sort_plan.cpp",
     "    return BlockSpace::LimitsFor(Sum(bytes, extended));",
     "    return BlockSpace::LimitsFor(bytes);", "build", r"^sort\.host\.capacity$"),
    ("short-records-floor-too-low", "sort/merge_plan.cpp",
     "(records > minBuffer / 2 ? EvenUp(records) : minBuffer / 2)",
     "EvenUp(records)", "build", r"^MergePlan\."),
    ("blocks-grow-once-only", "sort/block_space.cpp",
     "    while (limits.blockBytes < 32768 && bytes > 65535u * (limits.blockBytes - 2u))",
     "    if (limits.blockBytes < 32768 && bytes > 65535u * (limits.blockBytes - 2u))", "build",
     r"^BlockSpace\."),
    # Faults of XMSSORT that passed the whole test command, and the code
    # that mends what they showed.
    ("last-flush-unchecked", "sort/external_sort.cpp",
     "    if (sink.flush() != SortError::none) {\n        result.dosError = sink.dosError;\n"
     "        return !fail(SortError::writeFailed);\n    }\n"
     "    if (const uint16_t error = output.flush()) {\n        result.dosError = error;\n"
     "        return !fail(SortError::writeFailed);\n    }\n    return true;",
     "    sink.flush();\n    output.flush();\n    return true;", "build",
     r"^sort\.(host|dos)\.full_disk"),
    ("freed-disk-blocks-never-searched-again", "sort/block_space.cpp",
     "    if (i < diskSearchFrom)\n        diskSearchFrom = i;\n", "", "build",
     r"^(BlockSpace\.TheFilesFreedBlocksAreTakenAgainBeforeItGrows|"
     r"ExternalSort\.(BeyondExtendedMemory|AnInputOfKnownSize).*)$"),
    ("spill-writes-all-it-merges", "sort/external_sort.cpp",
     "    if (settings.inputSize < 0)\n        return spilled;", "    return spilled;", "build",
     r"^(ExternalSort\.AnInputOfKnownSize.*|sort\.(host|dos)\.temporary.*)$"),
    ("spill-forgets-blocks-of-the-file-taken-for-want-of-memory", "sort/run_streams.cpp",
     "    if (error == SortError::none && space.inFile(block))", "    if (false)", "build",
     r"^ExternalSort\.AnInputOfKnownSize.*$"),
    ("temp-folder-that-just-fits-refused", "sort/temporary_file.cpp",
     "if (length + 1 + kNameBytes > kPathBytes)", "if (length + 1 + kNameBytes >= kPathBytes)",
     "build", r"^(TemporaryFileTest\.AFolderOf114CharactersJustFits|sort\.host\.temporary)$"),
    ("early-ctrl-z-not-looked-for-without-temp", "sort/sort_plan.cpp",
     "                if (!counted && CountRecords(input, buffer, bufferBytes, records, lines)) {",
     "                if (false) {", "build", r"^sort\.(host|dos)\.temporary"),
    ("early-refusal-at-the-limit", "sort/sort_plan.cpp",
     "        const uint32_t least = ((counted ? records : size) + payload - 1) / payload;",
     "        const uint32_t least = ((counted ? records : size) + payload) / payload;", "build",
     r"^sort\.host\.temporary$"),
    ("temporary-file-deleted-before-closed", "sort/temporary_file.cpp",
     "    DosClose(handle);\n    DosDeleteFile(pathText);",
     "    DosDeleteFile(pathText);\n    DosClose(handle);", "build",
     r"^(TemporaryFileTest\..*|sort\.host\.temporary)$"),
    ("host-deletes-an-open-file", "platform/host/host_files.cpp",
     "    if (HeldOpen(path))", "    if (false && HeldOpen(path))", "build",
     r"^runtime\.host\.files$"),
    ("folder-name-not-taken", "platform/dos/dos_files.cpp",
     "    return CallDos(regs) == 0 ? kDosFileExists : error;", "    return error;", "build",
     r"^sort\.dos\.temporary\."),
    ("dash-word-a-second-file", "sort/sort_command.cpp",
     "        if (dashed != nullptr) {", "        if (false) {", "build",
     r"^(SortCommand\..*|sort\.host\.failures)$"),
    ("input-open-while-it-is-replaced", "sort/sort_program.cpp",
     "        DosClose(input);   // before the output may take its place\n", "", "build",
     r"^sort\.host\.onto_itself$"),
    ("output-target-not-deleted", "sort/output_file.cpp",
     "    const uint16_t deleted = DosDeleteFile(target);", "    const uint16_t deleted = 0;",
     "build", r"^(OutputFileTest\..*|sort\.(host|dos)\.onto_itself.*)$"),
    ("no-warning-of-an-emptied-input", "sort/sort_program.cpp",
     "        WarnOfEmptiedInput(inputName);", "", "build", r"^sort\.(host|dos)\.onto_itself"),
    # Arrays that change size, the heap's own figures, a refusal the program
    # goes on from.
    ("shrink-keeps-a-window-past-the-end", "xms/xms_array.cpp",
     "        if (w->windowStart >= static_cast<int32_t>(items) * itemSize) {",
     "        if (false) {", "build",
     r"^(XmsArrayResize\.AShrinkDropsAWindowPastTheNewEndAndKeepsOneInside|"
     r"dos\.selftest\.(dosbox|dosbox-x))$"),
    ("resize-probe-leaves-its-code", "xms/xms_array.cpp",
     "    if (XmsState.growError == kOutOfMemory)\n        XmsState.lastError = errorBefore;\n",
     "",
     "build", r"^XmsArrayResize\.AMoveIntoAHoleLeavesNoErrorAndGivesTheEndBack$"),
    ("move-keeps-the-heaps-free-end", "xms/xms_array.cpp",
     "    ClearProblem(w);\n    XmsHeapGiveBack();", "    ClearProblem(w);", "build",
     r"^XmsArrayResize\.AMoveIntoAHoleLeavesNoErrorAndGivesTheEndBack$"),
    ("move-of-an-odd-length", "xms/xms_array.cpp",
     "TransferBytes(w->capacity * itemSize)", "(w->capacity * itemSize)", "build",
     r"^XmsArrayResize\.MovesPastABlockInUseAndEveryHandleFollows$"),
    ("push-back-leaves-the-doublings-code", "xms/xms_array.cpp",
     "        XmsState.lastError = errorBefore;\n    return resizePayload(count, itemSize);",
     "        ;\n    return resizePayload(count, itemSize);", "build", r"^XmsArrayResize\.ReserveAndPushBack$"),
    ("shrink-keeps-the-emb", "xms/xms_heap.cpp",
     "            SetEmbKb(kb, newEnd);   // a refusal only leaves its code", "", "build",
     r"^(XmsHeap\.WorkedScenarios|XmsArrayResize\.GrowsAndShrinksWhereItLiesKeepingItsItems)$"),
    ("growth-over-a-block-in-use", "xms/xms_heap.cpp",
     "        if (!header.isFree)\n            return Run::endsInside;\n", "", "build",
     r"^(XmsHeap\.WorkedScenarios|XmsArrayResize\.MovesPastABlockInUseAndEveryHandleFollows)$"),
    ("freed-bytes-apart-from-the-free-block-after", "xms/xms_heap.cpp",
     "const XmsBlockHeader rest = {runEnd - newEnd - kHeaderBytes, 1};",
     "const XmsBlockHeader rest = {end - newEnd - kHeaderBytes, 1};", "build",
     r"^XmsHeap\.WorkedScenarios$"),
    ("emb-size-not-kept", "xms/xms_heap.cpp", "    XmsState.embKb = kb;\n", "", "build",
     r"^(XmsHeap\.(WorkedScenarios|RandomSequencesKeepTheInvariants)|XmsArrayResize\..*)$"),
    ("available-without-the-room-inside", "xms/xms_heap.cpp",
     "    usage.largestNow = Largest(usage.largestInside, reachable",
     "    usage.largestNow = Largest(0, reachable", "build",
     r"^(XmsArrayResize\.ARefusalOnAHeapWithAHoleReportsTheHole|XmsHeap\.Query.*)$"),
    ("available-without-the-embs-own-kb", "xms/xms_heap.cpp",
     "int64_t{XmsState.embKb} + freeKb", "int64_t{freeKb}", "build",
     r"^(XmsArray\.StatusSaysWhyAndWithWhichFigures|XmsHeap\.Query.*)$"),
    ("word-table-keeps-the-refusals-code", "examples/word_counts/word_table.cpp",
     "        refusal = bigger.status();   // the reason, and the driver's code with it\n"
     "        XmsTakeStatus();\n",
     "        refusal = bigger.status();   // the reason, and the driver's code with it\n", "build",
     r"^kit\.examples$"),
    ("selftest-refusal-within-reach", "tests/scenarios/selftest/memory_hog.cpp",
     "int32_t{static_cast<uint16_t>(free.edx)} + embKb + 64",
     "int32_t{static_cast<uint16_t>(free.edx)} + 64", "build",
     r"^dos\.selftest\.memsize2\."),
    # Faults of the library that passed every test, and the benchmark's own.
    ("first-size-past-65535-kb-without-the-high-bits", "xms/xms_any_memory.cpp",
     "const uint32_t first = (kb & 0xFFFF0000u) | heapKb;", "const uint32_t first = heapKb;",
     "build", r"^XmsHeapPast65535Kb\.TruncatingDriverIsRefusedWithNothingLost$"),
    ("lack-of-memory-for-the-first-size-a-refusal", "xms/xms_any_memory.cpp",
     "const bool readHighBits = probe.outcome == Resize::refused && probe.code == kOutOfMemory;",
     "const bool readHighBits = false;", "build",
     r"^XmsHeapPast65535Kb\.LackOfMemoryForTheFirstSizeIsNoRefusal$"),
    ("move-forgets-the-outside-count", "xms/xms_array.h",
     ", bound(other.bound), outside(other.outside)", ", bound(other.bound)", "build",
     r"^XmsArray\.MovingHandsTheStorageOver$"),
    ("move-assignment-forgets-the-outside-count", "xms/xms_array.h",
     "            bound = other.bound;\n            outside = other.outside;",
     "            bound = other.bound;", "build", r"^XmsArray\.MovingHandsTheStorageOver$"),
    ("swap-forgets-the-outside-count", "xms/xms_array.h",
     "        outside = other.outside;\n        other.window = w;\n        other.usable = u;\n"
     "        other.bound = b;\n        other.outside = o;",
     "        other.window = w;\n        other.usable = u;\n        other.bound = b;", "build",
     r"^XmsArray\.MovingHandsTheStorageOver$"),
    ("odd-range-read-takes-the-wrong-last-byte", "xms/xms_array.cpp",
     "conventional[length - 1] = last[1];", "conventional[length - 1] = last[0];", "build",
     r"^XmsArray\.OddRangesMoveEvenLengthsWithinTheRun$"),
    ("lone-cr-no-line-end", "console/console_in.cpp", "if (c == '\\n' || c == '\\r')",
     "if (c == '\\n')", "build",
     r"^(Xmsbench\.ALoneCrEndsALineAsLfAndCrLfDo|dos\.xmsbench\.line_ends\..*)$"),
    ("no-look-for-ctrl-c-inside-a-phase", "bench/run_benchmark.h",
     "            if (untilLook == 0) {\n                DosCheckBreakEachTick();",
     "            if (untilLook == 0) {", "build", r"^dos\.xmsbench\.ctrl_c_redirected\."),
]


def run(command, cwd=ROOT):
    return subprocess.run(command, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)


def misplaced(mutant):
    """Why the mutant cannot be made, or None."""
    name, path, text = mutant[:3]
    full = os.path.join(ROOT, path)
    if not os.path.isfile(full):
        return f"{name}: no file {path}"
    with open(full) as f:
        count = f.read().count(text)
    return None if count == 1 else f"{name}: the text occurs {count} times in {path}"


def try_mutant(mutant, jobs):
    name, path, text, replacement, build, tests = mutant
    full = os.path.join(ROOT, path)
    problem = misplaced(mutant)
    if problem:
        return problem, False
    with open(full) as f:
        original = f.read()
    build_dir = os.path.join(ROOT, build)
    if not os.path.isdir(build_dir):
        return f"{name}: no {build}/ (run scripts/test.sh first)", False
    try:
        with open(full, "w") as f:
            f.write(original.replace(text, replacement))
        built = run(["cmake", "--build", build_dir, "-j", str(jobs)])
        if built.returncode != 0:
            return f"{name}: does not build", False
        tested = run(["ctest", "--test-dir", build_dir, "-R", tests, "-j", str(jobs)])
        summary = [line for line in tested.stdout.decode().splitlines() if "tests passed" in line]
        if "No tests were found" in tested.stdout.decode():
            return f"{name}: no test matches {tests}", False
        caught = tested.returncode != 0
        return (f"{name}: {'caught' if caught else 'NOT CAUGHT'} by {tests} "
                f"({summary[0].strip() if summary else 'no summary'})"), caught
    finally:
        with open(full, "w") as f:
            f.write(original)


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("names", nargs="*", help="mutants to run (default all)")
    parser.add_argument("--list", action="store_true", help="list the mutants and end")
    parser.add_argument("--check", action="store_true",
                        help="check that each mutant's text occurs once in its file, and end")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    options = parser.parse_args()
    if options.list:
        for name, path, _, _, build, tests in MUTANTS:
            print(f"{name}: {path}; {build}: {tests}")
        return 0
    unknown = set(options.names) - {m[0] for m in MUTANTS}
    if unknown:
        parser.error(f"no mutant named {', '.join(sorted(unknown))}")
    chosen = [m for m in MUTANTS if not options.names or m[0] in options.names]
    if options.check:
        problems = [p for p in map(misplaced, chosen) if p]
        for problem in problems:
            print(problem)
        print(f"{len(chosen) - len(problems)} of {len(chosen)} mutants can be made")
        return 1 if problems else 0
    all_caught = True
    for mutant in chosen:
        line, caught = try_mutant(mutant, options.jobs)
        print(line, flush=True)
        all_caught = all_caught and caught
    # Leave the builds as the sources are.
    for build in sorted({m[4] for m in chosen}):
        run(["cmake", "--build", os.path.join(ROOT, build), "-j", str(options.jobs)])
    return 0 if all_caught else 1


if __name__ == "__main__":
    sys.exit(main())
