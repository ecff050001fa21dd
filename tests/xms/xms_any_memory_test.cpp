// The heap past 65535 KB and the free figures past 64 MB, through the XMS 3.0
// functions of the stand-in: 00h's version, 8Fh checked with 8Eh, 88h. Below
// 65535 KB the heap makes the calls it always made (xms_heap_test.cpp).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fresh_process.h"
#include "standin_view.h"
#include "xms.h"
#include "xms_state.h"

namespace {

using Words = std::vector<std::string>;

constexpr int32_t kLimit = 65535 * 1024;   // what function 0Fh can express
constexpr uint8_t kAllKb = 0;              // no fault

void Configure(uint32_t memoryKb, uint16_t version = 0x0300, bool truncates = false)
{
    StandInMachine machine;
    machine.memoryKb = memoryKb;
    machine.version = version;
    machine.truncatesSizes = truncates;
    TheStandIn().configure(machine);
}

// The KB sizes that function 8Fh was asked for, in order.
std::vector<uint32_t> ReallocationsAnyKb()
{
    std::vector<uint32_t> sizes;
    for (const StandInCall& call : TheStandIn().callsOf(kXmsReallocateAny))
        sizes.push_back(call.bx);
    return sizes;
}

// A block in use at offset 0 whose 3000 payload bytes (three KB of EMB,
// crossing two KB boundaries) hold a pattern of their own.
constexpr int32_t kFirstPayload = 3000;
constexpr int32_t kFirstEnd = kFirstPayload + 6;

void AllocateFirstBlock()
{
    ASSERT_EQ(XmsHeapAlloc(kFirstPayload), 6);
    for (int32_t i = 0; i < kFirstPayload; ++i)
        EmbBytes()[static_cast<size_t>(6 + i)] = static_cast<uint8_t>(i * 7 + 3);
}

void ExpectFirstBlockIntact(const char* what)
{
    ASSERT_GE(EmbBytes().size(), static_cast<size_t>(kFirstEnd)) << what;
    EXPECT_EQ(HeaderAt(0), (HeaderView{0, kFirstPayload, 0})) << what;
    int32_t wrong = 0;
    for (int32_t i = 0; i < kFirstPayload; ++i)
        wrong += EmbBytes()[static_cast<size_t>(6 + i)] != static_cast<uint8_t>(i * 7 + 3);
    EXPECT_EQ(wrong, 0) << what << ": bytes of the block in use changed";
}

// The payload size after the first block that makes the heap end need kb KB.
int32_t SizeForKb(int32_t kb)
{
    return (kb - 1) * 1024 + 1 - kFirstEnd - 6;
}

TEST(XmsHeapPast65535Kb, GrowsWith8FhCheckedBy8EhAndShrinksBackWith0Fh)
{
    InFreshProcess([] {
        Configure(70000);
        AllocateFirstBlock();
        EXPECT_EQ(ReallocationsKb(), std::vector<uint16_t>{3});

        // Past what 0Fh can express: 65540 KB. (Its low 16 bits cover the
        // heap's 3 KB, so that one 8Fh is asked: see the truncating driver.)
        TheStandIn().clearLog();
        const int32_t end = 65539 * 1024 + 1;
        ASSERT_EQ(XmsHeapAlloc(SizeForKb(65540)), kFirstEnd + 6);
        EXPECT_EQ(LogWords(), (Words{"0B", "00", "8E", "8F", "8E", "0B"}));
        EXPECT_EQ(ReallocationsAnyKb(), std::vector<uint32_t>{65540});
        EXPECT_EQ(EmbBytes().size(), 65540u * 1024);
        EXPECT_EQ(XmsState.heapTop, end);
        EXPECT_EQ(XmsTakeStatus(), 0);

        // Bytes past 64 MB make the round trip.
        const uint8_t out[6] = {1, 2, 3, 4, 5, 6};
        uint8_t back[6] = {};
        XmsCopyToXms(XmsPlatformFarAddress(out), end - 6, 6);
        XmsCopyFromXms(XmsPlatformFarAddress(back), end - 6, 6);
        EXPECT_EQ(std::memcmp(out, back, 6), 0);
        EXPECT_EQ(XmsTakeStatus(), 0);

        // The next append past the limit: the version is known, the size is
        // checked again; 4 MB more is 69636 KB.
        TheStandIn().clearLog();
        EXPECT_EQ(XmsHeapAlloc(4 << 20), end + 6);
        EXPECT_EQ(LogWords(), (Words{"0B", "0B", "8E", "8F", "8E", "0B"}));
        EXPECT_EQ(ReallocationsAnyKb(), std::vector<uint32_t>{69636});
        EXPECT_EQ(TheStandIn().callsOf(kXmsReallocateAny)[0].dx, XmsState.xmsHandle);
        EXPECT_EQ(EmbBytes().size(), 69636u * 1024);
        ExpectFirstBlockIntact("after growing past 64 MB");
        WalkHeap();

        // An empty heap again: an append below the limit is 0Fh's, and the
        // EMB shrinks to 1 KB.
        XmsResetForTest(XmsReset::heapOnly);
        TheStandIn().clearLog();
        EXPECT_EQ(XmsHeapAlloc(10), 6);
        EXPECT_EQ(LogWords(), (Words{"0F", "0B"}));
        EXPECT_EQ(EmbBytes().size(), 1024u);
        EXPECT_EQ(TheStandIn().freeKb(), 70000u - 1);
    });
}

// DOSBox 0.74's driver keeps the low 16 bits of 8Fh's size and reports
// success. The heap must notice (8Eh), and lose nothing: neither the blocks
// in use nor memory.
TEST(XmsHeapPast65535Kb, TruncatingDriverIsRefusedWithNothingLost)
{
    const struct {
        const char* name;
        uint32_t memoryKb;
        int32_t kb;                      // what the heap's new end needs
        Words calls;                     // of the append past the limit
        std::vector<uint32_t> asked;     // 8Fh's sizes
        int32_t status;
    } cases[] = {
        // Asked for 65537 KB it would give 1, and cut the block in use: the
        // first size asked keeps the heap's 3 KB in its low bits.
        {"low bits short of the heap", 63424, 65537, {"0B", "00", "8E", "8F", "8E"}, {65539}, 0},
        // Asked for 65636 KB it gives 100: the EMB goes back to 3 KB.
        {"low bits cover the heap", 63424, 65636, {"0B", "00", "8E", "8F", "8E", "0F"}, {65636}, 0},
        // Its 16 bits ask more than it has: refused for lack of memory.
        {"low bits past its memory", 60000, 65536 + 60001, {"0B", "00", "8E", "8F"},
         {65536 + 60001}, 0xA0},
        // Past 128 MB the same: 131073 KB would give 1; the first size asked
        // is the heap's 3 KB under the high bits, 131075, and gives 3.
        {"past 128 MB, low bits short of the heap", 63424, 131073,
         {"0B", "00", "8E", "8F", "8E"}, {131075}, 0},
    };
    for (const auto& c : cases) {
        InFreshProcess([&c] {
            Configure(c.memoryKb, 0x0300, true);
            AllocateFirstBlock();
            const uint32_t freeBefore = TheStandIn().freeKb();
            TheStandIn().clearLog();
            EXPECT_EQ(XmsHeapAlloc(SizeForKb(c.kb)), 0) << c.name;
            EXPECT_EQ(LogWords(), c.calls) << c.name;
            EXPECT_EQ(ReallocationsAnyKb(), c.asked) << c.name;
            EXPECT_EQ(XmsTakeStatus(), c.status) << c.name;
            EXPECT_EQ(XmsState.heapTop, kFirstEnd) << c.name;
            EXPECT_EQ(EmbBytes().size(), 3u * 1024) << c.name;
            EXPECT_EQ(TheStandIn().freeKb(), freeBefore) << c.name;
            ExpectFirstBlockIntact(c.name);

            // Once it has shown the truncation, it is not asked again; the
            // heap still grows below the limit.
            TheStandIn().clearLog();
            EXPECT_EQ(XmsHeapAlloc(SizeForKb(c.kb)), 0) << c.name;
            const Words again = c.status == 0 ? Words{"0B"} : Words{"0B", "8E", "8F"};
            EXPECT_EQ(LogWords(), again) << c.name;
            XmsTakeStatus();
            EXPECT_EQ(XmsHeapAlloc(SizeForKb(2000)), kFirstEnd + 6) << c.name;
            EXPECT_EQ(ReallocationsKb(), std::vector<uint16_t>{2000}) << c.name;
            ExpectFirstBlockIntact(c.name);
        });
    }
}

// Drivers that keep the limit of the functions before 3.0: version 2.00, or
// 3.00 but "not implemented" (80h) for 8Eh or 8Fh. The heap is refused past
// 65535 KB with no code, asks them once, and still reaches 65535 KB.
TEST(XmsHeapPast65535Kb, DriversWithout8EhOr8FhKeepTheLimit)
{
    const struct {
        const char* name;
        uint16_t version;
        uint8_t failing;   // answers 80h; kAllKb: none
        Words calls;
    } cases[] = {
        {"version 2.00", 0x0200, kAllKb, {"0B", "00"}},
        {"3.00 without 8Fh", 0x0300, kXmsReallocateAny, {"0B", "00", "8E", "8F"}},
        {"3.00 without 8Eh", 0x0300, kXmsHandleInformationAny, {"0B", "00", "8E"}},
    };
    for (const auto& c : cases) {
        InFreshProcess([&c] {
            Configure(70000, c.version);
            AllocateFirstBlock();
            if (c.failing != kAllKb)
                TheStandIn().failCall(c.failing, 1, 0x80);
            TheStandIn().clearLog();
            EXPECT_EQ(XmsHeapAlloc(SizeForKb(65537)), 0) << c.name;
            EXPECT_EQ(LogWords(), c.calls) << c.name;
            EXPECT_EQ(XmsTakeStatus(), 0) << c.name;
            EXPECT_EQ(XmsState.heapTop, kFirstEnd) << c.name;
            EXPECT_EQ(EmbBytes().size(), 3u * 1024) << c.name;

            TheStandIn().clearLog();
            EXPECT_EQ(XmsHeapAlloc(SizeForKb(70000)), 0) << c.name;
            EXPECT_EQ(LogWords(), Words{"0B"}) << c.name << ": asked again";

            EXPECT_EQ(XmsHeapAlloc(kLimit - kFirstEnd - 6), kFirstEnd + 6) << c.name;
            EXPECT_EQ(EmbBytes().size(), 65535u * 1024) << c.name;
            ExpectFirstBlockIntact(c.name);
        });
    }
}

// A driver that keeps all 32 bits but lacks the memory. Until it has shown
// that, a first size above the one wanted may be asked (the heap's 3 KB in
// its low bits, under the high bits of the size wanted); lack of memory for
// it is no refusal of the size wanted.
TEST(XmsHeapPast65535Kb, LackOfMemoryForTheFirstSizeIsNoRefusal)
{
    const struct {
        const char* name;
        uint32_t memoryKb;
        int32_t kb;   // what the heap's new end needs
        int32_t result;
        std::vector<uint32_t> asked;
        int32_t status;
        size_t embKb;
    } cases[] = {
        {"the size wanted fits", 65537, 65537, kFirstEnd + 6, {65539, 65537}, 0, 65537},
        {"neither fits", 65000, 65537, 0, {65539, 65537}, 0xA0, 3},
        {"both fit", 70000, 65537, kFirstEnd + 6, {65539, 65537}, 0, 65537},
        {"past 128 MB, the size wanted fits", 131073, 131073, kFirstEnd + 6, {131075, 131073},
         0, 131073},
        {"past 128 MB, neither fits", 131000, 131073, 0, {131075, 131073}, 0xA0, 3},
    };
    for (const auto& c : cases) {
        InFreshProcess([&c] {
            Configure(c.memoryKb);
            AllocateFirstBlock();
            TheStandIn().clearLog();
            EXPECT_EQ(XmsHeapAlloc(SizeForKb(c.kb)), c.result) << c.name;
            EXPECT_EQ(ReallocationsAnyKb(), c.asked) << c.name;
            EXPECT_EQ(XmsTakeStatus(), c.status) << c.name;
            EXPECT_EQ(EmbBytes().size(), c.embKb * 1024) << c.name;
            ExpectFirstBlockIntact(c.name);
        });
    }
}

// A resize that succeeded but whose size the driver then did not tell is not
// kept: the EMB goes back, and the code stays.
TEST(XmsHeapPast65535Kb, FailedSizeCheckPutsTheEmbBack)
{
    InFreshProcess([] {
        Configure(70000);
        AllocateFirstBlock();
        TheStandIn().failCall(kXmsHandleInformationAny, 2, 0xA2);
        TheStandIn().clearLog();
        EXPECT_EQ(XmsHeapAlloc(SizeForKb(65600)), 0);
        EXPECT_EQ(LogWords(), (Words{"0B", "00", "8E", "8F", "8E", "0F"}));
        EXPECT_EQ(ReallocationsKb(), std::vector<uint16_t>{3});
        EXPECT_EQ(XmsTakeStatus(), 0xA2);
        EXPECT_EQ(EmbBytes().size(), 3u * 1024);
        ExpectFirstBlockIntact("after the failed check");

        // Not a driver without 3.0 functions: the next append asks again.
        EXPECT_EQ(XmsHeapAlloc(SizeForKb(65600)), kFirstEnd + 6);
        EXPECT_EQ(EmbBytes().size(), 65600u * 1024);
    });
}

TEST(XmsQueryAnyFree, GivesTheFiguresPast64MbInBytes)
{
    const struct {
        const char* name;
        uint32_t memoryKb;
        uint16_t version;
        uint8_t failing;   // answers 80h
        Words calls;       // of the first query, after binding
        uint32_t largest;
    } cases[] = {
        {"3.00 past 64 MB", 70000, 0x0300, kAllKb, {"00", "88"}, 70000u * 1024},
        {"2.00: 08h's figures", 70000, 0x0200, kAllKb, {"00", "08"}, 65535u * 1024},
        {"3.00 without 88h", 70000, 0x0300, kXmsQueryAnyFree, {"00", "88", "08"}, 65535u * 1024},
        {"3.00, 4 GB less 1 KB", 4194303, 0x0300, kAllKb, {"00", "88"}, 4194303u * 1024},
        {"3.00, 4 GB: saturated", 4194304, 0x0300, kAllKb, {"00", "88"}, 0xFFFFFFFFu},
    };
    for (const auto& c : cases) {
        InFreshProcess([&c] {
            Configure(c.memoryKb, c.version);
            ASSERT_EQ(XmsInit(), 1);
            if (c.failing != kAllKb)
                TheStandIn().failCall(c.failing, 1, 0x80);
            TheStandIn().clearLog();
            const XmsFreeBytes free = XmsQueryAnyFree();
            EXPECT_EQ(LogWords(), c.calls) << c.name;
            EXPECT_EQ(free.largest, c.largest) << c.name;
            EXPECT_EQ(free.total, c.largest) << c.name;
            EXPECT_EQ(XmsTakeStatus(), 0) << c.name;
            EXPECT_EQ(XmsLargestFree(), 65535 * 1024) << c.name << ": 08h's figure as ever";
        });
    }
}

TEST(XmsQueryAnyFree, FollowsWhatIsTakenAndBindsWhenFirst)
{
    InFreshProcess([] {
        Configure(70000);
        XmsFreeBytes free = XmsQueryAnyFree();
        EXPECT_EQ(LogWords(), (Words{"4300", "4310", "09", "hook", "00", "88"}));
        EXPECT_EQ(free.largest, 70000u * 1024);
        ASSERT_EQ(XmsHeapAlloc(68000 * 1024), 6);
        TheStandIn().clearLog();
        free = XmsQueryAnyFree();
        EXPECT_EQ(LogWords(), Words{"88"});
        EXPECT_EQ(free.largest, 1999u * 1024);
        EXPECT_EQ(free.total, 1999u * 1024);
    });
    InFreshProcess([] {
        TheStandIn().configure(StandInMachine{70000, 32, false});
        const XmsFreeBytes none = XmsQueryAnyFree();
        EXPECT_EQ(none.largest, 0u);
        EXPECT_EQ(none.total, 0u);
        EXPECT_EQ(LogWords(), Words{"4300"});
    });
}

}  // namespace
