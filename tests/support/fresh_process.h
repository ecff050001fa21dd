// Runs a test body in a forked child, so that it meets the XMS layer's
// process-wide state as a program does: zero at load, bound at most once.
#ifndef FRESH_PROCESS_H
#define FRESH_PROCESS_H

#include <functional>

// Runs body in a child process and expects it to finish without a failed
// assertion. When atExit is given, the child ends through exit() instead, and
// atExit runs after every exit hook that body registered (the XMS layer's
// included); its assertions count as well.
void InFreshProcess(const std::function<void()>& body,
                    const std::function<void()>& atExit = nullptr);

#endif
