#include "external_sort.h"

#include "head_pieces.h"
#include "line_chunk.h"
#include "line_order.h"
#include "merge_plan.h"
#include "run_streams.h"
#include "tick_source.h"
#include "xms.h"

namespace {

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

// A run in a merge: its reader, the key prefix of the reader's line, and
// its leaf's place in the tree of losers. Where every line comes whole, the
// line's code too (LineOrder::code): against the line that went out last,
// or against the line that beat it in its match, so that equal prefixes
// are told apart by the codes, and only equal codes go on to the bytes.
struct MergeLeaf {
    RunReader reader;
    uint32_t key;       // LineOrder::prefix of the line; kEnded once the run is over
    uint32_t code;
    uint16_t parent;    // the node above the leaf
    uint16_t levels;    // the nodes from there up: the comparisons of one replay
};

// An ended run's key: no line's is greater, and on equal keys the ended run
// loses.
constexpr uint32_t kEnded = 0xFFFFFFFF;

// The code of a head whose prefix is that of the line out last, not worked
// out yet: only a tie of its prefix needs it (sorted input has many such
// heads and few ties), and it is worked out then, in the same replay.
constexpr uint32_t kCodePending = LineOrder::kNoCode - 1;

// A leaf and its place in the tree.
constexpr uint16_t kPerRun = static_cast<uint16_t>(AlignUp(sizeof(MergeLeaf) + sizeof(MergeLeaf*)));

// A merge with lines in pieces reads two lines ahead at a time to compare
// them, each in moves of up to four of the least buffers: lines of thousands
// of bytes may share long beginnings.
uint16_t HeadScratch(const SortSettings& settings)
{
    return static_cast<uint16_t>(AlignUp(4 * EvenUp(settings.minReadBytes) + 8));
}

// Records longer than this come into a merge's buffers in pieces.
uint16_t WholeRecord(const SortSettings& settings)
{
    return static_cast<uint16_t>(8u * settings.wholeRecord8);
}

MergePlan PlanFor(const SortSettings& settings)
{
    return MergePlan(kPerRun, static_cast<uint16_t>(EvenUp(settings.minReadBytes)),
                     WholeRecord(settings), static_cast<uint16_t>(2 * HeadScratch(settings)));
}

// What a merge of two runs of the longest records needs, were they read
// whole: more than a merge in pieces needs, so the runs are formed alike
// whichever way they are merged.
uint32_t TwoWholeRuns(const SortSettings& settings)
{
    const MergePlan whole(kPerRun, static_cast<uint16_t>(EvenUp(settings.minReadBytes)));
    return 2 * whole.need(static_cast<uint16_t>(settings.maxLine + kRecordHeader));
}

// What a merge while forming needs above the bytes still pending: a writer's
// block and two runs of the longest records.
uint32_t CompactionReserve(const SortSettings& settings)
{
    return AlignUp(WriterBytes(settings.space.blockBytes)) + TwoWholeRuns(settings) + kSlack +
           kAlignment;
}

// The output buffer of the last merge grows to this when the runs leave room:
// DOS charges for every write.
constexpr uint32_t kMostOutput = 16384;

// Conventional memory apart from the tables: the work area's layouts.
//   forming:  | line chunk: the input as read, entries ........ | run writer |
//   merging:  | writer or output buffer | leaves | tree | run buffers ...... |
// A merge made while forming takes the chunk's free part and the writer's room.
struct Work {
    uint8_t* bytes;
    uint32_t size;
};

// The merge's output: a new run, or the sorted lines with their line ends.
class RunSink {
public:
    explicit RunSink(RunWriter& runWriter) : writer(runWriter) {}
    SortError line(const uint8_t* bytes, uint16_t length) { return writer.put(bytes, length); }
    // The reader's line.
    SortError line(RunReader& reader)
    {
        if (reader.whole())
            return writer.put(reader.line, reader.length);
        return lineInPieces(reader);
    }

private:
    SortError lineInPieces(RunReader& reader);

    RunWriter& writer;
};

// The part in the reader's buffer, then the rest straight into the writer's.
SortError RunSink::lineInPieces(RunReader& reader)
{
    if (const SortError error = writer.putHeader(reader.length); error != SortError::none)
        return error;
    if (const SortError error = writer.putBytes(reader.line, reader.have());
        error != SortError::none)
        return error;
    while (reader.rest != 0) {
        uint8_t* at;
        uint16_t room;
        if (const SortError error = writer.room(at, room); error != SortError::none)
            return error;
        uint16_t got;
        if (room >= 2) {
            if (const SortError error = reader.readRest(at, room, got); error != SortError::none)
                return error;
            writer.wrote(got);
        } else {
            uint8_t two[2];
            if (const SortError error = reader.readRest(two, 2, got); error != SortError::none)
                return error;
            if (const SortError error = writer.putBytes(two, got); error != SortError::none)
                return error;
        }
    }
    return SortError::none;
}

class OutputSink {
public:
    // lineEnd: 1 or 2 bytes.
    OutputSink(SortOutput& sortOutput, uint8_t* bytes, uint16_t bytesSize, const char* lineEnd)
        : output(sortOutput), buffer(bytes), size(bytesSize)
    {
        end[0] = static_cast<uint8_t>(lineEnd[0]);
        end[1] = static_cast<uint8_t>(lineEnd[1]);
        endLength = end[1] == 0 ? 1 : 2;
    }

    // The reader's line.
    SortError line(RunReader& reader)
    {
        if (reader.whole())
            return line(reader.line, reader.length);
        return lineInPieces(reader);
    }

    SortError line(const uint8_t* bytes, uint16_t length)
    {
        // Room for the line and two bytes of line end, whichever it is.
        if (length + 2u > static_cast<uint16_t>(size - used))
            return lineAcross(bytes, length);
        __builtin_memcpy(buffer + used, bytes, length);
        used = static_cast<uint16_t>(used + length);
        buffer[used] = end[0];
        buffer[used + 1] = end[1];
        used = static_cast<uint16_t>(used + endLength);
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
    // A line that fills the buffer on its way in.
    SortError lineAcross(const uint8_t* bytes, uint16_t length)
    {
        if (const SortError error = copy(bytes, length); error != SortError::none)
            return error;
        return copy(end, endLength);
    }

    // The part in the reader's buffer, then the rest straight into the buffer.
    SortError lineInPieces(RunReader& reader)
    {
        if (const SortError error = copy(reader.line, reader.have()); error != SortError::none)
            return error;
        while (reader.rest != 0) {
            if (size - used < 2)
                if (const SortError error = flush(); error != SortError::none)
                    return error;
            uint16_t got;
            if (const SortError error = reader.readRest(buffer + used, size - used, got);
                error != SortError::none)
                return error;
            used = static_cast<uint16_t>(used + got);
        }
        return copy(end, endLength);
    }

    SortError copy(const uint8_t* bytes, uint16_t length)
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
        return SortError::none;
    }

    SortOutput& output;
    uint8_t* buffer;
    uint16_t size;
    uint16_t used = 0;
    uint8_t end[2];
    uint16_t endLength;
};

class Sorter {
public:
    Sorter(const SortSettings& given, uint8_t* tables, Work area, SortInput& in,
           SortStats& counts)
        : settings(given),
          order(given.column, given.reverse),
          space(given.space, tables, given.spill),
          plan(PlanFor(given)),
          diskPlan(kPerRun, WriterBytes(given.space.blockBytes)),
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
    // The next merge after the input of the runs in `table`, or last.
    struct Step {
        bool last;                // the runs fit the last merge
        MergeWindow window;       // count 0: no window fits the memory
    };
    Step nextAfterInput(const RunInfo* table, uint16_t count, uint16_t onDisk) const;
    uint32_t plannedAfterInput() const;
    static void watchMoves(void* sorter);

    bool writeRun(LineChunk& chunk, uint8_t* writerBuffer);
    bool compact(Work free);
    bool spill(Work free, uint16_t pending);
    uint32_t spillToDisk(uint32_t spilled, uint16_t pending) const;
    bool mergeWindow(MergeWindow window, Work memory, uint32_t diskBytes = 0);
    uint32_t lastOutputBytes(uint16_t onDisk) const;
    template <class Sink>
    bool merge(uint16_t first, uint16_t count, Work memory, Sink& sink);
    // The merge's steps: all lines whole, by their codes (kCoded), or lines
    // that may come in pieces, by their prefixes.
    template <bool kCoded, class Sink>
    bool play(MergeLeaf** tree, Sink& sink);
    bool advance(MergeLeaf& leaf);
    bool advanceCoded(MergeLeaf& leaf);
    uint32_t codeAgainst(const RunReader& reader) const;
    // Whether a goes out before b: the prefixes, then the codes, then the bytes.
    template <bool kCoded>
    bool beats(MergeLeaf* a, MergeLeaf* b, uint32_t keyB, uint32_t codeB)
    {
        if (a->key != keyB)
            return a->key < keyB;
        if (kCoded && a->code != codeB)
            return a->code < codeB;
        return beatsOnTie<kCoded>(a, b);
    }
    template <bool kCoded>
    bool beatsOnTie(MergeLeaf* a, MergeLeaf* b);
    bool beatsOnCode(MergeLeaf* a, MergeLeaf* b);
    bool beatsOnCodes(MergeLeaf* other, MergeLeaf* head);
    int16_t compareInPieces(const RunReader& a, const RunReader& b);
    template <bool kCoded>
    MergeLeaf* build(MergeLeaf* leaves, MergeLeaf** tree, uint16_t count, uint16_t node);

    const SortSettings& settings;
    LineOrder order;
    BlockSpace space;
    MergePlan plan;
    MergePlan diskPlan;         // a writer's buffer at least: reads of the file of 4 KB or a block
    RunInfo* runs;
    uint16_t runCount = 0;
    uint16_t mergedRuns = 0;    // the table's first runs, made by compactions
    uint16_t diskRuns = 0;      // the table's first runs, written to the file by spills
    uint32_t diskTakesSeen = 0; // the space's diskTakes after the last spill
    uint16_t memoryOfDiskRuns = 0; // blocks of extended memory the runs on disk hold
    uint32_t readStart = 0;     // the space's bytesRead when the merges after the input began
    uint32_t plannedBytes = 0;  // what they read, about
    uint32_t comparisons = 0;   // those the prefixes decided too
    uint8_t* scratch = nullptr; // the merge's: lines in pieces read ahead, or the line last out
    const uint8_t* last = nullptr;   // the line out last, for a pending code
    uint16_t lastLength = 0;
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
        if (error == SortError::tempCreateFailed || error == SortError::tempWriteFailed ||
            error == SortError::tempReadFailed)
            result.dosError = space.dosError;
    }
    return true;
}

// Reads the whole input into runs.
bool Sorter::form()
{
    const uint32_t chunkBytes = work.size - WriterBytes(space.blockBytes());
    uint8_t* writerBuffer = work.bytes + chunkBytes;
    // Pending bytes stay below this, so that a merge while forming (after a
    // run is written) finds the memory it needs above them.
    const uint32_t reserve = CompactionReserve(settings);
    LineChunk chunk(work.bytes, static_cast<uint16_t>(chunkBytes), settings.maxLine,
                    static_cast<uint16_t>(work.size - reserve), order);

    for (;;) {
        switch (chunk.split()) {
        case LineChunk::Step::needInput: {
            const uint16_t room = chunk.readRoom(settings.inputBytes);
            if (room == 0) {
                if (!writeRun(chunk, writerBuffer))
                    return false;
                break;
            }
            uint16_t got = 0;
            if (const uint16_t error = input.read(chunk.readPlace(), room, got)) {
                result.dosError = error;
                return !fail(SortError::readFailed);
            }
            stats.inputBytes += got;
            if (settings.progress != nullptr)
                settings.progress->reading(stats.inputBytes);
            if (got == 0)
                chunk.endInput();
            else
                chunk.received(got);
            break;
        }
        case LineChunk::Step::full:
            if (!writeRun(chunk, writerBuffer))
                return false;
            break;
        case LineChunk::Step::tooLong:
            result.line = stats.lines + chunk.lines() + 1;
            return !fail(SortError::lineTooLong);
        case LineChunk::Step::done:
            return chunk.lines() == 0 || writeRun(chunk, writerBuffer);
        }
    }
}

// Sorts the chunk's complete lines into a new run; pending stays.
bool Sorter::writeRun(LineChunk& chunk, uint8_t* writerBuffer)
{
    if (chunk.lines() == 0)
        return !fail(SortError::noConventionalMemory);   // a line the chunk cannot hold
    const uint16_t* sorted = chunk.sort();
    comparisons += chunk.comparisons;
    chunk.comparisons = 0;
    RunWriter writer(space, writerBuffer);
    if (failed(writer.begin()))
        return false;
    for (uint16_t i = 0; i < chunk.lines(); ++i)
        if (failed(writer.put(chunk.line(sorted[i]), chunk.length(sorted[i]))))
            return false;
    RunInfo run;
    if (failed(writer.finish(run)))
        return false;
    run.maxRecord = chunk.maxRecord();
    runs[runCount++] = run;
    ++stats.runs;
    stats.lines += chunk.lines();
    chunk.restart();
    // A merge now works in the memory above the bytes still pending.
    uint8_t* start = work.bytes + AlignUp(chunk.bytesUsed());
    const Work free = {start, static_cast<uint32_t>(work.bytes + work.size - start)};
    // The table is full: merge what frees the most places.
    if (runCount == settings.maxRuns && !compact(free))
        return false;
    // Blocks went to the file: extended memory is full.
    return space.diskTakes == diskTakesSeen || spill(free, chunk.bytesUsed());
}

bool Sorter::compact(Work free)
{
    // Half the table at most: a merge of all of it would take the runs of
    // earlier merges along every time.
    const uint16_t half = static_cast<uint16_t>(settings.maxRuns / 2);
    const uint16_t limit = half > 2 ? half : 2;
    const uint32_t budget = free.size - WriterBytes(space.blockBytes()) - kSlack;
    // The runs formed from the input since the last compaction, from the
    // first on: so the merged runs stay together at the front of the table,
    // in the order of their input, and none of them is merged again here.
    MergeWindow window =
        plan.leading(runs + mergedRuns, static_cast<uint16_t>(runCount - mergedRuns), budget, limit);
    window.first = static_cast<uint16_t>(window.first + mergedRuns);
    if (window.count < 2) {
        // Past the runs on disk, which only the merges after the input read.
        window = plan.mostRuns(runs + diskRuns, static_cast<uint16_t>(runCount - diskRuns),
                               budget, limit);
        window.first = static_cast<uint16_t>(window.first + diskRuns);
        mergedRuns = diskRuns;   // no longer known; only a cost
    } else {
        ++mergedRuns;
    }
    if (window.count == 0)
        return !fail(SortError::noConventionalMemory);
    ++stats.compactions;
    const uint32_t start = TickPlatformRead();
    const bool merged = mergeWindow(window, free);
    stats.ticksMerging += TickPlatformRead() - start;
    return merged;
}

// The output buffer the last merge is planned with. When the lines average
// more than a run's buffer holds whole, they go from extended memory straight
// into the output buffer, and it takes half the memory: the writes and moves
// grow with it, and a run needs little more than a line's first bytes. With
// runs on disk, whose buffers are a block each, the least.
uint32_t Sorter::lastOutputBytes(uint16_t onDisk) const
{
    const uint32_t least = settings.outputBytes;
    if (onDisk > 0 || stats.lines == 0 || stats.inputBytes / stats.lines <= WholeRecord(settings))
        return least;
    const uint32_t half = (work.size / 2) & ~(kAlignment - 1);
    return half > least ? half : least;
}

// value * numerator / denominator, rounded up, without 64-bit arithmetic
// (which DOS's build lacks): the ratio to 1/256, which is close enough for an
// estimate; 0xFFFFFFFF when the result does not fit.
uint32_t ScaleUp(uint32_t value, uint32_t numerator, uint32_t denominator)
{
    const uint32_t ratio = numerator <= 0xFFFFFFu ? (numerator << 8) / denominator + 1
                           : denominator >= 256   ? numerator / (denominator >> 8) + 1
                                                  : 0;
    if (ratio == 0 || ratio > 0xFFFFFFu || (value >> 8) > 0xFFFFFFFFu / ratio - 1)
        return 0xFFFFFFFFu;
    return (value >> 8) * ratio + (((value & 0xFFu) * ratio + 255u) >> 8);
}

// How much of a spill's run goes to the file: all of it where the input's
// size is not known. Else only what the rest of the input will not find in
// extended memory: its records, expected at the rate of those so far, in
// blocks, and a block more for each run they make (its last, partly filled,
// or the one the merge after the input holds of it until it is read), and a
// few. A rest that makes more records than expected spills again, for the
// difference.
uint32_t Sorter::spillToDisk(uint32_t spilled, uint16_t pending) const
{
    if (settings.inputSize < 0)
        return spilled;
    uint32_t records = 0;
    for (uint16_t i = 0; i < runCount; ++i)
        records += runs[i].length;
    const uint32_t consumed = stats.inputBytes - pending;
    const uint32_t size = static_cast<uint32_t>(settings.inputSize);
    if (records == 0 || consumed == 0 || stats.runs == 0)
        return spilled;
    const uint32_t expected = ScaleUp(size > consumed ? size - consumed : 0, records, consumed);
    const uint32_t payload = space.payloadBytes();
    const uint32_t perRun = records / stats.runs + 1;
    const uint32_t needed = expected / payload + expected / perRun + 5;
    // Extended memory the spill's run may keep: what the runs on disk do not
    // hold, less what the rest needs.
    const uint32_t free = static_cast<uint32_t>(space.memoryBlocks() - memoryOfDiskRuns);
    const uint32_t kept = free > needed ? (free - needed) * payload : 0;
    return spilled > kept ? spilled - kept : 0;
}

// Extended memory is full: the runs formed since the last spill become one
// run in their place, which goes to the file (all of it, or as much as the
// input's rest needs of extended memory): their blocks in extended memory
// are free for the next runs. Its part in the file comes last, when the
// merge has read most of the run that filled extended memory, whose blocks
// in the file it then takes again.
bool Sorter::spill(Work free, uint16_t pending)
{
    const uint32_t start = TickPlatformRead();
    const uint32_t budget = free.size - WriterBytes(space.blockBytes()) - kSlack;
    bool merged = true;
    // Until they fit one merge, windows of them merge in extended memory
    // (where that is short, into the file too).
    for (;;) {
        const uint16_t count = static_cast<uint16_t>(runCount - diskRuns);
        if (plan.need(runs + diskRuns, count) <= budget)
            break;
        MergeWindow window = plan.towardFinal(runs + diskRuns, count, budget, budget);
        if (window.count == 0)
            return !fail(SortError::noConventionalMemory);
        window.first = static_cast<uint16_t>(window.first + diskRuns);
        if (!(merged = mergeWindow(window, free)))
            break;
    }
    if (merged && runCount > diskRuns) {
        uint32_t spilled = 0;
        for (uint16_t i = diskRuns; i < runCount; ++i)
            spilled += runs[i].length;
        merged = mergeWindow({diskRuns, static_cast<uint16_t>(runCount - diskRuns)}, free,
                             spillToDisk(spilled, pending));
        if (merged) {
            ++diskRuns;
            ++stats.spills;
        }
    }
    // A full table must not be one of runs on disk: half of it at most,
    // merged with the file's buffers.
    while (merged && diskRuns > settings.maxRuns / 2) {
        const MergeWindow window = diskPlan.mostRuns(runs, diskRuns, budget, diskRuns);
        if (window.count < 2)
            return !fail(SortError::noConventionalMemory);
        merged = mergeWindow(window, free, RunWriter::kAllOnDisk);
    }
    mergedRuns = diskRuns;
    diskTakesSeen = space.diskTakes;
    memoryOfDiskRuns = space.memoryInUse();
    stats.ticksMerging += TickPlatformRead() - start;
    return merged;
}

// The next merge after the input. Without runs on disk, as long as the runs
// need more memory than the last merge has, the window towardFinal chooses.
// With runs on disk, first the runs in extended memory become one, and then
// the runs merge until each has a buffer of a block in the last merge.
Sorter::Step Sorter::nextAfterInput(const RunInfo* table, uint16_t count, uint16_t onDisk) const
{
    const uint32_t finalBudget = work.size - lastOutputBytes(onDisk) - kSlack;
    const uint32_t budget = work.size - WriterBytes(space.blockBytes()) - kSlack;
    const uint16_t inMemory = static_cast<uint16_t>(count - onDisk);
    if (onDisk > 0 && inMemory > 1) {
        MergeWindow window = {onDisk, inMemory};
        if (plan.need(table + onDisk, inMemory) > budget) {
            window = plan.towardFinal(table + onDisk, inMemory, budget, budget);
            window.first = static_cast<uint16_t>(window.first + onDisk);
        }
        return {false, window};
    }
    const MergePlan& use = onDisk > 0 ? diskPlan : plan;
    if (count > 1 && use.need(table, count) > finalBudget)
        return {false, use.towardFinal(table, count, budget, finalBudget)};
    return {true, {}};
}

// Puts one run of the window's bytes in the place of its runs; counts the
// runs on disk, the table's first onDisk, anew (a merge that takes one of
// them along writes a run that counts as on disk).
void Collapse(RunInfo* table, uint16_t& count, uint16_t& onDisk, MergeWindow window,
              const RunInfo& merged)
{
    table[window.first] = merged;
    for (uint16_t i = static_cast<uint16_t>(window.first + 1); i + window.count - 1 < count; ++i)
        table[i] = table[i + window.count - 1];
    count = static_cast<uint16_t>(count - window.count + 1);
    if (window.first < onDisk) {
        const uint16_t kept = static_cast<uint16_t>(onDisk - (window.count - 1));
        onDisk = window.first + 1 > kept ? static_cast<uint16_t>(window.first + 1) : kept;
    }
}

// What the merges after the input read, the last one's all runs included:
// the steps of nextAfterInput played on a copy of the table, in the work
// area (free once the input is read).
uint32_t Sorter::plannedAfterInput() const
{
    RunInfo* table = reinterpret_cast<RunInfo*>(work.bytes);
    for (uint16_t i = 0; i < runCount; ++i)
        table[i] = runs[i];
    uint16_t count = runCount;
    uint16_t onDisk = diskRuns;
    uint32_t bytes = 0;
    for (;;) {
        const Step step = nextAfterInput(table, count, onDisk);
        if (step.last || step.window.count == 0)
            break;
        RunInfo merged = {0, kNoBlock, 0};
        for (uint16_t i = 0; i < step.window.count; ++i) {
            const RunInfo& run = table[step.window.first + i];
            merged.length += run.length;
            if (run.maxRecord > merged.maxRecord)
                merged.maxRecord = run.maxRecord;
        }
        bytes += merged.length;
        Collapse(table, count, onDisk, step.window, merged);
    }
    for (uint16_t i = 0; i < count; ++i)
        bytes += table[i].length;
    return bytes;
}

void Sorter::watchMoves(void* context)
{
    Sorter& sorter = *static_cast<Sorter*>(context);
    sorter.settings.progress->merging(sorter.space.bytesRead - sorter.readStart,
                                      sorter.plannedBytes);
}

// Merges until the runs left fit one last merge.
bool Sorter::mergeTowardFinal()
{
    if (settings.progress != nullptr) {
        plannedBytes = plannedAfterInput();
        readStart = space.bytesRead;
        space.afterMove = watchMoves;
        space.afterMoveContext = this;
        settings.progress->merging(0, plannedBytes);
    }
    for (;;) {
        const Step step = nextAfterInput(runs, runCount, diskRuns);
        if (step.last)
            return true;
        if (step.window.count == 0)
            return !fail(SortError::noConventionalMemory);
        if (!mergeWindow(step.window, work))
            return false;
    }
}

// Merges runs [first, first + count) into one run in their place, diskBytes
// of it in blocks of the file (RunWriter).
bool Sorter::mergeWindow(MergeWindow window, Work memory, uint32_t diskBytes)
{
    uint16_t longest = 0;
    uint32_t bytes = 0;
    for (uint16_t i = 0; i < window.count; ++i) {
        if (runs[window.first + i].maxRecord > longest)
            longest = runs[window.first + i].maxRecord;
        bytes += runs[window.first + i].length;
    }
    RunWriter writer(space, memory.bytes, diskBytes, bytes);
    if (failed(writer.begin()))
        return false;
    RunSink sink(writer);
    const uint16_t skip = static_cast<uint16_t>(AlignUp(WriterBytes(space.blockBytes())));
    if (!merge(window.first, window.count, {memory.bytes + skip, memory.size - skip}, sink))
        return false;
    RunInfo run;
    if (failed(writer.finish(run)))
        return false;
    run.maxRecord = longest;
    Collapse(runs, runCount, diskRuns, window, run);
    ++stats.merges;
    stats.mergedBytes += run.length;
    return true;
}

bool Sorter::mergeToOutput(SortOutput& output)
{
    stats.finalRuns = runCount;
    if (runCount == 0)
        return true;
    // The output buffer takes what the runs' least buffers leave, up to a
    // limit; with runs on disk, what buffers of a block leave.
    uint32_t outputBytes = lastOutputBytes(diskRuns);
    const MergePlan& use = diskRuns > 0 ? diskPlan : plan;
    const uint32_t least = outputBytes + use.need(runs, runCount) + kSlack;
    if (work.size > least && outputBytes < kMostOutput) {
        const uint32_t more = work.size - least;
        outputBytes += more < kMostOutput - outputBytes ? more : kMostOutput - outputBytes;
        outputBytes &= ~(kAlignment - 1);
    }
    OutputSink sink(output, work.bytes, static_cast<uint16_t>(outputBytes), settings.lineEnd);
    const uint32_t skip = AlignUp(outputBytes);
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
    if (const uint16_t error = output.flush()) {
        result.dosError = error;
        return !fail(SortError::writeFailed);
    }
    return true;
}

// The leaf's next line and its key; false when the read failed.
bool Sorter::advance(MergeLeaf& leaf)
{
    RunReader& reader = leaf.reader;
    if (failed(reader.advance()))
        return false;
    if (reader.ended())
        leaf.key = kEnded;
    else if (reader.whole())
        leaf.key = order.prefix(reader.line, reader.length);
    else if (failed(HeadPrefix(order, reader, scratch, HeadScratch(settings), leaf.key)))
        return false;
    return true;
}

// The same where every line comes whole, and the line's code against the
// one before it in its run, which went out last (pending while the prefixes
// are the same: the line before is kept in `last` for it).
bool Sorter::advanceCoded(MergeLeaf& leaf)
{
    RunReader& reader = leaf.reader;
    lastLength = reader.length;
    if (failed(reader.advanceKeeping(scratch, last)))
        return false;
    if (reader.ended()) {
        leaf.key = kEnded;
        leaf.code = LineOrder::kNoCode;   // after every line's, when prefixes are equal
        return true;
    }
    const uint32_t key = order.prefix(reader.line, reader.length);
    if (key != leaf.key) {
        leaf.key = key;
        leaf.code = LineOrder::kOutsidePrefix;
        return true;
    }
    leaf.code = kCodePending;
    return true;
}

// The code of the reader's line against the line out last, whose prefix is
// the same. Apart, so that lines with other prefixes pay nothing for it.
__attribute__((noinline)) uint32_t Sorter::codeAgainst(const RunReader& reader) const
{
    return order.code(reader.line, reader.length,
                      order.firstDifference(last, lastLength, reader.line, reader.length, 4));
}

// a goes out before b, their keys being equal: the smaller line, or of equal
// ones the earlier run's (the leaves lie in run order). A finished run goes last.
template <bool kCoded>
bool Sorter::beatsOnTie(MergeLeaf* a, MergeLeaf* b)
{
    if (a->reader.ended())
        return false;
    if (b->reader.ended())
        return true;
    if (kCoded)
        return beatsOnCode(a, b);
    const int16_t c =
        a->reader.whole() && b->reader.whole()
            ? order.compareTied(a->reader.line, a->reader.length, b->reader.line,
                                b->reader.length)
            : compareInPieces(a->reader, b->reader);
    return c < 0 || (c == 0 && a < b);
}

// Whether `other` goes out before the head playing its way up, their
// prefixes being equal: their codes tell, or the bytes where those are equal.
// Only the head's code may be pending (every other line in the tree went
// after the line out last: its prefix is not that line's, or its code was
// worked out against it).
bool Sorter::beatsOnCodes(MergeLeaf* other, MergeLeaf* head)
{
    if (head->code == kCodePending)
        head->code = codeAgainst(head->reader);
    if (other->code != head->code)
        return other->code < head->code;
    return beatsOnTie<true>(other, head);
}

// Equal prefixes and codes against the same line: the bytes past where the
// codes say tell them apart. The loser then gets its code
// against the winner, where their keys first differ. (Where prefixes differ,
// the loser's code needs no change: every line in the merge goes after the
// one out last, so the loser's prefix is not that line's, and its code is
// kOutsidePrefix against either.)
bool Sorter::beatsOnCode(MergeLeaf* a, MergeLeaf* b)
{
    if (order.codeEnds(a->code))
        return a < b;   // equal keys, each one's code the other's against it
    ++order.comparisons;
    const RunReader& ra = a->reader;
    const RunReader& rb = b->reader;
    const uint8_t* keyA = ra.line + order.keyStart(ra.length);
    const uint8_t* keyB = rb.line + order.keyStart(rb.length);
    const uint16_t lengthA = order.keyLength(ra.length);
    const uint16_t lengthB = order.keyLength(rb.length);
    const uint16_t common = lengthA < lengthB ? lengthA : lengthB;
    uint16_t at = static_cast<uint16_t>(LineOrder::codeAt(a->code) + 1);
    if (at < common)
        at = static_cast<uint16_t>(at + LineOrder::sameBytes(keyA + at, keyB + at,
                                                              static_cast<uint16_t>(common - at)));
    else
        at = common;
    const uint16_t valueA = order.keyValue(keyA, lengthA, at);
    const uint16_t valueB = order.keyValue(keyB, lengthB, at);
    const bool first = valueA < valueB || (valueA == valueB && a < b);
    if (first)
        b->code = LineOrder::codeOf(at, valueB);
    else
        a->code = LineOrder::codeOf(at, valueA);
    return first;
}

// Lines not both in their buffers: the rest read ahead into the scratch. A
// failed read is the result at once (the driver's code is the last move's);
// the merge stops before its next line, and the order given is of no account.
int16_t Sorter::compareInPieces(const RunReader& a, const RunReader& b)
{
    const uint16_t size = HeadScratch(settings);
    HeadPieces pa(a, order.keyStart(a.length), scratch, size);
    HeadPieces pb(b, order.keyStart(b.length), scratch + size, size);
    const int16_t c = order.compare(pa, a.length, pb, b.length);
    failed(pa.error);
    failed(pb.error);
    return c;
}

// Plays the matches below `node` (leaves are count to 2 count - 1): keeps
// each match's loser at its node and returns the winner.
template <bool kCoded>
MergeLeaf* Sorter::build(MergeLeaf* leaves, MergeLeaf** tree, uint16_t count, uint16_t node)
{
    if (node >= count)
        return leaves + (node - count);
    MergeLeaf* const left = build<kCoded>(leaves, tree, count, static_cast<uint16_t>(2 * node));
    MergeLeaf* const right =
        build<kCoded>(leaves, tree, count, static_cast<uint16_t>(2 * node + 1));
    ++comparisons;
    if (beats<kCoded>(left, right, right->key, right->code)) {
        tree[node] = right;
        return left;
    }
    tree[node] = left;
    return right;
}

template <class Sink>
bool Sorter::merge(uint16_t first, uint16_t count, Work memory, Sink& sink)
{
    MergeLeaf* leaves = reinterpret_cast<MergeLeaf*>(memory.bytes);
    MergeLeaf** tree = reinterpret_cast<MergeLeaf**>(memory.bytes + count * sizeof(MergeLeaf));
    // | leaves | tree | scratch | buffers ... |
    scratch = reinterpret_cast<uint8_t*>(AlignUp(reinterpret_cast<uintptr_t>(tree + count)));
    uint16_t longest = 0;
    uint32_t leastBuffers = 0;
    for (uint16_t i = 0; i < count; ++i) {
        const uint16_t maxRecord = runs[first + i].maxRecord;
        leastBuffers += plan.buffer(maxRecord);
        if (maxRecord > longest)
            longest = maxRecord;
    }
    uint8_t* buffers = scratch + plan.scratchFor(longest);
    const uint32_t least = static_cast<uint32_t>(buffers - memory.bytes) + leastBuffers;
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
        MergeLeaf& leaf = leaves[i];
        leaf.reader.start(space, run, buffers, static_cast<uint16_t>(size));
        leaf.parent = static_cast<uint16_t>((i + count) / 2);
        leaf.levels = 0;
        for (uint16_t node = leaf.parent; node != 0; node /= 2)
            ++leaf.levels;
        buffers += size;
    }
    const bool coded = !plan.inPieces(longest);
    for (uint16_t i = 0; i < count; ++i) {
        MergeLeaf& leaf = leaves[i];
        if (!advance(leaf))
            return false;
        // The first lines are coded against no line: from their first byte.
        leaf.code = leaf.reader.ended() ? LineOrder::kNoCode : LineOrder::kOutsidePrefix;
    }
    if (coded) {
        tree[0] = build<true>(leaves, tree, count, 1);
        return play<true>(tree, sink);
    }
    tree[0] = build<false>(leaves, tree, count, 1);
    return play<false>(tree, sink);
}

template <bool kCoded, class Sink>
bool Sorter::play(MergeLeaf** tree, Sink& sink)
{
    for (;;) {
        if (!kCoded && result.error != SortError::none)
            return false;   // a comparison in pieces failed
        MergeLeaf* winner = tree[0];
        RunReader& reader = winner->reader;
        if (reader.ended())
            return true;
        if (kCoded) {
            if (failed(sink.line(reader.line, reader.length)) || !advanceCoded(*winner))
                return false;
        } else if (failed(sink.line(reader)) || !advance(*winner)) {
            return false;
        }
        comparisons += winner->levels;
        // The winner's next line plays its way up against the losers kept.
        // (The node is as wide as a pointer: it indexes the tree as it is.)
        uint32_t key = winner->key;
        for (size_t node = winner->parent; node != 0; node /= 2) {
            MergeLeaf* const other = tree[node];
            const uint32_t otherKey = other->key;
            if (otherKey != key) {
                if (otherKey > key)
                    continue;
            } else if (!(kCoded ? beatsOnCodes(other, winner) : beatsOnTie<false>(other, winner))) {
                continue;
            }
            tree[node] = winner;
            winner = other;
            key = otherKey;
        }
        tree[0] = winner;
    }
}

void Sorter::finish()
{
    stats.comparisons = comparisons;
    stats.tieComparisons = order.comparisons;
    stats.moves = space.moves;
    stats.bytesMoved = space.bytesMoved;
    stats.segments = space.segmentCount();
    stats.peakBlocks = space.peakInUse();
    stats.peakDiskBlocks = space.peakDiskInUse();
    stats.memoryBlocks = space.memoryBlocks();
    stats.diskMoves = space.diskMoves;
    stats.diskBytesMoved = space.diskBytesMoved;
    space.afterMove = nullptr;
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
    const uint32_t longest = static_cast<uint32_t>(settings.maxLine) + kRecordHeader;
    const uint32_t block = WriterBytes(settings.space.blockBytes);
    const uint32_t output = settings.outputBytes > block ? settings.outputBytes : block;
    const uint32_t twoRuns = TwoWholeRuns(settings) + kSlack;
    // Forming: pending bytes of a line of the longest with its CR LF and a
    // read more, and above them room for a merge while forming. The other
    // merges: a writer or the output buffer beside two runs.
    const uint32_t forming = CompactionReserve(settings) + longest + LineChunk::kLeastRead;
    const uint32_t merging = output + twoRuns;
    const uint32_t most = forming > merging ? forming : merging;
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
    // The phases' ticks, for the measurements: the merges made while
    // forming count as merging.
    uint32_t ticks = TickPlatformRead();
    const auto phase = [&ticks](uint32_t& spent) {
        const uint32_t now = TickPlatformRead();
        spent += now - ticks;
        ticks = now;
    };
    if (sorter.form()) {
        phase(stats.ticksForming);
        stats.ticksForming -= stats.ticksMerging;
        if (sorter.mergeTowardFinal()) {
            phase(stats.ticksMerging);
            sorter.mergeToOutput(output);
            phase(stats.ticksLast);
        }
    }
    sorter.finish();
    return sorter.result;
}
