// The console platform over memory, for running the xmsbench dialogue inside
// a test or fuzzing process: standard input is a byte string given
// beforehand, standard output is collected. It defines the same symbols as
// the host console, so an executable links one or the other.
#ifndef SCRIPTED_CONSOLE_H
#define SCRIPTED_CONSOLE_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

// One write that reached the platform, and how many calls the stand-in driver
// had logged by then: a fault's place in the log tells what the program had
// written before it.
struct ConsoleWriteMark {
    size_t outputEnd;    // length of the output after this write
    size_t logLength;    // the stand-in's log length when it was written
};

// Starts a new dialogue: input is these bytes, then end of input; the output
// and the marks are cleared. With oneByteReads every read hands out at most
// one byte, so that ScriptedConsoleBytesRead() tells exactly how far the
// reader has looked.
void ScriptConsole(const uint8_t* input, size_t length, bool oneByteReads = false);

const std::string& ScriptedConsoleOutput();
const std::vector<ConsoleWriteMark>& ScriptedConsoleMarks();
size_t ScriptedConsoleBytesRead();

// Stops collecting output (a fuzzer only counts what it needs).
void ScriptedConsoleKeepOutput(bool on);

#endif
