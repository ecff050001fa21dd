// Text-mode line ends as DOS programs keep them: '\n' goes out as CR LF; on
// the way in CR LF becomes '\n' (a CR alone stays) and Ctrl-Z (1Ah) ends the
// text. The DOS platform runs its text handles and its console through these;
// they are portable so that the host tests them with scripted transfers.
#ifndef TEXT_MODE_H
#define TEXT_MODE_H

#include <stdint.h>

constexpr char kTextEnd = 0x1A;   // Ctrl-Z
constexpr uint16_t kTextChunk = 128;

// Writes length bytes through write(const char* raw, uint16_t n) -> DOS error
// code, in chunks of at most kTextChunk translated bytes, so that a line end
// costs no transfer of its own. Stops at the first failed chunk.
template <class RawWrite>
uint16_t TextWrite(const char* bytes, uint16_t length, RawWrite write)
{
    char chunk[kTextChunk];
    uint16_t used = 0;
    for (uint16_t i = 0; i < length; ++i) {
        if (used + 2 > kTextChunk) {
            if (const uint16_t error = write(chunk, used))
                return error;
            used = 0;
        }
        if (bytes[i] == '\n')
            chunk[used++] = '\r';
        chunk[used++] = bytes[i];
    }
    return used != 0 ? write(chunk, used) : 0;
}

// What a text-mode reader keeps between reads.
struct TextReadState {
    bool ended = false;        // a Ctrl-Z was read: every later read gives nothing
    bool hasPending = false;   // `pending` was read ahead and not yet given out
    char pending = 0;
};

// Reads into bytes through read(char* raw, uint16_t n, uint16_t& got) -> DOS
// error code, translating as above. got is 0 only at the end of the text (or
// for a capacity of 0). A CR that ends one raw read is settled by reading one
// byte ahead; a byte so read that is not LF waits in the state for the next call.
template <class RawRead>
uint16_t TextRead(TextReadState& state, char* bytes, uint16_t capacity, uint16_t& got, RawRead read)
{
    got = 0;
    if (state.ended || capacity == 0)
        return 0;
    uint16_t raw = 0;
    if (state.hasPending) {
        bytes[raw++] = state.pending;
        state.hasPending = false;
    }
    if (raw < capacity) {
        uint16_t more = 0;
        if (const uint16_t error = read(bytes + raw, static_cast<uint16_t>(capacity - raw), more)) {
            if (raw != 0) {
                state.hasPending = true;   // keep the byte read ahead for a retry
                state.pending = bytes[0];
            }
            return error;
        }
        raw = static_cast<uint16_t>(raw + more);
    }
    uint16_t kept = 0;
    for (uint16_t i = 0; i < raw; ++i) {
        const char c = bytes[i];
        if (c == kTextEnd) {
            state.ended = true;
            got = kept;
            return 0;
        }
        if (c == '\r' && i + 1 < raw && bytes[i + 1] == '\n')
            continue;   // the LF that follows is kept
        bytes[kept++] = c;
    }
    if (kept != 0 && bytes[raw - 1] == '\r') {
        // The raw bytes end in a CR: whether it ends a line, the next byte says.
        char next;
        uint16_t ahead = 0;
        if (read(&next, 1, ahead) == 0 && ahead == 1) {
            if (next == '\n') {
                bytes[kept - 1] = '\n';
            } else {
                state.hasPending = true;
                state.pending = next;
            }
        }
    }
    got = kept;
    return 0;
}

#endif
