#include "standin_view.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "xms.h"
#include "xms_array.h"
#include "xms_state.h"

void ConfigureMachine(uint32_t memoryKb, uint16_t handles, bool installed)
{
    StandInMachine machine;
    machine.memoryKb = memoryKb;
    machine.handles = handles;
    machine.installed = installed;
    TheStandIn().configure(machine);
}

void StartOnFreshMachine(uint32_t memoryKb, uint16_t handles)
{
    XmsResetForTest();   // frees the old machine's EMB while that machine is there
    ConfigureMachine(memoryKb, handles);
    XmsInit();
    TheStandIn().clearLog();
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
        sizes.push_back(static_cast<uint16_t>(call.bx));
    return sizes;
}

StandInMemory& EmbBytes()
{
    static StandInMemory none;
    StandInMemory* bytes = TheStandIn().blockBytes(XmsState.xmsHandle);
    return bytes ? *bytes : none;
}

std::vector<uint8_t> EmbSnapshot()
{
    const StandInMemory& bytes = EmbBytes();
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

void PrintTo(const HeaderView& h, std::ostream* os)
{
    *os << "{at " << h.offset << ", payload " << h.payloadSize << ", free " << h.isFree << "}";
}

HeaderView HeaderAt(int32_t offset)
{
    const StandInMemory& bytes = EmbBytes();
    HeaderView view = {offset, 0, 0};
    if (offset < 0 || static_cast<size_t>(offset) + 6 > bytes.size()) {
        ADD_FAILURE() << "no header fits at " << offset;
        return view;
    }
    std::memcpy(&view.payloadSize, &bytes[static_cast<size_t>(offset)], 4);
    std::memcpy(&view.isFree, &bytes[static_cast<size_t>(offset) + 4], 2);
    return view;
}

std::string WalkHeapHeaders(std::vector<HeaderView>& headers)
{
    headers.clear();
    const StandInMemory& bytes = EmbBytes();
    if (XmsState.heapTop < 0 || static_cast<size_t>(XmsState.heapTop) > bytes.size())
        return "the EMB of " + std::to_string(bytes.size()) + " bytes does not cover [0, " +
               std::to_string(XmsState.heapTop) + ")";
    int32_t at = 0;
    while (at < XmsState.heapTop) {
        HeaderView header = {at, 0, 0};
        if (XmsState.heapTop - at < 6)
            return "no header fits at " + std::to_string(at) + " below heapTop " +
                   std::to_string(XmsState.heapTop);
        std::memcpy(&header.payloadSize, &bytes[static_cast<size_t>(at)], 4);
        std::memcpy(&header.isFree, &bytes[static_cast<size_t>(at) + 4], 2);
        if (header.payloadSize < 0 || header.payloadSize > XmsState.heapTop - at - 6)
            return "header at " + std::to_string(at) + " with payload " +
                   std::to_string(header.payloadSize) + " does not tile [0, " +
                   std::to_string(XmsState.heapTop) + ")";
        if (header.isFree != 0 && header.isFree != 1)
            return "flag " + std::to_string(header.isFree) + " at " + std::to_string(at);
        headers.push_back(header);
        at += header.payloadSize + 6;
    }
    return "";
}

std::vector<HeaderView> WalkHeap()
{
    std::vector<HeaderView> headers;
    const std::string problem = WalkHeapHeaders(headers);
    if (!problem.empty())
        ADD_FAILURE() << problem;
    return headers;
}

std::vector<std::string> WindowTransfers(const XmsArrayBase& array)
{
    std::vector<std::string> words;
    for (const StandInCall& call : TheStandIn().callsOf(kXmsMove)) {
        const bool toXms = call.move.destHandle != 0;
        const int32_t at = static_cast<int32_t>(toXms ? call.move.destOffset
                                                      : call.move.sourceOffset) -
                           array.window->xmsOffset;
        EXPECT_EQ(call.move.length % 2, 0u) << "odd transfer length";
        EXPECT_EQ(call.ax, 1) << "refused transfer";
        words.push_back((toXms ? "back " : "load ") + std::to_string(at));
    }
    return words;
}
