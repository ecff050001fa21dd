// The console platform over memory, for running the xmsbench dialogue inside
// a test or fuzzing process: standard input is a byte string given
// beforehand, standard output is collected. It defines the same symbols as
// the host console, so an executable links one or the other (list this file
// among its sources; it is in no library).
#ifndef SCRIPTED_CONSOLE_H
#define SCRIPTED_CONSOLE_H

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

// One write that reached the platform, and how many calls the stand-in driver
// had logged by then: a call's place in the log tells what the program had
// written before it.
struct ConsoleWriteMark {
    size_t outputEnd;    // length of the output after this write
    size_t logLength;    // the stand-in's log length when it was written
};

// Starts a new dialogue: input is these bytes, then end of input; the output,
// the marks and the write hook are cleared.
void ScriptConsole(const uint8_t* input, size_t length);

// Called after every write with the whole output so far, so that a test can
// act at a given point of the program's run (for instance when a label has
// been written and nothing after it yet).
void ScriptedConsoleOnWrite(std::function<void(const std::string& output)> hook);

const std::string& ScriptedConsoleOutput();
const std::vector<ConsoleWriteMark>& ScriptedConsoleMarks();

#endif
