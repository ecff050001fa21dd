// WORDCNT: counts the words of standard input (runs of the letters A to Z,
// compared without case, at most 19 letters each) in a hash table in
// extended memory, and prints how many there were, how many different, how
// the table grew, and the ten most frequent. The same source builds for DOS
// (WORDCNT.EXE) and for the host (wordcnt, on the stand-in XMS driver).
// A table refused the memory to grow counts on in the room it has, with a
// note on standard error. Exit status 0; 1 when the table did not get its
// memory or filled up, or a driver call failed.
#include "console_out.h"
#include "dos_runtime.h"
#include "word_table.h"

namespace {

bool IsLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Says on standard error why the table has no more room, with the figures.
void SayWhy(const char* what, const XmsStatus& status)
{
    ConsoleOut& error = TheErrorConsole();
    error << "WORDCNT: " << what << XmsProblemText(status.problem);
    if (status.asked != 0)
        error << " (" << status.asked << " bytes wanted, " << status.available << " free)";
    error << "\n";
}

}  // namespace

int main()
{
    WordTable table(1024);
    if (!table.usable()) {
        SayWhy("", table.problem());
        return 1;
    }

    int32_t words = 0;
    char word[kLongestWord];
    uint16_t length = 0;
    char buffer[512];
    uint16_t got = 0;
    bool roomLeft = true;
    DosSetTextMode(kDosStandardInput, true);
    do {
        DosRead(kDosStandardInput, buffer, sizeof buffer, got);
        // One more pass with nothing read ends the last word.
        for (uint16_t i = 0; i <= got && roomLeft; ++i) {
            if (i < got && IsLetter(buffer[i])) {
                if (length < kLongestWord)
                    word[length] = buffer[i];
                ++length;
                continue;
            }
            if (i == got && got != 0)
                break;   // a word may go on in the next piece
            if (length != 0) {
                roomLeft = table.add(word, length < kLongestWord ? length : kLongestWord);
                words += roomLeft;
                length = 0;
            }
        }
    } while (got != 0 && roomLeft);
    if (!roomLeft) {
        SayWhy("", table.problem());
        return 1;
    }
    if (table.problem().problem != XmsProblem::none)
        SayWhy("every word fitted, though the table could not grow: ", table.problem());

    ConsoleOut& out = TheConsole();
    out << "words: " << words << "\n"
        << "different words: " << table.different() << "\n"
        << "table: " << table.capacity() << " entries of " << int32_t{sizeof(WordEntry)}
        << " bytes, grown " << table.growths() << " times\n";
    WordEntry best[10];
    const int16_t shown = table.top(best, 10);
    for (int16_t i = 0; i < shown; ++i) {
        out.setWidth(8);
        out << static_cast<int32_t>(best[i].count) << " " << best[i].text << "\n";
    }
    // Not XmsTakeStatus: a growth the table was refused is no failed call.
    const int32_t status = table.takeStatus();
    out.setHex(true);
    out << "XMS status: " << status << "\n";
    return status == 0 ? 0 : 1;
}
