// The typed array's surface beyond single elements, on the stand-in driver:
// size, why an array is unusable, subscripts that named no element, fills,
// ranges, changes in place, const reads, moving arrays. Driver moves are
// counted in the stand-in's log.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "fresh_process.h"
#include "host_platform.h"
#include "standin_view.h"
#include "test_items.h"
#include "xms.h"
#include "xms_array.h"
#include "xms_state.h"

namespace {

using Words = std::vector<std::string>;

// The moves since the log was cleared, relative to the payload: "load AT
// LENGTH" (from extended memory) and "back AT LENGTH" (into it).
Words Moves(const XmsArrayBase& array)
{
    // The log holds absolute offsets into the EMB, so the payload's own offset is taken off: with
    // a payload at 6, a driver move to 86 is listed at 80. Expected lists then hold wherever the
    // heap placed the array. The array must still own its window, since that is where the offset
    // comes from.
    Words words;
    for (const StandInCall& call : TheStandIn().callsOf(kXmsMove)) {
        const bool toXms = call.move.destHandle != 0;
        const int32_t at = static_cast<int32_t>(toXms ? call.move.destOffset
                                                      : call.move.sourceOffset) -
                           array.window->xmsOffset;
        EXPECT_EQ(call.ax, 1) << "refused move";
        words.push_back((toXms ? "back " : "load ") + std::to_string(at) + " " +
                        std::to_string(call.move.length));
    }
    return words;
}

TEST(XmsArray, SizeIsTheElementCountOfAUsableArray)
{
    InFreshProcess([] {
        ConfigureMachine(1024);
        EXPECT_EQ((XmsArray<Bytes<10>>(5, 100).size()), 5);
        EXPECT_EQ((XmsArray<Bytes<10>>(0, 100).size()), 0);
        EXPECT_EQ((XmsArray<Bytes<10>>(-3, 100).size()), 0);
        EXPECT_EQ((XmsArray<Bytes<10>>(200000, 100).size()), 0) << "unusable: 2 MB on 1 MB";
    });
}

// A buffer size that no window can have is refused, as the other impossible
// requests are, rather than cut to 16 bits (40000 would have become -25536,
// a one-item window).
TEST(XmsArray, BufferSizesOver32767AreRefused)
{
    InFreshProcess([] {
        ConfigureMachine();
        // 66536 cut to 16 bits is 1000, which would pass for an ordinary buffer size, so the range
        // has to be checked on the full 32-bit value. 32768 is the first size past the limit, and
        // 32767 below is the last one accepted.
        for (const int32_t buffer : {32768, 40000, 65536 + 1000, 100000}) {
            TheStandIn().clearLog();
            XmsArray<int32_t> big(100000, buffer);
            EXPECT_FALSE(big.usable) << buffer;
            const XmsStatus status = big.status();
            EXPECT_EQ(status.problem, XmsProblem::badBufferSize) << buffer;
            EXPECT_EQ(status.asked, buffer);
            EXPECT_EQ(TheStandIn().log().size(), 0u) << buffer << ": nothing was asked of the driver";
        }
        XmsArray<int32_t> largest(100000, 32767);
        EXPECT_TRUE(largest.usable);
        EXPECT_EQ(largest.status().problem, XmsProblem::none);
    });
}

// Each row arranges one machine, builds one array on it and compares the whole status. The bytes
// asked for count whole windows: 100 items of 10 bytes take 13 windows of 8, that is 104 items or
// 1040 bytes. The two rows that run out of conventional memory give the size of the buffer or of
// the record instead.
TEST(XmsArray, StatusSaysWhyAndWithWhichFigures)
{
    struct Case {
        const char* name;
        void (*arrange)();
        int32_t count;
        XmsProblem problem;
        uint8_t driverError;
        // Stops at 0x7FFFFFFF when the product does not fit: 300,000,000 items of 10 bytes are
        // 3,000,000,000 bytes.
        int32_t asked;       // bytes
        int32_t available;   // bytes
    };
    // 10-byte items, 100-byte buffer: 8 to an 80-byte window.
    const Case cases[] = {
        {"usable", [] { ConfigureMachine(); }, 100, XmsProblem::none, 0, 0, 0},
        {"no driver", [] { ConfigureMachine(16384, 32, false); }, 100, XmsProblem::noDriver, 0,
         1040, 0},
        {"no handle", [] { ConfigureMachine(16384, 0); }, 100, XmsProblem::driverRefused, 0xA1,
         1040, 0},
        // available: the largest payload, which has a 6-byte header before it.
        {"no memory", [] { ConfigureMachine(1000); }, 200000, XmsProblem::extendedMemory, 0xA0,
         2000000, 1000 * 1024 - 6},
        {"70 MB on 16 MB", [] { ConfigureMachine(); }, 7000000, XmsProblem::extendedMemory, 0xA0,
         70000000, 16384 * 1024 - 6},
        {"past 65535 KB on a 2.00 driver",
         [] {
             // 70,000,000 bytes are more than 65535 KB, the largest size a 16-bit count of KB can
             // carry. The machine has 131072 KB, so memory is not what runs out: the status is
             // tooLarge with no driver error, where the row above has the same count and gets
             // 0xA0.
             StandInMachine machine;
             machine.memoryKb = 131072;
             machine.version = 0x0200;
             TheStandIn().configure(machine);
         },
         7000000, XmsProblem::tooLarge, 0, 70000000, 65535 * 1024 - 6},
        {"past 2^31 bytes", [] { ConfigureMachine(); }, 300000000, XmsProblem::tooLarge, 0,
         0x7FFFFFFF, 16384 * 1024 - 6},
        {"no window buffer", [] { ConfigureMachine(); HostFailAllocation(2); }, 100,
         XmsProblem::conventionalMemory, 0, 80, 65520},
        {"no window record", [] { ConfigureMachine(); HostFailAllocation(1); }, 100,
         XmsProblem::conventionalMemory, 0, static_cast<int32_t>(sizeof(XmsWindow)), 65520},
        {"failed move of a header",
         [] {
             // The heap calls make driver moves of their own for the headers, so the failure is
             // armed after them. Counted from there, the first move is the array's search reading
             // the freed block's header.
             ConfigureMachine();
             XmsHeapFree(XmsHeapAlloc(10));             // a free block for the search to read
             TheStandIn().failCall(kXmsMove, 1, 0xA7);   // the read fails
         },
         // The EMB's KB count too, though the driver has one KB less free.
         100, XmsProblem::driverFailed, 0xA7, 1040, 16384 * 1024 - 6},
    };
    for (const Case& c : cases) {
        InFreshProcess([&c] {
            c.arrange();
            XmsArray<Bytes<10>> a(c.count, 100);
            const XmsStatus status = a.status();
            EXPECT_EQ(a.usable != 0, c.problem == XmsProblem::none) << c.name;
            EXPECT_EQ(status.problem, c.problem) << c.name;
            EXPECT_EQ(status.driverError, c.driverError) << c.name;
            EXPECT_EQ(status.asked, c.asked) << c.name;
            EXPECT_EQ(status.available, c.available) << c.name;
            if (c.problem != XmsProblem::none) {
                EXPECT_STRNE(XmsProblemText(status.problem), XmsProblemText(XmsProblem::none))
                    << c.name;
            }
        });
    }
}

TEST(XmsLayer, StatusSaysWhyTheLayerHoldsNoEmbAndNeverBinds)
{
    InFreshProcess([] {
        ConfigureMachine();
        EXPECT_EQ(XmsLayerStatus().problem, XmsProblem::notBound);
        EXPECT_EQ(TheStandIn().log().size(), 0u) << "the query binds nothing";
        XmsInit();
        EXPECT_EQ(XmsLayerStatus().problem, XmsProblem::none);
    });
    InFreshProcess([] {
        ConfigureMachine(16384, 32, false);
        XmsInit();
        EXPECT_EQ(XmsLayerStatus().problem, XmsProblem::noDriver);
    });
    InFreshProcess([] {
        ConfigureMachine();
        TheStandIn().failCall(kXmsAllocate, 1, 0xA1);
        XmsInit();
        // The order matters: the last error is taken before the layer's status is read, so the
        // 0xA1 found below cannot come from the same one-time value.
        EXPECT_EQ(XmsTakeStatus(), 0xA1);
        const XmsStatus status = XmsLayerStatus();
        EXPECT_EQ(status.problem, XmsProblem::driverRefused);
        EXPECT_EQ(status.driverError, 0xA1) << "kept after the last error was taken";
        EXPECT_STREQ(XmsProblemText(status.problem), "the XMS driver gave no memory block");
    });
}

// Every subscript, range or fill that names no element is counted; each
// stored nothing and read zeros.
TEST(XmsArray, OutsideCountTellsOfIndicesThatNamedNoElement)
{
    InFreshProcess([] {
        ConfigureMachine();
        XmsArray<int32_t> a(5, 100);
        a[0] = 1;
        a[4] = a[0];
        EXPECT_EQ(a.outsideCount(), 0) << "0 to size() - 1 are elements";
        a[5] = 7;
        a[-1] = 7;
        const int32_t read = a[2147483647];
        EXPECT_EQ(read, 0);
        EXPECT_EQ(a.outsideCount(), 3);
        int32_t range[4] = {9, 9, 9, 9};
        // The first number is the start and the second the count: 3, 3 covers elements 3 to 5 of
        // an array that ends at 4. The run is refused as a whole, so the two elements that do
        // exist are not read either, and the outside count goes up by one for the call.
        EXPECT_FALSE(a.read(3, 3, range));
        EXPECT_EQ(range[0], 0) << "a refused read gives zeros";
        EXPECT_FALSE(a.write(-1, 2, range));
        EXPECT_FALSE(a.fill(4, 2, 5));
        EXPECT_FALSE(a.read(0, -1, range));
        EXPECT_TRUE(a.read(5, 0, range)) << "an empty range anywhere is no miss";
        EXPECT_EQ(a.outsideCount(), 7);
        const int32_t kept = a[4];
        EXPECT_EQ(kept, 1) << "the refused fill stored nothing";
    });
    InFreshProcess([] {
        ConfigureMachine(16384, 32, false);
        XmsArray<int32_t> none(5, 100);
        none[0] = 1;
        const int32_t read = none[0];
        EXPECT_EQ(read, 0);
        EXPECT_EQ(none.outsideCount(), 2) << "an unusable array has no element";
    });
}

// 10-byte items, 8 to an 80-byte window, 64 elements: 8 windows.
TEST(XmsArray, FillCostsOneMovePerWindowItCovers)
{
    InFreshProcess([] {
        ConfigureMachine();
        XmsArray<Bytes<10>> a(64, 100);
        ASSERT_EQ(a.window->windowBytes, 80);
        const Bytes<10> value = Pattern<10>(5);
        TheStandIn().clearLog();
        // Each window is built in the buffer and goes to extended memory when the next one takes
        // its place. Eight windows therefore give seven moves, at 0 to 480, and the eighth, at
        // 560, is written later by whichever access needs the buffer.
        ASSERT_TRUE(a.fill(value));
        EXPECT_EQ(Moves(a), (Words{"back 0 80", "back 80 80", "back 160 80", "back 240 80",
                                   "back 320 80", "back 400 80", "back 480 80"}))
            << "no window is loaded; the last stays dirty in the buffer";
        for (int32_t i = 0; i < 64; ++i)
            ASSERT_TRUE(Same(static_cast<Bytes<10>>(a[i]), value)) << i;

        // In part: the windows at the ends are loaded, those between are not.
        const Bytes<10> other = Pattern<10>(6);
        // Element 63 lies in window 7, outside the range filled next, and that window is clean
        // after the reads above. The fill therefore starts with a load of window 0 and no
        // write-back before it.
        const Bytes<10> far = a[63];
        (void)far;
        TheStandIn().clearLog();
        // Elements 6 and 7 share window 0 with six that must survive, so it is loaded first;
        // windows 1 and 2 are covered whole and are not. Window 3 takes elements 24 and 25 and
        // keeps 26 to 31, so it is loaded as well and is still dirty in the buffer at the end.
        ASSERT_TRUE(a.fill(6, 20, other));   // elements 6 to 25: windows 0 (part), 1, 2, 3 (part)
        EXPECT_EQ(Moves(a), (Words{"load 0 80", "back 0 80", "back 80 80", "back 160 80",
                                   "load 240 80"}));
        for (int32_t i = 0; i < 64; ++i)
            ASSERT_TRUE(Same(static_cast<Bytes<10>>(a[i]), i >= 6 && i < 26 ? other : value)) << i;
    });
}

// 60 elements take 8 windows, and the last has slots 60 to 63 that belong to no element. A fill of
// 56 to 59 covers all that counts in that window, so nothing there needs a load first.
TEST(XmsArray, FillTakesTheLastWindowWholeWhenItEndsTheArray)
{
    InFreshProcess([] {
        ConfigureMachine();
        XmsArray<Bytes<10>> a(60, 100);   // the last window holds 4 elements of its 8 items
        TheStandIn().clearLog();
        ASSERT_TRUE(a.fill(56, 4, Pattern<10>(1)));
        // Window 0 displaces window 7, which goes back at 56 * 10 = 560 with its full 80 bytes.
        // That stays inside the payload because the payload is a whole number of windows.
        ASSERT_TRUE(a.fill(0, 8, Pattern<10>(2)));
        EXPECT_EQ(Moves(a), (Words{"back 560 80"})) << "neither window was loaded";
        EXPECT_TRUE(Same(static_cast<Bytes<10>>(a[59]), Pattern<10>(1)));
        EXPECT_TRUE(Same(static_cast<Bytes<10>>(a[0]), Pattern<10>(2)));
    });
}

// A new array holds what extended memory held; fill is how it is cleared.
TEST(XmsArray, ANewArrayHoldsStaleBytesUntilFilled)
{
    InFreshProcess([] {
        ConfigureMachine();
        XmsArray<int32_t> a(1000, 1024);
        const int32_t stale = a[500];
        EXPECT_EQ(static_cast<uint32_t>(stale), 0xA5A5A5A5u);
        a.fill(0);
        const int32_t cleared = a[500];
        EXPECT_EQ(cleared, 0);
    });
}

TEST(XmsArray, RangesMoveStraightInPiecesOfAtMost32766Bytes)
{
    InFreshProcess([] {
        ConfigureMachine();
        XmsArray<Bytes<10>> a(5000, 100);
        std::vector<Bytes<10>> out(5000), back(5000);
        for (int32_t i = 0; i < 5000; ++i)
            out[static_cast<size_t>(i)] = Pattern<10>(i);
        TheStandIn().clearLog();
        // The pieces are cut by bytes, not by items: item 3276 starts at byte 32,760, so six of
        // its bytes go in the first move and four in the second. The full comparison below would
        // show a wrong join.
        ASSERT_TRUE(a.write(0, 5000, out.data()));
        EXPECT_EQ(Moves(a), (Words{"back 0 32766", "back 32766 17234"}));
        TheStandIn().clearLog();
        ASSERT_TRUE(a.read(0, 5000, back.data()));
        EXPECT_EQ(Moves(a), (Words{"load 0 32766", "load 32766 17234"}));
        for (int32_t i = 0; i < 5000; ++i)
            ASSERT_TRUE(Same(back[static_cast<size_t>(i)], Pattern<10>(i))) << i;
        for (const int32_t i : {0, 1234, 4999})
            EXPECT_TRUE(Same(static_cast<Bytes<10>>(a[i]), Pattern<10>(i))) << i;

        TheStandIn().clearLog();
        Bytes<10> some[3];
        ASSERT_TRUE(a.read(4000, 3, some));
        EXPECT_EQ(Moves(a), (Words{"load 40000 30"}));
        EXPECT_TRUE(Same(some[2], Pattern<10>(4002)));
    });
}

// An odd run ends with a 2-byte move of its last two bytes: every move is
// even, and none reaches past the run.
TEST(XmsArray, OddRangesMoveEvenLengthsWithinTheRun)
{
    InFreshProcess([] {
        ConfigureMachine();
        XmsArray<Bytes<3>> a(9, 100);   // 27 bytes of elements, 32 items to a window
        // All 9 elements lie in one window, which the fill leaves dirty in the buffer. The range
        // write that follows must change that buffer as well as extended memory, or the read would
        // lay old bytes over the new ones.
        ASSERT_TRUE(a.fill(Pattern<3>(0)));
        const Bytes<3> out[7] = {Pattern<3>(1), Pattern<3>(2), Pattern<3>(3), Pattern<3>(4),
                                 Pattern<3>(5), Pattern<3>(6), Pattern<3>(7)};
        TheStandIn().clearLog();
        // Seven items are 21 bytes. XMS moves take even lengths, so 20 go from byte 3 and the last
        // two, 22 and 23, go as a pair; byte 22 moves twice with the same value.
        ASSERT_TRUE(a.write(1, 7, out));   // bytes 3 to 23
        EXPECT_EQ(Moves(a), (Words{"back 3 20", "back 22 2"}));
        Bytes<3> back[9];
        TheStandIn().clearLog();
        ASSERT_TRUE(a.read(0, 9, back));
        EXPECT_EQ(Moves(a), (Words{"load 0 26", "load 25 2"}));
        // The fill's window is still dirty in the buffer and holds the same.
        for (int32_t i = 0; i < 9; ++i)
            EXPECT_TRUE(Same(back[i], i >= 1 && i <= 7 ? out[i - 1] : Pattern<3>(0))) << i;

        // An odd run that ends outside the window in the buffer: its last
        // byte comes from the final 2-byte move alone (bytes 20 and 21 of
        // 40 three-byte items in windows of 4, nothing loaded).
        XmsArray<Bytes<3>> many(40, 10);
        std::vector<Bytes<3>> items(40);
        for (int32_t i = 0; i < 40; ++i)
            items[static_cast<size_t>(i)] = Pattern<3>(i);
        ASSERT_TRUE(many.write(0, 40, items.data()));
        ASSERT_EQ(many.window->state, 0) << "no window in the buffer to lay over the run";
        Bytes<3> some[5];
        TheStandIn().clearLog();
        ASSERT_TRUE(many.read(3, 5, some));   // bytes 9 to 23
        EXPECT_EQ(Moves(many), (Words{"load 9 14", "load 22 2"}));
        for (int32_t i = 0; i < 5; ++i)
            EXPECT_TRUE(Same(some[i], Pattern<3>(3 + i))) << "item " << 3 + i;

        // A run of one byte has no even length that stays inside it, so it cannot be moved
        // directly like the runs above. The store has already brought the window in, and the read
        // finds it there.
        XmsArray<Bytes<1>> one(1, 100);
        one[0] = Bytes<1>{{0x42}};
        TheStandIn().clearLog();
        Bytes<1> got = {{0}};
        ASSERT_TRUE(one.read(0, 1, &got));
        EXPECT_EQ(got.b[0], 0x42);
        EXPECT_EQ(Moves(one), Words{}) << "one byte comes through the window, here a hit";
    });
}

TEST(XmsArray, RangesKeepTheWindowCoherent)
{
    InFreshProcess([] {
        ConfigureMachine();
        XmsArray<Bytes<10>> a(64, 100);
        ASSERT_TRUE(a.fill(Pattern<10>(0)));
        a[10] = Pattern<10>(10);   // window 1 dirty, never written back
        Bytes<10> seen[8];
        TheStandIn().clearLog();
        // The move fetches the older bytes of items 8 to 15 and the window's contents are then
        // laid over them, so the result is right without spending a write-back.
        ASSERT_TRUE(a.read(8, 8, seen));
        EXPECT_EQ(Moves(a), (Words{"load 80 80"})) << "no write-back first";
        EXPECT_TRUE(Same(seen[2], Pattern<10>(10))) << "the dirty window's bytes are the ones read";

        // A write over the window in the buffer changes the buffer as well:
        // a read of it afterwards is a hit with the new bytes, and when the
        // dirty window goes back it carries them, not its older ones.
        const Bytes<10> in[4] = {Pattern<10>(20), Pattern<10>(21), Pattern<10>(22), Pattern<10>(23)};
        ASSERT_TRUE(a.write(9, 4, in));
        TheStandIn().clearLog();
        EXPECT_TRUE(Same(static_cast<Bytes<10>>(a[10]), Pattern<10>(21)));
        EXPECT_EQ(Moves(a), Words{});
        const Bytes<10> elsewhere = a[40];   // window 1 goes back
        (void)elsewhere;
        for (int32_t i = 8; i < 16; ++i) {
            const Bytes<10> want = i >= 9 && i < 13 ? in[i - 9] : Pattern<10>(0);
            EXPECT_TRUE(Same(static_cast<Bytes<10>>(a[i]), want)) << i;
        }
        EXPECT_EQ(XmsTakeStatus(), 0);
    });
}

TEST(XmsArray, ArithmeticItemsChangeInPlace)
{
    InFreshProcess([] {
        ConfigureMachine();
        // The window can be larger than the buffer size asked for: 32 items of 4 bytes take 128
        // bytes where 100 were given. The window positions in this test follow from the 128.
        XmsArray<int32_t> a(64, 100);   // 32 to a 128-byte window
        ASSERT_TRUE(a.fill(10));
        // The fill ends in the second window, so this read writes that one back and loads items 0
        // to 31. The items changed before the next check of the moves all lie there.
        const int32_t warm = a[0];
        (void)warm;
        TheStandIn().clearLog();
        a[1] += 5;
        a[2] -= 3;
        a[3] *= 4;
        a[4] /= 3;
        a[5] %= 4;
        a[6] <<= 2;
        a[7] >>= 1;
        a[8] |= 5;
        a[9] &= 6;
        a[10] ^= 3;
        ++a[11];
        --a[12];
        const int32_t before = a[13]++;
        const int32_t before2 = a[14]--;
        // The inner increment has to return the element reference; a plain value would leave the
        // outer one nothing in the array to change. Item 15 goes from 10 to 12.
        ++ ++a[15];
        EXPECT_EQ(Moves(a), Words{}) << "changes in the window cost no move";
        const int32_t want[] = {10, 15, 7, 40, 3, 2, 40, 5, 15, 2, 9, 11, 9, 11, 9, 12};
        for (int32_t i = 0; i < 16; ++i)
            EXPECT_EQ(static_cast<int32_t>(a[i]), want[i]) << i;
        EXPECT_EQ(before, 10);
        EXPECT_EQ(before2, 10);

        a[40] += 1;   // another window: loaded once, then dirty
        EXPECT_EQ(Moves(a), (Words{"back 0 128", "load 128 128"}));
        // A compound change reads and stores, yet it counts as one subscript outside the array:
        // two statements, two counts.
        a[64] += 1;
        ++a[-1];
        EXPECT_EQ(a.outsideCount(), 2);
        EXPECT_EQ(static_cast<int32_t>(a[40]), 11);

        XmsArray<double> d(4, 100);
        d.fill(1.5);
        d[2] *= 2.0;
        EXPECT_EQ(static_cast<double>(d[2]), 3.0);
    });
}

struct Entry {
    char key[16];
    int32_t count;
    int32_t next;
};

template <class R, class V, class = void>
struct AddAssigns : std::false_type {};
template <class R, class V>
struct AddAssigns<R, V, std::void_t<decltype(std::declval<R>() += std::declval<V>())>>
    : std::true_type {};
// Both directions are checked, as a trait that was false for everything would pass the second
// alone. The second holds only if the operator drops out at overload resolution; an error inside
// its body would not be seen by the trait.
static_assert(AddAssigns<XmsElementRef<int32_t>, int>::value);
static_assert(!AddAssigns<XmsElementRef<Entry>, int>::value, "no += for an item without one");

TEST(XmsArray, UpdateChangesOneFieldWhereTheWindowHoldsIt)
{
    InFreshProcess([] {
        ConfigureMachine();
        XmsArray<Entry> table(100, 1024);   // 24-byte items, 32 to a window
        Entry e = {"word", 1, -1};
        table.fill(e);
        const Entry warm = table[0];
        (void)warm;
        TheStandIn().clearLog();
        const Entry* seen = nullptr;
        EXPECT_TRUE(table[3].update([&](Entry& item) {
            ++item.count;
            seen = &item;
        }));
        EXPECT_EQ(Moves(table), Words{}) << "a hit: no move, no copy of the item";
        EXPECT_EQ(reinterpret_cast<const uint8_t*>(seen), table.window->buffer + 3 * sizeof(Entry))
            << "the function saw the item in the window buffer";
        // The window is marked dirty although nothing was stored through the subscript, otherwise
        // the new count would be lost when the window is replaced.
        EXPECT_EQ(table.window->state, kWindowLoaded | kWindowDirty);
        const Entry changed = table[3];
        EXPECT_EQ(changed.count, 2);
        EXPECT_STREQ(changed.key, "word");

        bool called = false;
        EXPECT_FALSE(table[100].update([&](Entry&) { called = true; }));
        EXPECT_FALSE(called) << "nothing is called where there is no element";
        EXPECT_EQ(table.outsideCount(), 1);
    });
}

TEST(XmsArray, ConstArraysRead)
{
    InFreshProcess([] {
        ConfigureMachine();
        XmsArray<int32_t> a(10, 100);
        a.fill(3);
        a[4] = 44;
        // Reading through a const array still uses the window, and a miss is still counted:
        // view[10] adds one although nothing can be stored through view.
        const XmsArray<int32_t>& view = a;
        const int32_t four = view[4];
        const int32_t past = view[10];
        EXPECT_EQ(four, 44);
        EXPECT_EQ(past, 0);
        EXPECT_EQ(view.size(), 10);
        EXPECT_EQ(view.outsideCount(), 1);
        int32_t range[10];
        EXPECT_TRUE(view.read(0, 10, range));
        EXPECT_EQ(range[4], 44);
    });
}

TEST(XmsArray, MovingHandsTheStorageOver)
{
    InFreshProcess([] {
        ConfigureMachine();
        XmsArray<int32_t> a(100, 100);
        a.fill(7);
        a[50] = 50;
        const int32_t payload = a.window->xmsOffset;

        a[100] = 1;   // two indices that name no element
        a[-1] = 1;

        // Item 50 is still dirty in the window buffer at this point. The move hands over buffer,
        // payload and outside count together, so b finds the 50 in the buffer and the payload
        // stays at its offset.
        XmsArray<int32_t> b(std::move(a));
        EXPECT_TRUE(b.usable);
        EXPECT_EQ(b.size(), 100);
        EXPECT_EQ(b.window->xmsOffset, payload);
        EXPECT_EQ(static_cast<int32_t>(b[50]), 50);
        EXPECT_EQ(b.outsideCount(), 2) << "the outside count goes with the storage";
        EXPECT_EQ(a.outsideCount(), 0);
        EXPECT_FALSE(a.usable);
        EXPECT_EQ(a.size(), 0);
        EXPECT_EQ(a.status().problem, XmsProblem::movedFrom);
        TheStandIn().clearLog();
        a[0] = 1;
        const int32_t fromEmpty = a[0];
        EXPECT_EQ(fromEmpty, 0);
        EXPECT_EQ(TheStandIn().log().size(), 0u) << "the moved-from array reaches nothing";

        // Assigning frees the target's own storage first.
        XmsArray<int32_t> c(10, 100);
        const int32_t cPayload = c.window->xmsOffset;
        c[10] = 1;
        c = std::move(b);
        EXPECT_EQ(HeaderAt(cPayload - 6).isFree, 1) << "c's old payload went back to the heap";
        EXPECT_EQ(static_cast<int32_t>(c[50]), 50);
        EXPECT_EQ(c.outsideCount(), 2) << "assigned with the storage, c's own forgotten";
        EXPECT_EQ(b.outsideCount(), 0);
        EXPECT_EQ(b.status().problem, XmsProblem::movedFrom);
        // Source and target are the same object here. An assignment that freed the target first
        // and then took the source's storage would leave nothing.
        XmsArray<int32_t>& same = c;
        c = std::move(same);
        EXPECT_EQ(static_cast<int32_t>(c[50]), 50) << "moving onto itself changes nothing";

        XmsArray<int32_t> d(3, 100);
        d.fill(9);
        EXPECT_FALSE(d.fill(3, 1, 0));   // a range past the end: one more outside
        swap(c, d);
        EXPECT_EQ(c.size(), 3);
        EXPECT_EQ(d.size(), 100);
        EXPECT_EQ(static_cast<int32_t>(c[2]), 9);
        EXPECT_EQ(static_cast<int32_t>(d[50]), 50);
        EXPECT_EQ(c.outsideCount(), 1) << "the outside counts change places too";
        EXPECT_EQ(d.outsideCount(), 2);
    });
    InFreshProcess([] {
        ConfigureMachine();
        {
            // The inner block ends both arrays before the heap is looked at. b is destroyed first
            // and frees the payload; a, moved from, must then free nothing, or the same block
            // would be handed back twice.
            XmsArray<int32_t> a(100, 100);
            XmsArray<int32_t> b(std::move(a));
        }
        EXPECT_EQ(HeaderAt(0).isFree, 1) << "freed once, by the array that had it";
        WalkHeap();
    });
}

// A table that outgrows its array: a bigger one is built and moved in,
// without new.
TEST(XmsArray, AGrowingTableMovesItsArray)
{
    InFreshProcess([] {
        ConfigureMachine();
        XmsArray<int32_t> table(4, 100);
        for (int32_t size = 4; size < 4096; size *= 2) {
            XmsArray<int32_t> bigger(size * 2, 100);
            ASSERT_TRUE(bigger.usable) << size;
            std::vector<int32_t> all(static_cast<size_t>(size));
            if (size > 4)
                ASSERT_TRUE(table.read(0, size, all.data()));
            else
                for (int32_t i = 0; i < 4; ++i)
                    all[static_cast<size_t>(i)] = i;
            ASSERT_TRUE(bigger.write(0, size, all.data()));
            // The lower half goes in as a range and the upper half item by item, which leaves the
            // last window dirty in the buffer. The assignment that follows has to carry that
            // window too.
            for (int32_t i = size; i < size * 2; ++i)
                bigger[i] = i;
            table = std::move(bigger);
        }
        EXPECT_EQ(table.size(), 4096);
        for (int32_t i = 0; i < 4096; ++i)
            ASSERT_EQ(static_cast<int32_t>(table[i]), i);
        WalkHeap();
        EXPECT_EQ(XmsTakeStatus(), 0);
    });
}

}  // namespace
