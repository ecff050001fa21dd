// An XmsArray<T> under test together with what its elements must hold. A
// failed window transfer is not noticed by the array, so the window it was
// for may hold anything afterwards: the model forgets that window's
// elements until they are stored again, and expects every other element to
// keep its value.
#ifndef ARRAY_MODEL_H
#define ARRAY_MODEL_H

#include <stdint.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fault_watch.h"
#include "xms_array.h"
#include "xms_state.h"

template <int N>
struct TestItem {
    uint8_t b[N];
};

template <int N>
TestItem<N> ItemFromSeed(uint32_t seed)
{
    TestItem<N> item;
    for (int i = 0; i < N; ++i)
        item.b[i] = static_cast<uint8_t>(seed * 131u + static_cast<uint32_t>(i) * 7u + 1u);
    return item;
}

// One element operation: a[at] = item of seed, a[at] = a[from], or a read of a[at].
struct ArrayOp {
    enum Kind { storing, copying, reading } kind;
    int32_t at;
    int32_t from = 0;
    uint32_t seed = 0;
};

class ModelledArray {
public:
    virtual ~ModelledArray() = default;
    virtual bool usable() const = 0;
    virtual int32_t count() const = 0;
    virtual int32_t itemSize() const = 0;
    virtual int32_t payload() const = 0;        // the EMB offset, 0 when none
    virtual int32_t payloadBytes() const = 0;   // what the payload must span
    virtual int32_t windowBytes() const = 0;

    // Runs the operation through the array.
    virtual void run(const ArrayOp& op) = 0;
    // Brings the model up to date after run, given what the driver saw
    // meanwhile, and says what went wrong.
    virtual std::vector<std::string> settle(const ArrayOp& op, const DriverSlice& slice) = 0;
    // Elements whose value the model still knows.
    virtual int32_t known() const = 0;
    // XmsArray::resize, the model following it when it held: the elements
    // kept keep their values, those it grew by are not known.
    virtual bool resize(int32_t count) = 0;
};

template <int N>
class ArrayModel : public ModelledArray {
public:
    ArrayModel(int32_t count, int16_t bufferSize)
        : array(count, bufferSize), elements(count < 0 ? 0 : count),
          expected(static_cast<size_t>(elements))
    {
        // The bytes of a new payload are whatever the EMB held: unknown.
    }

    bool usable() const override { return array.usable != 0; }
    int32_t count() const override { return elements; }
    int32_t itemSize() const override { return N; }
    int32_t payload() const override { return array.window ? array.window->xmsOffset : 0; }
    int32_t windowBytes() const override { return array.window ? array.window->windowBytes : 0; }
    int32_t payloadBytes() const override
    {
        const int64_t perWindow = array.window->mask + 1;
        const int64_t items = (elements + perWindow - 1) / perWindow * perWindow;
        return static_cast<int32_t>(items * N + (windowBytes() & 1));
    }

    void run(const ArrayOp& op) override
    {
        switch (op.kind) {
        case ArrayOp::storing: array[op.at] = ItemFromSeed<N>(op.seed); break;
        case ArrayOp::copying: array[op.at] = array[op.from]; break;
        case ArrayOp::reading: lastRead = array[op.at]; break;
        }
    }

    std::vector<std::string> settle(const ArrayOp& op, const DriverSlice& slice) override
    {
        std::vector<std::string> problems = slice.unexpected;
        const std::string where = describe(op);
        if (!usable() && !slice.calls.empty())
            problems.push_back(where + ": an unusable array called the driver");
        if (usable())
            for (const std::string& p : MovesOutside(slice.calls, payload(), payload() + payloadBytes()))
                problems.push_back(where + ": " + p);
        if (slice.fired() && slice.injectedCall().function == kXmsMove)
            forgetWindow(static_cast<int32_t>(EmbOffsetOf(slice.injectedCall()) - payload()));

        switch (op.kind) {
        case ArrayOp::storing:
            if (inside(op.at) && usable())
                expected[static_cast<size_t>(op.at)] = ItemFromSeed<N>(op.seed);
            break;
        case ArrayOp::copying:
            if (inside(op.at) && usable())
                expected[static_cast<size_t>(op.at)] =
                    inside(op.from) ? expected[static_cast<size_t>(op.from)] : TestItem<N>{};
            break;
        case ArrayOp::reading: {
            const std::optional<TestItem<N>> due = dueAt(op.at);
            if (due && std::memcmp(due->b, lastRead.b, N) != 0)
                problems.push_back(where + " read bytes other than the element's");
            break;
        }
        }
        return problems;
    }

    bool resize(int32_t count) override
    {
        if (!array.resize(count))
            return false;
        elements = count;
        expected.resize(static_cast<size_t>(count));
        return true;
    }

    int32_t known() const override
    {
        int32_t n = 0;
        for (const auto& e : expected)
            n += e.has_value();
        return n;
    }

private:
    bool inside(int32_t index) const { return index >= 0 && index < elements; }

    // What reading the element must give, if the model knows: zeros outside
    // the array and on an unusable one.
    std::optional<TestItem<N>> dueAt(int32_t index) const
    {
        if (!inside(index) || !usable())
            return TestItem<N>{};
        return expected[static_cast<size_t>(index)];
    }

    void forgetWindow(int32_t windowStart)
    {
        if (windowStart < 0 || windowBytes() <= 0)
            return;
        const int32_t first = windowStart / N;
        const int32_t end = (windowStart + windowBytes()) / N;
        for (int32_t i = first; i < end && i < elements; ++i)
            expected[static_cast<size_t>(i)].reset();
    }

    static std::string describe(const ArrayOp& op)
    {
        switch (op.kind) {
        case ArrayOp::storing: return "a[" + std::to_string(op.at) + "] = item";
        case ArrayOp::copying:
            return "a[" + std::to_string(op.at) + "] = a[" + std::to_string(op.from) + "]";
        case ArrayOp::reading: return "reading a[" + std::to_string(op.at) + "]";
        }
        return "";
    }

    XmsArray<TestItem<N>> array;
    int32_t elements;
    std::vector<std::optional<TestItem<N>>> expected;
    TestItem<N> lastRead = {};
};

#endif
