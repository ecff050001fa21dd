// Follows the one driver fault a test has armed in the stand-in, call by call,
// so that the test knows in which of its operations it fired, what the layer
// must then report, and whether any other call failed.
#ifndef FAULT_WATCH_H
#define FAULT_WATCH_H

#include <stdint.h>

#include <string>
#include <vector>

#include "standin_driver.h"

// The calls the stand-in logged during one operation, judged.
struct DriverSlice {
    std::vector<StandInCall> calls;
    int injected = -1;     // index in calls of the armed fault; -1: not in this slice
    // The code of the last failed 09h, 0Bh, 0Fh, 8Eh or 8Fh (but 80h from the
    // last two: no such function): XmsTakeStatus's due.
    int32_t status = 0;
    std::vector<std::string> unexpected;   // failures nobody armed, as text

    bool fired() const { return injected >= 0; }
    const StandInCall& injectedCall() const { return calls[static_cast<size_t>(injected)]; }
};

class FaultWatch {
public:
    // Makes the nth call of `function` from now fail with `code`.
    void arm(uint8_t function, uint32_t nth, uint8_t code);
    bool pending() const { return remaining != 0; }

    // Takes the stand-in's log since the last take (and clears it). A failed
    // call is expected only where the armed fault falls, or, with
    // outOfMemoryAllowed, as an A0h answer of 0Fh or 8Fh on a machine that is
    // full.
    DriverSlice take(bool outOfMemoryAllowed = false);

private:
    uint8_t function = 0;
    uint32_t remaining = 0;
    uint8_t code = 0;
};

// The 0Bh moves among calls whose EMB side leaves [from, to), as text.
std::vector<std::string> MovesOutside(const std::vector<StandInCall>& calls, int64_t from,
                                      int64_t to);

// The same for moves that must lie inside the EMB as it was at the time of
// each move: embBytes at the first call, then what each successful 0Fh or 8Fh
// set.
std::vector<std::string> MovesOutsideEmb(const std::vector<StandInCall>& calls, int64_t embBytes);

// The EMB offset that a move reads from or writes to.
int64_t EmbOffsetOf(const StandInCall& move);

#endif
