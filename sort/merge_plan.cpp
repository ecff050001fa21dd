#include "merge_plan.h"

uint16_t MergePlan::buffer(uint16_t maxRecord) const
{
    const uint16_t held = maxRecord < whole ? maxRecord : whole;
    const uint32_t least = EvenUp(static_cast<uint32_t>(held) + 1u);
    // The floor keeps moves from getting small: of short records, fewer
    // bytes hold as many of them.
    const uint32_t records = 16u * maxRecord;
    const uint32_t floor = records < minBuffer ? (records > minBuffer / 2 ? EvenUp(records) : minBuffer / 2) : minBuffer;
    return static_cast<uint16_t>(least > floor ? least : floor);
}

uint32_t MergePlan::need(const RunInfo* runs, uint16_t count) const
{
    uint32_t total = 0;
    uint16_t longest = 0;
    for (uint16_t i = 0; i < count; ++i) {
        total += need(runs[i].maxRecord);
        if (runs[i].maxRecord > longest)
            longest = runs[i].maxRecord;
    }
    return total + scratchFor(longest);
}

MergeWindow MergePlan::towardFinal(const RunInfo* runs, uint16_t count, uint32_t budget,
                                   uint32_t finalBudget) const
{
    const uint32_t total = need(runs, count);
    const uint32_t excess = total > finalBudget ? total - finalBudget : 0;
    MergeWindow best;
    bool bestAchieves = false;
    uint32_t bestReduction = 0;
    uint32_t bestLength = 0;
    for (uint16_t first = 0; first + 1 < count; ++first) {
        uint32_t needSum = need(runs[first].maxRecord);
        uint32_t length = runs[first].length;
        uint16_t longest = runs[first].maxRecord;
        for (uint16_t last = static_cast<uint16_t>(first + 1); last < count; ++last) {
            needSum += need(runs[last].maxRecord);
            length += runs[last].length;
            if (runs[last].maxRecord > longest)
                longest = runs[last].maxRecord;
            if (needSum + scratchFor(longest) > budget)
                break;
            const uint32_t reduction = needSum - need(longest);
            const bool achieves = reduction >= excess;
            bool better;
            if (best.count == 0)
                better = true;
            else if (achieves != bestAchieves)
                better = achieves;
            else if (achieves)
                better = length < bestLength;
            else
                better = reduction > bestReduction ||
                         (reduction == bestReduction && length < bestLength);
            if (better) {
                best.first = first;
                best.count = static_cast<uint16_t>(last - first + 1);
                bestAchieves = achieves;
                bestReduction = reduction;
                bestLength = length;
            }
            if (achieves)
                break;   // a longer window from here only has more bytes
        }
    }
    return best;
}

MergeWindow MergePlan::mostRuns(const RunInfo* runs, uint16_t count, uint32_t budget,
                                uint16_t limit) const
{
    MergeWindow best;
    uint32_t bestLength = 0;
    for (uint16_t first = 0; first + 1 < count; ++first) {
        uint32_t needSum = need(runs[first].maxRecord);
        uint32_t length = runs[first].length;
        uint16_t longest = runs[first].maxRecord;
        for (uint16_t last = static_cast<uint16_t>(first + 1); last < count && last - first < limit;
             ++last) {
            needSum += need(runs[last].maxRecord);
            length += runs[last].length;
            if (runs[last].maxRecord > longest)
                longest = runs[last].maxRecord;
            if (needSum + scratchFor(longest) > budget)
                break;
            const uint16_t n = static_cast<uint16_t>(last - first + 1);
            if (n > best.count || (n == best.count && length < bestLength)) {
                best.first = first;
                best.count = n;
                bestLength = length;
            }
        }
    }
    return best;
}

MergeWindow MergePlan::leading(const RunInfo* runs, uint16_t count, uint32_t budget,
                               uint16_t limit) const
{
    MergeWindow window;
    uint32_t needSum = 0;
    uint16_t longest = 0;
    while (window.count < count && window.count < limit) {
        needSum += need(runs[window.count].maxRecord);
        if (runs[window.count].maxRecord > longest)
            longest = runs[window.count].maxRecord;
        if (needSum + scratchFor(longest) > budget)
            break;
        ++window.count;
    }
    return window;
}
