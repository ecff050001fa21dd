// Fuzz target: arbitrary streams of heap and array operations (arrays that
// change size among them) on a small stand-in machine, now and then with
// one driver call armed to fail. After
// every operation the heap's headers must tile it, exactly the blocks held
// must be in use with their bytes intact, the layer's code must be the failed
// call's, and every array element the model knows must read back; only the
// window of a failed transfer may lose its contents. At the end of an input
// everything must have been given back. Every input starts on a fresh machine
// with a freshly bound layer, so that it fails alone as it did in a campaign.
#include <stddef.h>
#include <stdint.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "array_model.h"
#include "fault_watch.h"
#include "heap_model.h"
#include "standin_view.h"
#include "xms.h"
#include "xms_state.h"

namespace {

constexpr uint32_t kMemoryKb = 256;    // small enough that appends get refused
constexpr int kMaxOps = 300;
constexpr size_t kMaxArrays = 3;

const uint8_t kMoveCodes[] = {0xA7, 0xA3, 0xA4, 0xA5, 0xA6, 0xA9};
const uint8_t kReallocateCodes[] = {0xA0, 0xA2, 0xAB};

class Bytes {
public:
    Bytes(const uint8_t* d, size_t n) : data(d), size(n) {}
    bool more() const { return at < size; }
    uint8_t byte() { return at < size ? data[at++] : 0; }
    uint16_t word() { return static_cast<uint16_t>(byte() | byte() << 8); }

private:
    const uint8_t* data;
    size_t size;
    size_t at = 0;
};

[[noreturn]] void Fail(const std::string& what)
{
    std::fprintf(stderr, "heap/array fuzz: %s\n", what.c_str());
    std::abort();
}

void Expect(const std::vector<std::string>& problems, const std::string& context)
{
    if (!problems.empty())
        Fail(context + ": " + problems.front());
}

struct Harness {
    FaultWatch watch;
    HeapModel heap;
    std::vector<int32_t> blocks;   // payloads the harness holds itself
    std::vector<std::unique_ptr<ModelledArray>> arrays;

    // What every operation ends with: the driver's calls judged, the code
    // taken, the heap checked.
    DriverSlice settle(const std::string& context)
    {
        DriverSlice slice = watch.take(true);
        Expect(slice.unexpected, context);
        const int32_t status = XmsTakeStatus();
        if (status != slice.status)
            Fail(context + ": status " + std::to_string(status) + ", driver said " +
                 std::to_string(slice.status));
        return slice;
    }

    void allocate(int32_t size)
    {
        const std::string context = "allocating " + std::to_string(size);
        const int64_t embBefore = static_cast<int64_t>(EmbBytes().size());
        const int32_t at = XmsHeapAlloc(size);
        const DriverSlice slice = settle(context);
        // The search reads headers in the EMB as it is; an append may shrink it after.
        Expect(MovesOutsideEmb(slice.calls, embBefore), context);
        if (at == 0) {
            if (!slice.fired() && slice.status != 0xA0)
                Fail(context + ": refused with no driver refusal");
            return;
        }
        if (slice.fired())
            Fail(context + ": succeeded although a call failed");
        heap.allocated(at, size, true);
        blocks.push_back(at);
    }

    void free(size_t which)
    {
        if (blocks.empty())
            return;
        const size_t i = which % blocks.size();
        XmsHeapFree(blocks[i]);
        const DriverSlice slice = settle("freeing " + std::to_string(blocks[i]));
        Expect(MovesOutside(slice.calls, blocks[i] - 6, blocks[i]), "freeing");
        if (!slice.fired()) {
            heap.freed(blocks[i]);
            blocks.erase(blocks.begin() + static_cast<long>(i));
        }
    }

    void newArray(uint8_t type, int32_t count, int16_t bufferSize)
    {
        if (arrays.size() >= kMaxArrays)
            return;
        std::unique_ptr<ModelledArray> a;
        switch (type % 5) {
        case 0: a = std::make_unique<ArrayModel<1>>(count, bufferSize); break;
        case 1: a = std::make_unique<ArrayModel<3>>(count, bufferSize); break;
        case 2: a = std::make_unique<ArrayModel<10>>(count, bufferSize); break;
        case 3: a = std::make_unique<ArrayModel<100>>(count, bufferSize); break;
        default: a = std::make_unique<ArrayModel<1000>>(count, bufferSize); break;
        }
        const std::string context = "array of " + std::to_string(count) + " x " +
                                    std::to_string(a->itemSize()) + ", buffer " +
                                    std::to_string(bufferSize);
        const DriverSlice slice = settle(context);
        if (a->usable() && slice.fired())
            Fail(context + ": usable although a call failed");
        if (!a->usable() && !slice.fired() && slice.status != 0xA0)
            Fail(context + ": unusable with no driver refusal");
        if (a->usable()) {
            const HeaderView header = HeaderAt(a->payload() - 6);
            if (header.payloadSize != a->payloadBytes() || header.isFree != 0)
                Fail(context + ": payload header does not match the array");
            heap.allocated(a->payload(), a->payloadBytes(), false);
        }
        arrays.push_back(std::move(a));
    }

    void elementOp(size_t which, const ArrayOp& op)
    {
        if (arrays.empty())
            return;
        ModelledArray& a = *arrays[which % arrays.size()];
        a.run(op);
        const DriverSlice slice = watch.take(true);
        Expect(a.settle(op, slice), "element operation");
        if (XmsTakeStatus() != slice.status)
            Fail("element operation: status differs from the driver's");
    }

    // An index mostly inside the array, sometimes a little outside it.
    static int32_t Index(const ModelledArray& a, uint16_t raw)
    {
        return static_cast<int32_t>(raw % static_cast<uint32_t>(a.count() + 8)) - 4;
    }

    void destroyArray(size_t which)
    {
        if (arrays.empty())
            return;
        const size_t i = which % arrays.size();
        const bool usable = arrays[i]->usable();
        const int32_t payload = arrays[i]->payload();
        arrays.erase(arrays.begin() + static_cast<long>(i));
        const DriverSlice slice = settle("destroying an array");
        if (!usable) {
            if (!slice.calls.empty())
                Fail("destroying an unusable array called the driver");
            return;
        }
        Expect(MovesOutside(slice.calls, payload - 6, payload), "destroying an array");
        if (!slice.fired()) {
            heap.freed(payload);
        } else {
            // The free was refused and the payload stays in use; give it
            // back here so that the next input starts from an empty heap.
            XmsHeapFree(payload);
            if (settle("freeing a refused array payload again").fired())
                Fail("a second fault");
            heap.freed(payload);
        }
    }

    void resizeArray(size_t which, int32_t count)
    {
        if (arrays.empty())
            return;
        ModelledArray& a = *arrays[which % arrays.size()];
        const std::string context = "resizing an array to " + std::to_string(count);
        const bool usable = a.usable();
        const int32_t before = a.payload();
        const int64_t embBefore = static_cast<int64_t>(EmbBytes().size());
        const bool held = a.resize(count);
        const DriverSlice slice = watch.take(true);
        Expect(slice.unexpected, context);
        Expect(MovesOutsideEmb(slice.calls, embBefore), context);
        const int32_t status = XmsTakeStatus();
        // A driver without memory (A0h) where the payload lay was only asked:
        // when the items then moved, it leaves no code.
        const bool asked = held && status == 0 && slice.status == 0xA0 && a.payload() != before;
        if (status != slice.status && !asked)
            Fail(context + ": status " + std::to_string(status) + ", driver said " +
                 std::to_string(slice.status));
        if (!usable) {
            if (held || !slice.calls.empty())
                Fail(context + ": an unusable array resized or called the driver");
            return;
        }
        if (!held) {
            if (a.payload() != before)
                Fail(context + ": refused, and the payload moved");
            return;
        }
        if (a.count() != count)
            Fail(context + ": held with another size");
        if (a.payload() != before) {
            // The old payload is freed, unless that free's own move failed;
            // then it is freed here, so that the input ends on an empty heap.
            if (before - 6 < XmsState.heapTop && HeaderAt(before - 6).isFree == 0) {
                if (!slice.fired())
                    Fail(context + ": the old payload stayed in use");
                XmsHeapFree(before);
                if (settle("freeing the old payload again").fired())
                    Fail("a second fault");
            }
            heap.freed(before);
        } else {
            heap.freed(before);   // its size changed
        }
        const HeaderView header = HeaderAt(a.payload() - 6);
        if (header.isFree != 0 || header.payloadSize < a.payloadBytes() ||
            header.payloadSize > a.payloadBytes() + 5)
            Fail(context + ": the payload's header does not match the array");
        heap.allocated(a.payload(), header.payloadSize, false);
    }

    void arm(uint8_t selector, uint8_t nth)
    {
        if (watch.pending())
            return;
        if (selector & 1)
            watch.arm(kXmsMove, 1u + nth % 24u, kMoveCodes[selector / 2 % sizeof kMoveCodes]);
        else
            watch.arm(kXmsReallocate, 1u + nth % 4u, kReallocateCodes[selector / 2 % sizeof kReallocateCodes]);
    }

    // Lets a pending fault fire on calls that change nothing: an empty move,
    // and resizing the EMB to its own size.
    void drainFault()
    {
        uint8_t scratch[2] = {};
        for (int guard = 0; watch.pending() && guard < 32; ++guard) {
            XmsCopyFromXms(XmsPlatformFarAddress(scratch), 0, 0);
            XmsCallDriver(kXmsReallocate, XmsState.xmsHandle, static_cast<uint16_t>(EmbBytes().size() / 1024));
            Expect(watch.take(true).unexpected, "draining a fault");
            XmsTakeStatus();
        }
        if (watch.pending())
            Fail("a fault could not be drained");
    }

    void endOfInput()
    {
        while (!arrays.empty())
            destroyArray(0);
        while (!blocks.empty())
            free(0);   // a free the armed fault refused is tried again
        drainFault();
        Expect(heap.check(), "end of input");
        if (heap.inUse() != 0)
            Fail("payloads still in use at the end of an input");
        if (TheStandIn().handlesInUse() != 1)
            Fail("handles in use: " + std::to_string(TheStandIn().handlesInUse()));
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartOnFreshMachine(kMemoryKb, 4);
    if (XmsState.xmsHandle == 0)
        Fail("the stand-in refused the EMB");
    Harness h;
    Bytes in(data, size);
    for (int step = 0; step < kMaxOps && in.more(); ++step) {
        switch (in.byte() % 9) {
        case 0: {
            const uint8_t shape = in.byte();
            const uint16_t raw = in.word();
            const int32_t sizes[4] = {raw % 256, raw % 4096, static_cast<int32_t>(raw) * 8, 0};
            h.allocate(sizes[shape % 4]);
            break;
        }
        case 1: h.free(in.byte()); break;
        case 2: {
            const uint8_t type = in.byte();
            const uint16_t rawCount = in.word();
            const int32_t count = (type & 0x80) ? -(rawCount % 8) : rawCount % 700;
            h.newArray(type, count, static_cast<int16_t>(in.word()));
            break;
        }
        case 3:
        case 4:
        case 5: {
            const uint8_t kind = in.byte();
            const size_t which = kind >> 2;
            const uint16_t first = in.word();
            const uint16_t second = in.word();
            if (h.arrays.empty())
                break;
            const ModelledArray& a = *h.arrays[which % h.arrays.size()];
            ArrayOp op = {ArrayOp::reading, Harness::Index(a, first)};
            if (kind % 3 == 0)
                op = {ArrayOp::storing, op.at, 0, second};
            else if (kind % 3 == 1)
                op = {ArrayOp::copying, op.at, Harness::Index(a, second)};
            h.elementOp(which, op);
            break;
        }
        case 6: {
            // A run of stores, as the benchmark's writing phase does.
            const size_t which = in.byte();
            const uint16_t start = in.word();
            const uint8_t n = in.byte();
            if (h.arrays.empty())
                break;
            const ModelledArray& a = *h.arrays[which % h.arrays.size()];
            for (int i = 0; i < n % 64; ++i)
                h.elementOp(which, {ArrayOp::storing, Harness::Index(a, static_cast<uint16_t>(start + i)),
                                    0, static_cast<uint32_t>(start * 7 + i)});
            break;
        }
        case 7: {
            // Past 127: a resize, to at most twice the largest count made.
            const uint8_t which = in.byte();
            if (which < 128)
                h.destroyArray(which);
            else
                h.resizeArray(which & 0x7F, in.word() % 1400);
            break;
        }
        case 8: {
            const uint8_t selector = in.byte();
            h.arm(selector, in.byte());
            break;
        }
        }
        Expect(h.heap.check(), "after operation " + std::to_string(step));
    }
    h.endOfInput();
    return 0;
}
