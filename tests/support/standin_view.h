// Test helpers over the stand-in driver: a fresh machine, the log as words,
// and the heap's headers as they lie in the EMB.
#ifndef STANDIN_VIEW_H
#define STANDIN_VIEW_H

#include <stdint.h>

#include <ostream>
#include <string>
#include <vector>

#include "standin_driver.h"

class XmsArrayBase;

void ConfigureMachine(uint32_t memoryKb = 16384, uint16_t handles = 32, bool installed = true);

// For code that runs many cases in one process (the fuzzers): a new machine,
// and the layer's state as at load, bound again to it. Only the first binding
// in the process registers the layer's exit hook; that hook frees whatever EMB
// the layer holds at process end.
void StartOnFreshMachine(uint32_t memoryKb, uint16_t handles);

// The log as short words: "4300", "4310", "hook", "09", "0B", ...
std::vector<std::string> LogWords();

// The KB sizes that function 0Fh was asked for, in order.
std::vector<uint16_t> ReallocationsKb();

struct HeaderView {
    int32_t offset;
    int32_t payloadSize;
    int16_t isFree;
    bool operator==(const HeaderView&) const = default;
};

void PrintTo(const HeaderView& header, std::ostream* os);

// The 6-byte header at an EMB offset of the layer's block.
HeaderView HeaderAt(int32_t offset);

// Walks the headers from 0 to heapTop in the EMB; adds a failure and stops
// where the blocks do not tile [0, heapTop) or a size is negative.
std::vector<HeaderView> WalkHeap();

// The same walk for callers outside a test (fuzzers): the headers found, and
// what is wrong, empty when the blocks tile [0, heapTop) inside the EMB with
// flags of 0 or 1.
std::string WalkHeapHeaders(std::vector<HeaderView>& headers);

// The driver moves since the log was cleared, as an array's window
// transfers relative to its payload: "load W" and "back W" (a write-back);
// each must have an even length and succeed.
std::vector<std::string> WindowTransfers(const XmsArrayBase& array);

// The layer's EMB bytes (empty without one), and a copy of them.
StandInMemory& EmbBytes();
std::vector<uint8_t> EmbSnapshot();

#endif
