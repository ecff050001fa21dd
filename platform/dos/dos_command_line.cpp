// The command line on DOS: the tail that DOS keeps in the program segment
// prefix (PSP:80h, a length byte and up to 127 characters, ending in CR).
#include "command_words.h"
#include "dos_runtime.h"
#include "dos_far_memory.h"

namespace {

uint8_t PspByte(uint16_t offset)
{
    return DosFarByte(DosPspSegment, offset);
}

}  // namespace

uint16_t DosCommandLine(char* out, uint16_t capacity)
{
    if (capacity == 0)
        return 0;
    uint16_t tailLength = PspByte(0x80);
    if (tailLength > kDosCommandLineMax)
        tailLength = kDosCommandLineMax;
    uint16_t at = 0;
    while (at < tailLength && (PspByte(0x81 + at) == ' ' || PspByte(0x81 + at) == '\t'))
        ++at;
    uint16_t length = 0;
    for (; at < tailLength && length + 1 < capacity; ++at) {
        const char c = static_cast<char>(PspByte(0x81 + at));
        if (c == '\r')
            break;
        out[length++] = c;
    }
    out[length] = '\0';
    return length;
}

namespace {

// The tail, its words ended in place, split on the first request.
char tail[kDosCommandLineMax + 1];
char* words[kCommandWordsMax];
int16_t wordCount = -1;

void SplitOnce()
{
    if (wordCount < 0) {
        DosCommandLine(tail, sizeof tail);
        wordCount = DosSplitCommandWords(tail, words, kCommandWordsMax);
    }
}

}  // namespace

int16_t DosArgCount()
{
    SplitOnce();
    return wordCount;
}

const char* DosArg(int16_t index)
{
    SplitOnce();
    return index >= 0 && index < wordCount ? words[index] : "";
}
