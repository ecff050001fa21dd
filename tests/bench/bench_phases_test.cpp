// What xmsbench's four timed phases do, seen through the driver. The console
// runs in-process over a scripted console; each phase's label is flushed
// before its first tick reading and its row written after the second, so the
// stand-in's calls between those two writes are exactly the phase's. Where a
// phase leaves a trace in the array's payload, the payload is checked too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bench_console.h"
#include "fresh_process.h"
#include "scripted_console.h"
#include "standin_view.h"
#include "xms_state.h"

namespace {

const char* const kLabels[] = {"Writing:     ", "Reading:     ", "Copying (1): ", "Copying (2): "};

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A move as "load OFFSET" (EMB to buffer) or "store OFFSET" (buffer to EMB),
// with its length when it is not `usualLength`.
std::string Word(const StandInCall& call, uint32_t usualLength)
{
    const bool store = call.move.destHandle != 0;
    std::string word = (store ? "store " : "load ") +
                       std::to_string(store ? call.move.destOffset : call.move.sourceOffset);
    if (call.move.length != usualLength)
        word += " length " + std::to_string(call.move.length);
    return word;
}

// Each phase's driver calls as words. Any call but a move is a failure.
std::map<std::string, std::vector<std::string>> PhaseMoves(uint32_t windowBytes)
{
    const std::string& output = ScriptedConsoleOutput();
    const std::vector<ConsoleWriteMark>& marks = ScriptedConsoleMarks();
    const std::vector<StandInCall>& log = TheStandIn().log();
    std::map<std::string, std::vector<std::string>> phases;
    for (size_t m = 0; m + 1 < marks.size(); ++m) {
        for (const char* label : kLabels) {
            if (!EndsWith(output.substr(0, marks[m].outputEnd), label))
                continue;
            EXPECT_EQ(phases.count(label), 0u) << label << " written twice";
            std::vector<std::string>& words = phases[label];
            for (size_t i = marks[m].logLength; i < marks[m + 1].logLength; ++i) {
                if (log[i].event == StandInEvent::driverCall && log[i].function == kXmsMove)
                    words.push_back(Word(log[i], windowBytes));
                else
                    ADD_FAILURE() << label << ": " << StandInFormatCall(log[i]);
            }
        }
    }
    EXPECT_EQ(phases.size(), 4u) << output;
    return phases;
}

std::vector<std::string> Repeated(const std::vector<std::string>& words, int times)
{
    std::vector<std::string> all;
    for (int i = 0; i < times; ++i)
        all.insert(all.end(), words.begin(), words.end());
    return all;
}

void RunConsole(const std::string& input, std::function<void(const std::string&)> onWrite)
{
    ScriptConsole(reinterpret_cast<const uint8_t*>(input.data()), input.size());
    ScriptedConsoleOnWrite(std::move(onWrite));
    EXPECT_EQ(BenchConsole(), 0);
    EXPECT_NE(ScriptedConsoleOutput().find("\b\b\bsucceeded"), std::string::npos);
}

// The payload's bytes in the EMB: the only array of a run starts at offset 6.
uint8_t* Element(int32_t index, int32_t itemSize)
{
    return EmbBytes().data() + 6 + static_cast<size_t>(index) * static_cast<size_t>(itemSize);
}

// Copying (2)'s trace: when its label is written, the last of `count`
// 100-byte elements gets a pattern in the EMB; when its row follows, element
// 0 must hold that pattern there, for the second copy wrote window 0, holding
// the first copy, back. Call it from the console's write hook.
class LastCopiedToFirst {
public:
    explicit LastCopiedToFirst(int32_t count) : last(count - 1) {}

    void onWrite(const std::string& output)
    {
        if (labelSeen) {
            copied = std::all_of(Element(0, 100), Element(1, 100),
                                 [](uint8_t b) { return b == kPattern; });
            labelSeen = false;
        }
        if (EndsWith(output, "Copying (2): ")) {
            std::memset(Element(last, 100), kPattern, 100);
            labelSeen = true;
        }
    }

    bool copied = false;

private:
    static constexpr uint8_t kPattern = 0x3C;
    int32_t last;
    bool labelSeen = false;
};

// Three 100-byte items, one per window (buffer 100), two passes: the payload's
// windows lie at EMB offsets 6, 106 and 206.
TEST(XmsbenchPhases, EachPhaseMovesTheWindowsItsPatternNeeds)
{
    InFreshProcess([] {
        ConfigureMachine();
        bool writtenWhole = false;
        LastCopiedToFirst copying(3);
        auto watch = [&](const std::string& output) {
            if (EndsWith(output, "Writing:     "))
                std::memset(Element(0, 100), 0xA5, 300);   // the run's own item is all zeros
            if (EndsWith(output, "Copying (1): ")) {
                // The last window went back when the reading phase loaded window 0.
                writtenWhole = std::all_of(Element(0, 100), Element(3, 100),
                                           [](uint8_t b) { return b == 0; });
            }
            copying.onWrite(output);
        };
        RunConsole("2 3 2 100\nx\n", watch);
        EXPECT_TRUE(writtenWhole) << "the writing phase left an element unwritten";
        EXPECT_TRUE(copying.copied) << "element 0 is not a copy of the last element";

        auto phases = PhaseMoves(100);
        EXPECT_EQ(phases["Writing:     "],
                  (std::vector<std::string>{"load 6", "store 6", "load 106", "store 106", "load 206",
                                            "store 206", "load 6", "store 6", "load 106", "store 106",
                                            "load 206"}));
        EXPECT_EQ(phases["Reading:     "],
                  (std::vector<std::string>{"store 206", "load 6", "load 106", "load 206", "load 6",
                                            "load 106", "load 206"}));
        // a[0] = a[0]: window 0 comes in once and stays.
        EXPECT_EQ(phases["Copying (1): "], std::vector<std::string>{"load 6"});
        // a[0] = a[2] six times: window 0 goes back, window 2 and window 0 come in.
        EXPECT_EQ(phases["Copying (2): "], Repeated({"store 6", "load 206", "load 6"}, 6));
    });
}

// A phase looks for Ctrl-C between runs of elements (655 100-byte items,
// 163 copies that move windows), counted across passes: 400 items in three
// passes cross both kinds of boundary. Every element is still reached once
// a pass, in order, as the moves of windows of one item show.
TEST(XmsbenchPhases, RunsBetweenLooksForCtrlCReachEveryElementInOrder)
{
    InFreshProcess([] {
        ConfigureMachine();
        RunConsole("2 400 3 100\nx\n", [](const std::string&) {});
        const auto window = [](int32_t k) { return std::to_string(6 + 100 * (k % 400)); };
        std::vector<std::string> writing = {"load 6"};
        std::vector<std::string> reading = {"store " + window(399)};
        for (int32_t k = 0; k < 1200; ++k) {
            if (k > 0) {
                writing.push_back("store " + window(k - 1));
                writing.push_back("load " + window(k));
            }
            reading.push_back("load " + window(k));
        }
        auto phases = PhaseMoves(100);
        EXPECT_EQ(phases["Writing:     "], writing);
        EXPECT_EQ(phases["Reading:     "], reading);
        EXPECT_EQ(phases["Copying (1): "], std::vector<std::string>{"load 6"});
        EXPECT_EQ(phases["Copying (2): "], Repeated({"store 6", "load 39906", "load 6"}, 1200));
    });
}

// 16385 100-byte items, one per window: element 16384's window starts
// 1638400 = 19 * 65536 bytes into the payload, so its start and window 0's
// agree in their low 16 bits. Copying (2) must still tell them apart.
TEST(XmsbenchPhases, WindowsAMultipleOf64KBApartAreDifferentWindows)
{
    InFreshProcess([] {
        ConfigureMachine();
        LastCopiedToFirst copying(16385);
        RunConsole("2 16385 1 100\nx\n", [&](const std::string& output) { copying.onWrite(output); });
        EXPECT_TRUE(copying.copied) << "element 0 is not a copy of element 16384";
        auto phases = PhaseMoves(100);
        EXPECT_EQ(phases["Copying (2): "], Repeated({"store 6", "load 1638406", "load 6"}, 16385));
    });
}

}  // namespace
