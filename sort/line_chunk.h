// The lines of one run, gathered and sorted in conventional memory. Each
// complete line is a record (its length in 2 bytes, then its bytes) from the
// bottom of the area upward; an index of the records' offsets grows down from
// the top, with room kept below it for the sort's second index. The line being
// read (the open line) follows the last record.
#ifndef LINE_CHUNK_H
#define LINE_CHUNK_H

#include <stdint.h>

#include "line_order.h"

class LineChunk {
public:
    // area: `size` bytes (even, at most 65534), 2-byte aligned.
    LineChunk(uint8_t* area, uint16_t size);

    // Whether the open line can take `more` bytes, with its record header
    // and its two index entries. An empty chunk fits a line of size - 6 bytes.
    bool fits(uint16_t more) const;
    void append(const uint8_t* bytes, uint16_t length);
    // The open line is complete; a new, empty one opens.
    void endLine();

    uint16_t openLength() const { return open; }
    uint16_t lines() const { return count; }
    uint16_t maxRecord() const { return longest; }

    // Sorts the complete lines, equal ones in the order they came, and
    // returns their record offsets in sorted order.
    const uint16_t* sort(const LineOrder& order);
    const uint8_t* record(uint16_t offset) const { return area + offset; }
    uint16_t recordBytes(uint16_t offset) const;

    // Forgets the complete lines; the open line moves to the bottom.
    void restart();
    // Bytes at the bottom that the records and the open line take.
    uint16_t bytesUsed() const { return static_cast<uint16_t>(used + 2 + open); }

private:
    uint16_t* indexTop() const { return reinterpret_cast<uint16_t*>(area + size); }
    // The sort's inner loop: the lines of the records at offsets a and b.
    int16_t compare(uint16_t a, uint16_t b, const LineOrder& order) const
    {
        const uint8_t* ra = area + a;
        const uint8_t* rb = area + b;
        return order.compare(ra + 2, static_cast<uint16_t>(ra[0] | ra[1] << 8), rb + 2,
                             static_cast<uint16_t>(rb[0] | rb[1] << 8));
    }

    uint8_t* area;
    uint16_t size;
    uint16_t used = 0;      // bytes of complete records
    uint16_t open = 0;      // bytes of the open line (its record starts at `used`)
    uint16_t count = 0;     // complete lines
    uint16_t longest = 0;   // the longest complete record
};

#endif
