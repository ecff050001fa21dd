#include "external_sort.h"

#include "line_chunk.h"
#include "line_order.h"
#include "line_splitter.h"
#include "merge_plan.h"
#include "run_streams.h"
#include "xms.h"

namespace {

// Each output line ends with it; the output handle's text mode makes it
// the platform's line end.
constexpr uint8_t kLineEnd = '\n';

// Every piece of the memory starts where a reader may lie: 4 bytes on DOS,
// 8 on the host, whose pointers are 8 bytes.
constexpr uintptr_t kAlignment = alignof(RunReader) > 4 ? alignof(RunReader) : 4;

constexpr uintptr_t AlignUp(uintptr_t value)
{
    return (value + kAlignment - 1) & ~(kAlignment - 1);
}

// What rounding to the alignment can take from a merge's memory: the start
// of its buffers, and of the memory after a writer's or the output's buffer.
constexpr uint32_t kSlack = 2 * kAlignment;

// A reader and its place in the merge tree.
constexpr uint16_t kPerRun = static_cast<uint16_t>(AlignUp(sizeof(RunReader) + sizeof(uint16_t)));

// Conventional memory apart from the tables: the work area's layouts.
//   forming:  | input buffer | line chunk ......................... | run writer |
//   merging:  | writer or output buffer | readers | tree | run buffers ....... |
// A merge made while forming takes the chunk's free part and the writer's room.
struct Work {
    uint8_t* bytes;
    uint32_t size;
};

// The merge's output: a new run, or the sorted lines with their line ends.
class LineSink {
public:
    virtual SortError line(const uint8_t* bytes, uint16_t length) = 0;

protected:
    ~LineSink() = default;
};

class RunSink final : public LineSink {
public:
    explicit RunSink(RunWriter& runWriter) : writer(runWriter) {}
    // The record (its length, then its bytes) lies just before the line.
    SortError line(const uint8_t* bytes, uint16_t length) override
    {
        return writer.put(bytes - kRecordHeader, static_cast<uint16_t>(length + kRecordHeader));
    }

private:
    RunWriter& writer;
};

class OutputSink final : public LineSink {
public:
    OutputSink(SortOutput& sortOutput, uint8_t* bytes, uint16_t bytesSize)
        : output(sortOutput), buffer(bytes), size(bytesSize)
    {
    }

    SortError line(const uint8_t* bytes, uint16_t length) override
    {
        while (length != 0) {
            if (used == size)
                if (const SortError error = flush(); error != SortError::none)
                    return error;
            const uint16_t room = static_cast<uint16_t>(size - used);
            const uint16_t n = length < room ? length : room;
            __builtin_memcpy(buffer + used, bytes, n);
            used = static_cast<uint16_t>(used + n);
            bytes += n;
            length = static_cast<uint16_t>(length - n);
        }
        if (used == size)
            if (const SortError error = flush(); error != SortError::none)
                return error;
        buffer[used++] = kLineEnd;
        return SortError::none;
    }

    SortError flush()
    {
        if (used == 0)
            return SortError::none;
        dosError = output.write(buffer, used);
        used = 0;
        return dosError == 0 ? SortError::none : SortError::writeFailed;
    }

    uint16_t dosError = 0;

private:
    SortOutput& output;
    uint8_t* buffer;
    uint16_t size;
    uint16_t used = 0;
};

class Sorter {
public:
    Sorter(const SortSettings& given, uint8_t* tables, Work area, SortInput& in,
           SortStats& counts)
        : settings(given),
          order(given.column, given.reverse),
          space(given.space, tables),
          plan(kPerRun, static_cast<uint16_t>(EvenUp(given.minReadBytes))),
          runs(reinterpret_cast<RunInfo*>(tables + AlignUp(BlockSpace::TableBytes(given.space)))),
          work(area),
          input(in),
          stats(counts)
    {
    }

    bool form();
    bool mergeTowardFinal();
    bool mergeToOutput(SortOutput& output);
    void finish();

    SortResult result;

private:
    bool fail(SortError error);
    bool failed(SortError error) { return error != SortError::none && fail(error); }
    bool writeRun(LineChunk& chunk, uint8_t* writerBuffer);
    bool compact(Work free);
    bool mergeWindow(MergeWindow window, Work memory);
    bool merge(uint16_t first, uint16_t count, Work memory, LineSink& sink);
    bool beats(const RunReader* readers, uint16_t a, uint16_t b) const;
    uint16_t build(const RunReader* readers, uint16_t* tree, uint16_t count, uint16_t node) const;
    void notePeak();

    const SortSettings& settings;
    LineOrder order;
    BlockSpace space;
    MergePlan plan;
    RunInfo* runs;
    uint16_t runCount = 0;
    Work work;
    SortInput& input;
    SortStats& stats;
};

bool Sorter::fail(SortError error)
{
    if (result.error == SortError::none) {
        result.error = error;
        if (error == SortError::transferFailed)
            result.xmsError = space.xmsError;
    }
    return true;
}

void Sorter::notePeak()
{
    if (space.blocksInUse() > stats.peakBlocks)
        stats.peakBlocks = space.blocksInUse();
}

// Reads the whole input into runs.
bool Sorter::form()
{
    uint8_t* inputBuffer = work.bytes;
    uint8_t* chunkArea = inputBuffer + AlignUp(settings.inputBytes);
    const uint32_t chunkBytes = work.size - AlignUp(settings.inputBytes) - space.blockBytes();
    uint8_t* writerBuffer = chunkArea + chunkBytes;
    LineChunk chunk(chunkArea, static_cast<uint16_t>(chunkBytes));
    LineSplitter splitter;

    for (;;) {
        const uint8_t* piece = nullptr;
        uint16_t length = 0;
        switch (splitter.next(piece, length)) {
        case LineSplitter::Event::needInput: {
            uint16_t got = 0;
            if (const uint16_t error = input.read(inputBuffer, settings.inputBytes, got)) {
                result.dosError = error;
                return !fail(SortError::readFailed);
            }
            stats.inputBytes += got;
            if (got == 0)
                splitter.feedEnd();
            else
                splitter.feed(inputBuffer, got);
            break;
        }
        case LineSplitter::Event::piece:
            if (static_cast<uint32_t>(chunk.openLength()) + length > settings.maxLine) {
                result.line = stats.lines + 1;
                return !fail(SortError::lineTooLong);
            }
            if (!chunk.fits(length) && !writeRun(chunk, writerBuffer))
                return false;
            chunk.append(piece, length);
            break;
        case LineSplitter::Event::lineEnd:
            if (!chunk.fits(0) && !writeRun(chunk, writerBuffer))
                return false;
            chunk.endLine();
            ++stats.lines;
            break;
        case LineSplitter::Event::end:
            return chunk.lines() == 0 || writeRun(chunk, writerBuffer);
        }
    }
}

// Sorts the chunk's complete lines into a new run; the open line stays.
bool Sorter::writeRun(LineChunk& chunk, uint8_t* writerBuffer)
{
    if (chunk.lines() == 0)
        return !fail(SortError::noConventionalMemory);   // a line the chunk cannot hold
    const uint16_t* sorted = chunk.sort(order);
    RunWriter writer(space, writerBuffer);
    if (failed(writer.begin()))
        return false;
    for (uint16_t i = 0; i < chunk.lines(); ++i)
        if (failed(writer.put(chunk.record(sorted[i]), chunk.recordBytes(sorted[i]))))
            return false;
    RunInfo run;
    if (failed(writer.finish(run)))
        return false;
    run.maxRecord = chunk.maxRecord();
    runs[runCount++] = run;
    ++stats.runs;
    notePeak();
    chunk.restart();
    if (runCount < settings.maxRuns)
        return true;
    // The table is full: merge what frees the most places, in the memory the
    // open line leaves (the input buffer keeps what is not yet split).
    const uintptr_t keep = AlignUp(chunk.bytesUsed());
    uint8_t* start = work.bytes + AlignUp(settings.inputBytes) + keep;   // past the open line
    const Work free = {start, static_cast<uint32_t>(work.bytes + work.size - start)};
    return compact(free);
}

bool Sorter::compact(Work free)
{
    // Half the table at most: a merge of all of it would take the runs of
    // earlier merges along every time.
    const uint16_t half = static_cast<uint16_t>(settings.maxRuns / 2);
    const uint16_t limit = half > 2 ? half : 2;
    const MergeWindow window =
        plan.mostRuns(runs, runCount, free.size - space.blockBytes() - kSlack, limit);
    if (window.count == 0)
        return !fail(SortError::noConventionalMemory);
    ++stats.compactions;
    return mergeWindow(window, free);
}

// Merges until the runs left fit one last merge.
bool Sorter::mergeTowardFinal()
{
    const uint32_t finalBudget = work.size - settings.outputBytes - kSlack;
    const uint32_t budget = work.size - space.blockBytes() - kSlack;
    while (runCount > 1 && plan.need(runs, runCount) > finalBudget) {
        const MergeWindow window = plan.towardFinal(runs, runCount, budget, finalBudget);
        if (window.count == 0)
            return !fail(SortError::noConventionalMemory);
        if (!mergeWindow(window, work))
            return false;
    }
    return true;
}

// Merges runs [first, first + count) into one run in their place.
bool Sorter::mergeWindow(MergeWindow window, Work memory)
{
    RunWriter writer(space, memory.bytes);
    if (failed(writer.begin()))
        return false;
    RunSink sink(writer);
    const uint16_t skip = static_cast<uint16_t>(AlignUp(space.blockBytes()));
    uint16_t longest = 0;
    for (uint16_t i = 0; i < window.count; ++i)
        if (runs[window.first + i].maxRecord > longest)
            longest = runs[window.first + i].maxRecord;
    if (!merge(window.first, window.count, {memory.bytes + skip, memory.size - skip}, sink))
        return false;
    RunInfo run;
    if (failed(writer.finish(run)))
        return false;
    run.maxRecord = longest;
    runs[window.first] = run;
    for (uint16_t i = static_cast<uint16_t>(window.first + 1); i + window.count - 1 < runCount; ++i)
        runs[i] = runs[i + window.count - 1];
    runCount = static_cast<uint16_t>(runCount - window.count + 1);
    ++stats.merges;
    stats.mergedBytes += run.length;
    return true;
}

bool Sorter::mergeToOutput(SortOutput& output)
{
    stats.finalRuns = runCount;
    if (runCount == 0)
        return true;
    OutputSink sink(output, work.bytes, settings.outputBytes);
    const uint16_t skip = static_cast<uint16_t>(AlignUp(settings.outputBytes));
    const bool merged = merge(0, runCount, {work.bytes + skip, work.size - skip}, sink);
    runCount = 0;
    if (!merged) {
        if (result.error == SortError::writeFailed)
            result.dosError = sink.dosError;
        return false;
    }
    if (sink.flush() != SortError::none) {
        result.dosError = sink.dosError;
        return !fail(SortError::writeFailed);
    }
    return true;
}

// a goes out before b: the smaller line, or of equal ones the earlier run's.
// A finished run goes last.
bool Sorter::beats(const RunReader* readers, uint16_t a, uint16_t b) const
{
    if (readers[a].ended())
        return false;
    if (readers[b].ended())
        return true;
    const int16_t c = order.compare(readers[a].line, readers[a].length, readers[b].line,
                                    readers[b].length);
    return c < 0 || (c == 0 && a < b);
}

// Plays the matches below `node` (leaves are count to 2 count - 1): keeps
// each match's loser at its node and returns the winner.
uint16_t Sorter::build(const RunReader* readers, uint16_t* tree, uint16_t count,
                       uint16_t node) const
{
    if (node >= count)
        return static_cast<uint16_t>(node - count);
    const uint16_t left = build(readers, tree, count, static_cast<uint16_t>(2 * node));
    const uint16_t right = build(readers, tree, count, static_cast<uint16_t>(2 * node + 1));
    if (beats(readers, left, right)) {
        tree[node] = right;
        return left;
    }
    tree[node] = left;
    return right;
}

bool Sorter::merge(uint16_t first, uint16_t count, Work memory, LineSink& sink)
{
    RunReader* readers = reinterpret_cast<RunReader*>(memory.bytes);
    uint16_t* tree = reinterpret_cast<uint16_t*>(memory.bytes + count * sizeof(RunReader));
    uint8_t* buffers =
        reinterpret_cast<uint8_t*>(AlignUp(reinterpret_cast<uintptr_t>(tree + count)));
    const uint32_t least = static_cast<uint32_t>(buffers - memory.bytes) +
                           (plan.need(runs + first, count) - static_cast<uint32_t>(count) * kPerRun);
    if (least > memory.size)
        return !fail(SortError::noConventionalMemory);   // the plans never ask for this
    const uint32_t spare = memory.size - least;
    // Each run gets its least buffer and an even share of what is left.
    const uint32_t share = (spare / count) & ~1u;
    for (uint16_t i = 0; i < count; ++i) {
        const RunInfo& run = runs[first + i];
        uint32_t size = plan.buffer(run.maxRecord) + share;
        if (size > 0x7FFE)
            size = 0x7FFE;
        readers[i].start(space, run, buffers, static_cast<uint16_t>(size));
        buffers += size;
    }
    for (uint16_t i = 0; i < count; ++i)
        if (failed(readers[i].advance()))
            return false;

    tree[0] = build(readers, tree, count, 1);
    notePeak();
    for (;;) {
        uint16_t winner = tree[0];
        RunReader& reader = readers[winner];
        if (reader.ended())
            return true;
        if (failed(sink.line(reader.line, reader.length)) || failed(reader.advance()))
            return false;
        // The winner's next line plays its way up against the losers kept.
        for (uint16_t node = static_cast<uint16_t>((winner + count) / 2); node != 0; node /= 2) {
            if (beats(readers, tree[node], winner)) {
                const uint16_t loser = winner;
                winner = tree[node];
                tree[node] = loser;
            }
        }
        tree[0] = winner;
    }
}

void Sorter::finish()
{
    stats.comparisons = order.comparisons;
    stats.moves = space.moves;
    stats.bytesMoved = space.bytesMoved;
    stats.segments = space.segmentCount();
    space.release();
}

uint32_t TableBytes(const SortSettings& settings)
{
    return AlignUp(BlockSpace::TableBytes(settings.space)) +
           AlignUp(static_cast<uint32_t>(settings.maxRuns) * sizeof(RunInfo));
}

}  // namespace

uint32_t ExternalSortMinimumMemory(const SortSettings& settings)
{
    const MergePlan plan(kPerRun, static_cast<uint16_t>(EvenUp(settings.minReadBytes)));
    const uint32_t longest = static_cast<uint32_t>(settings.maxLine) + kRecordHeader;
    const uint32_t block = settings.space.blockBytes;
    const uint32_t output = settings.outputBytes > block ? settings.outputBytes : block;
    const uint32_t twoRuns = 2 * plan.need(static_cast<uint16_t>(longest)) + kSlack;
    // Forming: the input buffer, two of the longest lines, the writer. A
    // merge while forming: one open line kept beside a writer and two runs.
    // The other merges: a writer or the output buffer beside two runs.
    const uint32_t input = AlignUp(settings.inputBytes);
    const uint32_t forming = input + 2 * (longest + 4) + block;
    const uint32_t compacting = input + AlignUp(longest) + AlignUp(block) + twoRuns;
    const uint32_t merging = output + twoRuns;
    uint32_t most = forming > compacting ? forming : compacting;
    if (merging > most)
        most = merging;
    return TableBytes(settings) + AlignUp(most) + 2 * kAlignment;
}

SortResult ExternalSort(const SortSettings& settings, uint8_t* memory, uint16_t memoryBytes,
                        SortInput& input, SortOutput& output, SortStats& stats)
{
    stats = SortStats();
    SortResult result;
    if (memoryBytes < ExternalSortMinimumMemory(settings) || settings.maxRuns < 2) {
        result.error = SortError::noConventionalMemory;
        return result;
    }
    if (!XmsInit()) {
        result.error = SortError::noDriver;
        result.xmsError = static_cast<uint8_t>(XmsTakeStatus());
        return result;
    }
    uint8_t* tables = reinterpret_cast<uint8_t*>(AlignUp(reinterpret_cast<uintptr_t>(memory)));
    uint8_t* workStart = tables + TableBytes(settings);
    const Work work = {workStart, static_cast<uint32_t>(memory + memoryBytes - workStart) &
                                      ~static_cast<uint32_t>(kAlignment - 1)};

    Sorter sorter(settings, tables, work, input, stats);
    if (sorter.form() && sorter.mergeTowardFinal())
        sorter.mergeToOutput(output);
    sorter.finish();
    return sorter.result;
}
