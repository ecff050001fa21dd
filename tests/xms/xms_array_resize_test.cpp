// Arrays that change size on the stand-in driver: resize in place and by a
// move, the window across both, refusals that leave the array as it was, the
// figures a refusal gives, reserve and push_back, and sizes past 64 KB and
// past 65535 KB.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "fresh_process.h"
#include "standin_view.h"
#include "test_items.h"
#include "xms.h"
#include "xms_array.h"
#include "xms_state.h"

namespace {

using Words = std::vector<std::string>;

// Every byte of the item is what the stand-in gives new memory: never stored.
template <int N>
bool Fresh(const Bytes<N>& item)
{
    for (const uint8_t b : item.b)
        if (b != kStandInFreshByte)
            return false;
    return true;
}

// The driver moves from the EMB into the EMB since the log was cleared.
std::vector<StandInMoveRecord> MovesWithinTheEmb()
{
    // Window and range transfers have conventional memory, handle 0, at one end and are left out,
    // so what remains is the library shifting payloads inside its block. A move the driver refused
    // is in the list as well.
    std::vector<StandInMoveRecord> moves;
    for (const StandInCall& call : TheStandIn().callsOf(kXmsMove))
        if (call.move.sourceHandle != 0 && call.move.destHandle != 0)
            moves.push_back(call.move);
    return moves;
}

// 10-byte items, 8 to an 80-byte window, unless a test says otherwise.
using Item = Bytes<10>;

TEST(XmsArrayResize, GrowsAndShrinksWhereItLiesKeepingItsItems)
{
    InFreshProcess([] {
        ConfigureMachine();
        XmsArray<Item> a(20, 100);
        ASSERT_EQ(a.capacity(), 24);
        for (int32_t i = 0; i < 20; ++i)
            a[i] = Pattern<10>(i);
        TheStandIn().clearLog();

        // 100 items take 13 windows of 8, so 1040 bytes; with the 6-byte header the heap ends at
        // 1046, just over one KB, and the driver is asked for 2.
        ASSERT_TRUE(a.resize(100));
        EXPECT_EQ(a.size(), 100);
        EXPECT_EQ(a.capacity(), 104);
        EXPECT_EQ(a.window->xmsOffset, 6) << "the only block grows where it lies";
        EXPECT_EQ(ReallocationsKb(), std::vector<uint16_t>{2});
        EXPECT_TRUE(MovesWithinTheEmb().empty());
        EXPECT_EQ(HeaderAt(0), (HeaderView{0, 1040, 0}));
        for (int32_t i = 0; i < 20; ++i)
            EXPECT_TRUE(Same(static_cast<Item>(a[i]), Pattern<10>(i))) << i;
        // Nothing clears the items an array grows by, as nothing clears a new array.
        for (int32_t i = 20; i < 100; ++i)
            EXPECT_TRUE(Fresh(static_cast<Item>(a[i]))) << i;
        // Slots 100 to 103 exist, as the capacity is 104, but the size decides what is an element,
        // so the read gives zeros and not fresh bytes.
        EXPECT_TRUE(Same(static_cast<Item>(a[100]), Item{})) << "past the new size";

        TheStandIn().clearLog();
        ASSERT_TRUE(a.resize(5));
        EXPECT_EQ(a.size(), 5);
        EXPECT_EQ(a.capacity(), 8);
        EXPECT_EQ(ReallocationsKb(), std::vector<uint16_t>{1}) << "the EMB's tail went back";
        EXPECT_EQ(XmsState.heapTop, 86);
        for (int32_t i = 0; i < 5; ++i)
            EXPECT_TRUE(Same(static_cast<Item>(a[i]), Pattern<10>(i))) << i;
        EXPECT_TRUE(Same(static_cast<Item>(a[5]), Item{})) << "past the new size";

        TheStandIn().clearLog();
        EXPECT_TRUE(a.resize(8)) << "the same capacity";
        EXPECT_TRUE(TheStandIn().log().empty());
        EXPECT_EQ(a.size(), 8);
        EXPECT_EQ(XmsTakeStatus(), 0);
    });
}

TEST(XmsArrayResize, MovesPastABlockInUseAndEveryHandleFollows)
{
    InFreshProcess([] {
        ConfigureMachine();
        XmsArray<Item> a(16, 100);   // payload 160 at 6
        ASSERT_EQ(XmsHeapAlloc(10), 172);
        for (int32_t i = 0; i < 16; ++i)
            a[i] = Pattern<10>(i);   // the window of items 8 to 15 stays dirty
        // Copies the base part alone, before the resize. It has to find the items afterwards, so
        // the new payload offset must live in the window record both share and not in the array
        // objects themselves.
        const XmsArrayBase handle(a);
        TheStandIn().clearLog();

        // The array ends at 166, where the next block's header begins, so it cannot grow in place.
        // Five windows need 400 bytes, and the next payload after the block in use starts at 182 +
        // 6 = 188. The 160 bytes moved are the old payload, with older bytes for items 8 to 15,
        // whose newer ones wait in the buffer.
        ASSERT_TRUE(a.resize(40));
        EXPECT_EQ(a.window->xmsOffset, 188) << "appended after the block in use";
        const std::vector<StandInMoveRecord> moves = MovesWithinTheEmb();
        ASSERT_EQ(moves.size(), 1u) << "the items move in one driver move";
        EXPECT_EQ(moves[0].length, 160u);
        EXPECT_EQ(moves[0].sourceOffset, 6u);
        EXPECT_EQ(moves[0].destOffset, 188u);
        EXPECT_EQ(HeaderAt(0).isFree, 1) << "the old payload is freed";
        EXPECT_EQ(HeaderAt(166), (HeaderView{166, 10, 0}));

        // The dirty window goes back to the new payload, through any handle.
        TheStandIn().clearLog();
        Item first;
        std::memcpy(&first, handle.readPtr(0, 0), sizeof first);
        EXPECT_EQ(WindowTransfers(a), (Words{"back 80", "load 0"}));
        EXPECT_TRUE(Same(first, Pattern<10>(0)));
        // This is item 8's old position. Its window has been dirty in the buffer since the first
        // store, so a write-back to the old offset would put pattern bytes here.
        EXPECT_EQ(EmbBytes()[6 + 80], kStandInFreshByte) << "nothing went back to the old place";
        for (int32_t i = 0; i < 16; ++i)
            EXPECT_TRUE(Same(static_cast<Item>(a[i]), Pattern<10>(i))) << i;
        EXPECT_EQ(XmsTakeStatus(), 0);
        WalkHeap();
    });
    // Odd items, one to a window: the payload's pad byte makes the move even.
    InFreshProcess([] {
        ConfigureMachine();
        XmsArray<Bytes<3>> odd(5, 2);   // 15 bytes and the pad byte
        ASSERT_NE(XmsHeapAlloc(10), 0);
        for (int32_t i = 0; i < 5; ++i)
            odd[i] = Pattern<3>(i);
        TheStandIn().clearLog();
        // The 15 bytes of items are an odd length, which an XMS move does not take, so the pad
        // byte goes along and 16 are moved.
        ASSERT_TRUE(odd.resize(9));
        ASSERT_EQ(MovesWithinTheEmb().size(), 1u);
        EXPECT_EQ(MovesWithinTheEmb()[0].length, 16u);
        for (int32_t i = 0; i < 5; ++i)
            EXPECT_TRUE(Same(static_cast<Bytes<3>>(odd[i]), Pattern<3>(i))) << i;
        EXPECT_EQ(XmsTakeStatus(), 0);
    });
}

TEST(XmsArrayResize, AShrinkDropsAWindowPastTheNewEndAndKeepsOneInside)
{
    InFreshProcess([] {
        ConfigureMachine();
        XmsArray<Item> a(100, 100);   // payload 1040 at 6
        ASSERT_EQ(XmsHeapAlloc(10), 1052);
        ASSERT_TRUE(a.fill(Pattern<10>(1)));
        // This window lies at 6 + 880 = 886 in the EMB. After the shrink those bytes belong to the
        // block at 172, which runs to 971, so writing the window back later would destroy another
        // owner's data. The shrink has to forget it.
        a[90] = Pattern<10>(90);   // the window at 880, dirty
        ASSERT_TRUE(a.resize(10));   // 16 items: the bytes from 166 on are a free block
        EXPECT_EQ(HeaderAt(166), (HeaderView{166, 874, 1}));
        const int32_t reused = XmsHeapAlloc(800);
        ASSERT_EQ(reused, 172) << "the freed bytes are the heap's";
        std::memset(&EmbBytes()[reused], 0x3C, 800);

        TheStandIn().clearLog();
        EXPECT_TRUE(Same(static_cast<Item>(a[0]), Pattern<10>(1)));
        EXPECT_EQ(WindowTransfers(a), Words{"load 0"}) << "the dropped window does not go back";
        for (int32_t i = 0; i < 800; ++i)
            ASSERT_EQ(EmbBytes()[static_cast<size_t>(reused + i)], 0x3C) << i;
    });
    InFreshProcess([] {
        ConfigureMachine();
        XmsArray<Item> a(32, 100);
        ASSERT_TRUE(a.fill(Pattern<10>(1)));
        a[3] = Pattern<10>(3);   // window 0, dirty
        // The new end is at item 16 and the dirty window holds items 0 to 7, so it must be kept:
        // dropping it here would lose item 3.
        ASSERT_TRUE(a.resize(16));
        TheStandIn().clearLog();
        EXPECT_TRUE(Same(static_cast<Item>(a[12]), Pattern<10>(1)));
        EXPECT_EQ(WindowTransfers(a), (Words{"back 0", "load 80"})) << "the dirty window stays";
        EXPECT_TRUE(Same(static_cast<Item>(a[3]), Pattern<10>(3)));
    });
}

TEST(XmsArrayResize, TwoArraysGrowingInTurnKeepTheirItems)
{
    InFreshProcess([] {
        ConfigureMachine();
        XmsArray<Bytes<100>> a(10, 1000), b(10, 1000);   // 8 to a window
        for (int32_t i = 0; i < 10; ++i) {
            a[i] = Pattern<100>(i, 1);
            b[i] = Pattern<100>(i, 2);
        }
        // Each array is the other's obstacle, so growth keeps moving payloads. In round 1 b needs
        // 4000 bytes; freed before it are two blocks of 1600, one of 2400 and the two headers
        // between them, 5612 bytes when joined, so b lands at 6.
        for (int round = 0; round < 5; ++round) {
            for (XmsArray<Bytes<100>>* array : {&a, &b}) {
                const int32_t old = array->size();
                ASSERT_TRUE(array->resize(old * 2)) << round;
                for (int32_t i = old; i < old * 2; ++i)
                    (*array)[i] = Pattern<100>(i, array == &a ? 1 : 2);
            }
            for (int32_t i = 0; i < a.size(); ++i) {
                ASSERT_TRUE(Same(static_cast<Bytes<100>>(a[i]), Pattern<100>(i, 1))) << round << " " << i;
                ASSERT_TRUE(Same(static_cast<Bytes<100>>(b[i]), Pattern<100>(i, 2))) << round << " " << i;
            }
            if (round == 1) {
                EXPECT_EQ(b.window->xmsOffset, 6) << "b's second move takes the holes both left";
            }
            WalkHeap();
        }
        EXPECT_EQ(a.size(), 320);
        EXPECT_EQ(XmsTakeStatus(), 0);
    });
}

TEST(XmsArrayResize, ARefusedGrowLeavesTheArrayAsItWas)
{
    InFreshProcess([] {
        ConfigureMachine(64);
        XmsArray<Item> a(1000, 100);   // payload 10000 at 6
        ASSERT_TRUE(a.fill(Pattern<10>(1)));
        a[5] = Pattern<10>(5);   // window 0, dirty
        ASSERT_EQ(XmsHeapAlloc(10), 10012);
        const std::vector<uint8_t> before = EmbSnapshot();

        // The request is 100,000 bytes on a 65,536-byte machine, so neither growth in place nor a
        // new payload can succeed. What later accesses depend on is compared next: size, capacity,
        // offset, window, flags and the EMB's bytes.
        EXPECT_FALSE(a.resize(10000));
        EXPECT_EQ(a.size(), 1000);
        EXPECT_EQ(a.capacity(), 1000);
        EXPECT_EQ(a.window->xmsOffset, 6);
        EXPECT_EQ(a.window->windowStart, 0);
        EXPECT_EQ(a.window->state, kWindowLoaded | kWindowDirty);
        EXPECT_EQ(EmbSnapshot(), before);
        // A usable array can carry a problem: here the status tells of the last refused resize,
        // and the next one that succeeds clears it.
        const XmsStatus why = a.status();
        EXPECT_TRUE(a.usable);
        EXPECT_EQ(why.problem, XmsProblem::extendedMemory);
        EXPECT_EQ(why.driverError, 0xA0);
        EXPECT_EQ(why.asked, 100000);
        // Where it lies it holds 10000 bytes; a new payload could have the
        // EMB's end and the machine's rest.
        EXPECT_EQ(why.available, 64 * 1024 - 10022 - 6);
        EXPECT_EQ(XmsTakeStatus(), 0xA0) << "the refusal is the program's own to read";

        TheStandIn().clearLog();
        // Item 900 is in window 112, at 112 * 80 = 8960. The dirty window 0 goes back first, so
        // item 5 survives both the refusal and the change of window.
        EXPECT_TRUE(Same(static_cast<Item>(a[900]), Pattern<10>(1)));
        EXPECT_EQ(WindowTransfers(a), (Words{"back 0", "load 8960"}));
        EXPECT_TRUE(Same(static_cast<Item>(a[5]), Pattern<10>(5)));
        ASSERT_TRUE(a.resize(1200)) << "a growth that fits";
        EXPECT_EQ(a.status().problem, XmsProblem::none) << "the refusal is forgotten";
    });
    // A failed move of the items: the new payload goes back, the array stays.
    InFreshProcess([] {
        ConfigureMachine();
        XmsArray<Item> a(16, 100);
        ASSERT_EQ(XmsHeapAlloc(10), 172);
        ASSERT_TRUE(a.fill(Pattern<10>(1)));
        // Two header reads where it lies, two of the search, the new header,
        // then the items' move.
        TheStandIn().failCall(kXmsMove, 6, 0xA7);
        TheStandIn().clearLog();
        EXPECT_FALSE(a.resize(40));
        ASSERT_EQ(MovesWithinTheEmb().size(), 1u);
        EXPECT_EQ(a.window->xmsOffset, 6);
        EXPECT_EQ(a.status().problem, XmsProblem::driverFailed);
        EXPECT_EQ(a.status().driverError, 0xA7);
        EXPECT_EQ(XmsTakeStatus(), 0xA7);
        EXPECT_EQ(HeaderAt(182).isFree, 1) << "the new payload is freed";
        EXPECT_TRUE(Same(static_cast<Item>(a[15]), Pattern<10>(1)));
    });
}

// Refused where it lies, taken in a hole: the driver's refusal was the
// library's question, and leaves no code; the end goes back to the driver.
TEST(XmsArrayResize, AMoveIntoAHoleLeavesNoErrorAndGivesTheEndBack)
{
    InFreshProcess([] {
        ConfigureMachine(64);
        const int32_t hole = XmsHeapAlloc(40000);
        XmsArray<Item> a(1000, 100);   // payload 10000 at 40012
        ASSERT_EQ(a.window->xmsOffset, 40012);
        ASSERT_TRUE(a.fill(Pattern<10>(7)));
        XmsHeapFree(hole);
        TheStandIn().clearLog();

        // 375 windows need 30,000 bytes. In place the heap would end at 40012 + 30000 = 70012, or
        // 69 KB on a 64 KB machine. In the hole it ends at 6 + 30000 = 30006, so 30 KB are enough.
        ASSERT_TRUE(a.resize(3000));
        EXPECT_EQ(a.window->xmsOffset, 6);
        EXPECT_EQ(ReallocationsKb(), (std::vector<uint16_t>{69, 30}))
            << "refused where it lies, then the end given back";
        EXPECT_EQ(EmbBytes().size(), 30u * 1024);
        EXPECT_EQ(XmsState.heapTop, 30006);
        EXPECT_EQ(XmsTakeStatus(), 0);
        EXPECT_EQ(a.status().problem, XmsProblem::none);
        for (int32_t i = 0; i < 1000; ++i)
            ASSERT_TRUE(Same(static_cast<Item>(a[i]), Pattern<10>(7))) << i;
    });
}

// The most a refused request could have is the largest free piece inside
// the EMB when that is more than the driver can add at the heap's end.
TEST(XmsArrayResize, ARefusalOnAHeapWithAHoleReportsTheHole)
{
    InFreshProcess([] {
        ConfigureMachine(400);
        ASSERT_EQ(XmsHeapAlloc(10000), 6);
        // The hole sits between two blocks in use, so it cannot be joined to the end. The rest of
        // the machine past the heap is 409,600 - 320,018 = 89,582 bytes less a header, far under
        // the hole.
        const int32_t hole = XmsHeapAlloc(300000);
        ASSERT_NE(XmsHeapAlloc(10000), 0);
        XmsHeapFree(hole);
        XmsArray<Item> big(32000, 100);   // 320000 bytes
        ASSERT_FALSE(big.usable);
        const XmsStatus why = big.status();
        EXPECT_EQ(why.asked, 320000);
        EXPECT_EQ(why.available, 300000 - 6) << "the hole, which the search takes with a header to spare";
        EXPECT_GT(static_cast<uint32_t>(why.available), XmsQueryAnyFree().largest);
        const XmsHeapUsage usage = XmsQueryHeap();
        EXPECT_EQ(usage.largestInside, why.available);
        EXPECT_EQ(usage.largestNow, why.available);
        // Tried before the exact size, since that one succeeds and uses up the hole. A refused
        // allocation gives 0.
        EXPECT_EQ(XmsHeapAlloc(why.available + 1), 0);
        EXPECT_EQ(XmsHeapAlloc(why.available), hole) << "exactly that much fits";
    });
}

TEST(XmsArrayResize, GrowsPast64KbAndBack)
{
    InFreshProcess([] {
        ConfigureMachine();
        XmsArray<Item> a(1000, 4096);   // 256 to a window
        std::vector<Item> items(20000);
        for (int32_t i = 0; i < 20000; ++i)
            items[static_cast<size_t>(i)] = Pattern<10>(i);
        ASSERT_TRUE(a.write(0, 1000, items.data()));
        ASSERT_TRUE(a.resize(20000));
        EXPECT_EQ(a.capacity(), 79 * 256);
        EXPECT_EQ(HeaderAt(0), (HeaderView{0, 79 * 256 * 10, 0}));
        ASSERT_TRUE(a.write(1000, 19000, items.data() + 1000));
        std::vector<Item> back(20000);
        ASSERT_TRUE(a.read(0, 20000, back.data()));
        for (int32_t i = 0; i < 20000; ++i)
            ASSERT_TRUE(Same(back[static_cast<size_t>(i)], items[static_cast<size_t>(i)])) << i;
        // 28 windows are 71,680 bytes, exactly 70 KB, so the 6-byte header alone makes the EMB 71
        // KB.
        ASSERT_TRUE(a.resize(7000));
        ASSERT_TRUE(a.read(0, 7000, back.data()));
        for (int32_t i = 0; i < 7000; ++i)
            ASSERT_TRUE(Same(back[static_cast<size_t>(i)], items[static_cast<size_t>(i)])) << i;
        EXPECT_EQ(EmbBytes().size(), 71u * 1024) << "28 windows of 2560 bytes and a header";
        EXPECT_EQ(XmsTakeStatus(), 0);
    });
}

// On the stand-in's XMS 3.0 the EMB grows past 65535 KB with 8Fh and shrinks
// back with 0Fh; a driver that cannot go there refuses with nothing lost.
TEST(XmsArrayResize, Past65535KbOnXms30)
{
    struct Case {
        const char* name;
        bool truncates;
        uint16_t version;
        bool grows;
    };
    const Case cases[] = {
        {"3.00", false, 0x0300, true},
        {"3.00 that keeps 16 bits of a size", true, 0x0300, false},
        {"2.00", false, 0x0200, false},
    };
    for (const Case& c : cases) {
        InFreshProcess([&c] {
            StandInMachine machine;
            machine.memoryKb = 70000;
            machine.truncatesSizes = c.truncates;
            machine.version = c.version;
            TheStandIn().configure(machine);
            // Call counts go on while the log is off, which the comparison of kXmsReallocateAny
            // below relies on.
            TheStandIn().keepLog(false);
            XmsArray<Bytes<1000>> a(60000, 32767);   // 32 to a window: 60,000,000 bytes
            ASSERT_TRUE(a.usable) << c.name;
            a[0] = Pattern<1000>(0);
            a[59999] = Pattern<1000>(59999);
            const uint64_t resizesAny = TheStandIn().callCount(kXmsReallocateAny);

            // 68000 items are 68,000,000 bytes, with the header 66407 KB. Cut to 16 bits that is
            // 871, far below the 58594 KB already held, so with the second driver the array must
            // end up as it was, first and last items included.
            EXPECT_EQ(a.resize(68000), c.grows) << c.name;
            EXPECT_EQ(TheStandIn().callCount(kXmsReallocateAny) > resizesAny, c.version == 0x0300)
                << c.name;
            EXPECT_EQ(a.size(), c.grows ? 68000 : 60000) << c.name;
            EXPECT_EQ(EmbBytes().size(), c.grows ? 66407u * 1024 : 58594u * 1024) << c.name;
            EXPECT_TRUE(Same(static_cast<Bytes<1000>>(a[0]), Pattern<1000>(0))) << c.name;
            EXPECT_TRUE(Same(static_cast<Bytes<1000>>(a[59999]), Pattern<1000>(59999))) << c.name;
            EXPECT_EQ(XmsTakeStatus(), 0) << c.name;
            if (!c.grows) {
                EXPECT_EQ(a.status().problem, XmsProblem::tooLarge) << c.name;
                return;
            }
            EXPECT_TRUE(Fresh(static_cast<Bytes<1000>>(a[67999])));
            a[67999] = Pattern<1000>(67999);
            TheStandIn().keepLog(true);
            TheStandIn().clearLog();
            // Item 67999 is dirty in a window past the new end, which is dropped with the tail.
            // 60,000,000 bytes and the header are 58594 KB, a count that fits 16 bits again.
            ASSERT_TRUE(a.resize(60000));
            EXPECT_EQ(ReallocationsKb(), std::vector<uint16_t>{58594}) << "back below: 0Fh";
            EXPECT_EQ(EmbBytes().size(), 58594u * 1024);
            EXPECT_TRUE(Same(static_cast<Bytes<1000>>(a[59999]), Pattern<1000>(59999)));
        });
    }
}

TEST(XmsArrayResize, ReserveAndPushBack)
{
    InFreshProcess([] {
        ConfigureMachine();
        XmsArray<int32_t> v(0, 64);   // 16 to a window
        ASSERT_TRUE(v.usable);
        EXPECT_EQ(v.capacity(), 0);
        TheStandIn().clearLog();
        // The capacity starts at 0, takes one window of 16 and doubles nine times to 8192, so ten
        // changes of capacity cover 5000 items. That is where the bound of 10 on reallocations
        // comes from.
        for (int32_t i = 0; i < 5000; ++i)
            ASSERT_TRUE(v.push_back(i * 3));
        EXPECT_EQ(v.size(), 5000);
        EXPECT_EQ(v.capacity(), 8192) << "doubled from one window";
        EXPECT_LE(ReallocationsKb().size(), 10u) << "the capacity doubles, so resizes are few";
        for (int32_t i = 0; i < 5000; ++i)
            ASSERT_EQ(static_cast<int32_t>(v[i]), i * 3) << i;

        ASSERT_TRUE(v.reserve(20000));
        EXPECT_EQ(v.size(), 5000);
        EXPECT_EQ(v.capacity(), 20000);
        TheStandIn().clearLog();
        EXPECT_TRUE(v.reserve(100));
        EXPECT_TRUE(TheStandIn().log().empty()) << "room enough: nothing to do";
        ASSERT_TRUE(v.push_back(-1));
        EXPECT_EQ(static_cast<int32_t>(v[5000]), -1);
        EXPECT_EQ(v.capacity(), 20000);
    });
    // Where doubling is refused, one window more is tried; only the last
    // refusal is the program's.
    InFreshProcess([] {
        ConfigureMachine(64);
        XmsArray<int32_t> v(0, 64);
        int32_t pushed = 0;
        // Doubling alone would stop at 8192 items: 16384 would take 65,536 bytes and a header,
        // more than the machine has. Growing by one window of 64 bytes then goes on into the last
        // KB. The status is read after each push, so a refused doubling that was made good must
        // not leave its code behind.
        while (v.push_back(pushed)) {
            ++pushed;
            ASSERT_EQ(XmsTakeStatus(), 0) << "after " << pushed;
        }
        EXPECT_EQ(XmsTakeStatus(), 0xA0);
        EXPECT_EQ(v.status().problem, XmsProblem::extendedMemory);
        EXPECT_EQ(v.size(), pushed);
        EXPECT_GT(pushed, (64 * 1024 - 1024) / 4) << "all but the last KB, not half";
        for (int32_t i = 0; i < pushed; i += 97)
            ASSERT_EQ(static_cast<int32_t>(v[i]), i);
    });
}

TEST(XmsArrayResize, DoublingTo1MbFitsAn1100KbMachine)
{
    InFreshProcess([] {
        ConfigureMachine(1100);
        XmsArray<int32_t> a(1024, 4096);
        for (int32_t i = 0; i < 1024; ++i)
            a[i] = i;
        // Eight doublings, from 4 KB to 1 MB. The last cannot be made with a copy: 512 KB and 1 MB
        // together are past 1100 KB, so the array has to grow where it lies.
        while (a.size() < 262144) {
            const int32_t old = a.size();
            ASSERT_TRUE(a.resize(old * 2)) << old << ": " << XmsProblemText(a.status().problem);
            ASSERT_TRUE(a.fill(old, old, 0));
            // Marks the first item of each new half, so a later doubling that lost or shifted
            // older items shows up in the loop over powers of two.
            a[old] = old;
        }
        for (int32_t i = 0; i < 1024; ++i)
            ASSERT_EQ(static_cast<int32_t>(a[i]), i);
        for (int32_t n = 1024; n < 262144; n *= 2)
            ASSERT_EQ(static_cast<int32_t>(a[n]), n);
        const XmsHeapUsage usage = XmsQueryHeap();
        // 1,048,576 bytes of items fill 1024 KB and the header takes the 1025th.
        EXPECT_EQ(usage.inUse, 1048576);
        EXPECT_EQ(usage.embBytes, 1025 * 1024);
        EXPECT_EQ(XmsTakeStatus(), 0);
    });
}

TEST(XmsArrayResize, UnusableArraysAndBadCountsAreRefused)
{
    InFreshProcess([] {
        ConfigureMachine(16384, 32, false);
        XmsArray<Item> none(10, 100);
        // Building the array may involve the driver, so the log is cleared after it; the three
        // refusals must then be decided without a call.
        TheStandIn().clearLog();
        EXPECT_FALSE(none.resize(20));
        EXPECT_FALSE(none.reserve(20));
        EXPECT_FALSE(none.push_back(Item{}));
        EXPECT_EQ(none.size(), 0);
        EXPECT_EQ(none.capacity(), 0);
        EXPECT_TRUE(TheStandIn().log().empty());
    });
    InFreshProcess([] {
        ConfigureMachine();
        XmsArray<Item> a(10, 100);
        TheStandIn().clearLog();
        EXPECT_FALSE(a.resize(-1));
        EXPECT_EQ(a.size(), 10);
        EXPECT_FALSE(a.resize(300000000)) << "past 2^31 bytes";
        EXPECT_EQ(a.status().problem, XmsProblem::tooLarge);
        // Questions to the driver are allowed here, a reallocation is not.
        EXPECT_TRUE(TheStandIn().log().empty() || ReallocationsKb().empty());
        // After the move a is unusable and must refuse to grow, while b can be resized because it
        // now has the storage.
        XmsArray<Item> b = std::move(a);
        EXPECT_FALSE(a.resize(20));
        EXPECT_TRUE(b.resize(20));
        EXPECT_EQ(b.size(), 20);
    });
}

}  // namespace
