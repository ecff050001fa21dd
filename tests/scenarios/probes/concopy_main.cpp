// CONCOPY: a test tool for the DOS console. Reads standard input in pieces of
// 7 bytes until the end of input, makes one more read (which must give
// nothing, too), and writes everything it read with a single write.
// Exit status: 0, 3 when a read after the end of input gave bytes.
#include "console_platform.h"

namespace {

constexpr uint16_t kPiece = 7;
constexpr uint16_t kCapacity = 8192;
char text[kCapacity];

}  // namespace

int main()
{
    uint16_t used = 0;
    uint16_t got;
    while (used + kPiece <= kCapacity && (got = ConsolePlatformRead(text + used, kPiece)) != 0)
        used = static_cast<uint16_t>(used + got);
    char after[kPiece];
    const uint16_t late = ConsolePlatformRead(after, kPiece);
    ConsolePlatformWrite(text, used);
    return late == 0 ? 0 : 3;
}
