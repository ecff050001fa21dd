#include "standin_view.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "xms_state.h"

void ConfigureMachine(uint32_t memoryKb, uint16_t handles, bool installed)
{
    StandInMachine machine;
    machine.memoryKb = memoryKb;
    machine.handles = handles;
    machine.installed = installed;
    TheStandIn().configure(machine);
}

std::vector<std::string> LogWords()
{
    std::vector<std::string> words;
    for (const StandInCall& call : TheStandIn().log()) {
        char word[8];
        if (call.event == StandInEvent::exitHook)
            std::snprintf(word, sizeof word, "hook");
        else if (call.event == StandInEvent::multiplex)
            std::snprintf(word, sizeof word, "%04X", call.function);
        else
            std::snprintf(word, sizeof word, "%02X", call.function);
        words.push_back(word);
    }
    return words;
}

std::vector<uint16_t> ReallocationsKb()
{
    std::vector<uint16_t> sizes;
    for (const StandInCall& call : TheStandIn().callsOf(kXmsReallocate))
        sizes.push_back(call.bx);
    return sizes;
}

std::vector<uint8_t>& EmbBytes()
{
    static std::vector<uint8_t> none;
    std::vector<uint8_t>* bytes = TheStandIn().blockBytes(xmsHandle);
    return bytes ? *bytes : none;
}

void PrintTo(const HeaderView& h, std::ostream* os)
{
    *os << "{at " << h.offset << ", payload " << h.payloadSize << ", free " << h.isFree << "}";
}

HeaderView HeaderAt(int32_t offset)
{
    const std::vector<uint8_t>& bytes = EmbBytes();
    HeaderView view = {offset, 0, 0};
    if (offset < 0 || static_cast<size_t>(offset) + 6 > bytes.size()) {
        ADD_FAILURE() << "no header fits at " << offset;
        return view;
    }
    std::memcpy(&view.payloadSize, &bytes[static_cast<size_t>(offset)], 4);
    std::memcpy(&view.isFree, &bytes[static_cast<size_t>(offset) + 4], 2);
    return view;
}

std::vector<HeaderView> WalkHeap()
{
    std::vector<HeaderView> headers;
    EXPECT_LE(static_cast<size_t>(heapTop), EmbBytes().size()) << "the EMB covers [0, heapTop)";
    int32_t at = 0;
    while (at < heapTop) {
        const HeaderView header = HeaderAt(at);
        if (header.payloadSize < 0 || header.payloadSize > heapTop - at - 6) {
            ADD_FAILURE() << "header at " << at << " with payload " << header.payloadSize
                          << " does not tile [0, " << heapTop << ")";
            break;
        }
        EXPECT_TRUE(header.isFree == 0 || header.isFree == 1) << "flag at " << at;
        headers.push_back(header);
        at += header.payloadSize + 6;
    }
    return headers;
}
