// Process end on DOS: the exit-hook table that exit() runs, in reverse order
// of registration, at the return from main (the startup calls exit) and at
// any call of exit(). Static destructors (__cxa_atexit) share the table, so
// they interleave with the other hooks as the C++ rules want.
#ifndef DOS_PROCESS_H
#define DOS_PROCESS_H

#include <stdint.h>

// As many hooks as the C library's atexit must accept at least.
constexpr uint16_t kExitHookSlots = 32;

// What exit() calls after the hooks: the C library's, which flushes and
// closes its streams, set by the system calls' file (dos_syscalls.cpp) in
// the programs that use the library's I/O; null in the others, which so
// carry none of the library's state.
extern void (*DosLibraryCleanup)();

// Registers a hook; 1 on success, 0 when the table is full.
int DosExitHooksAdd(void (*hook)());

// Runs the hooks, newest first, then ends the process with the low 8 bits
// of status as its exit code. A hook may itself call exit(): the hooks
// already run are not run again.
extern "C" [[noreturn]] void exit(int status);

extern "C" int atexit(void (*hook)());

// Ends the program at once with the status, without the hooks (C's _exit).
extern "C" [[noreturn]] void _exit(int status);

// The exit status of a program ended by Ctrl-C or Ctrl-Break: 128 + 2, the
// status POSIX shells give a program ended by SIGINT.
constexpr uint8_t kExitInterrupted = 130;

// The exit status of a program that a library check ended: a throw of the
// C++ library (std::__throw_length_error and the rest), `new` without room,
// abort() and a failed assert. 128 + 6, the status POSIX shells give a
// program ended by SIGABRT, as an uncaught exception ends one on the host.
constexpr uint8_t kExitAborted = 134;

// The exit status of a program whose stack ran into its near heap
// (dos_stack_check.h): 128 + 11, as SIGSEGV ends a program on the host.
constexpr uint8_t kExitStackOverflow = 139;

// The coprocessor's trap of a program on a machine without one
// (dos_coprocessor.S): set at startup, taken back at process end.
extern "C" void DosCoprocessorRestore();
extern "C" [[noreturn]] void DosNoCoprocessor();

// Writes "what: detail" as one line on standard error and ends the program
// with kExitAborted through the exit hooks.
[[noreturn]] void DosLibraryFailure(const char* what, const char* detail);

// Ends the program as exit(kExitInterrupted) does, after a ^C shown on the
// console when standard output is not the console (dos_break.cpp); the
// startup's INT 23h handler (dos_break.S) calls it when DOS sees Ctrl-C
// or Ctrl-Break, and DosCheckBreak when it finds a Ctrl-C itself.
extern "C" [[noreturn]] void DosExitInterrupted();

#endif
