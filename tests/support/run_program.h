// Runs a program as its own process with a given environment and standard
// input, capturing standard output and the exit status.
#ifndef RUN_PROGRAM_H
#define RUN_PROGRAM_H

#include <string>
#include <vector>

struct ProgramResult {
    std::string output;
    int exitStatus = -1;   // -1 when the program did not exit normally
};

// env entries are "NAME=value", added to the current environment. Standard
// input is `input` followed by end of file; the program is killed after
// timeoutSeconds. With mergeStandardError, standard error goes into the same
// pipe as standard output, so the output shows how their writes interleave.
ProgramResult RunProgram(const std::string& path, const std::vector<std::string>& args,
                         const std::vector<std::string>& env, const std::string& input = "",
                         int timeoutSeconds = 60, bool mergeStandardError = false);

#endif
