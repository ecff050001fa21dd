// The XMS heap on the stand-in driver: worked scenarios checked against the
// driver's log and the header bytes in the EMB, fault reactions, and long
// random sequences checked against the heap's invariants.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>

#include "fresh_process.h"
#include "standin_view.h"
#include "xms.h"
#include "xms_state.h"

namespace {

// The most bytes a 16-bit KB count can express: 67107840.
constexpr int32_t kLimit = 65535 * 1024;

// One heap operation: allocate `arg` bytes expecting `result`, free the
// payload at `arg`, make the next reallocation fail with code `arg`, resize
// the payload at `arg` to `size` bytes expecting `result` (1 or 0), or give
// the heap's free end back.
struct Op {
    // What arg holds depends on the kind: a size for alloc, a payload offset for free and resize,
    // an error code for refuseNext. giveBack ignores it.
    enum Kind { alloc, free, refuseNext, resize, giveBack } kind;
    int32_t arg;
    int32_t result = 0;
    int32_t size = 0;
};
Op Alloc(int32_t size, int32_t result) { return {Op::alloc, size, result}; }
Op Free(int32_t payload) { return {Op::free, payload}; }
Op RefuseNext(int32_t code) { return {Op::refuseNext, code}; }
// The initialiser follows the member order, in which result comes before size, so the last two
// parameters change places here.
Op Resize(int32_t payload, int32_t size, int32_t result) { return {Op::resize, payload, result, size}; }
Op GiveBack() { return {Op::giveBack, 0}; }

// The setup runs first and unobserved, then the log is cleared and last is measured. The status is
// the exception: it is not reset in between, so an error code raised during the setup is still
// expected afterwards.
struct Scenario {
    const char* name;
    std::vector<Op> setup;
    Op last;
    std::vector<uint16_t> reallocationsKb;   // what 0Fh was asked during `last`
    int32_t heapTopAfter;
    // Only the headers listed are compared one by one. An empty list, as after the refused append,
    // leaves the check of the layout to WalkHeap.
    std::vector<HeaderView> headersAfter;    // (offset, payload, free) found after `last`
    int32_t statusAfter = 0;
    int32_t embKbAfter = -1;                 // -1: not checked
};

void Apply(const Op& op, const char* name)
{
    switch (op.kind) {
    case Op::alloc:
        EXPECT_EQ(XmsHeapAlloc(op.arg), op.result) << name << ": allocating " << op.arg;
        break;
    case Op::free:
        XmsHeapFree(op.arg);
        break;
    case Op::refuseNext:
        // Arms the failure for the very next 0Fh, so the operation that follows must really reach
        // the driver for the scenario to work.
        TheStandIn().failCall(kXmsReallocate, 1, static_cast<uint8_t>(op.arg));
        break;
    case Op::resize:
        EXPECT_EQ(XmsHeapResize(op.arg, op.size), op.result)
            << name << ": resizing " << op.arg << " to " << op.size;
        break;
    case Op::giveBack:
        XmsHeapGiveBack();
        break;
    }
}

// Offsets follow from the 6-byte header: a payload starts 6 past its block, and an append ends at
// heapTop + 6 + size, rounded up to KB for the driver. Taking 40 bytes from a free block of 100
// leaves 100 - 40 - 6 = 54. A search needs 6 bytes to spare, so a free 106 serves a request for
// 100 but a free 100 does not. A growth may use the next free block with its header: 100 + 6 + 200
// = 306, of which 150 leave 306 - 150 - 6 = 150, while 303 leave too little for a header and get
// all 306.
const Scenario kScenarios[] = {
    {"empty heap", {}, Alloc(10, 6), {1}, 16, {{0, 10, 0}}},
    {"size 0, distinct offsets", {Alloc(0, 6)}, Alloc(0, 12), {1}, 12, {{0, 0, 0}, {6, 0, 0}}},
    {"new end exactly 1 KB", {}, Alloc(1018, 6), {1}, 1024, {{0, 1018, 0}}, 0, 1},
    {"one byte past 1 KB", {}, Alloc(1019, 6), {2}, 1025, {{0, 1019, 0}}, 0, 2},
    {"every append asks again", {Alloc(94, 6)}, Alloc(10, 106), {1}, 116,
     {{0, 94, 0}, {100, 10, 0}}},
    {"EMB shrinks when a free block is cut off", {Alloc(1020, 6), Free(6)}, Alloc(1015, 6), {1},
     1021, {{0, 1015, 0}}, 0, 1},
    {"refused append keeps heapTop lowered", {Alloc(5000, 6), Free(6), RefuseNext(0xA0)},
     Alloc(6000, 0), {6}, 0, {}, 0xA0, 5},
    {"then a small append shrinks the EMB",
     {Alloc(5000, 6), Free(6), RefuseNext(0xA0), Alloc(6000, 0)}, Alloc(10, 6), {1}, 16,
     {{0, 10, 0}}, 0xA0, 1},
    {"free, then the same size again", {Alloc(100, 6), Free(6)}, Alloc(100, 6), {1}, 106,
     {{0, 100, 0}}},
    {"taking and splitting", {Alloc(100, 6), Alloc(50, 112), Free(6)}, Alloc(40, 6), {}, 162,
     {{0, 40, 0}, {46, 54, 1}, {106, 50, 0}}},
    {"empty remainder", {Alloc(106, 6), Free(6)}, Alloc(100, 6), {}, 112,
     {{0, 100, 0}, {106, 0, 1}}},
    {"exact fit passed over", {Alloc(100, 6), Alloc(10, 112), Free(6)}, Alloc(100, 128), {1},
     228, {{0, 100, 1}, {106, 10, 0}, {122, 100, 0}}},
    {"merge, then take", {Alloc(50, 6), Alloc(60, 62), Alloc(10, 128), Free(6), Free(62)},
     Alloc(100, 6), {}, 138, {{0, 100, 0}, {106, 10, 1}, {122, 10, 0}}},
    {"merging stops at the block taken", {Alloc(200, 6), Alloc(10, 212), Free(6), Free(212)},
     Alloc(100, 6), {}, 222, {{0, 100, 0}, {106, 94, 1}, {206, 10, 1}}},
    {"trailing free run cut off",
     {Alloc(10, 6), Alloc(20, 22), Alloc(30, 48), Free(22), Free(48)}, Alloc(100, 22), {1}, 122,
     {{0, 10, 0}, {16, 100, 0}}},
    {"freeing twice", {Alloc(10, 6), Free(6)}, Free(6), {}, 16, {{0, 10, 1}}},
    {"refused resize", {Alloc(10, 6), RefuseNext(0xA0)}, Alloc(2000, 0), {2}, 16, {{0, 10, 0}},
     0xA0},
    {"all free: taken at 0 when size + 6 fits heapTop - 6",
     {Alloc(300, 6), Alloc(300, 312), Free(6), Free(312)}, Alloc(600, 6), {}, 612,
     {{0, 600, 0}, {606, 0, 1}}},
    {"all free: a larger request cuts everything off",
     {Alloc(300, 6), Alloc(300, 312), Free(6), Free(312)}, Alloc(601, 6), {1}, 607,
     {{0, 601, 0}}},

    // Resizing a payload where it lies.
    {"the last block grows with the EMB", {Alloc(100, 6)}, Resize(6, 2000, 1), {2}, 2006,
     {{0, 2000, 0}}, 0, 2},
    {"within the EMB's last KB, no driver call", {Alloc(100, 6)}, Resize(6, 1018, 1), {}, 1024,
     {{0, 1018, 0}}, 0, 1},
    {"the last block shrinks and the EMB with it", {Alloc(5000, 6)}, Resize(6, 100, 1), {1}, 106,
     {{0, 100, 0}}, 0, 1},
    {"a shrink inside the heap leaves a free block", {Alloc(100, 6), Alloc(10, 112)},
     Resize(6, 40, 1), {}, 122, {{0, 40, 0}, {46, 54, 1}, {106, 10, 0}}},
    {"by less than a header the block keeps its bytes", {Alloc(100, 6), Alloc(10, 112)},
     Resize(6, 96, 1), {}, 122, {{0, 100, 0}, {106, 10, 0}}},
    {"the freed bytes join the free block after them",
     {Alloc(100, 6), Alloc(50, 112), Alloc(10, 168), Free(112)}, Resize(6, 40, 1), {}, 178,
     {{0, 40, 0}, {46, 110, 1}, {162, 10, 0}}},
    {"freed bytes that end the heap go to the driver",
     {Alloc(100, 6), Alloc(3000, 112), Free(112)}, Resize(6, 10, 1), {1}, 16, {{0, 10, 0}}, 0, 1},
    {"a growth takes the free block after it", {Alloc(100, 6), Alloc(200, 112), Alloc(10, 318),
     Free(112)}, Resize(6, 150, 1), {}, 328, {{0, 150, 0}, {156, 150, 1}, {312, 10, 0}}},
    {"and all of it where the rest holds no header",
     {Alloc(100, 6), Alloc(200, 112), Alloc(10, 318), Free(112)}, Resize(6, 303, 1), {}, 328,
     {{0, 306, 0}, {312, 10, 0}}},
    {"a block in use after it: no growth", {Alloc(100, 6), Alloc(10, 112)}, Resize(6, 200, 0), {},
     122, {{0, 100, 0}, {106, 10, 0}}},
    {"free blocks up to the heap's end, then the EMB",
     {Alloc(100, 6), Alloc(100, 112), Alloc(50, 218), Free(112), Free(218)}, Resize(6, 3000, 1),
     {3}, 3006, {{0, 3000, 0}}, 0, 3},
    {"the driver refuses: nothing changes", {Alloc(100, 6), RefuseNext(0xA0)}, Resize(6, 5000, 0),
     {5}, 106, {{0, 100, 0}}, 0xA0, 1},
    {"a free block is no payload", {Alloc(100, 6), Alloc(10, 112), Free(6)}, Resize(6, 50, 0), {},
     122, {{0, 100, 1}}},
    {"giving back the free end", {Alloc(100, 6), Alloc(3000, 112), Alloc(10, 3118), Free(112),
     Free(3118)}, GiveBack(), {1}, 106, {{0, 100, 0}}, 0, 1},
    {"nothing to give back past a block in use", {Alloc(3000, 6), Alloc(10, 3012), Free(6)},
     GiveBack(), {}, 3022, {{0, 3000, 1}, {3006, 10, 0}}, 0, 3},
};

TEST(XmsHeap, WorkedScenarios)
{
    for (const Scenario& s : kScenarios) {
        // Each scenario has its own process, so heap state, driver memory and armed failures do
        // not carry over to the next.
        InFreshProcess([&s] {
            ConfigureMachine();
            for (const Op& op : s.setup)
                Apply(op, s.name);
            TheStandIn().clearLog();
            Apply(s.last, s.name);
            // An empty list is a claim too: the operation must manage without asking the driver to
            // change the EMB's size.
            EXPECT_EQ(ReallocationsKb(), s.reallocationsKb) << s.name;
            EXPECT_EQ(XmsState.heapTop, s.heapTopAfter) << s.name;
            for (const HeaderView& expected : s.headersAfter)
                EXPECT_EQ(HeaderAt(expected.offset), expected) << s.name;
            EXPECT_EQ(XmsTakeStatus(), s.statusAfter) << s.name;
            if (s.embKbAfter >= 0) {
                EXPECT_EQ(EmbBytes().size(), static_cast<size_t>(s.embKbAfter) * 1024) << s.name;
            }
            // The heap keeps its own copy of the EMB's size. If it differed from the driver's, the
            // heap could skip a needed 0Fh or ask for one in vain.
            EXPECT_EQ(static_cast<size_t>(XmsState.embKb) * 1024, EmbBytes().size())
                << s.name << ": the EMB's size as the heap keeps it";
            WalkHeap();
        });
    }
}

TEST(XmsHeap, EachHeaderVisitIsOneSixByteMove)
{
    InFreshProcess([] {
        ConfigureMachine();
        XmsHeapAlloc(10);
        XmsHeapAlloc(20);
        XmsHeapAlloc(30);
        TheStandIn().clearLog();
        // The blocks of 10, 20 and 30 bytes end at 16, 42 and 78, so the new payload starts at 84.
        // All three are in use, and the search reads each header once before 0Fh and the write of
        // the new header.
        EXPECT_EQ(XmsHeapAlloc(5), 84);   // three visits, then an append
        EXPECT_EQ(LogWords(), (std::vector<std::string>{"0B", "0B", "0B", "0F", "0B"}));
        for (const StandInCall& move : TheStandIn().callsOf(kXmsMove))
            EXPECT_EQ(uint32_t{move.move.length}, 6u);
        TheStandIn().clearLog();
        // Freeing reads the header and writes it back marked free. It neither merges neighbours
        // nor lowers heapTop, which is left to later operations.
        XmsHeapFree(84);
        EXPECT_EQ(LogWords(), (std::vector<std::string>{"0B", "0B"}));
    });
}

// A driver before 3.0 has only 0Fh, whose KB count is 16 bits: the heap ends
// at 65535 KB. (Past it, with a 3.0 driver: xms_any_memory_test.cpp.)
TEST(XmsHeap, ADriverBefore30KeepsTheHeapWithin65535Kb)
{
    InFreshProcess([] {
        StandInMachine machine;
        // More memory than 65535 KB, so the limit met below is that of the 16-bit count and not
        // the machine's.
        machine.memoryKb = 70000;
        machine.version = 0x0200;
        TheStandIn().configure(machine);
        EXPECT_EQ(XmsHeapAlloc(-1), 0);
        // With its header this request would end at 0x7FFFFC00 + 1, one byte past the last whole
        // KB below 2^31.
        EXPECT_EQ(XmsHeapAlloc(0x7FFFFC00 - 5), 0) << "past what any heap's offsets can hold";
        EXPECT_EQ(XmsHeapAlloc(2147483647), 0);
        EXPECT_TRUE(TheStandIn().log().empty()) << "refused before binding";

        EXPECT_EQ(XmsHeapAlloc(100), 6);
        TheStandIn().clearLog();
        // The heap ends at 106, so header and payload would reach kLimit + 1. The refusal comes
        // before 0Fh is called, hence heapTop stays and no driver error is recorded.
        EXPECT_EQ(XmsHeapAlloc(kLimit - 6 - 106 + 1), 0);
        EXPECT_EQ(LogWords(), (std::vector<std::string>{"0B", "00"})) << "the search, the version";
        EXPECT_EQ(XmsState.heapTop, 106);
        EXPECT_EQ(XmsTakeStatus(), 0);
        TheStandIn().clearLog();
        // The log shows the search but no second version call, so the answer to the first one is
        // kept.
        EXPECT_EQ(XmsHeapAlloc(kLimit), 0);
        EXPECT_EQ(LogWords(), std::vector<std::string>{"0B"}) << "the version is asked once";

        TheStandIn().clearLog();
        // One byte less than the refused request: 106 + 6 + size is exactly kLimit, which 0Fh can
        // still be asked for as 65535 KB.
        EXPECT_EQ(XmsHeapAlloc(kLimit - 6 - 106), 112) << "the last byte 0Fh can express";
        EXPECT_EQ(LogWords(), (std::vector<std::string>{"0B", "0F", "0B"}));
        EXPECT_EQ(ReallocationsKb(), std::vector<uint16_t>{65535});
        EXPECT_EQ(XmsState.heapTop, kLimit);
    });
}

TEST(XmsHeap, QueryTellsTheHeapsOwnFiguresAndChangesNothing)
{
    InFreshProcess([] {
        ConfigureMachine(1000);
        EXPECT_EQ(XmsHeapAlloc(100), 6);
        // The block after this one stays in use, so freeing this one later leaves a hole, while
        // the last block becomes the heap's free end.
        const int32_t hole = XmsHeapAlloc(3000);   // at 112
        EXPECT_EQ(XmsHeapAlloc(50), 3118);
        const int32_t last = XmsHeapAlloc(20);     // at 3174; the heap ends at 3194
        XmsHeapFree(hole);
        XmsHeapFree(last);
        const std::vector<uint8_t> before = EmbSnapshot();
        TheStandIn().clearLog();
        const XmsHeapUsage usage = XmsQueryHeap();
        // The heap ends at 3194, which takes 4 KB.
        EXPECT_EQ(usage.embBytes, 4096);
        EXPECT_EQ(usage.inUse, 150);
        // What is neither payload in use nor the headers of the two blocks in use counts as free,
        // including the headers of free blocks and the tail of the last KB.
        EXPECT_EQ(usage.freeInside, 4096 - 150 - 12);
        // The hole is 3006 bytes with its header, thus 3000 of payload, and the spare 6 bring the
        // largest request down to 2994.
        EXPECT_EQ(usage.largestInside, 3006 - 12) << "the hole: the search wants 6 bytes to spare";
        // Appended where the free end starts (3168), with the driver's 996 KB.
        EXPECT_EQ(usage.largestNow, 1000 * 1024 - 3168 - 6);
        EXPECT_EQ(EmbSnapshot(), before);
        // In an XMS move handle 0 stands for conventional memory, so a destination of 0 means that
        // the EMB was the source.
        for (const StandInCall& call : TheStandIn().callsOf(kXmsMove))
            EXPECT_EQ(call.move.destHandle, 0) << "headers read, none written";
        EXPECT_EQ(ReallocationsKb().size(), 0u);
        // The free block at the end is cut off first, so the new header goes to 3168 and the
        // payload to 3174. Together they fill the machine's 1000 KB to the last byte.
        EXPECT_EQ(XmsHeapAlloc(usage.largestNow), 3174) << "the largest now is had";

        // Offsets that name no payload: nothing reaches the driver.
        TheStandIn().clearLog();
        // heapTop + 6 is the first offset whose header would lie wholly outside the heap, while 0
        // and 5 would put it partly or wholly below the start.
        for (const int32_t offset : {INT32_MIN, -6, 0, 5, XmsState.heapTop + 6, INT32_MAX})
            EXPECT_EQ(XmsHeapResize(offset, 10), 0) << offset;
        EXPECT_TRUE(TheStandIn().log().empty());
    });
    InFreshProcess([] {
        ConfigureMachine(16384, 32, false);
        const XmsHeapUsage usage = XmsQueryHeap();
        // The figures are joined by OR, which is 0 only if all five are 0.
        EXPECT_EQ(usage.embBytes | usage.inUse | usage.freeInside | usage.largestInside |
                      usage.largestNow,
                  0);
    });
}

TEST(XmsHeap, NoDriverMeansNoAllocation)
{
    InFreshProcess([] {
        ConfigureMachine(16384, 32, false);
        EXPECT_EQ(XmsHeapAlloc(10), 0);
        XmsHeapFree(6);
        EXPECT_EQ(XmsState.heapTop, 0);
        // The only entry is the installation check. Neither the allocation nor the free goes any
        // further without a driver.
        EXPECT_EQ(LogWords(), std::vector<std::string>{"4300"});
    });
}

TEST(XmsHeap, FreeingAnOffsetThatNamesNoPayloadDoesNothing)
{
    InFreshProcess([] {
        ConfigureMachine();
        ASSERT_EQ(XmsHeapAlloc(100), 6);
        ASSERT_EQ(XmsHeapAlloc(10), 112);
        TheStandIn().clearLog();
        const std::vector<uint8_t> before = EmbSnapshot();
        // A payload's header is 6 bytes lower, so for the two lowest values the subtraction would
        // wrap round to a large positive offset. The heap ends at 122, which makes 128 the first
        // offset with its header past the end.
        for (const int32_t offset : {INT32_MIN, INT32_MIN + 5, -6, -1, 0, 5, 128, 1000, INT32_MAX}) {
            XmsHeapFree(offset);
            EXPECT_TRUE(TheStandIn().log().empty()) << offset << " reached the driver";
            EXPECT_EQ(EmbSnapshot(), before) << offset;
            EXPECT_EQ(XmsTakeStatus(), 0) << offset;
        }
        // The last payload's header lies just below heapTop: still freed.
        XmsHeapFree(112);
        EXPECT_EQ(HeaderAt(106), (HeaderView{106, 10, 1}));
    });
}

// A failed header transfer ends the operation before any other header is
// written, so blocks in use keep their headers and payloads.
TEST(XmsHeap, FailedHeaderTransferStopsTheOperation)
{
    // The nth move is counted within the one operation under test, so each row depends on the
    // exact order in which the heap reads and writes headers.
    struct Case {
        const char* name;
        uint32_t failingMove;   // nth 0Bh of the operation
        int32_t request;        // allocation; 0: free the block at 62
    };
    // For 40 bytes the heap reads block 0, writes the remainder's header at 46, then the taken
    // block's. In that order a failure at the third move leaves the new header hidden inside a
    // block that is still free at its old size. For 200 it reads blocks 0 and 56, writes them
    // merged as one, and reads block 122. For 500 that is followed by the append, whose header is
    // the fifth move.
    const Case cases[] = {
        {"first read of a search", 1, 40},
        {"the remainder's write", 2, 40},
        {"the taken block's write", 3, 40},
        {"the merge's write", 3, 200},
        {"read after a merge", 4, 200},
        {"the appended header's write", 5, 500},
        {"a free's read", 1, 0},
        {"a free's write", 2, 0},
    };
    for (const Case& c : cases) {
        InFreshProcess([&c] {
            ConfigureMachine();
            // Blocks at 0 (50, free), 56 (60, in use unless freed) and 122 (10, in use).
            ASSERT_EQ(XmsHeapAlloc(50), 6);
            ASSERT_EQ(XmsHeapAlloc(60), 62);
            ASSERT_EQ(XmsHeapAlloc(10), 128);
            XmsHeapFree(6);
            // The larger requests need two free neighbours so that the search has something to
            // merge.
            if (c.request == 200 || c.request == 500)
                XmsHeapFree(62);
            EmbBytes()[128] = 0x77;   // a payload byte of the block in use
            const std::vector<uint8_t> before = EmbSnapshot();
            // heapTop must not move, even when it is the appended header's write that fails:
            // raised too early, it would take in a header that was never written.
            const int32_t topBefore = XmsState.heapTop;

            TheStandIn().failCall(kXmsMove, c.failingMove, 0xA9);
            TheStandIn().clearLog();
            if (c.request != 0)
                EXPECT_EQ(XmsHeapAlloc(c.request), 0) << c.name;
            else
                XmsHeapFree(62);
            EXPECT_EQ(XmsTakeStatus(), 0xA9) << c.name;

            // Nothing was written after the failing transfer.
            const std::vector<StandInCall> moves = TheStandIn().callsOf(kXmsMove);
            // The failing move is logged as well, so the count equals its number only if no
            // transfer followed it.
            ASSERT_EQ(moves.size(), c.failingMove) << c.name;
            EXPECT_EQ(XmsState.heapTop, topBefore) << c.name;
            const StandInMemory& after = EmbBytes();
            EXPECT_EQ(HeaderAt(122), (HeaderView{122, 10, 0})) << c.name;
            EXPECT_EQ(after[128], 0x77) << c.name;
            // With the first move failing, nothing can have been written, so the whole heap must
            // be unchanged. In later rows the earlier writes are legitimate, and WalkHeap checks
            // that the headers still fit together.
            if (c.failingMove == 1) {
                EXPECT_EQ(std::vector<uint8_t>(after.begin(), after.begin() + topBefore),
                          std::vector<uint8_t>(before.begin(), before.begin() + topBefore))
                    << c.name;
            }
            WalkHeap();
        });
    }
}

TEST(XmsHeap, CorruptHeaderEndsTheSearchInsteadOfWalkingOn)
{
    // The second block lies at 16, so a size of -6 gives 16 + 6 - 6 = 16 as the next header and
    // the search would never advance. -1000 would lead below the heap, and 2^30 far past its end
    // at 32.
    for (const int32_t bogus : {-6, -1000, 1 << 30}) {
        InFreshProcess([bogus] {
            ConfigureMachine();
            ASSERT_EQ(XmsHeapAlloc(10), 6);
            ASSERT_EQ(XmsHeapAlloc(10), 22);
            // Overwrites the first 4 bytes of the second header, where the payload size is kept.
            std::memcpy(&EmbBytes()[16], &bogus, 4);
            TheStandIn().clearLog();
            // Returning 0 also means no append: with the chain of headers broken, the end of the
            // heap is not extended either.
            EXPECT_EQ(XmsHeapAlloc(4), 0) << bogus;
            EXPECT_EQ(TheStandIn().callsOf(kXmsMove).size(), 2u) << "two reads, no write";
            EXPECT_EQ(XmsState.heapTop, 32);
        });
    }
}

// Random allocations, frees, resizes and give-backs; after every step the
// headers tile the heap, live payloads keep their own sizes and bytes, and
// the EMB covers the heap.
TEST(XmsHeap, RandomSequencesKeepTheInvariants)
{
    for (const unsigned seed : {1u, 2u, 3u, 4u}) {
        InFreshProcess([seed] {
            ConfigureMachine(128);   // small enough that some appends are refused
            std::mt19937 random(seed);
            std::map<int32_t, int32_t> live;   // payload offset -> size
            // The byte depends on the payload's offset as well as on the position, so data from
            // another block is likely to be noticed.
            auto pattern = [](int32_t offset, int32_t i) {
                return static_cast<uint8_t>(offset * 31 + i * 7);
            };
            for (int step = 0; step < 1500; ++step) {
                // An empty map forces an allocation, as the other branches need a live payload to
                // pick. Otherwise 55 in 100 steps allocate, and the remainder splits into 55
                // frees, 40 resizes and 5 give-backs per 100.
                const bool allocate = live.empty() || random() % 100 < 55;
                if (allocate) {
                    const uint32_t shape = random() % 10;
                    // One request in ten has size 0, six stay below 200 bytes and three go up to
                    // 5999, so small blocks and holes mix with ones that span several KB.
                    const int32_t size = shape == 0 ? 0
                                         : shape < 7 ? static_cast<int32_t>(random() % 200)
                                                     : static_cast<int32_t>(random() % 6000);
                    const int32_t topBefore = XmsState.heapTop;
                    TheStandIn().clearLog();
                    const int32_t at = XmsHeapAlloc(size);
                    if (at == 0) {
                        EXPECT_EQ(XmsTakeStatus(), 0xA0) << "only a full machine refuses";
                        continue;
                    }
                    ASSERT_GE(at, 6);
                    // A logged 0Fh marks an append, as opposed to taking a free block.
                    if (!ReallocationsKb().empty()) {
                        EXPECT_EQ(EmbBytes().size(), static_cast<size_t>((XmsState.heapTop + 1023) / 1024) * 1024)
                            << "an append sets the EMB to exactly the KB needed";
                        EXPECT_GE(at, 6);
                        // The heap may grow by less than the new block, or even shrink, because a
                        // free run at its end is cut off before the append.
                        EXPECT_LE(XmsState.heapTop - topBefore, size + 6);
                    }
                    EXPECT_EQ(HeaderAt(at - 6), (HeaderView{at - 6, size, 0}));
                    for (int32_t i = 0; i < size; ++i)
                        EmbBytes()[static_cast<size_t>(at + i)] = pattern(at, i);
                    ASSERT_TRUE(live.emplace(at, size).second) << "offset handed out twice";
                } else if (const uint32_t other = random() % 100; other < 55) {
                    auto victim = live.begin();
                    std::advance(victim, static_cast<long>(random() % live.size()));
                    XmsHeapFree(victim->first);
                    live.erase(victim);
                } else if (other < 95) {
                    auto chosen = live.begin();
                    std::advance(chosen, static_cast<long>(random() % live.size()));
                    const auto [at, before] = *chosen;
                    const int32_t size = static_cast<int32_t>(random() % 8000);
                    // A growth may fail in two ways: a block in use stands in the way, which
                    // leaves the status at 0, or the driver refuses with 0xA0. The block must then
                    // have its old size.
                    if (!XmsHeapResize(at, size)) {
                        ASSERT_GT(size, before) << "a shrink always holds";
                        EXPECT_EQ(HeaderAt(at - 6), (HeaderView{at - 6, before, 0}));
                        const int32_t code = XmsTakeStatus();
                        EXPECT_TRUE(code == 0 || code == 0xA0) << code;
                        continue;
                    }
                    // The block can stay larger than asked when the rest could not hold a header:
                    // cutting 100 bytes to 96 leaves 4, so it remains 100.
                    const int32_t got = HeaderAt(at - 6).payloadSize;
                    ASSERT_GE(got, size);
                    ASSERT_LT(got, size + 6) << "at most a header's room more than asked";
                    // Only the bytes common to the old and the new size have to survive the
                    // resize.
                    for (int32_t i = 0; i < before && i < size; ++i)
                        ASSERT_EQ(EmbBytes()[static_cast<size_t>(at + i)], pattern(at, i))
                            << "a resize lost byte " << i << " at step " << step;
                    // Filled up to the real size, not the requested one, since the checks below
                    // compare the header's size and the bytes of the whole payload.
                    for (int32_t i = 0; i < got; ++i)
                        EmbBytes()[static_cast<size_t>(at + i)] = pattern(at, i);
                    chosen->second = got;
                } else {
                    XmsHeapGiveBack();
                    EXPECT_EQ(EmbBytes().size(), static_cast<size_t>((XmsState.heapTop + 1023) / 1024) * 1024)
                        << "the free end went back to the driver";
                }
                // Not an equality: a refused append can leave heapTop lowered while the EMB keeps
                // its size until a later 0Fh.
                ASSERT_GE(EmbBytes().size(), static_cast<size_t>(XmsState.heapTop));
                ASSERT_EQ(static_cast<size_t>(XmsState.embKb) * 1024, EmbBytes().size());

                // Invariants.
                std::map<int32_t, int32_t> inUse;
                for (const HeaderView& h : WalkHeap())
                    if (h.isFree == 0)
                        inUse.emplace(h.offset + 6, h.payloadSize);
                // Comparing the whole maps finds a lost block, an unexpected one and a wrong size
                // alike. Free blocks are left out, since merging may change them at any step.
                ASSERT_EQ(inUse, live) << "step " << step;
                int32_t end = 0;
                for (const auto& [offset, size] : live) {
                    // The map is sorted by offset, so comparing neighbours is enough. Each payload
                    // must leave room for its own header after the one before, and the first
                    // cannot start below 6.
                    ASSERT_GE(offset, end + 6) << "payloads overlap at step " << step;
                    end = offset + size;
                    for (int32_t i = 0; i < size; ++i)
                        ASSERT_EQ(EmbBytes()[static_cast<size_t>(offset + i)], pattern(offset, i))
                            << "payload at " << offset << " changed at step " << step;
                }
            }
        });
    }
}

}  // namespace
