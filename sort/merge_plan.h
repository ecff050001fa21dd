// Which runs to merge next. Runs stay in input order, and only neighbours are
// merged, so that lines with equal keys keep their order: a merge takes a
// window of consecutive runs and puts its one output run in their place.
//
// Each run in a merge needs conventional memory: its reader, its place in the
// merge tree and its buffer, which holds at least the run's longest record
// and one byte more, and not less than a floor that keeps the moves from
// getting small. Records longer than a set length need not lie whole in the
// buffer: a reader takes them in pieces (RunReader), so that a merge's reach
// does not fall with its lines' length; such a merge needs a scratch buffer
// once, to compare lines in pieces.
#ifndef MERGE_PLAN_H
#define MERGE_PLAN_H

#include <stdint.h>

#include "run_streams.h"

struct MergeWindow {
    uint16_t first = 0;
    uint16_t count = 0;   // 0: not even two neighbours fit the memory
};

class MergePlan {
public:
    // perRun: a reader and a tree entry; minBuffer: the floor of a buffer
    // (even); records longer than mostWhole come in pieces, and a merge with
    // such a record takes pieceScratch bytes more.
    MergePlan(uint16_t readerBytes, uint16_t leastBuffer, uint16_t mostWhole = 0xFFFF,
              uint16_t pieceScratch = 0)
        : perRun(readerBytes), minBuffer(leastBuffer), whole(mostWhole), scratch(pieceScratch)
    {
    }

    // The smallest buffer for a run whose longest record has maxRecord bytes.
    uint16_t buffer(uint16_t maxRecord) const;
    // Whether such a run's records may come in pieces.
    bool inPieces(uint16_t maxRecord) const { return maxRecord > whole; }
    // Conventional memory a run takes in a merge, and a merge of these runs
    // (its scratch included).
    uint32_t need(uint16_t maxRecord) const
    {
        return perRun + static_cast<uint32_t>(buffer(maxRecord));
    }
    uint32_t need(const RunInfo* runs, uint16_t count) const;
    // The scratch of a merge whose longest record has maxRecord bytes: of
    // lines in pieces the set size, else room for one line.
    uint16_t scratchFor(uint16_t maxRecord) const
    {
        return inPieces(maxRecord) ? scratch : static_cast<uint16_t>(EvenUp(maxRecord));
    }

    // The window to merge in `budget` bytes so that afterwards all the runs fit
    // `finalBudget`: of the windows that achieve it, the one with the fewest
    // bytes; when none does, the one that lowers the need the most (then the
    // one with the fewest bytes).
    MergeWindow towardFinal(const RunInfo* runs, uint16_t count, uint32_t budget,
                            uint32_t finalBudget) const;

    // The window of the most runs, up to `limit`, that fit `budget` (then the
    // fewest bytes): merging it frees places in the table of runs. The limit
    // keeps big runs from being merged again and again with a few new ones.
    MergeWindow mostRuns(const RunInfo* runs, uint16_t count, uint32_t budget,
                         uint16_t limit) const;

    // The window from the first run of as many runs as fit `budget`, up to
    // `limit` (and `count`).
    MergeWindow leading(const RunInfo* runs, uint16_t count, uint32_t budget,
                        uint16_t limit) const;

private:
    uint16_t perRun;
    uint16_t minBuffer;
    uint16_t whole;
    uint16_t scratch;
};

#endif
