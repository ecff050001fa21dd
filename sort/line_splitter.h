// Splits input bytes into lines as XMSSORT reads them: a line ends with LF or
// with CR LF (a CR followed by anything else is a byte of the line); Ctrl-Z
// (1Ah) ends the input, and nothing after it is read; a last line without a
// line end counts. Every other byte, 00h and 80h-FFh included, is data.
//
// The caller feeds the bytes it reads and takes events until the splitter
// asks for more. Pieces point into the bytes fed (or at a CR of the
// splitter's own) and stay valid until the next feed.
#ifndef LINE_SPLITTER_H
#define LINE_SPLITTER_H

#include <stdint.h>

class LineSplitter {
public:
    enum class Event : uint8_t {
        piece,       // bytes of the current line
        lineEnd,     // the current line is complete
        needInput,   // feed more bytes, or feedEnd at the end of the input
        end,         // the input is over; every line has been given
    };

    // The next bytes of the input; only after needInput.
    void feed(const uint8_t* bytes, uint16_t length);
    // The input has no more bytes; only after needInput.
    void feedEnd();

    Event next(const uint8_t*& piece, uint16_t& length);

private:
    const uint8_t* cursor = nullptr;
    const uint8_t* limit = nullptr;
    bool inputEnded = false;   // feedEnd was called, or a Ctrl-Z was read
    bool pendingCr = false;    // a CR whose next byte has not been seen yet
    bool lineOpen = false;     // the current line has bytes
};

#endif
