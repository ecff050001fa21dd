// The windowed XMS array on the stand-in driver: geometry, the window
// protocol as seen in the driver's log, contents, and unusable arrays.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>

#include "fresh_process.h"
#include "host_platform.h"
#include "standin_view.h"
#include "test_items.h"
#include "xms.h"
#include "xms_array.h"
#include "xms_state.h"

namespace {

using Words = std::vector<std::string>;

// An exact power of two keeps its own exponent and the next value moves up: 128 gives 7, 129 gives
// 8. 0 has no logarithm and is expected to give 0, as 1 does. The rows above 32767 need the
// argument taken as unsigned.
TEST(CeilLog2, TakesTheLogarithmUpwards)
{
    const struct {
        uint16_t value;
        int16_t log;
    } cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 2}, {10, 4}, {100, 7}, {128, 7}, {129, 8},
                 {1000, 10}, {1024, 10}, {10000, 14}, {16384, 14}, {16385, 15}, {32767, 15},
                 {32768, 15}, {32769, 16}, {65535, 16}};
    for (const auto& c : cases)
        EXPECT_EQ(CeilLog2(c.value), c.log) << c.value;
}

// The uncapped rows with a positive buffer size fit 2^(CeilLog2(bufferSize) - CeilLog2(itemSize))
// items, but at least 1. For 10-byte items and a buffer of 100 that is 2^(7 - 4) = 8 items, so 80
// bytes. A window can also exceed the size asked for: 16385 gives 2048 items, 20480 bytes. The
// capped rows get half the formula's count: 1/16385 would come to 32768 items and has 16384.
TEST(XmsArray, WindowGeometry)
{
    InFreshProcess([] {
        ConfigureMachine();
        const struct {
            int16_t itemSize;
            int16_t bufferSize;
            int16_t itemsPerWindow;
        } cases[] = {
            {10, 16, 1}, {10, 0, 1}, {10, -5, 1}, {10, 10, 1}, {10, 17, 2}, {10, 32, 2},
            {10, 100, 8}, {10, 1000, 64}, {10, 4096, 256}, {10, 10000, 1024}, {10, 16385, 2048},
            {10, 32767, 2048}, {100, 128, 1}, {100, 129, 2}, {100, 256, 2}, {100, 1000, 8},
            {100, 10000, 128}, {100, 32767, 256}, {1000, 1024, 1}, {1000, 1025, 2},
            {1000, 2048, 2}, {1000, 4096, 4}, {1000, 10000, 16}, {1000, 32767, 32},
            {10000, 16384, 1}, {10000, 16385, 2}, {10000, 32767, 2}, {10000, 9999, 1},
            // Windows of 32768 bytes or more are capped below that.
            {1, 16385, 16384}, {1, 32767, 16384}, {2, 20000, 8192}, {4096, 32767, 4},
        };
        for (const auto& c : cases) {
            XmsArrayBase array(1, c.itemSize, c.bufferSize);
            ASSERT_TRUE(array.usable) << c.itemSize << "/" << c.bufferSize;
            // The mask is one less than the items per window, which works because that count is a
            // power of two.
            EXPECT_EQ(array.window->mask + 1, c.itemsPerWindow) << c.itemSize << "/" << c.bufferSize;
            EXPECT_EQ(array.window->windowBytes, c.itemsPerWindow * c.itemSize)
                << c.itemSize << "/" << c.bufferSize;
            array.release();
        }
    });
}

// The payload is the count rounded up to whole windows. With 10-byte items and a buffer of 1000 a
// window holds 64 items in 640 bytes, so 64 items need one window and 65 need two, 1280 bytes. A
// negative count is taken as 0. Five 3-byte windows make 15 bytes, and the pad byte makes 16.
TEST(XmsArray, CountGoesUpToWholeWindows)
{
    InFreshProcess([] {
        ConfigureMachine();
        const struct {
            int32_t count;
            int16_t itemSize;
            int16_t bufferSize;
            int32_t requested;
        } cases[] = {{100, 10, 1000, 1280}, {64, 10, 1000, 640}, {65, 10, 1000, 1280},
                     {0, 10, 1000, 0}, {-3, 10, 1000, 0}, {5, 10000, 20000, 60000},
                     {5, 3, 2, 16} /* odd window: one pad byte */};
        for (const auto& c : cases) {
            XmsArrayBase array(c.count, c.itemSize, c.bufferSize);
            EXPECT_TRUE(array.usable) << c.count << " even a count of 0 gets a payload";
            // The payload starts right after its 6-byte header. Since each row releases its block,
            // the next row's header is at 0 again.
            EXPECT_EQ(array.window->xmsOffset, 6);
            EXPECT_EQ(HeaderAt(0), (HeaderView{0, c.requested, 0})) << c.count;
            array.release();
            EXPECT_EQ(HeaderAt(0).isFree, 1) << "release frees the payload";
        }
    });
}

TEST(XmsArray, BoundIsCountPlusOne)
{
    InFreshProcess([] {
        ConfigureMachine();
        // A count below 0 gives the same bound as a count of 0.
        EXPECT_EQ(XmsArray<Bytes<10>>(5, 100).bound, 6);
        EXPECT_EQ(XmsArray<Bytes<10>>(0, 100).bound, 1);
        EXPECT_EQ(XmsArray<Bytes<10>>(-3, 100).bound, 1);
    });
}

// An XmsArray frees its payload when it is destroyed, so a second owner would free the same block
// again. Sharing goes through an XmsArrayBase handle instead.
static_assert(!std::is_copy_constructible_v<XmsArray<Bytes<10>>>);
static_assert(!std::is_copy_assignable_v<XmsArray<Bytes<10>>>);

// Each row: a step on an array of 10-byte items with 8 per window (80-byte
// windows), and the transfers it makes.
TEST(XmsArray, WindowProtocol)
{
    InFreshProcess([] {
        ConfigureMachine();
        XmsArray<Bytes<10>> a(64, 100);
        ASSERT_TRUE(a.usable);
        ASSERT_EQ(a.window->windowBytes, 80);
        const Bytes<10> item = Pattern<10>(1);
        Bytes<10> out;
        // The rows run in order on one array and each starts from the state the row before left: 1
        // is loaded and clean, 3 is loaded and dirty. Transfers name the window's byte offset in
        // the payload, so item 20 lies in window 2, at 160, and item 63 in window 7, at 560. A
        // store miss loads too, because it replaces only one of the window's eight items.
        const struct {
            const char* step;
            std::function<void()> run;
            Words transfers;
            uint8_t stateAfter;
        } steps[] = {
            {"first read loads, even window 0", [&] { out = a[0]; }, {"load 0"}, 1},
            {"read hit", [&] { out = a[7]; }, {}, 1},
            {"store hit marks dirty", [&] { a[3] = item; }, {}, 3},
            {"dirty hit", [&] { out = a[5]; }, {}, 3},
            {"read elsewhere writes back, then loads", [&] { out = a[8]; }, {"back 0", "load 80"}, 1},
            {"clean miss only loads", [&] { out = a[0]; }, {"load 0"}, 1},
            {"store miss from clean loads", [&] { a[20] = item; }, {"load 160"}, 3},
            {"store miss from dirty", [&] { a[63] = item; }, {"back 160", "load 560"}, 3},
        };
        for (const auto& s : steps) {
            TheStandIn().clearLog();
            s.run();
            EXPECT_EQ(WindowTransfers(a), s.transfers) << s.step;
            EXPECT_EQ(a.window->state, s.stateAfter) << s.step;
        }
        // Window 2 was written back when item 63 was stored, so this read has to fetch item 20
        // from the EMB again.
        out = a[20];
        EXPECT_TRUE(Same(out, item)) << "the written-back window came back";
        TheStandIn().clearLog();
    });
}

TEST(XmsArray, HandlesShareOneWindow)
{
    InFreshProcess([] {
        ConfigureMachine();
        XmsArray<Bytes<10>> a(64, 100);
        // The handle is made before the store, so it can see the new item only if both use one
        // window record. Item 2 starts at byte 20 of window 0, and item 13 is number 13 - 8 = 5 in
        // its window.
        XmsArrayBase copy(a);
        a[2] = Pattern<10>(2);
        TheStandIn().clearLog();
        Bytes<10> seen;
        std::memcpy(&seen, copy.readPtr(0, 20), 10);
        EXPECT_TRUE(Same(seen, Pattern<10>(2)));
        EXPECT_EQ(WindowTransfers(a), Words{}) << "same window: no transfer";
        EXPECT_EQ(copy.indexInWindow(13), 5);
    });
}

TEST(XmsArray, ReleaseDropsADirtyWindowWithoutTransfer)
{
    InFreshProcess([] {
        ConfigureMachine();
        {
            // The store leaves the window dirty, and the log is cleared after it, so what is
            // logged next comes from the destructor alone. A write-back would show up as a third
            // 0Bh.
            XmsArray<Bytes<10>> a(64, 100);
            a[1] = Pattern<10>(1);
            TheStandIn().clearLog();
        }
        EXPECT_EQ(LogWords(), (Words{"0B", "0B"})) << "only the heap's free: read and write a header";
        EXPECT_EQ(HeaderAt(0).isFree, 1);
    });
}

// Fills an array with version 0 of each item's pattern, then replaces it with version 1 while
// reading from the other end, so that dirty windows are written back between reads.
template <int N>
void StoreAndReadBack(int32_t count, int16_t bufferSize)
{
    XmsArray<Bytes<N>> a(count, bufferSize);
    ASSERT_TRUE(a.usable);
    for (int32_t i = 0; i < count; ++i)
        a[i] = Pattern<N>(i);
    // Backwards, then interleaving far elements, so every window is reloaded.
    for (int32_t i = count - 1; i >= 0; --i)
        ASSERT_TRUE(Same(static_cast<Bytes<N>>(a[i]), Pattern<N>(i))) << N << " at " << i;
    for (int32_t i = 0; i < count; ++i) {
        a[i] = Pattern<N>(i, 1);
        // The far item already has version 1 once the stores have reached it. With 7 items, i = 2
        // reads item 4, still version 0, while i = 4 reads item 2, already version 1.
        const Bytes<N> far = a[count - 1 - i];
        ASSERT_TRUE(Same(far, Pattern<N>(count - 1 - i, count - 1 - i <= i ? 1 : 0)));
    }
    for (int32_t i = 0; i < count; ++i)
        ASSERT_TRUE(Same(static_cast<Bytes<N>>(a[i]), Pattern<N>(i, 1))) << N << " at " << i;
}

// XmsCopyItem<N> writes exactly the N bytes it is given, from any alignment,
// in every combination of its 8-, 4-, 2- and 1-byte pieces and above them.
template <size_t N>
void ExpectCopiesExactly()
{
    constexpr size_t kGuard = 3;
    // The target starts shift bytes and the source 3 - shift bytes past the guard, so the two
    // offsets always differ. The 4 extra bytes leave room for the largest shift of 3 with the
    // guard still whole behind it.
    for (size_t shift = 0; shift < 4; ++shift) {
        uint8_t from[N + 2 * kGuard + 4];
        uint8_t to[N + 2 * kGuard + 4];
        for (size_t i = 0; i < sizeof from; ++i) {
            from[i] = static_cast<uint8_t>(i * 29 + N + 1);
            to[i] = 0xEE;
        }
        XmsCopyItem<N>(to + kGuard + shift, from + kGuard + (3 - shift));
        for (size_t i = 0; i < sizeof to; ++i) {
            const bool inside = i >= kGuard + shift && i < kGuard + shift + N;
            // Maps a target byte to its source: with shift 1 the item starts at to[4] and from[5],
            // and 4 - 1 + 2 = 5. Bytes outside the item must keep the 0xEE fill.
            const uint8_t expected = inside ? from[i - shift + (3 - shift)] : 0xEE;
            ASSERT_EQ(to[i], expected) << N << "-byte item shifted by " << shift << ", byte " << i;
        }
    }
}

template <size_t... N>
void ExpectAllCopyExactly(std::index_sequence<N...>)
{
    (ExpectCopiesExactly<N + 1>(), ...);
}

TEST(XmsCopyItem, CopiesExactlyTheItemsBytes)
{
    // The sequence runs from 0 to 32 and each size is one more, so this covers items of 1 to 33
    // bytes.
    ExpectAllCopyExactly(std::make_index_sequence<33>());
    ExpectCopiesExactly<100>();
    ExpectCopiesExactly<1000>();
}

// Reading where there is no element gives zeros, for small items (copied from
// a block of zeros) and large ones (zero-filled), also into a variable that
// held something else.
template <int N>
void ExpectZeroReads()
{
    XmsArray<Bytes<N>> a(3, 1000);
    ASSERT_TRUE(a.usable);
    a[0] = Pattern<N>(0);
    Bytes<N> got = Pattern<N>(1);
    // Index 3 is the first without an element. For 10-byte items it still falls inside the loaded
    // window of 64, so the zeros must come from the check against the count, not from the window.
    got = a[3];
    EXPECT_TRUE(Same(got, Bytes<N>{})) << N << "-byte items, past the end";
    got = Pattern<N>(1);
    got = a[-1];
    EXPECT_TRUE(Same(got, Bytes<N>{})) << N << "-byte items, below 0";
    EXPECT_TRUE(Same(static_cast<Bytes<N>>(a[0]), Pattern<N>(0))) << N;
}

TEST(XmsArray, ReadsWithoutAnElementAreZeroForEveryItemSize)
{
    InFreshProcess([] {
        ConfigureMachine();
        ExpectZeroReads<1>();
        ExpectZeroReads<10>();
        ExpectZeroReads<16>();
        ExpectZeroReads<17>();
        ExpectZeroReads<100>();
        ExpectZeroReads<1000>();
    });
    InFreshProcess([] {
        ConfigureMachine(16384, 32, false);   // no driver: every array is unusable
        XmsArray<Bytes<16>> small(3, 1000);
        XmsArray<Bytes<100>> large(3, 1000);
        ASSERT_FALSE(small.usable || large.usable);
        Bytes<16> s = Pattern<16>(1);
        s = small[0];
        Bytes<100> l = Pattern<100>(1);
        l = large[0];
        EXPECT_TRUE(Same(s, Bytes<16>{}));
        EXPECT_TRUE(Same(l, Bytes<100>{}));
    });
}

TEST(XmsArray, StoresReadBackAcrossWindows)
{
    InFreshProcess([] {
        ConfigureMachine();
        // A buffer of 0 gives one item per window, so nearly every access moves data. At 32767 the
        // 40000 one-byte items still need three windows of 16384, and their indices go beyond 16
        // bits signed.
        for (const int16_t buffer : {0, 100, 1000, 4096, 20000, 32767}) {
            StoreAndReadBack<10>(300, buffer);
            StoreAndReadBack<100>(150, buffer);
            StoreAndReadBack<1000>(40, buffer);
            StoreAndReadBack<10000>(7, buffer);
            StoreAndReadBack<3>(77, buffer);
            StoreAndReadBack<1>(40000, buffer);
            // Every combination of the small items' copy pieces.
            StoreAndReadBack<2>(300, buffer);
            StoreAndReadBack<7>(300, buffer);
            StoreAndReadBack<8>(300, buffer);
            StoreAndReadBack<15>(300, buffer);
            StoreAndReadBack<16>(300, buffer);
            StoreAndReadBack<17>(300, buffer);
            EXPECT_EQ(XmsTakeStatus(), 0);
            WalkHeap();
        }
    });
}

TEST(XmsArray, ElementCopiesGoThroughATemporary)
{
    InFreshProcess([] {
        ConfigureMachine();
        XmsArray<Bytes<10>> a(64, 100);   // 8 per window
        a[63] = Pattern<10>(63);
        a[7] = Pattern<10>(7);

        TheStandIn().clearLog();
        a[0] = a[0];
        EXPECT_EQ(WindowTransfers(a), Words{}) << "window 0 already loaded";
        a[1] = a[7];
        EXPECT_TRUE(Same(static_cast<Bytes<10>>(a[1]), Pattern<10>(7)));

        // The source item has to be copied out before the store loads window 0 over it. Items 63
        // and 7 share position 7 in their windows, so a pointer kept across the load would deliver
        // item 7. Each later round starts with window 0 dirty from the store before and makes the
        // same three transfers.
        a[0] = a[63];   // window 0 dirty: write back, load 560, load 0
        TheStandIn().clearLog();
        for (int i = 0; i < 3; ++i)
            a[0] = a[63];
        EXPECT_EQ(WindowTransfers(a), (Words{"back 0", "load 560", "load 0", "back 0", "load 560",
                                       "load 0", "back 0", "load 560", "load 0"}));
        EXPECT_TRUE(Same(static_cast<Bytes<10>>(a[0]), Pattern<10>(63)));

        XmsArray<Bytes<10>> b(1, 100);
        b[0] = Pattern<10>(5);
        TheStandIn().clearLog();
        b[0] = b[1 - 1];
        b[0] = b[0];
        EXPECT_EQ(WindowTransfers(b), Words{}) << "count 1: one window, no transfer";
    });
}

TEST(XmsArray, IndicesOutsideStoreNothingAndReadZeros)
{
    InFreshProcess([] {
        ConfigureMachine();
        XmsArray<Bytes<10>> a(5, 100);   // payload of 8 items, then the next block
        // The array's block is 6 + 80 bytes long, so the next header is at 86 and its payload at
        // 92.
        ASSERT_EQ(XmsHeapAlloc(10), 92);
        for (int32_t i = 0; i < 5; ++i)
            a[i] = Pattern<10>(i);
        Bytes<10> junk = Pattern<10>(99);
        a[0] = junk;
        const std::vector<uint8_t> before = EmbSnapshot();
        TheStandIn().clearLog();
        // Indices 5 to 7 lie inside the payload but beyond the count, and 8 would land on the next
        // block's header. The last two are the ends of the int32_t range.
        for (const int32_t index : {-1, 5, 6, 7, 8, 1000, -2147483647 - 1, 2147483647}) {
            a[index] = junk;
            a[index] = a[1];
            const Bytes<10> read = a[index];
            EXPECT_TRUE(Same(read, Bytes<10>{})) << index;
            // Copying from a missing element is an ordinary store of zeros, so item 2 is restored
            // before the next index.
            a[2] = a[index];
            EXPECT_TRUE(Same(static_cast<Bytes<10>>(a[2]), Bytes<10>{})) << index;
            a[2] = Pattern<10>(2);
        }
        EXPECT_EQ(WindowTransfers(a), Words{});
        EXPECT_EQ(EmbSnapshot(), before);
        WalkHeap();
    });
}

TEST(XmsArray, OddItemsMoveEvenLengthsWithinThePayload)
{
    InFreshProcess([] {
        ConfigureMachine();
        // The fourth byte of a move belongs to the next item. Storing from the last item down
        // checks that writing back window i returns that byte as it was loaded, with item i + 1
        // already in place.
        XmsArray<Bytes<3>> a(5, 2);   // one 3-byte item per window, 4-byte moves
        ASSERT_TRUE(a.usable);
        const int32_t next = XmsHeapAlloc(4);
        for (int32_t i = 4; i >= 0; --i)
            a[i] = Pattern<3>(i);
        for (int32_t i = 0; i < 5; ++i)
            EXPECT_TRUE(Same(static_cast<Bytes<3>>(a[i]), Pattern<3>(i))) << i;
        // Dirties the last window, and reading item 0 then forces it out. Its 4 bytes cover 12 to
        // 15 of the 16-byte payload and end just before the next header.
        a[4] = Pattern<3>(40);
        const Bytes<3> flush = a[0];
        (void)flush;
        EXPECT_EQ(XmsTakeStatus(), 0) << "every move was accepted";
        EXPECT_EQ(HeaderAt(next - 6), (HeaderView{next - 6, 4, 0})) << "the next block is intact";
    });
}

TEST(XmsArray, UnusableArraysTouchNothing)
{
    struct Case {
        const char* name;
        std::function<void()> arrange;
        int32_t count;
        bool recordObtained;
        bool payloadObtained;
    };
    // The host's first allocation is the window record and the second the buffer, so failing the
    // second leaves a heap payload that must still be freed. 214748365 items of 10 bytes are
    // 2147483650 bytes, past int32_t, and are refused without asking the driver.
    const Case cases[] = {
        {"no driver", [] { ConfigureMachine(16384, 32, false); }, 10, true, false},
        {"heap refused", [] { ConfigureMachine(); TheStandIn().failCall(kXmsReallocate, 1, 0xA0); },
         10, true, false},
        {"payload of 2^31 bytes", [] { ConfigureMachine(); }, 214748365, true, false},
        {"buffer not obtained", [] { ConfigureMachine(); HostFailAllocation(2); }, 10, true, true},
        {"record not obtained", [] { ConfigureMachine(); HostFailAllocation(1); }, 10, false, false},
    };
    for (const Case& c : cases) {
        InFreshProcess([&c] {
            c.arrange();
            // Binding to the driver happens here, ahead of the cleared log, so its calls are not
            // counted against the array.
            XmsInit();
            TheStandIn().clearLog();
            {
                XmsArray<Bytes<10>> a(c.count, 100);
                EXPECT_FALSE(a.usable) << c.name;
                EXPECT_EQ(a.window != nullptr, c.recordObtained) << c.name;
                if (!c.payloadObtained) {
                    EXPECT_EQ(ReallocationsKb().size(),
                              c.name == std::string("heap refused") ? 1u : 0u) << c.name;
                }
                TheStandIn().clearLog();
                a[0] = Pattern<10>(0);
                a[1] = a[0];
                const Bytes<10> read = a[1];
                EXPECT_TRUE(Same(read, Bytes<10>{})) << c.name;
                EXPECT_EQ(a.readPtr(0, 0), nullptr) << c.name;
                EXPECT_EQ(a.writePtr(0, 0), nullptr) << c.name;
                EXPECT_EQ(a.indexInWindow(5), 0) << c.name;
                // Reads, stores and direct window pointers on an unusable array must all stop
                // before the driver, even where a payload exists.
                EXPECT_EQ(TheStandIn().log().size(), 0u) << c.name << ": no driver call";
            }
            if (c.payloadObtained) {
                EXPECT_EQ(HeaderAt(0).isFree, 1) << c.name << ": destruction frees the payload";
            }
        });
    }
}

}  // namespace
