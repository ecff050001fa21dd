#include "line_chunk.h"

namespace {

constexpr uint8_t kLf = 0x0A;
constexpr uint8_t kCr = 0x0D;
constexpr uint8_t kCtrlZ = 0x1A;

// One pass of the radix sort: the entries in order of the byte that
// bytes[entry] gives, stably, each to its place (place[b]: where the next
// entry with byte b goes). Apart from its caller's loop, so that the pass
// has the registers to itself.
__attribute__((noinline)) void Distribute(const uint16_t* from, const uint16_t* end, uint16_t* to,
                                          uint16_t* place, const uint8_t* bytes)
{
    for (; from != end; ++from)
        to[place[bytes[*from]]++] = *from;
}

}  // namespace

LineChunk::LineChunk(uint8_t* given, uint16_t bytes, uint16_t longestLine, uint16_t pendingBytes,
                     const LineOrder& lineOrder)
    : area(given),
      size(static_cast<uint16_t>(bytes - ((reinterpret_cast<uintptr_t>(given) + bytes) & 3u))),
      maxLine(longestLine),
      maxPending(pendingBytes),
      order(lineOrder)
{
}

uint16_t LineChunk::readRoom(uint16_t most) const
{
    // Room for one more entry is kept, as split needs it for the open line.
    const uint32_t taken = textEnd + static_cast<uint32_t>(kPerLine) * (count + 1u);
    if (taken >= size)
        return 0;
    // The bytes read make lines, and each line takes an entry: read what
    // the free space holds of both, by the lines seen so far.
    const uint32_t perLine = count != 0 ? lineStart / count + 1u : lastPerLine;
    uint32_t room = (size - taken) * perLine / (perLine + kPerLine);
    const uint32_t pendingRoom = static_cast<uint32_t>(lineStart) + maxPending - textEnd;
    if (room > pendingRoom)
        room = pendingRoom;
    if (room > most)
        room = most;
    if (room < kLeastRead && count != 0)
        return 0;
    return static_cast<uint16_t>(room);
}

void LineChunk::received(uint16_t got)
{
    const uint8_t* bytes = area + textEnd;
    if (const void* end = __builtin_memchr(bytes, kCtrlZ, got)) {
        got = static_cast<uint16_t>(static_cast<const uint8_t*>(end) - bytes);
        inputEnded = true;
    }
    textEnd = static_cast<uint16_t>(textEnd + got);
}

LineChunk::Step LineChunk::split()
{
    return order.plain() ? splitLines<true>() : splitLines<false>();
}

// kPlain: the order is plain(), and a line's prefix is its folded first bytes.
template <bool kPlain>
LineChunk::Step LineChunk::splitLines()
{
    // The state in locals while the lines are found, and stored once at the
    // end: the entries' stores could otherwise change it, for all the
    // compiler knows. So are the order's settings. The loop runs once a
    // line, so it keeps pointers, not offsets from the area, and asks
    // maxLine only of a line longer than any before it.
    const LineOrder keys = order;
    const auto prefixOf = [&keys](const uint8_t* line, uint16_t length) {
        return kPlain ? LineOrder::FoldedPrefix(line, length) : keys.prefix(line, length);
    };
    uint8_t* const base = area;
    const uint8_t* const text = base + textEnd;
    const uint16_t lineLimit = maxLine;
    Entry* entry = reinterpret_cast<Entry*>(base + size) - count;   // the last one made
    // Lines still fitting: each takes an entry and two index places, below
    // the bytes read so far.
    Entry* const lastRoom = entry - ((size - textEnd) / kPerLine - count);
    const uint8_t* start = base + lineStart;
    const uint8_t* at;   // where no LF lies between start and it
    uint16_t most = longest;
    Step step;
    // Each line's scan starts where the line does, but the open line's, at
    // the end of what was scanned before.
    const uint8_t* lf = static_cast<const uint8_t*>(
        __builtin_memchr(base + scanned, kLf, static_cast<size_t>(text - base - scanned)));
    for (;;) {
        if (lf == nullptr) {
            at = text;
            step = endOfText(static_cast<uint16_t>(start - base), entry != lastRoom);
            if (step != Step::done || text == start)
                break;
            // The last line, without a line end.
            const uint16_t length = static_cast<uint16_t>(text - start);
            --entry;
            entry->key = prefixOf(start, length);
            entry->offset = static_cast<uint16_t>(start - base);
            if (length + 2u > most)
                most = static_cast<uint16_t>(length + 2);
            start = text;
            break;
        }
        uint16_t length = static_cast<uint16_t>(lf - start);
        if (length != 0 && lf[-1] == kCr)
            --length;
        if (length + 2u > most) {
            if (length > lineLimit) {
                step = Step::tooLong;
                at = lf;
                break;
            }
            if (entry == lastRoom) {
                step = Step::full;   // the same LF is found after restart
                at = lf;
                break;
            }
            most = static_cast<uint16_t>(length + 2);
        } else if (entry == lastRoom) {
            step = Step::full;
            at = lf;
            break;
        }
        --entry;
        entry->key = prefixOf(start, length);
        entry->offset = static_cast<uint16_t>(start - base);
        start = lf + 1;
        lf = static_cast<const uint8_t*>(
            __builtin_memchr(start, kLf, static_cast<size_t>(text - start)));
    }
    count = static_cast<uint16_t>((base + size - reinterpret_cast<uint8_t*>(entry)) / sizeof(Entry));
    lastEntry = static_cast<uint16_t>(reinterpret_cast<uint8_t*>(entry) - base);
    lineStart = static_cast<uint16_t>(start - base);
    scanned = static_cast<uint16_t>(at - base);
    longest = most;
    return step;
}

// What follows the last LF read: the open line. `fits`: whether an entry
// for it would.
LineChunk::Step LineChunk::endOfText(uint16_t start, bool fits) const
{
    const uint16_t open = static_cast<uint16_t>(textEnd - start);
    if (!inputEnded) {
        // The open line may yet lose a CR to its line end, no more.
        return open > maxLine + 1u ? Step::tooLong : Step::needInput;
    }
    if (open == 0)
        return Step::done;
    // The last line has no line end: a CR at its end is one of its bytes.
    if (open > maxLine)
        return Step::tooLong;
    return fits ? Step::done : Step::full;
}

void LineChunk::restart()
{
    if (count != 0)
        lastPerLine = lineStart / count + 1u;
    const uint16_t pending = static_cast<uint16_t>(textEnd - lineStart);
    __builtin_memmove(area, area + lineStart, pending);
    textEnd = pending;
    scanned = static_cast<uint16_t>(scanned - lineStart);
    lineStart = 0;
    count = 0;
    longest = 0;
}

// Merges the sorted entries [a, aEnd) and [aEnd, bEnd), the second from later
// in the input, into out: of equal lines the first run's go first. Each head
// is known to share `sharedA` or `sharedB` bytes of the key with the line
// that went out last: the one that shares more goes first (both go after
// that line), and only equal counts need the bytes, from there on.
void LineChunk::merge(const uint16_t* a, const uint16_t* aEnd, const uint16_t* bEnd,
                      uint16_t* out)
{
    const uint16_t* b = aEnd;
    const uint16_t* const start = out;
    uint16_t sharedA = sharedOf(*a);
    uint16_t sharedB = sharedOf(*b);
    for (;;) {
        bool takeB;
        if (sharedA != sharedB) {
            takeB = sharedB > sharedA;
        } else {
            const uint16_t at = difference(*a, *b, sharedA);
            takeB = beforeAt(*b, *a, at);
            // The one left shares `at` bytes with the one that goes out.
            if (takeB)
                sharedA = at;
            else
                sharedB = at;
        }
        if (takeB) {
            setShared(*b, sharedB);
            *out++ = *b++;
            if (b == bEnd) {
                setShared(*a, sharedA);
                break;
            }
            sharedB = sharedOf(*b);
        } else {
            setShared(*a, sharedA);
            *out++ = *a++;
            if (a == aEnd) {
                setShared(*b, sharedB);
                a = b;   // the rest of the second run follows
                aEnd = bEnd;
                break;
            }
            sharedA = sharedOf(*a);
        }
    }
    comparisons += static_cast<uint32_t>(out - start);
    __builtin_memcpy(out, a, static_cast<size_t>(aEnd - a) * sizeof(uint16_t));
}

// Sorts group[0, n) by the lines' bytes, stably: a bottom-up merge sort,
// back and forth with scratch. Returns where the sorted entries ended up.
uint16_t* LineChunk::mergeSort(uint16_t* group, uint16_t* scratch, uint16_t n)
{
    uint16_t* from = group;
    uint16_t* to = scratch;
    // Pairs first: one comparison each.
    for (uint16_t i = 0; i + 1 < n; i += 2) {
        const uint16_t a = from[i];
        const uint16_t b = from[i + 1];
        const uint16_t at = difference(a, b, 0);
        const bool swap = beforeAt(b, a, at);
        to[i] = swap ? b : a;
        to[i + 1] = swap ? a : b;
        setShared(to[i], 0);
        setShared(to[i + 1], at);
    }
    if (n & 1) {
        to[n - 1] = from[n - 1];
        setShared(to[n - 1], 0);
    }
    comparisons += n / 2u;
    uint16_t* t = from;
    from = to;
    to = t;

    // Then runs of 2, 4, 8, ... merged pairwise.
    for (uint32_t width = 2; width < n; width *= 2) {
        for (uint32_t lo = 0; lo < n; lo += 2 * width) {
            const uint32_t mid = lo + width < n ? lo + width : n;
            const uint32_t hi = lo + 2 * width < n ? lo + 2 * width : n;
            if (mid < hi) {
                // Already in order (often so for sorted input): one comparison,
                // and the second run's first line shares what it found.
                ++comparisons;
                const uint16_t last = from[mid - 1];
                const uint16_t next = from[mid];
                const uint16_t at = difference(last, next, 0);
                if (beforeAt(next, last, at)) {
                    merge(from + lo, from + mid, from + hi, to + lo);
                    continue;
                }
                setShared(next, at);
            }
            __builtin_memcpy(to + lo, from + lo, (hi - lo) * sizeof(uint16_t));
        }
        t = from;
        from = to;
        to = t;
    }
    return from;
}

void LineChunk::sortEqualPrefixes(uint16_t* group, uint16_t* scratch, uint16_t n)
{
    for (uint16_t i = 0; i < n; ++i)
        setHalf(group[i], 1, length(group[i]));
    const uint16_t* sorted = mergeSort(group, scratch, n);
    if (sorted != group)
        __builtin_memcpy(group, sorted, n * sizeof(uint16_t));
}

const uint16_t* LineChunk::sort()
{
    const uint16_t n = count;
    uint16_t* from = reinterpret_cast<uint16_t*>(area + size - sizeof(Entry) * n) - n;
    uint16_t* to = from - n;
    // Line i's entry lies i entries below the top.
    for (uint16_t i = 0; i < n; ++i)
        from[i] = static_cast<uint16_t>(size - sizeof(Entry) * (i + 1u));

    // By the key prefixes: a radix sort, one byte of the prefix at a time
    // from the last, each pass stable, so that lines with equal prefixes
    // keep their input order. A pass where all lines share the byte is left
    // out. No two lines are compared. (Byte d of a prefix lies d bytes into
    // its entry: both targets are little-endian.)
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "prefix bytes in memory order");
    uint16_t counts[4][256];
    __builtin_memset(counts, 0, sizeof counts);
    for (uint16_t i = 0; i < n; ++i) {
        const uint8_t* key = area + from[i];
        ++counts[0][key[0]];
        ++counts[1][key[1]];
        ++counts[2][key[2]];
        ++counts[3][key[3]];
    }
    for (uint16_t digit = 0; n != 0 && digit < 4; ++digit) {
        uint16_t* place = counts[digit];
        const uint8_t* bytes = area + digit;   // bytes[entry]: the digit of the entry's prefix
        if (place[bytes[from[0]]] == n)
            continue;
        uint16_t sum = 0;
        for (uint16_t b = 0; b < 256; ++b) {
            const uint16_t c = place[b];
            place[b] = sum;
            sum = static_cast<uint16_t>(sum + c);
        }
        Distribute(from, from + n, to, place, bytes);
        uint16_t* t = from;
        from = to;
        to = t;
    }

    // Lines with equal prefixes now lie together, in input order: each such
    // group is sorted by its bytes.
    uint16_t first = 0;
    uint32_t key = n != 0 ? keyOf(from[0]) : 0;
    for (uint16_t i = 1; i <= n; ++i) {
        const bool same = i < n && keyOf(from[i]) == key;
        if (same)
            continue;
        if (i - first > 1)
            sortEqualPrefixes(from + first, to + first, static_cast<uint16_t>(i - first));
        if (i < n)
            key = keyOf(from[i]);
        first = i;
    }
    return from;
}
