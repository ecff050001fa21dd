// The stand-in XMS driver's model of functions 08h, 09h, 0Ah, 0Bh and 0Fh.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "host_far_address.h"
#include "standin_driver.h"
#include "xms_state.h"

namespace {

// TheStandIn returns one driver that outlives each test, so SetUp gives it a new machine before
// every one. The figures in the tests rest on its 64 KB and three handles: 65 KB is refused for
// memory, a fourth block for handles.
class StandIn : public testing::Test {
protected:
    void SetUp() override
    {
        StandInMachine machine;
        machine.memoryKb = 64;
        machine.handles = 3;
        driver().configure(machine);
    }
    static StandInDriver& driver() { return TheStandIn(); }

    // The function number goes into AH, so 09h is passed as AX 0900h. The driver writes its
    // results into the same registers, which are then returned: AX tells success, and the low byte
    // of BX holds the error code after a failure.
    XmsRegisters call(uint8_t function, uint16_t dx = 0, uint16_t bx = 0)
    {
        XmsRegisters regs = {};
        regs.ax = static_cast<uint16_t>(function << 8);
        regs.dx = dx;
        regs.bx = bx;
        driver().call(StandInDriver::kEntry, regs);
        return regs;
    }
    uint16_t allocate(uint16_t kb)
    {
        const XmsRegisters regs = call(kXmsAllocate, kb);
        // An ASSERT cannot be used in a function that returns a value, so a refusal is recorded
        // here and the test goes on with whatever DX holds.
        EXPECT_EQ(regs.ax, 1);
        return regs.dx;
    }
    // A handle of 0 means conventional memory, and the offset beside it is then a far address as
    // Linear makes it. With any other handle the offset counts bytes from the start of that block.
    XmsRegisters move(uint32_t length, uint16_t fromHandle, uint32_t fromOffset,
                      uint16_t toHandle, uint32_t toOffset)
    {
        record = {length, fromHandle, fromOffset, toHandle, toOffset};
        // DS:SI points to the record. It is named after the callers have named their buffers
        // through Linear, so it must not push those out of the far address table.
        const XmsFarAddress at = HostFarAddress(&record);
        XmsRegisters regs = {};
        regs.ax = kXmsMove << 8;
        regs.ds = at.segment;
        regs.si = at.offset;
        driver().call(StandInDriver::kEntry, regs);
        return regs;
    }
    // Packs segment and offset into one 32-bit word, as the move record holds a far pointer. This
    // is not segment times 16 plus offset: segment 2345h with offset 0010h gives 23450010h.
    static uint32_t Linear(const void* p)
    {
        const XmsFarAddress at = HostFarAddress(p);
        return uint32_t{at.segment} << 16 | at.offset;
    }

    XmsMoveRecordLayout record = {};
};

TEST_F(StandIn, MultiplexAnswersOnlyWhenInstalled)
{
    EXPECT_EQ(driver().multiplex(0x4300).ax & 0xFF, 0x80);
    const XmsFarAddress entry = driver().multiplex(0x4310).esBx;
    EXPECT_EQ(entry.segment, StandInDriver::kEntry.segment);
    EXPECT_EQ(entry.offset, StandInDriver::kEntry.offset);

    StandInMachine none;
    none.installed = false;
    driver().configure(none);
    EXPECT_NE(driver().multiplex(0x4300).ax & 0xFF, 0x80);
}

TEST_F(StandIn, AllocatesWholeKbUpToMemoryAndHandles)
{
    // A block of 0 KB uses no memory but does take a handle. This is the first of the three.
    const uint16_t empty = allocate(0);
    EXPECT_NE(empty, 0);
    EXPECT_EQ(driver().blockBytes(empty)->size(), 0u);

    XmsRegisters tooBig = call(kXmsAllocate, 65);
    EXPECT_EQ(tooBig.ax, 0);
    EXPECT_EQ(tooBig.bx & 0xFF, 0xA0);

    const uint16_t big = allocate(64);
    EXPECT_EQ(driver().blockBytes(big)->size(), 64u * 1024);
    // With all 64 KB taken, the query reports 0 KB together with error A0h, so a caller sees a
    // full machine as a failed call.
    XmsRegisters free = call(kXmsQueryFree);
    EXPECT_EQ(free.ax, 0);
    EXPECT_EQ(free.bx & 0xFF, 0xA0);

    // This takes the third and last handle. The next request also asks for 0 KB, so lack of memory
    // cannot be the reason for its refusal, and the code must be A1h.
    allocate(0);
    XmsRegisters noHandle = call(kXmsAllocate, 0);
    EXPECT_EQ(noHandle.ax, 0);
    EXPECT_EQ(noHandle.bx & 0xFF, 0xA1);

    EXPECT_EQ(call(kXmsFree, big).ax, 1);
    EXPECT_EQ(call(kXmsQueryFree).ax, 64);
    XmsRegisters again = call(kXmsFree, big);
    EXPECT_EQ(again.ax, 0);
    EXPECT_EQ(again.bx & 0xFF, 0xA2);
    // The two empty blocks remain; the second, refused release of big must not lower the count
    // again.
    EXPECT_EQ(driver().handlesInUse(), 2);
}

TEST_F(StandIn, ReallocationKeepsContentsAndChecksRoom)
{
    const uint16_t handle = allocate(1);
    std::memset(driver().blockBytes(handle)->data(), 0x5A, 1024);
    ASSERT_EQ(call(kXmsReallocate, handle, 3).ax, 1);
    // The reference is used only until the next successful reallocation. Later checks ask
    // blockBytes again, as resizing a vector can move its bytes.
    const std::vector<uint8_t>& grown = *driver().blockBytes(handle);
    ASSERT_EQ(grown.size(), 3u * 1024);
    // Byte 1023 is the last of the old 1 KB and must survive; byte 1024 is the first one added and
    // must read as zero.
    EXPECT_EQ(grown[1023], 0x5A);
    EXPECT_EQ(grown[1024], 0);

    XmsRegisters refused = call(kXmsReallocate, handle, 65);
    EXPECT_EQ(refused.ax, 0);
    EXPECT_EQ(refused.bx & 0xFF, 0xA0);
    EXPECT_EQ(driver().blockBytes(handle)->size(), 3u * 1024) << "a refusal leaves the block";

    // The block holds 3 KB and 61 KB are free, so 64 KB fits only if the block's own share is
    // counted.
    ASSERT_EQ(call(kXmsReallocate, handle, 64).ax, 1) << "its own KB count as room";
    ASSERT_EQ(call(kXmsReallocate, handle, 1).ax, 1);
    EXPECT_EQ(driver().blockBytes(handle)->at(1023), 0x5A);
    EXPECT_EQ(call(kXmsReallocate, 0x1234, 1).bx & 0xFF, 0xA2);
}

TEST_F(StandIn, MovesCheckLengthHandlesAndOffsets)
{
    const uint16_t handle = allocate(1);
    uint8_t conventional[16] = {};
    const uint32_t near = Linear(conventional);
    // The block is 1024 bytes long. A move of 16 from offset 1008 ends exactly at 1024 and
    // succeeds; from 1010 it would end at 1026 and gets A7h, while a start at 1025 is an offset
    // error, A4h. FFFFFFFEh is -2 as a signed number: it is even, so it passes as a length by
    // parity and must fail by size.
    const struct {
        const char* what;
        uint32_t length;
        uint16_t fromHandle;
        uint32_t fromOffset;
        uint16_t toHandle;
        uint32_t toOffset;
        uint8_t code;   // 0: succeeds
    } cases[] = {
        {"to EMB", 16, 0, near, handle, 0, 0},
        {"from EMB, ending at its end", 16, handle, 1008, 0, near, 0},
        {"EMB to EMB", 1024, handle, 0, handle, 0, 0},
        {"odd length", 15, 0, near, handle, 0, 0xA7},
        {"unknown source handle", 2, 0x1234, 0, 0, near, 0xA3},
        {"source offset past the block", 2, handle, 1025, 0, near, 0xA4},
        {"unknown destination handle", 2, 0, near, 0x1234, 0, 0xA5},
        {"destination offset past the block", 2, 0, near, handle, 2000, 0xA6},
        {"length past the block's end", 16, handle, 1010, 0, near, 0xA7},
        {"sign-extended negative length", 0xFFFFFFFE, 0, near, handle, 0, 0xA7},
        {"unresolvable conventional source", 2, 0, 0x00010000, handle, 0, 0xA4},
        {"unresolvable conventional destination", 2, handle, 0, 0, 0x00010000, 0xA6},
    };
    for (const auto& c : cases) {
        const XmsRegisters regs = move(c.length, c.fromHandle, c.fromOffset, c.toHandle, c.toOffset);
        EXPECT_EQ(regs.ax, c.code == 0 ? 1 : 0) << c.what;
        EXPECT_EQ(regs.bx & 0xFF, c.code) << c.what;
        EXPECT_EQ(driver().log().back().errorCode, c.code) << c.what;
    }
}

TEST_F(StandIn, MoveCopiesTheBytes)
{
    const uint16_t handle = allocate(1);
    uint8_t source[6] = {1, 2, 3, 4, 5, 6};
    uint8_t back[6] = {};
    // Offset 7 is odd on purpose: the length must be even, but the offset need not be. The six
    // bytes land at 7 to 12.
    ASSERT_EQ(move(6, 0, Linear(source), handle, 7).ax, 1);
    EXPECT_EQ(driver().blockBytes(handle)->at(7), 1);
    EXPECT_EQ(driver().blockBytes(handle)->at(12), 6);
    ASSERT_EQ(move(6, handle, 7, 0, Linear(back)).ax, 1);
    EXPECT_EQ(std::memcmp(source, back, 6), 0);
    EXPECT_EQ(uint32_t{driver().log().back().move.destOffset}, Linear(back));
}

TEST_F(StandIn, OtherFunctionsAreNotImplemented)
{
    for (const uint8_t function : {0x00, 0x03, 0x0C, 0x0E, 0x10, 0x88}) {
        const XmsRegisters regs = call(function);
        // Without int{} a uint8_t would be printed as a character.
        EXPECT_EQ(regs.ax, 0) << int{function};
        EXPECT_EQ(regs.bx & 0xFF, 0x80) << int{function};
    }
}

TEST_F(StandIn, InjectedFaultHitsTheNthCallOfItsFunctionOnly)
{
    // The count covers calls of this function alone, so the free queries in between do not advance
    // it. The first allocation succeeds, the second gets A1h although memory and handles are left,
    // and the third succeeds again.
    driver().failCall(kXmsAllocate, 2, 0xA1);
    EXPECT_EQ(call(kXmsQueryFree).ax, 64);
    EXPECT_EQ(call(kXmsAllocate, 0).ax, 1);
    EXPECT_EQ(call(kXmsQueryFree).ax, 64);
    const XmsRegisters second = call(kXmsAllocate, 0);
    EXPECT_EQ(second.ax, 0);
    EXPECT_EQ(second.bx & 0xFF, 0xA1);
    EXPECT_EQ(driver().handlesInUse(), 1) << "a failed call changes nothing";
    EXPECT_EQ(call(kXmsAllocate, 0).ax, 1) << "the fault fires once";
}

TEST_F(StandIn, LogRecordsArgumentsAndResults)
{
    const uint16_t handle = allocate(2);
    // 99 KB exceeds the machine's 64, so the entry shows a refusal. 99 is 63h, the bx in the
    // expected text, and DX appears twice there: as passed in and as returned.
    call(kXmsReallocate, handle, 99);
    const StandInCall& last = driver().log().back();
    EXPECT_EQ(last.event, StandInEvent::driverCall);
    EXPECT_EQ(last.function, kXmsReallocate);
    EXPECT_EQ(last.dx, handle);
    EXPECT_EQ(last.bx, 99);
    EXPECT_EQ(last.ax, 0);
    EXPECT_EQ(last.errorCode, 0xA0);
    char expected[64];
    std::snprintf(expected, sizeof expected, "call 0F dx=%04X bx=0063 ax=0000 bl=A0 dx=%04X",
                  handle, handle);
    EXPECT_EQ(StandInFormatCall(last), expected);
}

// One table entry covers 64 KB from the address first named. Offset 65535 therefore still shares
// the segment of region, and the byte after it needs a second one, whose offset 10 is region +
// 65546.
TEST(HostFarAddress, NamesRegionsAndResolvesThemBack)
{
    static uint8_t region[100000];
    const XmsFarAddress a = HostFarAddress(region);
    const XmsFarAddress b = HostFarAddress(region + 65535);
    const XmsFarAddress c = HostFarAddress(region + 65536);
    EXPECT_EQ(a.segment, b.segment);
    EXPECT_EQ(b.offset, 65535);
    EXPECT_NE(c.segment, a.segment);
    EXPECT_EQ(HostResolveFarAddress(uint32_t{b.segment} << 16 | b.offset), region + 65535);
    EXPECT_EQ(HostResolveFarAddress(uint32_t{c.segment} << 16 | 10), region + 65546);
    EXPECT_EQ(HostResolveFarAddress(0x00010000), nullptr);
    // The first segment past the table, and the last one below it.
    EXPECT_EQ(HostResolveFarAddress(uint32_t{kHostFirstSegment + kHostFarSlots} << 16), nullptr);
    EXPECT_EQ(HostResolveFarAddress(uint32_t{kHostFirstSegment - 1} << 16 | 0xFFFF), nullptr);
}

TEST_F(StandIn, AMoveNamingASegmentPastTheFarTableFailsWithA6h)
{
    const uint16_t handle = allocate(1);
    // Named so that the table's entries and its bookkeeping hold addresses.
    uint8_t conventional[16] = {};
    Linear(conventional);
    const uint32_t pastTable = uint32_t{kHostFirstSegment + kHostFarSlots} << 16;
    const XmsRegisters regs = move(16, handle, 0, 0, pastTable);
    EXPECT_EQ(regs.ax, 0);
    EXPECT_EQ(regs.bx & 0xFF, 0xA6);
    // The same bad segment as a source gives A4h instead of A6h, here with a nonzero offset.
    EXPECT_EQ(move(16, 0, pastTable | 0x20, handle, 0).bx & 0xFF, 0xA4);
}

// The table keeps the regions named last. A region named again is young
// again, so the window buffer and the move record that a move names just
// before it never lose their entries to each other.
TEST(HostFarAddress, ReusesTheEntryNamedLongestAgo)
{
    constexpr size_t kRegion = 65536;   // regions this far apart never share an entry
    // Regions 0 to kHostFarSlots + 1 are named, two more than the table holds, so two entries have
    // to be reused.
    std::vector<uint8_t> memory((kHostFarSlots + 2) * kRegion);
    auto region = [&](int k) { return memory.data() + static_cast<size_t>(k) * kRegion; };
    auto resolve = [](XmsFarAddress a) {
        return HostResolveFarAddress(uint32_t{a.segment} << 16 | a.offset);
    };

    const XmsFarAddress first = HostFarAddress(region(0));
    for (int k = 1; k < kHostFarSlots; ++k)
        HostFarAddress(region(k));
    // The table is full. Naming an address inside region 0 refreshes its entry,
    // so the next new region takes region 1's entry, not region 0's.
    EXPECT_EQ(HostFarAddress(region(0) + 10).segment, first.segment);
    EXPECT_EQ(resolve(HostFarAddress(region(kHostFarSlots))), region(kHostFarSlots));
    EXPECT_EQ(resolve(first), region(0)) << "a region named again lost its entry";

    // An address stays valid until kHostFarSlots - 1 other regions were named after it.
    for (int k = 2; k < kHostFarSlots; ++k)
        HostFarAddress(region(k));
    // Resolving must not count as naming. If it did, region 0 would become young here, the next
    // new region would take another entry, and the last check would fail.
    EXPECT_EQ(resolve(first), region(0));
    HostFarAddress(region(kHostFarSlots + 1));
    EXPECT_NE(resolve(first), region(0));
}

TEST_F(StandIn, ReadsTheMoveRecordAtTheStandardsByteOffsets)
{
    // The 16 bytes written out by hand, not through the library's declaration.
    const uint16_t handle = allocate(1);
    uint8_t source[4] = {9, 8, 7, 6};
    const uint32_t from = Linear(source);
    // The 32-bit source offset starts at byte 6, where a struct with natural alignment would have
    // put it at byte 8. Values are stored low byte first, so 02h 01h reads as 102h.
    uint8_t bytes[16] = {4, 0, 0, 0,                                  // length
                         0, 0,                                        // source handle
                         uint8_t(from), uint8_t(from >> 8), uint8_t(from >> 16), uint8_t(from >> 24),
                         uint8_t(handle), uint8_t(handle >> 8),       // destination handle
                         0x02, 0x01, 0, 0};                           // destination offset 102h
    const XmsFarAddress at = HostFarAddress(bytes);
    XmsRegisters regs = {};
    regs.ax = StandInDriver::kMove << 8;
    regs.ds = at.segment;
    regs.si = at.offset;
    driver().call(StandInDriver::kEntry, regs);
    ASSERT_EQ(regs.ax, 1);
    const StandInMoveRecord& seen = driver().log().back().move;
    EXPECT_EQ(seen.length, 4u);
    EXPECT_EQ(seen.sourceHandle, 0);
    EXPECT_EQ(seen.sourceOffset, from);
    EXPECT_EQ(seen.destHandle, handle);
    EXPECT_EQ(seen.destOffset, 0x102u);
    // The log shows how the fields were read; this shows that the copy used them.
    EXPECT_EQ(std::memcmp(driver().blockBytes(handle)->data() + 0x102, source, 4), 0);
}

}  // namespace
