// The DOS programs' near-heap algorithm, on the host over a plain array.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <random>
#include <vector>

#include "near_heap.h"

namespace {

constexpr size_t kArenaBytes = 0x10000;

class NearHeapTest : public testing::Test {
protected:
    uint8_t* start() { return arena.data(); }
    // A limit that never binds.
    const uint8_t* open() { return arena.data() + arena.size(); }
    uint8_t* alloc(size_t bytes) { return static_cast<uint8_t*>(heap.allocate(bytes, open())); }
    static ptrdiff_t Distance(const void* from, const void* to)
    {
        return static_cast<const uint8_t*>(to) - static_cast<const uint8_t*>(from);
    }

    alignas(16) std::vector<uint8_t> arena = std::vector<uint8_t>(kArenaBytes);
    DosNearHeap heap{arena.data()};
};

TEST_F(NearHeapTest, BlocksFollowEachOtherWithRoundedSizes)
{
    // The bytes a request takes: its payload rounded up to 4, at least 4,
    // behind a 4-byte header.
    const struct {
        size_t request;
        ptrdiff_t blockBytes;
    } cases[] = {{0, 8}, {1, 8}, {3, 8}, {4, 8}, {5, 12}, {8, 12}, {100, 104}, {101, 108}};
    std::vector<uint8_t*> payloads;
    for (const auto& c : cases) {
        payloads.push_back(alloc(c.request));
        ASSERT_NE(payloads.back(), nullptr) << c.request;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(payloads.back()) % DosNearHeap::kAlignment, 0u);
    }
    EXPECT_EQ(payloads[0], start() + DosNearHeap::kHeaderBytes);
    for (size_t i = 0; i + 1 < payloads.size(); ++i)
        EXPECT_EQ(Distance(payloads[i], payloads[i + 1]), cases[i].blockBytes)
            << "after a request of " << cases[i].request;
    EXPECT_EQ(heap.top(), payloads.back() - DosNearHeap::kHeaderBytes + 108);
}

TEST_F(NearHeapTest, PayloadSizeIsTheRoundedRequestOrTheReusedBlock)
{
    // realloc on DOS keeps a block that already holds the bytes asked for.
    EXPECT_EQ(heap.payloadSize(alloc(0)), 4u);
    EXPECT_EQ(heap.payloadSize(alloc(5)), 8u);
    uint8_t* big = alloc(101);
    EXPECT_EQ(heap.payloadSize(big), 104u);
    alloc(1);   // keeps the freed block below the end
    heap.release(big);
    // Reused whole: the rest is too small to split off.
    uint8_t* again = alloc(100);
    EXPECT_EQ(again, big);
    EXPECT_EQ(heap.payloadSize(again), 104u);
}

TEST_F(NearHeapTest, ZeroSizeRequestsGetDistinctPayloads)
{
    uint8_t* a = alloc(0);
    uint8_t* b = alloc(0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
}

TEST_F(NearHeapTest, FreedBlockIsReusedFirstFitAndSplit)
{
    uint8_t* a = alloc(100);
    uint8_t* guard1 = alloc(4);
    uint8_t* c = alloc(40);
    alloc(4);
    heap.release(a);
    heap.release(c);
    // Both freed blocks fit 40 bytes; the lower one is taken, not the closer fit.
    EXPECT_EQ(alloc(40), a);
    // The rest of a's block was split off and serves the next request.
    EXPECT_EQ(alloc(20), a + 44);
    // A 36-byte block is left there, with room for 32: c serves 40.
    EXPECT_EQ(alloc(40), c);
    EXPECT_EQ(alloc(28), a + 68);
    EXPECT_LT(a + 68 + 28, guard1);
}

TEST_F(NearHeapTest, RemainderTooSmallForABlockIsNotSplitOff)
{
    uint8_t* a = alloc(100);
    uint8_t* b = alloc(4);
    heap.release(a);
    // 96 leaves 4 bytes, less than a header and a payload: the whole block goes.
    EXPECT_EQ(alloc(96), a);
    uint8_t* next = alloc(0);
    EXPECT_GT(next, b);
}

TEST_F(NearHeapTest, FreedNeighboursMergeInAnyOrder)
{
    // Blocks a b c d e, e in use throughout; the freed ones in different
    // orders must form one block of a + b + c.
    const std::vector<std::vector<int>> orders = {
        {0, 1, 2}, {2, 1, 0}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}};
    for (const auto& order : orders) {
        DosNearHeap fresh(arena.data());
        uint8_t* blocks[5];
        for (uint8_t*& block : blocks)
            block = static_cast<uint8_t*>(fresh.allocate(60, open()));
        for (int index : order)
            fresh.release(blocks[index]);
        // 3 blocks of 64 bytes, less one header.
        EXPECT_EQ(fresh.allocate(3 * 64 - DosNearHeap::kHeaderBytes, open()), blocks[0])
            << order[0] << order[1] << order[2];
        EXPECT_EQ(fresh.top(), blocks[4] + 60);
    }
}

TEST_F(NearHeapTest, FreeRunAtTheEndIsHandedBack)
{
    uint8_t* a = alloc(40);
    uint8_t* b = alloc(40);
    uint8_t* c = alloc(40);
    heap.release(b);
    EXPECT_EQ(heap.top(), c + 40);
    heap.release(c);   // merges with b and reaches the end
    EXPECT_EQ(heap.top(), b - DosNearHeap::kHeaderBytes);
    heap.release(a);
    EXPECT_EQ(heap.top(), start());
    // Appending starts over at the beginning.
    EXPECT_EQ(alloc(8), a);
}

TEST_F(NearHeapTest, AppendingStaysWithinTheLimit)
{
    alloc(40);
    const uint8_t* top = heap.top();
    // A 100-byte request appends a 104-byte block.
    const struct {
        ptrdiff_t limitAboveTop;
        bool fits;
    } cases[] = {{104, true}, {103, false}, {1000, true}, {0, false}, {-50, false}};
    for (const auto& c : cases) {
        DosNearHeap copy = heap;
        void* p = copy.allocate(100, top + c.limitAboveTop);
        EXPECT_EQ(p != nullptr, c.fits) << c.limitAboveTop;
        EXPECT_LE(copy.top(), top + std::max<ptrdiff_t>(c.limitAboveTop, 0));
        EXPECT_EQ(copy.top(), c.fits ? top + 104 : top);
    }
}

TEST_F(NearHeapTest, NullWhenExhaustedAndNothingPastTheLimit)
{
    const uint8_t* limit = start() + 5000;
    std::vector<uint8_t*> taken;
    while (uint8_t* p = static_cast<uint8_t*>(heap.allocate(300, limit)))
        taken.push_back(p);
    ASSERT_EQ(taken.size(), 5000u / 304);
    for (uint8_t* p : taken)
        EXPECT_LE(p + 300, limit);
    EXPECT_LE(heap.top(), limit);
    // Freed room below the top is used again, whatever the limit is now.
    heap.release(taken[3]);
    EXPECT_EQ(heap.allocate(200, start()), taken[3]);
}

TEST_F(NearHeapTest, LargestRequestAndSpan)
{
    EXPECT_EQ(heap.allocate(DosNearHeap::kLargestRequest + 1, open()), nullptr);
    uint8_t* big = alloc(DosNearHeap::kLargestRequest);
    ASSERT_EQ(big, start() + DosNearHeap::kHeaderBytes);
    // kLargestSpan - (0xFFF0 + 4) = 8 bytes are left: one smallest block.
    EXPECT_NE(alloc(4), nullptr);
    EXPECT_EQ(alloc(0), nullptr);
    heap.release(big);
    EXPECT_EQ(alloc(DosNearHeap::kLargestRequest), big);
}

TEST_F(NearHeapTest, ReleasesThatAreNotOfALiveBlockAreIgnored)
{
    uint8_t* a = alloc(40);
    uint8_t* b = alloc(40);
    heap.release(nullptr);
    heap.release(start() + 30000);   // above the top
    heap.release(b);
    heap.release(b);                 // already free (and gone)
    heap.release(a);
    heap.release(a);
    EXPECT_EQ(heap.top(), start());

    a = alloc(40);
    b = alloc(40);
    alloc(40);
    heap.release(a);
    heap.release(a);   // free, but not at the end: must not merge twice
    EXPECT_EQ(alloc(40), a);
    uint8_t* appended = alloc(4);
    EXPECT_EQ(appended, heap.top() - 4);
}

// Random allocations and releases against a record of the live payloads:
// payloads never overlap, stay below the top and keep their contents; with
// everything freed the heap is empty again.
TEST_F(NearHeapTest, RandomUseKeepsPayloadsApartAndIntact)
{
    std::mt19937 random(12345);
    std::map<uint8_t*, size_t> live;
    const uint8_t* limit = start() + 20000;
    auto fill = [](uint8_t* p, size_t n) {
        for (size_t i = 0; i < n; ++i)
            p[i] = static_cast<uint8_t>(reinterpret_cast<uintptr_t>(p) + i);
    };
    auto intact = [](uint8_t* p, size_t n) {
        for (size_t i = 0; i < n; ++i)
            if (p[i] != static_cast<uint8_t>(reinterpret_cast<uintptr_t>(p) + i))
                return false;
        return true;
    };
    int refused = 0;
    for (int step = 0; step < 20000; ++step) {
        if (live.empty() || random() % 3 != 0) {
            const size_t bytes = random() % 4 == 0 ? random() % 2000 : random() % 64;
            uint8_t* p = static_cast<uint8_t*>(heap.allocate(bytes, limit));
            if (p == nullptr) {
                ++refused;
                continue;
            }
            ASSERT_EQ(live.count(p), 0u);
            ASSERT_LE(p + bytes, heap.top());
            ASSERT_LE(heap.top(), limit);
            auto above = live.upper_bound(p);
            if (above != live.end()) {
                ASSERT_LE(p + bytes, above->first);
            }
            if (above != live.begin()) {
                auto below = std::prev(above);
                ASSERT_LE(below->first + below->second, p);
            }
            fill(p, bytes);
            live[p] = bytes;
        } else {
            auto victim = live.begin();
            std::advance(victim, random() % live.size());
            ASSERT_TRUE(intact(victim->first, victim->second));
            heap.release(victim->first);
            live.erase(victim);
        }
    }
    EXPECT_GT(refused, 0);   // the limit was reached on the way
    for (auto& [p, bytes] : live) {
        EXPECT_TRUE(intact(p, bytes));
        heap.release(p);
    }
    EXPECT_EQ(heap.top(), start());
}

TEST_F(NearHeapTest, LargestAvailableIsGrantedAndNothingMore)
{
    // Heaps with free blocks of several sizes below the top, against limits
    // from none to plenty: the figure is always granted, one byte more never.
    std::mt19937 random(12);
    for (int round = 0; round < 300; ++round) {
        DosNearHeap fresh{arena.data()};
        heap = fresh;
        std::vector<uint8_t*> blocks;
        const int count = static_cast<int>(random() % 8);
        for (int i = 0; i < count; ++i)
            blocks.push_back(alloc(random() % 3000));
        for (size_t i = 0; i < blocks.size(); i += 2)
            heap.release(blocks[i]);
        const ptrdiff_t room = static_cast<ptrdiff_t>(random() % 6000) - 100;
        const uint8_t* limit = heap.top() + room;

        const size_t largest = heap.largestAvailable(limit);
        ASSERT_LE(largest, DosNearHeap::kLargestRequest);
        if (largest < DosNearHeap::kLargestRequest) {
            DosNearHeap copy = heap;   // a refusal changes nothing
            EXPECT_EQ(copy.allocate(largest + 1, limit), nullptr)
                << "round " << round << ": " << largest << " bytes available, room " << room;
        }
        if (largest > 0) {
            uint8_t* p = static_cast<uint8_t*>(heap.allocate(largest, limit));
            ASSERT_NE(p, nullptr) << "round " << round << ": " << largest << " bytes available";
            EXPECT_LE(p + largest, std::max(limit, heap.top()));
        }
    }
}

TEST_F(NearHeapTest, LargestAvailableKeepsToTheLargestRequestAndSpan)
{
    EXPECT_EQ(heap.largestAvailable(open()), DosNearHeap::kLargestRequest);
    EXPECT_EQ(heap.largestAvailable(start() + 7), 0u);
    EXPECT_EQ(heap.largestAvailable(start() + 8), 4u);
    EXPECT_EQ(heap.largestAvailable(start() + 107), 100u);
    ASSERT_NE(alloc(0x8000), nullptr);
    // kLargestSpan - 0x8004 bytes are left in the span.
    EXPECT_EQ(heap.largestAvailable(open()), DosNearHeap::kLargestSpan - 0x8004 - 4);
}

}  // namespace
