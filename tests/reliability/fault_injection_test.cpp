// Driver faults, one at a time, in scenarios over the heap (below and past
// 65535 KB), the array and the benchmark console. A scenario runs once
// without a fault to count its calls of 08h, 09h, 0Ah, 0Bh and 0Fh, and of
// 00h, 88h, 8Eh and 8Fh past 65535 KB, the free at process end included;
// then it runs again for every one of those calls, in a fresh process that
// ends through its exit hooks, with that call failing. Each run checks what
// the layer promises when the driver refuses: the code of a failed 09h, 0Bh,
// 0Fh, 8Eh or 8Fh is left for XmsTakeStatus (but 80h, "not implemented",
// from the last two) and a failed 00h, 08h, 88h or 0Ah records nothing, no
// other call fails and no move leaves the bytes it belongs to, the heap's
// headers tile it and blocks in use keep their bytes, an array whose storage
// was not obtained says so, a failed window transfer spoils that window alone,
// the benchmark still writes its whole report and status line, and the EMB is
// given back at process end unless that very free was refused.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "array_model.h"
#include "bench_console.h"
#include "fault_watch.h"
#include "fresh_process.h"
#include "heap_model.h"
#include "scripted_console.h"
#include "standin_view.h"
#include "xms.h"
#include "xms_state.h"

namespace {

// Codes the XMS standard gives these functions for a refusal.
const std::vector<uint8_t> kQueryCodes = {0x80, 0x81, 0xA0};                // not implemented, VDISK, none free
const std::vector<uint8_t> kAllocateCodes = {0xA0, 0xA1};                   // memory, handles
const std::vector<uint8_t> kFreeCodes = {0xA2, 0xAB};                       // handle, locked
const std::vector<uint8_t> kMoveCodes = {0xA7, 0xA3, 0xA4, 0xA5, 0xA6, 0xA9};  // length, handles, offsets, parity
const std::vector<uint8_t> kReallocateCodes = {0xA0, 0xA2, 0xAB};           // memory, handle, locked
// 00h has no error of its own: a failed one reads as version 0.00.
const std::vector<uint8_t> kVersionCodes = {0x80};
const std::vector<uint8_t> kInformationCodes = {0xA2, 0x80, 0x81};          // handle, not implemented, VDISK
// Not A0h: for lack of memory the heap may go on (XmsHeapPast65535Kb tests).
const std::vector<uint8_t> kReallocateAnyCodes = {0xA2, 0x80, 0xAB};

// The functions made to fail, and which of them a scenario must call.
struct FaultFunction {
    uint8_t function;
    const std::vector<uint8_t>* codes;
    bool everyScenario;
};
const FaultFunction kFaultFunctions[] = {
    {kXmsAllocate, &kAllocateCodes, true},  {kXmsMove, &kMoveCodes, true},
    {kXmsReallocate, &kReallocateCodes, true}, {kXmsQueryFree, &kQueryCodes, false},
    {kXmsFree, &kFreeCodes, true},
    {kXmsVersion, &kVersionCodes, false}, {kXmsQueryAnyFree, &kQueryCodes, false},
    {kXmsHandleInformationAny, &kInformationCodes, false},
    {kXmsReallocateAny, &kReallocateAnyCodes, false},
};
constexpr int kFaultFunctionCount = static_cast<int>(std::size(kFaultFunctions));

struct FaultPoint {
    uint8_t function;
    uint32_t nth;
    uint8_t code;
};

using Scenario = std::function<void(FaultWatch&, const FaultPoint*)>;

void ExpectNone(const std::vector<std::string>& problems, const std::string& context)
{
    for (const std::string& p : problems)
        ADD_FAILURE() << context << ": " << p;
}

std::string Hex(uint32_t value)
{
    char text[12];
    std::snprintf(text, sizeof text, "%02X", value);
    return text;
}

std::string Describe(const FaultPoint* fault)
{
    if (fault == nullptr)
        return "no fault";
    return "call " + std::to_string(fault->nth) + " of " + Hex(fault->function) +
           "h failing with " + Hex(fault->code) + "h";
}

// Runs the scenario without a fault, then once for every call of the fault
// functions that it made, with that call failing; returns the number of
// faulty runs. The children end through exit(), so the layer's exit hook
// frees the EMB (0Ah) before the last checks.
uint32_t RunWithEveryFault(const char* name, const Scenario& scenario, uint32_t memoryKb = 16384)
{
    // The dry run's counts come back from the child through shared memory.
    const size_t sharedBytes = kFaultFunctionCount * sizeof(uint64_t);
    void* shared = mmap(nullptr, sharedBytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) {
        ADD_FAILURE() << "mmap failed";
        return 0;
    }
    uint64_t* counts = static_cast<uint64_t*>(shared);
    InFreshProcess(
        [&] {
            ConfigureMachine(memoryKb);
            FaultWatch watch;
            scenario(watch, nullptr);
        },
        [&] {
            for (int i = 0; i < kFaultFunctionCount; ++i)
                counts[i] = TheStandIn().callCount(kFaultFunctions[i].function);
            EXPECT_EQ(TheStandIn().handlesInUse(), 0) << name << ": the EMB outlived the process";
        });

    uint32_t runs = 0;
    std::string perFunction;
    for (const FaultFunction& f : kFaultFunctions) {
        const uint64_t calls = counts[&f - kFaultFunctions];
        perFunction += (perFunction.empty() ? "" : ", ") + Hex(f.function) + "h " + std::to_string(calls);
        if (f.everyScenario) {
            EXPECT_GT(calls, 0u) << name << " never calls " << Hex(f.function) << "h";
        }
        for (uint32_t nth = 1; nth <= calls; ++nth) {
            const FaultPoint fault = {f.function, nth, (*f.codes)[(nth - 1) % f.codes->size()]};
            const std::string context = std::string(name) + ", " + Describe(&fault);
            FaultWatch watch;
            InFreshProcess(
                [&] {
                    ConfigureMachine(memoryKb);
                    watch.arm(fault.function, fault.nth, fault.code);
                    scenario(watch, &fault);
                    ExpectNone(watch.take().unexpected, context);
                },
                [&] {
                    // After the layer's exit hook.
                    const DriverSlice atExit = watch.take();
                    ExpectNone(atExit.unexpected, context + ", at exit");
                    EXPECT_FALSE(watch.pending()) << context << ": never made";
                    EXPECT_EQ(XmsState.lastError, 0) << context << ": a failed free at exit is not recorded";
                    const bool freeRefused = fault.function == kXmsFree && atExit.fired();
                    EXPECT_EQ(TheStandIn().handlesInUse(), freeRefused ? 1 : 0)
                        << context << ": the EMB is given back at exit unless that free is refused";
                });
            ++runs;
            if (testing::Test::HasFailure()) {
                ADD_FAILURE() << name << " stopped at the first faulty run that failed: "
                              << Describe(&fault);
                munmap(shared, sharedBytes);
                return runs;
            }
        }
    }
    std::printf("%s: %u fault points (%s)\n", name, runs, perFunction.c_str());
    testing::Test::RecordProperty("faultPoints", static_cast<int>(runs));
    munmap(shared, sharedBytes);
    return runs;
}

// ---------------------------------------------------------------------------
// The heap: allocations and frees that search, merge, split, append, cut off a
// trailing free run and shrink the EMB. Each payload holds bytes of its own.

struct HeapStep {
    enum Kind { alloc, free } kind;
    int slot;
    int32_t size = 0;
};

const HeapStep kHeapSteps[] = {
    {HeapStep::alloc, 0, 100}, {HeapStep::alloc, 1, 50},  {HeapStep::alloc, 2, 2000},
    {HeapStep::alloc, 3, 10},  {HeapStep::free, 1},       {HeapStep::alloc, 4, 30},   // split
    {HeapStep::free, 0},       {HeapStep::free, 4},       {HeapStep::alloc, 5, 120},  // merge
    {HeapStep::alloc, 6, 100},                                                         // fit passed over
    {HeapStep::free, 3},       {HeapStep::free, 6},       {HeapStep::alloc, 7, 5000}, // cut off
    {HeapStep::free, 2},       {HeapStep::alloc, 8, 0},   {HeapStep::free, 5},
    {HeapStep::free, 7},       {HeapStep::free, 8},       {HeapStep::alloc, 9, 40},
    {HeapStep::alloc, 10, 1500},
};

void HeapScenario(FaultWatch& watch, const FaultPoint* fault)
{
    HeapModel model;
    int32_t slots[16] = {};
    const std::string context = Describe(fault);
    for (const HeapStep& step : kHeapSteps) {
        const std::string what = context + ", " +
                                 (step.kind == HeapStep::alloc ? "allocating " + std::to_string(step.size)
                                                               : "freeing slot " + std::to_string(step.slot));
        int32_t result = 0;
        const int64_t embBefore = static_cast<int64_t>(EmbBytes().size());
        if (step.kind == HeapStep::alloc) {
            result = XmsHeapAlloc(step.size);
        } else {
            if (slots[step.slot] == 0)
                continue;   // never obtained: its owner has nothing to free
            XmsHeapFree(slots[step.slot]);
        }
        const DriverSlice slice = watch.take();
        ExpectNone(slice.unexpected, what);
        for (const StandInCall& call : slice.calls)
            if (call.event == StandInEvent::driverCall && call.function == kXmsMove) {
                EXPECT_EQ(uint32_t{call.move.length}, 6u) << what << ": the heap moves headers only";
            }
        ExpectNone(MovesOutsideEmb(slice.calls, embBefore), what);
        EXPECT_EQ(XmsTakeStatus(), slice.status) << what;

        if (step.kind == HeapStep::alloc) {
            if (XmsState.xmsHandle == 0 || slice.fired()) {
                EXPECT_EQ(result, 0) << what << ": a refused call fails the allocation";
            } else {
                EXPECT_GE(result, 6) << what;
            }
            if (result != 0) {
                model.allocated(result, step.size, true);
                slots[step.slot] = result;
                bool appended = false;
                for (const StandInCall& call : slice.calls)
                    appended |= call.event == StandInEvent::driverCall && call.function == kXmsReallocate;
                if (appended) {
                    EXPECT_EQ(EmbBytes().size(), static_cast<size_t>((XmsState.heapTop + 1023) / 1024) * 1024)
                        << what << ": an append sets the EMB to the KB the heap needs";
                }
            }
        } else if (!slice.fired()) {
            model.freed(slots[step.slot]);
        }
        // A free whose transfer failed leaves its block in use, as the model has it.
        ExpectNone(model.check(), what);
    }
    EXPECT_EQ(TheStandIn().handlesInUse(), fault && fault->function == kXmsAllocate ? 0 : 1);
}

TEST(FaultInjection, Heap)
{
    EXPECT_GT(RunWithEveryFault("heap", HeapScenario), 0u);
}

// ---------------------------------------------------------------------------
// The heap past 65535 KB on a 68-MB machine: the free query past 64 MB (00h,
// 88h), an append past the limit whose first 8Fh keeps the heap's KB in its
// low bits, one more once the driver has shown that it keeps 32 bits, a block
// reused from one past the limit, and an append that cuts a free run off.

void HeapPast64MbScenario(FaultWatch& watch, const FaultPoint* fault)
{
    constexpr int32_t kMb = 1024 * 1024;
    const std::string context = Describe(fault);
    HeapModel model;
    int32_t slots[6] = {};
    auto allocate = [&](int slot, int32_t size, bool fill, const char* what) {
        const bool refusedBefore = XmsState.driverAbilities.resizeAny == XmsAbility::no ||
                                   XmsState.driverAbilities.version3 == XmsAbility::no;
        const bool past = XmsState.heapTop + size + 6 > 65535 * 1024;
        const int64_t embBefore = static_cast<int64_t>(EmbBytes().size());
        const int32_t result = XmsHeapAlloc(size);
        // A block that an earlier fault kept in use can leave too little room.
        const DriverSlice slice = watch.take(true);
        const std::string where = context + ", " + what;
        ExpectNone(slice.unexpected, where);
        ExpectNone(MovesOutsideEmb(slice.calls, embBefore), where);
        EXPECT_EQ(XmsTakeStatus(), slice.status) << where;
        const bool full = !slice.fired() && slice.status == 0xA0;
        if (fault == nullptr) {
            EXPECT_GE(result, 6) << where << ": without a fault every allocation fits";
        } else if (XmsState.xmsHandle == 0 || slice.fired() || full) {
            EXPECT_EQ(result, 0) << where << ": a refused call fails the allocation";
        } else if (result == 0) {
            const bool keepsTheLimit = refusedBefore || XmsState.driverAbilities.resizeAny == XmsAbility::no;
            EXPECT_TRUE(past && keepsTheLimit)
                << where << ": refused but by a driver that has shown it keeps the 65535-KB limit";
        }
        if (result != 0) {
            model.allocated(result, size, fill);
            slots[slot] = result;
        }
        EXPECT_GE(static_cast<int64_t>(EmbBytes().size()), int64_t{XmsState.heapTop})
            << where << ": the EMB covers the heap";
        if (XmsState.xmsHandle != 0 && !slice.fired() && result == 0) {
            EXPECT_EQ(static_cast<int64_t>(EmbBytes().size()), embBefore)
                << where << ": a refusal leaves the EMB as it was";
        }
        ExpectNone(model.check(), where);
    };
    auto release = [&](int slot) {
        if (slots[slot] == 0)
            return;
        XmsHeapFree(slots[slot]);
        const DriverSlice slice = watch.take();
        ExpectNone(slice.unexpected, context + ", a free");
        EXPECT_EQ(XmsTakeStatus(), slice.status) << context << ", a free";
        if (!slice.fired())
            model.freed(slots[slot]);
        ExpectNone(model.check(), context + ", after a free");
    };

    allocate(0, 3000, true, "a block below the limit");

    const XmsFreeBytes free = XmsQueryAnyFree();
    const DriverSlice query = watch.take();
    ExpectNone(query.unexpected, context + ", the free query");
    EXPECT_EQ(XmsTakeStatus(), 0) << context << ": a free query records nothing";
    if (XmsState.xmsHandle != 0) {
        uint32_t expected = TheStandIn().freeKb() * 1024;
        if (query.fired())   // 88h's figures as the failed call left them, or 08h's
            expected = query.injectedCall().function == kXmsQueryAnyFree && fault->code != 0x80
                           ? 0 : 65535u * 1024;
        EXPECT_EQ(free.largest, expected) << context;
        EXPECT_EQ(free.total, expected) << context;
    }

    allocate(1, 64 * kMb - 3012 + 1024, false, "past the limit: 65537 KB");
    allocate(2, 2 * kMb, true, "2 MB more");
    release(1);
    allocate(3, kMb, true, "reusing the block past the limit");
    release(2);
    release(3);
    allocate(4, 66 * kMb, false, "66 MB after a cut-off run");
    release(4);
    release(0);
}

TEST(FaultInjection, HeapPast65535Kb)
{
    EXPECT_GT(RunWithEveryFault("heap past 65535 KB", HeapPast64MbScenario, 68 * 1024), 0u);
}

// ---------------------------------------------------------------------------
// The array, between two blocks in use: stores, reads and copies across its
// windows, indices outside it, and its destruction.

std::vector<ArrayOp> ArraySteps(int32_t count)
{
    std::vector<ArrayOp> ops;
    for (int32_t i = 0; i < count; ++i)
        ops.push_back({ArrayOp::storing, i, 0, static_cast<uint32_t>(i + 1)});
    for (int32_t i = count - 1; i >= 0; --i)
        ops.push_back({ArrayOp::reading, i});
    const int32_t last = count - 1;
    ops.push_back({ArrayOp::copying, 0, last});
    ops.push_back({ArrayOp::copying, 1, 1});
    ops.push_back({ArrayOp::copying, last / 2, 0});
    ops.push_back({ArrayOp::copying, last, 1});
    // Outside the array: nothing is stored, zeros are read.
    ops.push_back({ArrayOp::storing, -1, 0, 77});
    ops.push_back({ArrayOp::storing, count, 0, 78});
    ops.push_back({ArrayOp::reading, count});
    ops.push_back({ArrayOp::reading, -5});
    ops.push_back({ArrayOp::copying, count + 1, 0});
    ops.push_back({ArrayOp::copying, count > 2 ? 2 : 0, count});
    for (int32_t i = last; i >= 0; i -= 3)
        ops.push_back({ArrayOp::storing, i, 0, static_cast<uint32_t>(1000 + i)});
    for (int32_t i = 0; i < count; ++i)
        ops.push_back({ArrayOp::reading, i});
    return ops;
}

template <int N>
void ArrayScenario(FaultWatch& watch, const FaultPoint* fault, int32_t count, int16_t bufferSize)
{
    const std::string context = Describe(fault) + ", " + std::to_string(count) + " items of " +
                                std::to_string(N) + " bytes, buffer " + std::to_string(bufferSize);
    HeapModel heap;
    auto guard = [&](const char* which) {
        const int32_t at = XmsHeapAlloc(30);
        const DriverSlice slice = watch.take();
        ExpectNone(slice.unexpected, context + ", " + which);
        EXPECT_EQ(XmsTakeStatus(), slice.status) << context << ", " << which;
        if (at != 0)
            heap.allocated(at, 30, true);
    };
    guard("the block before the array");

    auto array = std::make_unique<ArrayModel<N>>(count, bufferSize);
    const DriverSlice built = watch.take();
    ExpectNone(built.unexpected, context + ", construction");
    EXPECT_EQ(XmsTakeStatus(), built.status) << context << ", construction";
    const bool obtainable = XmsState.xmsHandle != 0 && !built.fired();
    EXPECT_EQ(array->usable(), obtainable)
        << context << ": an array is usable exactly when its payload was obtained";
    const int32_t payload = array->payload();
    if (array->usable()) {
        EXPECT_EQ(HeaderAt(payload - 6), (HeaderView{payload - 6, array->payloadBytes(), 0})) << context;
        heap.allocated(payload, array->payloadBytes(), false);
    }
    guard("the block after the array");

    for (const ArrayOp& op : ArraySteps(count)) {
        array->run(op);
        const DriverSlice slice = watch.take();
        ExpectNone(array->settle(op, slice), context);
        EXPECT_EQ(XmsTakeStatus(), slice.status) << context;
        ExpectNone(heap.check(), context);
    }
    if (array->usable() && !(fault && fault->function == kXmsMove && !watch.pending())) {
        EXPECT_EQ(array->known(), count) << context << ": with no failed transfer every element is known";
    }

    const bool wasUsable = array->usable();
    array.reset();
    const DriverSlice released = watch.take();
    ExpectNone(released.unexpected, context + ", destruction");
    EXPECT_EQ(XmsTakeStatus(), released.status) << context << ", destruction";
    if (wasUsable) {
        ExpectNone(MovesOutside(released.calls, payload - 6, payload), context + ", destruction");
        if (!released.fired())
            heap.freed(payload);
    } else {
        EXPECT_TRUE(released.calls.empty()) << context << ": nothing to free in extended memory";
    }
    ExpectNone(heap.check(), context + ", after destruction");
}

TEST(FaultInjection, ArrayOfTenByteItemsFourPerWindow)
{
    EXPECT_GT(RunWithEveryFault("array 24 x 10 bytes, buffer 40",
                                [](FaultWatch& w, const FaultPoint* f) { ArrayScenario<10>(w, f, 24, 40); }),
              0u);
}

TEST(FaultInjection, ArrayOfHundredByteItemsTwoPerWindow)
{
    EXPECT_GT(RunWithEveryFault("array 7 x 100 bytes, buffer 200",
                                [](FaultWatch& w, const FaultPoint* f) { ArrayScenario<100>(w, f, 7, 200); }),
              0u);
}

TEST(FaultInjection, ArrayOfOddItemsOnePerWindow)
{
    EXPECT_GT(RunWithEveryFault("array 9 x 3 bytes, buffer 2",
                                [](FaultWatch& w, const FaultPoint* f) { ArrayScenario<3>(w, f, 9, 2); }),
              0u);
}

TEST(FaultInjection, ArrayOfThousandByteItemsAcrossKilobytes)
{
    EXPECT_GT(RunWithEveryFault("array 5 x 1000 bytes, buffer 2048",
                                [](FaultWatch& w, const FaultPoint* f) { ArrayScenario<1000>(w, f, 5, 2048); }),
              0u);
}

// ---------------------------------------------------------------------------
// An array that changes size: it grows where it lies (the EMB with it),
// shrinks (the EMB's tail goes back to the driver), moves past a block in use
// (one move from the EMB into the EMB, the old payload freed, the heap's end
// looked at), shrinks again, and moves into the hole it left. After each
// resize its items are checked, unless a window transfer failed (the array
// does not notice, by design); a refused resize leaves it as it was.

struct ResizeStep {
    enum Kind { resize, store, guard } kind;
    int32_t count;   // the new size, or the items stored from 0 (seeds by step)
};

const ResizeStep kResizeSteps[] = {
    {ResizeStep::store, 24},   {ResizeStep::resize, 100}, {ResizeStep::store, 100},  // in place
    {ResizeStep::resize, 30},                                                          // shrink
    {ResizeStep::guard, 0},    {ResizeStep::resize, 200},                              // moves
    {ResizeStep::resize, 20},  {ResizeStep::guard, 0},    {ResizeStep::resize, 28},  // into the hole
    {ResizeStep::store, 28},
};

void ResizeScenario(FaultWatch& watch, const FaultPoint* fault)
{
    const std::string context = Describe(fault);
    HeapModel heap;
    auto array = std::make_unique<XmsArray<TestItem<10>>>(24, 40);   // 4 to a 40-byte window
    const DriverSlice built = watch.take();
    ExpectNone(built.unexpected, context + ", construction");
    EXPECT_EQ(XmsTakeStatus(), built.status) << context;
    if (!array->usable)
        return;   // the array's own scenarios follow an unusable one
    XmsArray<TestItem<10>>& a = *array;
    heap.allocated(a.window->xmsOffset, HeaderAt(a.window->xmsOffset - 6).payloadSize, false);
    std::vector<uint32_t> seeds;   // the item each element holds; 0: unknown
    bool trusted = true;           // no window transfer failed
    uint32_t salt = 1;
    for (const ResizeStep& step : kResizeSteps) {
        const std::string what = context + ", " +
                                 (step.kind == ResizeStep::resize ? "resizing to " : "step of ") +
                                 std::to_string(step.count);
        const int32_t before = a.size();
        const int32_t payload = a.window->xmsOffset;
        const int64_t embBefore = static_cast<int64_t>(EmbBytes().size());
        bool held = false;
        int32_t guard = 0;
        switch (step.kind) {
        case ResizeStep::store:
            for (int32_t i = 0; i < step.count; ++i)
                a[i] = ItemFromSeed<10>(salt * 1000 + static_cast<uint32_t>(i));
            break;
        case ResizeStep::resize:
            held = a.resize(step.count);
            break;
        case ResizeStep::guard:
            guard = XmsHeapAlloc(30);
            break;
        }
        const DriverSlice slice = watch.take();
        ExpectNone(slice.unexpected, what);
        ExpectNone(MovesOutsideEmb(slice.calls, embBefore), what);
        bool movedItems = false;
        for (const StandInCall& call : slice.calls)
            movedItems |= call.event == StandInEvent::driverCall && call.function == kXmsMove &&
                          call.move.sourceHandle != 0 && call.move.destHandle != 0;
        if (slice.fired()) {
            const StandInCall& failed = slice.injectedCall();
            trusted = trusted && !(failed.function == kXmsMove && failed.move.length == 40);
        }
        // A driver without memory to grow the EMB where the array lies was
        // asked a question: when the items then moved, its A0h is forgotten.
        const bool question = held && slice.fired() && slice.injectedCall().function == kXmsReallocate &&
                              fault->code == 0xA0 && movedItems &&
                              &slice.injectedCall() < &slice.calls.back();
        EXPECT_EQ(XmsTakeStatus(), question ? 0 : slice.status) << what;
        if (fault == nullptr && step.kind == ResizeStep::resize) {
            EXPECT_TRUE(held) << what << ": without a fault every resize holds";
        }
        if (step.kind == ResizeStep::store) {
            seeds.assign(static_cast<size_t>(a.size()), 0);
            for (int32_t i = 0; i < step.count && i < a.size(); ++i)
                seeds[static_cast<size_t>(i)] = salt * 1000 + static_cast<uint32_t>(i);
            ++salt;
        } else if (step.kind == ResizeStep::guard && guard != 0) {
            heap.allocated(guard, 30, true);
        } else if (step.kind == ResizeStep::resize) {
            EXPECT_EQ(a.size(), held ? step.count : before) << what;
            if (!held) {
                EXPECT_EQ(a.window->xmsOffset, payload) << what << ": a refusal leaves the array";
            } else if (a.window->xmsOffset != payload) {
                if (payload - 6 < XmsState.heapTop && HeaderAt(payload - 6).isFree == 0) {
                    EXPECT_TRUE(slice.fired()) << what << ": the old payload is freed";
                } else {
                    heap.freed(payload);
                }
            }
            if (held) {
                heap.freed(a.window->xmsOffset);   // its size may have changed
                heap.allocated(a.window->xmsOffset,
                               HeaderAt(a.window->xmsOffset - 6).payloadSize, false);
            }
            seeds.resize(static_cast<size_t>(a.size()), 0);
        }
        EXPECT_GE(static_cast<int64_t>(EmbBytes().size()), int64_t{XmsState.heapTop}) << what;
        EXPECT_EQ(static_cast<size_t>(XmsState.embKb) * 1024, EmbBytes().size())
            << what << ": the EMB's size as the heap keeps it";
        ExpectNone(heap.check(), what);
        if (trusted) {
            std::vector<TestItem<10>> items(static_cast<size_t>(a.size()));
            for (int32_t i = 0; i < a.size(); ++i)
                items[static_cast<size_t>(i)] = a[i];
            const DriverSlice reads = watch.take();
            ExpectNone(reads.unexpected, what + ", reading back");
            EXPECT_EQ(XmsTakeStatus(), reads.status) << what << ", reading back";
            trusted = !reads.fired();   // a failed load: those items are not known
            for (int32_t i = 0; trusted && i < a.size(); ++i) {
                if (seeds[static_cast<size_t>(i)] == 0)
                    continue;
                const TestItem<10> want = ItemFromSeed<10>(seeds[static_cast<size_t>(i)]);
                EXPECT_EQ(std::memcmp(items[static_cast<size_t>(i)].b, want.b, 10), 0)
                    << what << ": item " << i;
            }
        }
    }
    array.reset();
    watch.take();
    XmsTakeStatus();
}

TEST(FaultInjection, ArrayThatChangesSize)
{
    EXPECT_GT(RunWithEveryFault("array resized", ResizeScenario), 0u);
}

// An odd window moves with the byte after it, the first byte of the next
// item. When its load failed, the buffer's copy of that byte is stale; the
// window's write-back must still leave the next item as it was, also when
// reading that byte afresh fails as well (the window's changes are then lost,
// as with any failed write-back).
TEST(FaultInjection, FailedLoadOfAnOddWindowSparesTheNextItem)
{
    const struct {
        const char* name;
        int faults;          // 1: the load; 2: the load, then the refresh of the byte
        bool storeArrives;   // whether a[0] keeps the item stored after the failed load
    } cases[] = {{"the load fails", 1, true}, {"the load and the byte's refresh fail", 2, false}};
    for (const auto& c : cases) {
        InFreshProcess([&c] {
            ConfigureMachine();
            XmsArray<TestItem<3>> a(3, 2);   // one 3-byte item per window, 4-byte moves
            ASSERT_TRUE(a.usable);
            for (int32_t i = 0; i < 3; ++i)
                a[i] = ItemFromSeed<3>(static_cast<uint32_t>(i + 1));
            TestItem<3> seen = a[1];         // window 2 goes back
            seen = a[2];                     // window 2 loaded and clean; its extra byte is the pad
            TheStandIn().failCall(kXmsMove, 1, 0xA9);
            a[0] = ItemFromSeed<3>(9);       // the load fails; window 0 is dirty all the same
            EXPECT_EQ(XmsTakeStatus(), 0xA9) << c.name;
            if (c.faults == 2)
                TheStandIn().failCall(kXmsMove, 1, 0xA7);
            seen = a[1];                     // window 0 goes back, window 1 comes in
            EXPECT_EQ(std::memcmp(seen.b, ItemFromSeed<3>(2).b, 3), 0)
                << c.name << ": item 1 got the stale byte of window 0's move";
            EXPECT_EQ(XmsTakeStatus(), c.faults == 2 ? 0xA7 : 0) << c.name;
            seen = a[0];
            EXPECT_EQ(std::memcmp(seen.b, ItemFromSeed<3>(c.storeArrives ? 9 : 1).b, 3), 0) << c.name;
            seen = a[2];
            EXPECT_EQ(std::memcmp(seen.b, ItemFromSeed<3>(3).b, 3), 0) << c.name;
        });
    }
}

// ---------------------------------------------------------------------------
// xmsbench's console with a benchmark run of every item type, the last one
// reusing the heap that the others left.

struct BenchRun {
    char choice;
    int itemSize;
    int count;
    int iterations;
    int bufferSize;
    int32_t payloadBytes;   // the count raised to whole windows, times the item size
};

const BenchRun kBenchRuns[] = {
    {'1', 10, 24, 2, 40, 240},          // 4 items per window
    {'3', 1000, 5, 2, 2048, 6000},      // 2 per window, 6 items
    {'4', 10000, 3, 1, 20000, 40000},   // 2 per window, 4 items
    {'2', 100, 9, 1, 200, 1000},        // 2 per window, 10 items
    {'1', 10, 30, 1, 100, 320},         // 8 per window, 32 items
};

const char kMenu[] =
    "Choose size of array items:\n  1) 10 bytes\n  2) 100 bytes\n  3) 1000 bytes\n"
    "  4) 10000 bytes\n  X) Exit program\nEnter your choice: ";
const char kPrompts[] = "Enter number of array elements: Enter number of iterations:     "
                        "Enter size of internal buffer:  ";
const char kHeader[] = "             Elapsed (ms)  Time per item (\xC2\xB5s)  Time per byte (\xC2\xB5s)\n";

// The rows of a run whose phases take one tick each.
std::string Rows(const BenchRun& run)
{
    const double perItem = 55.0 * 1000.0 / run.iterations / run.count;
    char row[80];
    std::snprintf(row, sizeof row, "%7d%18.2f%20.2f\n", 55, perItem, perItem / run.itemSize);
    std::string rows;
    for (const char* label : {"Writing:     ", "Reading:     ", "Copying (1): ", "Copying (2): "})
        rows += label + std::string(row);
    return rows;
}

// Whether text matches pattern, in which '#' stands for a run of digits.
bool MatchesWithFigures(const std::string& text, const std::string& pattern)
{
    size_t t = 0;
    for (size_t p = 0; p < pattern.size(); ++p) {
        if (pattern[p] == '#') {
            const size_t start = t;
            while (t < text.size() && text[t] >= '0' && text[t] <= '9')
                ++t;
            if (t == start)
                return false;
        } else if (t >= text.size() || text[t++] != pattern[p]) {
            return false;
        }
    }
    return t == text.size();
}

size_t Occurrences(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

void ConsoleScenario(FaultWatch& watch, const FaultPoint* fault)
{
    setenv("XMS_TICKS", "0:1", 1);
    std::string input;
    for (const BenchRun& run : kBenchRuns)
        input += std::string(1, run.choice) + " " + std::to_string(run.count) + " " +
                 std::to_string(run.iterations) + " " + std::to_string(run.bufferSize) + "\n";
    input += "x\n";
    ScriptConsole(reinterpret_cast<const uint8_t*>(input.data()), input.size());
    EXPECT_EQ(BenchConsole(), 0);
    const std::string& output = ScriptedConsoleOutput();
    const std::vector<ConsoleWriteMark> marks = ScriptedConsoleMarks();
    const DriverSlice session = watch.take();
    const std::string context = Describe(fault);
    ExpectNone(session.unexpected, context);

    // Where the fault fell: what the program had written before it. Only a
    // failed 09h, 0Bh or 0Fh leaves a code; a failed 08h shows as a figure of 0.
    const bool bindRefused = fault && fault->function == kXmsAllocate;
    const bool recorded = fault && fault->function != kXmsQueryFree && fault->function != kXmsFree;
    size_t faultRun = 0;   // 1-based; 0: none
    bool inConstruction = false;
    bool inDestruction = false;
    if (session.fired()) {
        size_t before = 0;
        for (const ConsoleWriteMark& mark : marks)
            if (mark.logLength <= static_cast<size_t>(session.injected))
                before = mark.outputEnd;
        const std::string written = output.substr(0, before);
        faultRun = bindRefused ? 1 : Occurrences(written, "XMS status = ") + 1;
        inConstruction = written.size() >= 15 && written.compare(written.size() - 15, 15, " bytes each ...") == 0;
        // The last row is written whole, and the array is destroyed after it.
        const size_t lastLine = written.rfind('\n', written.size() >= 2 ? written.size() - 2 : 0);
        inDestruction = !written.empty() && written.back() == '\n' && lastLine != std::string::npos &&
                        written.compare(lastLine + 1, 13, "Copying (2): ") == 0;
    }

    std::string expected = std::string("XMS array speed test: ") + (bindRefused ? "0" : "#") +
                           " bytes of XMS free initially\n\n";
    for (size_t i = 0; i < std::size(kBenchRuns); ++i) {
        const BenchRun& run = kBenchRuns[i];
        const bool failed = bindRefused || (faultRun == i + 1 && inConstruction && recorded);
        const std::string status = faultRun == i + 1 && recorded ? Hex(fault->code) : "0";
        expected += std::string(kMenu) + kPrompts + "\nAllocation of " + std::to_string(run.count) +
                    " items of " + std::to_string(run.itemSize) + " bytes each ...\b\b\b" +
                    (failed ? "failed" : "succeeded") + "\n" + (bindRefused ? "0" : "#") +
                    " bytes of XMS free, buffer size = " + std::to_string(run.bufferSize) +
                    " bytes\n\n" + kHeader + Rows(run) + "XMS status = " + status + "\n\n";
    }
    expected += kMenu;
    EXPECT_TRUE(MatchesWithFigures(output, expected))
        << context << "\n--- output:\n" << output << "\n--- expected ('#' is a figure):\n" << expected;

    if (!bindRefused) {
        const size_t zeros = Occurrences(output, ": 0 bytes of XMS free initially") +
                             Occurrences(output, "\n0 bytes of XMS free, buffer size");
        const bool queryFailed = session.fired() && fault->function == kXmsQueryFree;
        EXPECT_EQ(zeros, queryFailed ? 1u : 0u) << context << ": the failed query's figure is 0, "
                                                              "every other one what the driver had";
    }

    // Every run gave its payload back, but one whose free was refused.
    std::vector<HeaderView> headers;
    EXPECT_EQ(WalkHeapHeaders(headers), "") << context;
    std::vector<int32_t> inUse;
    for (const HeaderView& h : headers)
        if (h.isFree == 0)
            inUse.push_back(h.payloadSize);
    if (inDestruction) {
        EXPECT_EQ(inUse, std::vector<int32_t>{kBenchRuns[faultRun - 1].payloadBytes}) << context;
    } else {
        EXPECT_EQ(inUse, std::vector<int32_t>{}) << context;
    }
    EXPECT_EQ(TheStandIn().handlesInUse(), bindRefused ? 0 : 1) << context;
    EXPECT_EQ(XmsTakeStatus(), 0) << context << ": the console took every code";
}

TEST(FaultInjection, BenchmarkConsoleWithARunOfEachItemType)
{
    EXPECT_GT(RunWithEveryFault("xmsbench, five runs", ConsoleScenario), 0u);
}

}  // namespace
