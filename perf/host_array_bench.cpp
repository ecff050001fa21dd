// Host benchmark: the windowed XMS array beside a plain array in
// conventional memory and a naive XMS array that moves every item with its
// own driver call, over the four access patterns of xmsbench, on the stand-in
// driver. Reports time and bytes per item and the driver moves per pass; a
// pass whose moves differ from what the window protocol predicts is an error.
//
// XMS_PERF_SCALE (default 1) divides the element counts, for a quick run.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "items.h"
#include "compared_arrays.h"
#include "standin_driver.h"
#include "xms_array.h"

namespace {

constexpr int16_t kBufferSizes[] = {256, 1024, 4096, 16384, 32767};

int32_t Scale()
{
    const char* text = std::getenv("XMS_PERF_SCALE");
    const int32_t scale = text ? std::atoi(text) : 1;
    return scale > 0 ? scale : 1;
}

// About a megabyte of items of each size.
template <class T>
int32_t CountFor()
{
    const int32_t count = static_cast<int32_t>(1 << 20) / static_cast<int32_t>(sizeof(T)) / Scale();
    return count > 2 ? count : 2;
}

uint64_t Moves()
{
    return TheStandIn().callCount(0x0B);
}

template <class Array, class T>
void Measure(benchmark::State& state, Array& array, Phase phase, int32_t count,
             int64_t predictedMoves)
{
    if (!array.usable) {
        state.SkipWithError("the array's storage was not obtained");
        return;
    }
    T item = {};
    RunPass(array, phase, count, item);   // reach the phase's steady state
    const uint64_t movesBefore = Moves();
    for (auto _ : state) {
        RunPass(array, phase, count, item);
        benchmark::DoNotOptimize(item);
        benchmark::ClobberMemory();
    }
    const double passes = static_cast<double>(state.iterations());
    const double moves = static_cast<double>(Moves() - movesBefore) / passes;
    state.SetItemsProcessed(state.iterations() * count);
    state.SetBytesProcessed(state.iterations() * count * static_cast<int64_t>(sizeof(T)));
    state.counters["ns_per_item"] = benchmark::Counter(
        static_cast<double>(count) * passes, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["moves_per_pass"] = moves;
    state.counters["predicted_moves"] = static_cast<double>(predictedMoves);
    if (predictedMoves >= 0 && moves != static_cast<double>(predictedMoves))
        state.SkipWithError("driver moves differ from the window protocol's prediction");
}

template <class T>
void Windowed(benchmark::State& state, Phase phase, int16_t bufferSize)
{
    const int32_t count = CountFor<T>();
    XmsArray<T> array(count, bufferSize);
    state.counters["window_bytes"] = array.usable ? array.window->windowBytes : 0;
    const int32_t perWindow = array.usable ? array.window->mask + 1 : 1;
    Measure<XmsArray<T>, T>(state, array, phase, count, WindowedMovesPerPass(phase, count, perWindow));
}

template <class T>
void Plain(benchmark::State& state, Phase phase)
{
    const int32_t count = CountFor<T>();
    PlainArray<T> array(count);
    Measure<PlainArray<T>, T>(state, array, phase, count, 0);
}

template <class T>
void Naive(benchmark::State& state, Phase phase)
{
    const int32_t count = CountFor<T>();
    NaiveXmsArray<T> array(count);
    Measure<NaiveXmsArray<T>, T>(state, array, phase, count, NaiveMovesPerPass(phase, count));
}

template <class T>
void RegisterItem()
{
    const std::string size = std::to_string(sizeof(T));
    for (const Phase phase : kPhases) {
        const std::string tail = "/" + size + "/" + PhaseName(phase);
        benchmark::RegisterBenchmark(("plain" + tail).c_str(), Plain<T>, phase);
        benchmark::RegisterBenchmark(("naive" + tail).c_str(), Naive<T>, phase);
        for (const int16_t buffer : kBufferSizes)
            benchmark::RegisterBenchmark(("windowed" + tail + "/" + std::to_string(buffer)).c_str(),
                                         Windowed<T>, phase, buffer);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    StandInMachine machine;
    machine.memoryKb = 65535;
    TheStandIn().configure(machine);
    TheStandIn().keepLog(false);

    RegisterItem<Item10>();
    RegisterItem<Item100>();
    RegisterItem<Item1000>();
    RegisterItem<Item10000>();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
