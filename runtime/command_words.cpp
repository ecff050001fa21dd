#include "command_words.h"

namespace {

bool IsSeparator(char c)
{
    return c == ' ' || c == '\t';
}

// Appends characters to a buffer of `capacity` bytes, keeping room for the NUL.
struct TailWriter {
    char* out;
    uint16_t capacity;
    uint16_t length = 0;

    void put(char c, uint16_t times = 1)
    {
        for (; times > 0 && length + 1u < capacity; --times)
            out[length++] = c;
    }
};

}  // namespace

int16_t DosSplitCommandWords(char* text, char** words, int16_t capacity)
{
    int16_t count = 0;
    char* read = text;
    while (*read != '\0') {
        while (IsSeparator(*read))
            ++read;
        if (*read == '\0' || count == capacity)
            break;
        // The word is written over the text from where it starts: it never
        // grows, so the writing stays behind the reading.
        char* write = read;
        words[count++] = write;
        bool quoted = false;
        while (*read != '\0' && (quoted || !IsSeparator(*read))) {
            if (*read == '\\') {
                int16_t backslashes = 0;
                while (*read == '\\') {
                    ++backslashes;
                    ++read;
                }
                if (*read != '"') {
                    for (; backslashes > 0; --backslashes)
                        *write++ = '\\';
                    continue;
                }
                for (int16_t i = 0; i < backslashes / 2; ++i)
                    *write++ = '\\';
                if (backslashes % 2 != 0) {
                    *write++ = *read++;   // an ordinary quote
                    continue;
                }
            }
            if (*read == '"') {
                quoted = !quoted;
                ++read;
            } else {
                *write++ = *read++;
            }
        }
        if (*read != '\0')
            ++read;
        *write = '\0';
    }
    return count;
}

uint16_t DosJoinCommandWords(const char* const* words, int16_t count, char* out,
                             uint16_t capacity)
{
    if (capacity == 0)
        return 0;
    TailWriter tail{out, capacity};
    for (int16_t i = 0; i < count; ++i) {
        const char* word = words[i];
        if (i > 0)
            tail.put(' ');
        bool quote = *word == '\0';
        for (const char* p = word; *p != '\0'; ++p)
            quote = quote || IsSeparator(*p);
        if (quote)
            tail.put('"');
        uint16_t backslashes = 0;
        for (const char* p = word;; ++p) {
            if (*p == '\\') {
                ++backslashes;
                continue;
            }
            if (*p == '\0') {
                // Before the closing quote they are doubled, else as they are.
                tail.put('\\', quote ? static_cast<uint16_t>(backslashes * 2) : backslashes);
                break;
            }
            if (*p == '"') {
                tail.put('\\', static_cast<uint16_t>(backslashes * 2 + 1));
            } else {
                tail.put('\\', backslashes);
            }
            backslashes = 0;
            tail.put(*p);
        }
        if (quote)
            tail.put('"');
    }
    out[tail.length] = '\0';
    return tail.length;
}
