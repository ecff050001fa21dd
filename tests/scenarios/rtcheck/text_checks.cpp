// Text mode: what a text handle writes and reads, in pieces of every size,
// against what the platform's line end says (CR LF on DOS, LF on the host,
// where text and binary are the same).
#include "check.h"
#include "dos_runtime.h"
#include "rtcheck.h"

namespace {

constexpr char kName[] = "RTT.TMP";

// Raw bytes with every case of a CR: in a pair, alone, doubled, last before
// Ctrl-Z, and text after the Ctrl-Z that a text reader must not give out.
constexpr char kRaw[] = "one\r\ntwo\rthree\r\r\n\r\nfour\n\r\x1A" "after\r\n";
// What a DOS text reader gives: pairs become LF, everything ends at Ctrl-Z.
constexpr char kTextRead[] = "one\ntwo\rthree\r\n\nfour\n\r";

void Writing(bool crlf)
{
    CheckGroup("writing");
    int16_t handle = -2;
    CHECK_EQ(DosCreate(kName, kDosText, handle), 0);
    CHECK_EQ(DosWriteString(handle, "a\nb\n\nc"), 0);
    // More line ends than one translation chunk holds.
    char lines[300];
    for (uint16_t i = 0; i < sizeof lines; ++i)
        lines[i] = i % 3 == 2 ? '\n' : 'x';
    CHECK_EQ(DosWrite(handle, lines, sizeof lines), 0);
    CHECK_EQ(DosClose(handle), 0);

    char raw[600];
    const int32_t length = ReadFile(kName, raw, sizeof raw);
    const char* head = crlf ? "a\r\nb\r\n\r\nc" : "a\nb\n\nc";
    const uint16_t headLength = TextLength(head);
    CHECK_EQ(length, headLength + (crlf ? 400 : 300));
    CHECK(SameBytes(raw, head, headLength));
    bool linesRight = true;
    for (uint16_t i = 0, at = headLength; i < 100 && at < length; ++i) {
        linesRight = linesRight && SameBytes(raw + at, crlf ? "xx\r\n" : "xx\n", crlf ? 4 : 3);
        at = static_cast<uint16_t>(at + (crlf ? 4 : 3));
    }
    CHECK(linesRight);

    // A duplicate and a redirected handle take the text mode along.
    CHECK_EQ(DosCreate(kName, kDosText, handle), 0);
    int16_t copy = -2;
    CHECK_EQ(DosDuplicate(handle, copy), 0);
    CHECK_EQ(DosWriteString(copy, "d\n"), 0);
    CHECK_EQ(DosClose(copy), 0);
    WriteThroughStandardError(handle, "e\n");
    CHECK_EQ(DosClose(handle), 0);
    const char* both = crlf ? "d\r\ne\r\n" : "d\ne\n";
    CHECK_EQ(ReadFile(kName, raw, sizeof raw), TextLength(both));
    CHECK(SameBytes(raw, both, TextLength(both)));

    // Binary again: no translation.
    CHECK_EQ(DosOpen(kName, kDosWriteOnly, handle), 0);
    CHECK_EQ(DosSetTextMode(handle, true), 0);
    CHECK_EQ(DosSetTextMode(handle, false), 0);
    CHECK_EQ(DosWriteString(handle, "\n\n"), 0);
    CHECK_EQ(DosClose(handle), 0);
    CHECK_EQ(ReadFile(kName, raw, 2), 2);
    CHECK(SameBytes(raw, "\n\n", 2));
}

// The whole file read in text mode, `piece` bytes a time; -1 on an error.
int32_t ReadInPieces(char* out, uint16_t capacity, uint16_t piece)
{
    int16_t handle;
    if (DosOpen(kName, kDosReadOnly | kDosText, handle) != 0)
        return -1;
    uint16_t used = 0;
    uint16_t got;
    bool failed = false;
    while (!failed && used + piece <= capacity) {
        failed = DosRead(handle, out + used, piece, got) != 0;
        if (got == 0)
            break;
        used = static_cast<uint16_t>(used + got);
    }
    // Nothing more after the end, however often asked.
    for (int i = 0; i < 2 && !failed; ++i)
        failed = DosRead(handle, out + used, 1, got) != 0 || got != 0;
    DosClose(handle);
    return failed ? -1 : used;
}

void Reading(bool crlf)
{
    CheckGroup("reading");
    const uint16_t rawLength = sizeof kRaw - 1;
    CHECK(WriteFile(kName, kRaw, rawLength));
    const char* expected = crlf ? kTextRead : kRaw;
    const uint16_t expectedLength = crlf ? sizeof kTextRead - 1 : rawLength;
    for (uint16_t piece = 1; piece <= 9; ++piece) {
        char text[80];
        const int32_t got = ReadInPieces(text, sizeof text, piece);
        const bool right = got == expectedLength && SameBytes(text, expected, expectedLength);
        if (!CHECK(right))
            TheConsole() << "  in pieces of " << int32_t{piece} << ": " << got << " bytes\n";
    }
}

void SeekingAfterReadAhead(bool crlf)
{
    CheckGroup("seeking after a read ahead");
    CHECK(WriteFile(kName, "ab\rxy\r\nz", 8));
    int16_t handle = -2;
    CHECK_EQ(DosOpen(kName, kDosReadOnly | kDosText, handle), 0);
    char text[8];
    uint16_t got = 0;
    CHECK_EQ(DosRead(handle, text, 3, got), 0);   // ends in a lone CR: x is read ahead
    CHECK(got == 3 && SameBytes(text, "ab\r", 3));
    int32_t position = -2;
    CHECK_EQ(DosSeek(handle, 0, kDosSeekCurrent, position), 0);
    CHECK_EQ(position, 3);
    CHECK_EQ(DosRead(handle, text, 8, got), 0);
    const char* rest = crlf ? "xy\nz" : "xy\r\nz";
    CHECK(got == TextLength(rest) && SameBytes(text, rest, got));
    CHECK_EQ(DosSeek(handle, 1, kDosSeekStart, position), 0);
    CHECK_EQ(DosRead(handle, text, 2, got), 0);
    CHECK(got == 2 && SameBytes(text, "b\r", 2));
    CHECK_EQ(DosClose(handle), 0);
}

}  // namespace

void RunTextChecks(const char* lineEnd)
{
    const bool crlf = SameText(lineEnd, "CRLF");
    CheckGroup("the line end");
    CHECK(SameText(DosTextLineEnd(), crlf ? "\r\n" : "\n"));
    Writing(crlf);
    Reading(crlf);
    SeekingAfterReadAhead(crlf);
}
