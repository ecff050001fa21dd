// XMSSORT's progress on standard error, for a long sort whose output goes
// elsewhere than the screen: one line, "xmssort: 45% read" while the input is
// read, then "xmssort: 45% merged", rewritten in place (a CR, the text, and
// blanks over what was longer) at most every 5 timer ticks (about 3.6 times
// a second) when it changed, nothing in the first half second, and cleared
// by clear(). The
// input's share is of its size where that is known, else its KB are shown.
#ifndef PROGRESS_LINE_H
#define PROGRESS_LINE_H

#include <stdint.h>

#include "external_sort.h"

class ProgressLine final : public SortProgress {
public:
    // inputBytes: the input's size, 0 when it is not known.
    explicit ProgressLine(uint32_t inputBytes) : inputSize(inputBytes) {}

    void reading(uint32_t bytes) override;
    void merging(uint32_t done, uint32_t total) override;
    // Blanks the line and puts the cursor back at its start, if anything was shown.
    void clear();

    // Whether to show progress at all: when the output (standard output, or
    // /O's file) is not the console and standard error is.
    static bool Wanted(int16_t outputHandle);

private:
    void show(uint32_t value, const char* unit, const char* what);
    bool due();

    uint32_t inputSize;
    uint32_t firstTick = 0;
    uint32_t lastTick = 0;
    bool started = false;
    uint16_t shown = 0;   // characters of the line on the screen
    uint32_t shownValue = 0;
    const char* shownWhat = nullptr;
};

#endif
