// The lines of one run, read and sorted in conventional memory.
//
// The input is read straight into the area, from the bottom up, and its bytes
// stay where they were read. Splitting finds the lines in them as XMSSORT
// reads lines: a line ends with LF or with CR LF (a CR followed by anything
// else is a byte of the line), Ctrl-Z (1Ah) ends the input and nothing after
// it counts, and a last line without a line end counts too. Each complete
// line gets an entry (its key prefix, where its bytes lie, how many there
// are) in a table that grows down from the top; below the table the sort
// keeps its two indexes of entries. What follows the last complete line (the
// open line, and bytes read but not yet split) is pending; restart moves it
// to the bottom for the next run.
//
//   | complete lines | pending | free ... | indexes | entries |
#ifndef LINE_CHUNK_H
#define LINE_CHUNK_H

#include <stddef.h>
#include <stdint.h>

#include "line_order.h"

class LineChunk {
public:
    enum class Step : uint8_t {
        needInput,   // read more (readPlace, readRoom, received), or endInput
        full,        // no room for the next line: sort, then restart
        tooLong,     // a line is longer than maxLine: the next line, lines() + 1
        done,        // the input is over and every line has its entry
    };

    // A read smaller than this is not worth its DOS call while lines wait to
    // be sorted: the chunk counts as full.
    static constexpr uint16_t kLeastRead = 64;

    // area: `size` bytes (at most 65535); its end is aligned down to 4.
    // maxPending: the most bytes pending may hold; reads stop there, so
    // that restart leaves the rest of the area free. It must exceed maxLine
    // + 2 (a line with its CR LF) by a read's worth of bytes.
    LineChunk(uint8_t* area, uint16_t size, uint16_t maxLine, uint16_t maxPending,
              const LineOrder& order);

    // Where the next read goes, and how many bytes it may bring: at most
    // `most`, and about what the free space holds with the entries of the
    // lines those bytes will make. 0 when the chunk is full.
    uint8_t* readPlace() const { return area + textEnd; }
    uint16_t readRoom(uint16_t most) const;
    // `got` bytes were read at readPlace(); a Ctrl-Z among them ends the
    // input there.
    void received(uint16_t got);
    void endInput() { inputEnded = true; }
    bool ended() const { return inputEnded; }

    // Gives entries to the complete lines read so far.
    Step split();

    uint16_t lines() const { return count; }
    // The longest record of a complete line: its length + 2.
    uint16_t maxRecord() const { return longest; }

    // Sorts the entries, equal lines in the order they came, and returns
    // them in sorted order: by key prefix first (a radix sort), then each
    // group of equal prefixes by the lines' bytes, in a merge sort that
    // knows how much of the key each line shares with the line before it,
    // so that most of its comparisons need no byte, and the others start
    // where the lines may differ. `comparisons` grows by the comparisons of
    // two lines that this takes (the order's by those that read bytes).
    const uint16_t* sort();
    const uint8_t* line(uint16_t entry) const { return area + offsetOf(entry); }
    uint16_t length(uint16_t entry) const
    {
        // The entries lie below the area's top in input order, the last lowest.
        const uint16_t start = offsetOf(entry);
        uint16_t end = entry != lastEntry ? offsetOf(static_cast<uint16_t>(entry - sizeof(Entry)))
                                          : lineStart;
        if (end > start && area[end - 1] == 0x0A) {
            --end;
            if (end > start && area[end - 1] == 0x0D)
                --end;
        }
        return static_cast<uint16_t>(end - start);
    }

    // Forgets the complete lines; pending moves to the bottom.
    void restart();
    // Bytes at the bottom that the lines and pending take.
    uint16_t bytesUsed() const { return textEnd; }

    uint32_t comparisons = 0;

private:
    // A line's entry: its key prefix (LineOrder::prefix) and the place of
    // its first byte in the area. Its length follows from where the next
    // line starts (the open line, after the last one), less its line end:
    // short lines take less memory, and a run holds more of them.
    struct __attribute__((packed)) Entry {
        uint32_t key;
        uint16_t offset;
    };
    // An entry and its two index places.
    static constexpr uint16_t kPerLine = sizeof(Entry) + 2 * sizeof(uint16_t);

    uint32_t keyOf(uint16_t entry) const { return reinterpret_cast<const Entry*>(area + entry)->key; }
    uint16_t offsetOf(uint16_t entry) const
    {
        return reinterpret_cast<const Entry*>(area + entry)->offset;
    }
    // While a group of equal prefixes is sorted, the place of an entry's
    // key holds its line's length (from length, once) and how much of the
    // key the line shares with the line before it in its sorted part (0
    // for the first).
    uint16_t half(uint16_t entry, uint16_t which) const
    {
        uint16_t value;
        __builtin_memcpy(&value, area + entry + 2 * which, 2);
        return value;
    }
    void setHalf(uint16_t entry, uint16_t which, uint16_t value)
    {
        __builtin_memcpy(area + entry + 2 * which, &value, 2);
    }
    uint16_t sharedOf(uint16_t entry) const { return half(entry, 0); }
    void setShared(uint16_t entry, uint16_t shared) { setHalf(entry, 0, shared); }
    uint16_t groupLength(uint16_t entry) const { return half(entry, 1); }
    // Where the keys of two entries' lines first differ, from `from` on.
    uint16_t difference(uint16_t a, uint16_t b, uint16_t from) const
    {
        ++order.comparisons;
        return order.firstDifference(line(a), groupLength(a), line(b), groupLength(b), from);
    }
    // Whether b's line goes before a's, which came earlier in the input,
    // their keys first differing at `at`.
    bool beforeAt(uint16_t b, uint16_t a, uint16_t at) const
    {
        return order.valueAt(line(b), groupLength(b), at) <
               order.valueAt(line(a), groupLength(a), at);
    }
    void sortEqualPrefixes(uint16_t* group, uint16_t* scratch, uint16_t n);
    uint16_t* mergeSort(uint16_t* group, uint16_t* scratch, uint16_t n);
    void merge(const uint16_t* a, const uint16_t* aEnd, const uint16_t* bEnd, uint16_t* out);
    template <bool kPlain>
    Step splitLines();
    Step endOfText(uint16_t start, bool fits) const;

    uint8_t* area;
    uint16_t size;
    uint16_t maxLine;
    uint16_t maxPending;
    const LineOrder& order;
    uint16_t textEnd = 0;     // bytes read into the area
    uint16_t lineStart = 0;   // the open line's first byte
    uint16_t scanned = 0;     // no LF lies between lineStart and here
    uint16_t count = 0;       // complete lines
    uint16_t lastEntry = 0;   // the entry of the last of them
    uint16_t longest = 0;
    bool inputEnded = false;
    // What a line took in the last run, line end included, for the reads'
    // estimate; a guess before any line is seen.
    uint32_t lastPerLine = 32;
};

#endif
