// A merge head whose line is longer than its reader's buffer holds: its key
// prefix, and its bytes in pieces for comparing it with another head. The
// bytes past the buffer are read ahead from extended memory into a scratch
// buffer, without taking them from the reader.
#ifndef HEAD_PIECES_H
#define HEAD_PIECES_H

#include <stdint.h>

#include "line_order.h"
#include "run_streams.h"
#include "sort_result.h"

class HeadPieces {
public:
    // The least scratch: a piece read ahead, with room for a block's link
    // and a byte past it. More makes fewer, larger moves.
    static constexpr uint16_t kLeastScratch = 8;

    // The head line's bytes from line byte `from` on, read ahead through
    // scratchSize bytes (even, at least kLeastScratch) at scratch.
    HeadPieces(const RunReader& head, uint16_t from, uint8_t* scratch, uint16_t scratchSize);
    // As LineOrder::compare asks of its pieces.
    bool next(const uint8_t*& bytes, uint16_t& count);

    SortError error = SortError::none;   // why a piece could not be had

private:
    const RunReader& reader;
    uint8_t* scratch;
    uint16_t scratchSize;
    RunReader::Peek peek;
    uint16_t from;
    bool buffered = false;   // the piece in the reader's buffer is given
};

// LineOrder::prefix of the head's line.
SortError HeadPrefix(const LineOrder& order, const RunReader& head, uint8_t* scratch,
                     uint16_t scratchSize, uint32_t& prefix);

#endif
