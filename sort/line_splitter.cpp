#include "line_splitter.h"

namespace {

constexpr uint8_t kLf = 0x0A;
constexpr uint8_t kCr = 0x0D;
constexpr uint8_t kCtrlZ = 0x1A;
const uint8_t kCrByte[1] = {kCr};

// The bytes a scan stops at: LF, CR and Ctrl-Z. One table look-up a byte.
struct StopBytes {
    bool stops[256];
    constexpr StopBytes() : stops()
    {
        stops[kLf] = stops[kCr] = stops[kCtrlZ] = true;
    }
};

constexpr StopBytes kStops;

}  // namespace

void LineSplitter::feed(const uint8_t* bytes, uint16_t length)
{
    cursor = bytes;
    limit = bytes + length;
}

void LineSplitter::feedEnd()
{
    cursor = limit = nullptr;
    inputEnded = true;
}

LineSplitter::Event LineSplitter::next(const uint8_t*& piece, uint16_t& length)
{
    for (;;) {
        if (pendingCr) {
            if (cursor != limit && *cursor == kLf) {
                ++cursor;
                pendingCr = false;
                lineOpen = false;
                return Event::lineEnd;
            }
            if (cursor == limit && !inputEnded)
                return Event::needInput;
            // Not followed by LF: the CR is data.
            pendingCr = false;
            lineOpen = true;
            piece = kCrByte;
            length = 1;
            return Event::piece;
        }
        if (cursor == limit) {
            if (!inputEnded)
                return Event::needInput;
            if (lineOpen) {
                lineOpen = false;   // the last line had no line end
                return Event::lineEnd;
            }
            return Event::end;
        }
        const uint8_t* p = cursor;
        while (p != limit && !kStops.stops[*p])
            ++p;
        if (p != cursor) {
            piece = cursor;
            length = static_cast<uint16_t>(p - cursor);
            cursor = p;
            lineOpen = true;
            return Event::piece;
        }
        const uint8_t c = *cursor++;
        if (c == kLf) {
            lineOpen = false;
            return Event::lineEnd;
        }
        if (c == kCr) {
            pendingCr = true;
        } else {
            // Ctrl-Z: the input ends here.
            cursor = limit = nullptr;
            inputEnded = true;
        }
    }
}
