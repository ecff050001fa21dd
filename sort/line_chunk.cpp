#include "line_chunk.h"

namespace {

// Each line needs its record header and an entry in each of the two indexes.
constexpr uint32_t kLineOverhead = 2 + 2 * sizeof(uint16_t);

}  // namespace

LineChunk::LineChunk(uint8_t* given, uint16_t bytes)
    : area(given), size(static_cast<uint16_t>(bytes & ~1u))
{
}

bool LineChunk::fits(uint16_t more) const
{
    const uint32_t needed = static_cast<uint32_t>(used) + open + more + kLineOverhead +
                            2u * sizeof(uint16_t) * count;
    return needed <= size;
}

void LineChunk::append(const uint8_t* bytes, uint16_t length)
{
    __builtin_memcpy(area + used + 2 + open, bytes, length);
    open = static_cast<uint16_t>(open + length);
}

void LineChunk::endLine()
{
    area[used] = static_cast<uint8_t>(open);
    area[used + 1] = static_cast<uint8_t>(open >> 8);
    indexTop()[-1 - static_cast<int32_t>(count)] = used;
    ++count;
    const uint16_t record = static_cast<uint16_t>(2 + open);
    if (record > longest)
        longest = record;
    used = static_cast<uint16_t>(used + record);
    open = 0;
}

uint16_t LineChunk::recordBytes(uint16_t offset) const
{
    return static_cast<uint16_t>(2 + (area[offset] | area[offset + 1] << 8));
}

const uint16_t* LineChunk::sort(const LineOrder& order)
{
    // The index grew downward: turn it into input order first, so that the
    // merge sort, which takes the left one of two equal lines, keeps it.
    uint16_t* from = indexTop() - count;
    for (uint16_t i = 0, j = static_cast<uint16_t>(count - 1); count != 0 && i < j; ++i, --j) {
        const uint16_t t = from[i];
        from[i] = from[j];
        from[j] = t;
    }
    uint16_t* to = from - count;   // the room kept below the index

    // Bottom-up merge sort: runs of 1, 2, 4, ... merged pairwise, back and forth.
    for (uint32_t width = 1; width < count; width *= 2) {
        for (uint32_t lo = 0; lo < count; lo += 2 * width) {
            const uint32_t mid = lo + width < count ? lo + width : count;
            const uint32_t hi = lo + 2 * width < count ? lo + 2 * width : count;
            uint32_t i = lo, j = mid, k = lo;
            // Already in order (often so for sorted input): one comparison.
            if (mid < hi && compare(from[mid - 1], from[mid], order) <= 0) {
                while (k < hi)
                    to[k++] = from[i++];
                continue;
            }
            while (i < mid && j < hi)
                to[k++] = compare(from[j], from[i], order) < 0 ? from[j++] : from[i++];
            while (i < mid)
                to[k++] = from[i++];
            while (j < hi)
                to[k++] = from[j++];
        }
        uint16_t* t = from;
        from = to;
        to = t;
    }
    return from;
}

void LineChunk::restart()
{
    __builtin_memmove(area + 2, area + used + 2, open);
    used = 0;
    count = 0;
    longest = 0;
}
