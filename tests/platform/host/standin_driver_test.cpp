// The stand-in XMS driver's model of functions 00h, 08h, 09h, 0Ah, 0Bh and
// 0Fh, and of version 3.00's 88h, 89h, 8Eh and 8Fh.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "host_far_address.h"
#include "standin_driver.h"
#include "xms_state.h"

namespace {

class StandIn : public testing::Test {
protected:
    void SetUp() override { configure(64); }
    static void configure(uint32_t memoryKb, uint16_t version = 0x0300, bool truncates = false)
    {
        StandInMachine machine;
        machine.memoryKb = memoryKb;
        machine.handles = 3;
        machine.version = version;
        machine.truncatesSizes = truncates;
        driver().configure(machine);
    }
    static StandInDriver& driver() { return TheStandIn(); }

    XmsRegisters call(uint8_t function, uint32_t dx = 0, uint32_t bx = 0)
    {
        XmsRegisters regs = {};
        regs.eax = static_cast<uint32_t>(function) << 8;
        regs.edx = dx;
        regs.ebx = bx;
        driver().call(StandInDriver::kEntry, regs);
        return regs;
    }
    uint16_t allocate(uint16_t kb)
    {
        const XmsRegisters regs = call(kXmsAllocate, kb);
        EXPECT_EQ(Ax(regs), 1);
        return static_cast<uint16_t>(regs.edx);
    }
    XmsRegisters move(uint32_t length, uint16_t fromHandle, uint32_t fromOffset,
                      uint16_t toHandle, uint32_t toOffset)
    {
        record = {length, fromHandle, fromOffset, toHandle, toOffset};
        const XmsFarAddress at = HostFarAddress(&record);
        XmsRegisters regs = {};
        regs.eax = kXmsMove << 8;
        regs.ds = at.segment;
        regs.si = at.offset;
        driver().call(StandInDriver::kEntry, regs);
        return regs;
    }
    // AX and BL, as the functions before 3.0 answer in them.
    static uint16_t Ax(const XmsRegisters& regs) { return static_cast<uint16_t>(regs.eax); }
    static uint8_t Bl(const XmsRegisters& regs) { return static_cast<uint8_t>(regs.ebx); }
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
    const uint16_t empty = allocate(0);
    EXPECT_NE(empty, 0);
    EXPECT_EQ(driver().blockBytes(empty)->size(), 0u);

    XmsRegisters tooBig = call(kXmsAllocate, 65);
    EXPECT_EQ(Ax(tooBig), 0);
    EXPECT_EQ(Bl(tooBig), 0xA0);

    const uint16_t big = allocate(64);
    EXPECT_EQ(driver().blockBytes(big)->size(), 64u * 1024);
    XmsRegisters free = call(kXmsQueryFree);
    EXPECT_EQ(Ax(free), 0);
    EXPECT_EQ(Bl(free), 0xA0);

    allocate(0);
    XmsRegisters noHandle = call(kXmsAllocate, 0);
    EXPECT_EQ(Ax(noHandle), 0);
    EXPECT_EQ(Bl(noHandle), 0xA1);

    EXPECT_EQ(Ax(call(kXmsFree, big)), 1);
    EXPECT_EQ(Ax(call(kXmsQueryFree)), 64);
    XmsRegisters again = call(kXmsFree, big);
    EXPECT_EQ(Ax(again), 0);
    EXPECT_EQ(Bl(again), 0xA2);
    EXPECT_EQ(driver().handlesInUse(), 2);
}

TEST_F(StandIn, ReallocationKeepsContentsAndChecksRoom)
{
    const uint16_t handle = allocate(1);
    std::memset(driver().blockBytes(handle)->data(), 0x5A, 1024);
    ASSERT_EQ(Ax(call(kXmsReallocate, handle, 3)), 1);
    const std::vector<uint8_t>& grown = *driver().blockBytes(handle);
    ASSERT_EQ(grown.size(), 3u * 1024);
    EXPECT_EQ(grown[1023], 0x5A);

    XmsRegisters refused = call(kXmsReallocate, handle, 65);
    EXPECT_EQ(Ax(refused), 0);
    EXPECT_EQ(Bl(refused), 0xA0);
    EXPECT_EQ(driver().blockBytes(handle)->size(), 3u * 1024) << "a refusal leaves the block";

    ASSERT_EQ(Ax(call(kXmsReallocate, handle, 64)), 1) << "its own KB count as room";
    ASSERT_EQ(Ax(call(kXmsReallocate, handle, 1)), 1);
    EXPECT_EQ(driver().blockBytes(handle)->at(1023), 0x5A);
    EXPECT_EQ(Bl(call(kXmsReallocate, 0x1234, 1)), 0xA2);
}

// A real driver clears nothing, so neither does the stand-in: a new block,
// the bytes a block grows by, and a block or bytes used before all hold the
// machine's fresh byte, A5h unless it says otherwise.
TEST_F(StandIn, NewMemoryHoldsTheFreshByteNotZeros)
{
    const auto all = [](const std::vector<uint8_t>& bytes, size_t from, size_t to, uint8_t byte) {
        for (size_t i = from; i < to; ++i)
            if (bytes[i] != byte)
                return false;
        return true;
    };
    for (const int fresh : {-1, 0x00, 0x3C}) {
        StandInMachine machine;
        machine.memoryKb = 64;
        if (fresh >= 0)
            machine.freshByte = static_cast<uint8_t>(fresh);
        driver().configure(machine);
        const uint8_t byte = fresh < 0 ? 0xA5 : static_cast<uint8_t>(fresh);

        const uint16_t handle = allocate(2);
        std::vector<uint8_t>& bytes = *driver().blockBytes(handle);
        EXPECT_TRUE(all(bytes, 0, 2048, byte)) << "a new block, fresh " << fresh;
        std::memset(bytes.data(), 0x5A, bytes.size());
        ASSERT_EQ(Ax(call(kXmsReallocate, handle, 1)), 1);
        ASSERT_EQ(Ax(call(kXmsReallocate, handle, 3)), 1);
        const std::vector<uint8_t>& grown = *driver().blockBytes(handle);
        EXPECT_TRUE(all(grown, 0, 1024, 0x5A)) << "kept up to the smaller size";
        EXPECT_TRUE(all(grown, 1024, 3072, byte)) << "grown again, fresh " << fresh;

        ASSERT_EQ(Ax(call(kXmsFree, handle)), 1);
        const uint16_t again = allocate(3);
        ASSERT_EQ(again, handle) << "the same handle, reused";
        EXPECT_TRUE(all(*driver().blockBytes(again), 0, 3072, byte)) << "reused, fresh " << fresh;
    }
}

TEST_F(StandIn, MovesCheckLengthHandlesAndOffsets)
{
    const uint16_t handle = allocate(1);
    uint8_t conventional[16] = {};
    const uint32_t near = Linear(conventional);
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
        EXPECT_EQ(Ax(regs), c.code == 0 ? 1 : 0) << c.what;
        EXPECT_EQ(Bl(regs), c.code) << c.what;
        EXPECT_EQ(driver().log().back().errorCode, c.code) << c.what;
    }
}

TEST_F(StandIn, MoveCopiesTheBytes)
{
    const uint16_t handle = allocate(1);
    uint8_t source[6] = {1, 2, 3, 4, 5, 6};
    uint8_t back[6] = {};
    ASSERT_EQ(Ax(move(6, 0, Linear(source), handle, 7)), 1);
    EXPECT_EQ(driver().blockBytes(handle)->at(7), 1);
    EXPECT_EQ(driver().blockBytes(handle)->at(12), 6);
    ASSERT_EQ(Ax(move(6, handle, 7, 0, Linear(back))), 1);
    EXPECT_EQ(std::memcmp(source, back, 6), 0);
    EXPECT_EQ(uint32_t{driver().log().back().move.destOffset}, Linear(back));
}

TEST_F(StandIn, OtherFunctionsAreNotImplemented)
{
    // Before 3.00, 88h to 8Fh do not exist either.
    const struct {
        uint16_t version;
        std::vector<uint8_t> functions;
    } cases[] = {
        {0x0300, {0x03, 0x0C, 0x0E, 0x10, 0x8A, 0x8D, 0x90}},
        {0x0200, {0x03, 0x0E, StandInDriver::kQueryAnyFree, StandInDriver::kAllocateAny,
                  StandInDriver::kHandleInformationAny, StandInDriver::kReallocateAny}},
    };
    for (const auto& c : cases) {
        configure(64, c.version);
        for (const uint8_t function : c.functions) {
            const XmsRegisters regs = call(function, 0x4D01, 0x10000);
            EXPECT_EQ(Ax(regs), 0) << int{function} << ", version " << c.version;
            EXPECT_EQ(Bl(regs), 0x80) << int{function} << ", version " << c.version;
        }
        EXPECT_EQ(driver().handlesInUse(), 0);
    }
}

TEST_F(StandIn, VersionQueryAnswersTheSetVersion)
{
    for (const uint16_t version : {0x0300, 0x0200}) {
        configure(64, version);
        const XmsRegisters regs = call(StandInDriver::kVersion);
        EXPECT_EQ(Ax(regs), version);
        EXPECT_EQ(static_cast<uint16_t>(regs.ebx), version) << "the revision";
    }
}

// Past 64 MB: 08h's 16-bit figures stop at 65535 KB, 88h's do not; 89h, 8Eh
// and 8Fh carry sizes in all 32 bits of EDX and EBX.
TEST_F(StandIn, FunctionsPast64MbUseAll32Bits)
{
    configure(70000);
    const XmsRegisters small = call(kXmsQueryFree);
    EXPECT_EQ(Ax(small), 65535);
    EXPECT_EQ(static_cast<uint16_t>(small.edx), 65535);

    XmsRegisters any = call(StandInDriver::kQueryAnyFree);
    EXPECT_EQ(any.eax, 70000u);
    EXPECT_EQ(any.edx, 70000u);
    EXPECT_EQ(any.ecx, (1024u + 70000u) * 1024u - 1) << "the highest address, above 1 MB";
    EXPECT_EQ(Bl(any), 0);

    const XmsRegisters got = call(StandInDriver::kAllocateAny, 66000);
    ASSERT_EQ(Ax(got), 1);
    const uint16_t handle = static_cast<uint16_t>(got.edx);
    ASSERT_NE(driver().blockBytes(handle), nullptr);
    EXPECT_EQ(driver().blockBytes(handle)->size(), 66000u * 1024);
    EXPECT_EQ(call(StandInDriver::kQueryAnyFree).eax, 4000u);
    driver().blockBytes(handle)->back() = 0x5A;

    XmsRegisters info = call(StandInDriver::kHandleInformationAny, handle);
    EXPECT_EQ(Ax(info), 1);
    EXPECT_EQ(info.edx, 66000u);
    EXPECT_EQ(static_cast<uint16_t>(info.ecx), 2) << "free handles";
    EXPECT_EQ((info.ebx >> 8) & 0xFF, 0u) << "lock count";

    ASSERT_EQ(Ax(call(StandInDriver::kReallocateAny, handle, 69000)), 1);
    EXPECT_EQ(call(StandInDriver::kHandleInformationAny, handle).edx, 69000u);
    EXPECT_EQ(driver().blockBytes(handle)->at(66000u * 1024 - 1), 0x5A) << "contents kept";

    const XmsRegisters tooBig = call(StandInDriver::kReallocateAny, handle, 70001);
    EXPECT_EQ(Ax(tooBig), 0);
    EXPECT_EQ(Bl(tooBig), 0xA0);
    EXPECT_EQ(Bl(call(StandInDriver::kAllocateAny, 1001)), 0xA0);
    EXPECT_EQ(Bl(call(StandInDriver::kReallocateAny, 0x1234, 1)), 0xA2);
    EXPECT_EQ(Bl(call(StandInDriver::kHandleInformationAny, 0x1234)), 0xA2);

    // 0Fh takes BX alone: a 32-bit size there is cut to its low 16 bits.
    ASSERT_EQ(Ax(call(kXmsReallocate, handle, 0x10000 + 5)), 1);
    EXPECT_EQ(call(StandInDriver::kHandleInformationAny, handle).edx, 5u);

    ASSERT_EQ(Ax(call(StandInDriver::kReallocateAny, handle, 70000)), 1);
    any = call(StandInDriver::kQueryAnyFree);
    EXPECT_EQ(any.eax, 0u);
    EXPECT_EQ(Bl(any), 0xA0) << "nothing free";
}

// DOSBox 0.74's driver: 89h and 8Fh keep only the low 16 bits of the size
// and report success; 8Eh shows the block that was given.
TEST_F(StandIn, TruncatingDriverDropsTheHighBitsOfSizes)
{
    configure(63424, 0x0300, true);
    const XmsRegisters got = call(StandInDriver::kAllocateAny, 100000);
    ASSERT_EQ(Ax(got), 1);
    const uint16_t handle = static_cast<uint16_t>(got.edx);
    EXPECT_EQ(call(StandInDriver::kHandleInformationAny, handle).edx, 34464u);

    ASSERT_EQ(Ax(call(StandInDriver::kReallocateAny, handle, 0x10000 + 7)), 1);
    EXPECT_EQ(call(StandInDriver::kHandleInformationAny, handle).edx, 7u);
    EXPECT_EQ(driver().blockBytes(handle)->size(), 7u * 1024);

    // The size it keeps must still fit.
    const XmsRegisters refused = call(StandInDriver::kReallocateAny, handle, 0x10000 + 63425);
    EXPECT_EQ(Ax(refused), 0);
    EXPECT_EQ(Bl(refused), 0xA0);
    EXPECT_EQ(call(StandInDriver::kQueryAnyFree).eax, 63424u - 7);
}

TEST_F(StandIn, ResultsOfFunctionsBefore30LeaveTheUpperHalves)
{
    XmsRegisters regs = {};
    regs.eax = 0xABCD0000u | kXmsAllocate << 8;
    regs.ebx = 0x12340000u;
    regs.edx = 0x56780000u;
    driver().call(StandInDriver::kEntry, regs);
    EXPECT_EQ(regs.eax, 0xABCD0001u);
    EXPECT_EQ(regs.ebx, 0x12340000u);
    EXPECT_EQ(regs.edx >> 16, 0x5678u);
    EXPECT_NE(static_cast<uint16_t>(regs.edx), 0) << "the handle in DX";
}

TEST_F(StandIn, InjectedFaultHitsTheNthCallOfItsFunctionOnly)
{
    driver().failCall(kXmsAllocate, 2, 0xA1);
    EXPECT_EQ(Ax(call(kXmsQueryFree)), 64);
    EXPECT_EQ(Ax(call(kXmsAllocate, 0)), 1);
    EXPECT_EQ(Ax(call(kXmsQueryFree)), 64);
    const XmsRegisters second = call(kXmsAllocate, 0);
    EXPECT_EQ(Ax(second), 0);
    EXPECT_EQ(Bl(second), 0xA1);
    EXPECT_EQ(driver().handlesInUse(), 1) << "a failed call changes nothing";
    EXPECT_EQ(Ax(call(kXmsAllocate, 0)), 1) << "the fault fires once";
}

TEST_F(StandIn, LogRecordsArgumentsAndResults)
{
    const uint16_t handle = allocate(2);
    call(kXmsReallocate, handle, 99);
    const StandInCall& last = driver().log().back();
    EXPECT_EQ(last.event, StandInEvent::driverCall);
    EXPECT_EQ(last.function, kXmsReallocate);
    EXPECT_EQ(last.dx, handle);
    EXPECT_EQ(last.bx, 99u);
    EXPECT_EQ(last.ax, 0u);
    EXPECT_EQ(last.errorCode, 0xA0);
    char expected[64];
    std::snprintf(expected, sizeof expected, "call 0F dx=%04X bx=0063 ax=0000 bl=A0 dx=%04X",
                  handle, handle);
    EXPECT_EQ(StandInFormatCall(last), expected);

    // The 3.0 functions' registers, all 32 bits of them.
    call(StandInDriver::kReallocateAny, handle, 0x12345);
    char wide[96];
    std::snprintf(wide, sizeof wide,
                  "call 8F edx=%08X ebx=00012345 eax=00000000 bl=A0 edx=%08X ecx=00000000", handle,
                  handle);
    EXPECT_EQ(StandInFormatCall(driver().log().back()), wide);
    call(StandInDriver::kQueryAnyFree);
    EXPECT_EQ(StandInFormatCall(driver().log().back()),
              "call 88 edx=00000000 ebx=00000000 eax=0000003E bl=00 edx=0000003E ecx=0010FFFF");
}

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
    EXPECT_EQ(Ax(regs), 0);
    EXPECT_EQ(Bl(regs), 0xA6);
    EXPECT_EQ(Bl(move(16, 0, pastTable | 0x20, handle, 0)), 0xA4);
}

// The table keeps the regions named last. A region named again is young
// again, so the window buffer and the move record that a move names just
// before it never lose their entries to each other.
TEST(HostFarAddress, ReusesTheEntryNamedLongestAgo)
{
    constexpr size_t kRegion = 65536;   // regions this far apart never share an entry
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
    uint8_t bytes[16] = {4, 0, 0, 0,                                  // length
                         0, 0,                                        // source handle
                         uint8_t(from), uint8_t(from >> 8), uint8_t(from >> 16), uint8_t(from >> 24),
                         uint8_t(handle), uint8_t(handle >> 8),       // destination handle
                         0x02, 0x01, 0, 0};                           // destination offset 102h
    const XmsFarAddress at = HostFarAddress(bytes);
    XmsRegisters regs = {};
    regs.eax = StandInDriver::kMove << 8;
    regs.ds = at.segment;
    regs.si = at.offset;
    driver().call(StandInDriver::kEntry, regs);
    ASSERT_EQ(Ax(regs), 1);
    const StandInMoveRecord& seen = driver().log().back().move;
    EXPECT_EQ(seen.length, 4u);
    EXPECT_EQ(seen.sourceHandle, 0);
    EXPECT_EQ(seen.sourceOffset, from);
    EXPECT_EQ(seen.destHandle, handle);
    EXPECT_EQ(seen.destOffset, 0x102u);
    EXPECT_EQ(std::memcmp(driver().blockBytes(handle)->data() + 0x102, source, 4), 0);
}

}  // namespace
