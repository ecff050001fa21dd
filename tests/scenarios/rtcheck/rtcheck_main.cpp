// RTCHECK COMMAND [WORDS...]:
//   WORDS ...            prints the word count, each word in brackets, and
//                        the tail as DosCommandLine gives it, whole and cut
//                        to 8 characters
//   EXIT N               binds the XMS layer (whose exit hook frees its EMB),
//                        registers an exit hook and a DosAtExit hook, then
//                        ends with DosExit(N)
//   ENV NAME [N]         prints "NAME: not set" or "NAME: N [value]" from
//                        DosEnvironmentValue with a capacity of N (default 128)
//   HOLD FILE            creates FILE with DosCreateNew, prints "holding FILE",
//                        reads standard input to its end and ends; a
//                        DosAtExit hook closes and deletes FILE, however the
//                        program ends
//   STDIN TEXT|BINARY N  copies standard input to standard output (binary),
//                        reading it in the given mode N bytes at a time
//   STDERR               writes a line to standard error in text mode
//   FILES \|/ | TEXT CRLF|LF | HEAP | STRINGS
//                        runs that group of checks; prints "P passed, F failed"
// Exit status: 0; 1 when a check failed; 2 for a usage error.
#include "check.h"
#include "dos_runtime.h"
#include "rtcheck.h"
#include "xms.h"
#include "xms_platform.h"

uint16_t TextLength(const char* text)
{
    uint16_t length = 0;
    while (text[length] != '\0')
        ++length;
    return length;
}

bool SameBytes(const void* a, const void* b, uint16_t length)
{
    return __builtin_memcmp(a, b, length) == 0;
}

bool SameText(const char* a, const char* b)
{
    const uint16_t length = TextLength(a);
    return length == TextLength(b) && SameBytes(a, b, length);
}

bool WriteFile(const char* name, const void* bytes, uint16_t length)
{
    int16_t handle;
    if (DosCreate(name, 0, handle) != 0)
        return false;
    const bool written = DosWrite(handle, bytes, length) == 0;
    return DosClose(handle) == 0 && written;
}

int32_t ReadFile(const char* name, void* bytes, uint16_t capacity)
{
    int16_t handle;
    if (DosOpen(name, kDosReadOnly, handle) != 0)
        return -1;
    uint16_t used = 0;
    uint16_t got = 0;
    uint16_t error = 0;
    do {
        error = DosRead(handle, static_cast<char*>(bytes) + used,
                        static_cast<uint16_t>(capacity - used), got);
        used = static_cast<uint16_t>(used + got);
    } while (error == 0 && got != 0 && used < capacity);
    DosClose(handle);
    return error == 0 ? used : -1;
}

void WriteThroughStandardError(int16_t handle, const char* text)
{
    int16_t saved = -2;
    CHECK_EQ(DosDuplicate(kDosStandardError, saved), 0);
    CHECK_EQ(DosRedirect(handle, kDosStandardError), 0);
    CHECK_EQ(DosWriteString(kDosStandardError, text), 0);
    CHECK_EQ(DosRedirect(saved, kDosStandardError), 0);
    CHECK_EQ(DosClose(saved), 0);
}

namespace {

// A decimal word; false unless it is all digits (and fits 32767).
bool ParseCount(const char* word, int16_t& value)
{
    int32_t number = 0;
    if (word[0] == '\0')
        return false;
    for (const char* p = word; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9' || number > 3276)
            return false;
        number = number * 10 + (*p - '0');
    }
    if (number > 32767)
        return false;
    value = static_cast<int16_t>(number);
    return true;
}

int Usage()
{
    DosWriteString(kDosStandardError, "usage: RTCHECK WORDS|EXIT n|ENV name [n]|HOLD file|"
                                      "STDIN TEXT|BINARY n|STDERR|FILES \\|/|TEXT CRLF|LF|HEAP|"
                                      "STRINGS\n");
    return 2;
}

int PrintWords()
{
    ConsoleOut& out = TheConsole();
    out << int32_t{DosArgCount()} << " words\n";
    for (int16_t i = 0; i < DosArgCount(); ++i)
        out << "[" << DosArg(i) << "]\n";
    out << "outside: [" << DosArg(-1) << "][" << DosArg(DosArgCount()) << "]\n";
    char tail[kDosCommandLineMax + 2];
    tail[kDosCommandLineMax + 1] = '#';   // a guard: a DOS tail fits the rest
    const uint16_t length = DosCommandLine(tail, kDosCommandLineMax + 1);
    out << "tail " << length << ": [" << tail << "]\n";
    char cut[9];
    cut[8] = '#';
    const uint16_t cutLength = DosCommandLine(cut, 8);
    out << "cut " << cutLength << ": [" << cut << "]\n";
    out.flush();
    return tail[kDosCommandLineMax + 1] == '#' && cut[8] == '#' && TextLength(tail) == length ? 0 : 3;
}

void HookRan()
{
    ConsoleOut& out = TheConsole();
    out << "exit hook ran\n";
    out.flush();
}

void AtExitRan()
{
    ConsoleOut& out = TheConsole();
    out << "runtime exit hook ran\n";
    out.flush();
}

int Exit(const char* word)
{
    int16_t status;
    if (!ParseCount(word, status))
        return Usage();
    XmsLargestFree();
    XmsPlatformAtExit(HookRan);
    if (!DosAtExit(AtExitRan))
        return 3;
    TheConsole() << "ending with " << int32_t{status} << "\n";
    TheConsole().flush();
    DosExit(status);
}

int PrintVariable(const char* name, const char* capacityWord)
{
    int16_t capacity = 128;
    if (capacityWord != nullptr && (!ParseCount(capacityWord, capacity) || capacity > 128))
        return Usage();
    char value[130];
    value[capacity] = '#';   // a guard: nothing is written past capacity
    const int16_t length = DosEnvironmentValue(name, value, static_cast<uint16_t>(capacity));
    ConsoleOut& out = TheConsole();
    out << name << ": ";
    if (length < 0)
        out << "not set";
    else if (length < capacity)
        out << int32_t{length} << " [" << value << "]";
    else
        out << int32_t{length} << ", not copied";
    out << "\n";
    out.flush();
    return value[capacity] == '#' ? 0 : 3;
}

int16_t heldHandle = -1;
const char* heldName;

void DeleteHeld()
{
    DosClose(heldHandle);
    DosDeleteFile(heldName);
}

int Hold(const char* name)
{
    if (DosCreateNew(name, 0, heldHandle) != 0)
        return 3;
    heldName = name;
    if (!DosAtExit(DeleteHeld))
        return 3;
    DosWriteString(heldHandle, "held");
    ConsoleOut& out = TheConsole();
    out << "holding " << name << "\n";
    out.flush();
    char buffer[64];
    uint16_t got = 0;
    while (DosRead(kDosStandardInput, buffer, sizeof buffer, got) == 0 && got != 0) {
    }
    return 0;
}

int CopyInput(const char* mode, const char* pieceWord)
{
    int16_t piece;
    const bool text = SameText(mode, "TEXT");
    if ((!text && !SameText(mode, "BINARY")) || !ParseCount(pieceWord, piece) || piece < 1 ||
        piece > 512)
        return Usage();
    if (DosSetTextMode(kDosStandardInput, text) != 0)
        return 3;
    char buffer[512];
    uint16_t got;
    for (;;) {
        const uint16_t error = DosRead(kDosStandardInput, buffer, static_cast<uint16_t>(piece), got);
        if (error != 0)
            return 3;
        if (got == 0)
            break;
        if (DosWrite(kDosStandardOutput, buffer, got) != 0)
            return 3;
    }
    // Past the end (in text mode past a Ctrl-Z) nothing more comes.
    return DosRead(kDosStandardInput, buffer, 1, got) == 0 && got == 0 ? 0 : 4;
}

int WriteStandardError()
{
    if (DosSetTextMode(kDosStandardError, true) != 0)
        return 3;
    return DosWriteString(kDosStandardError, "RTCHECK: a line on standard error\n") == 0 ? 0 : 3;
}

int Summary()
{
    ConsoleOut& out = TheConsole();
    out << ChecksPassed() << " passed, " << ChecksFailed() << " failed\n";
    out.flush();
    return ChecksFailed() == 0 ? 0 : 1;
}

}  // namespace

int main()
{
    const char* command = DosArg(0);
    if (SameText(command, "WORDS"))
        return PrintWords();
    if (SameText(command, "EXIT") && DosArgCount() == 2)
        return Exit(DosArg(1));
    if (SameText(command, "ENV") && (DosArgCount() == 2 || DosArgCount() == 3))
        return PrintVariable(DosArg(1), DosArgCount() == 3 ? DosArg(2) : nullptr);
    if (SameText(command, "HOLD") && DosArgCount() == 2)
        return Hold(DosArg(1));
    if (SameText(command, "STDIN") && DosArgCount() == 3)
        return CopyInput(DosArg(1), DosArg(2));
    if (SameText(command, "STDERR"))
        return WriteStandardError();
    if (SameText(command, "FILES") && DosArgCount() == 2 && TextLength(DosArg(1)) == 1) {
        RunFileChecks(DosArg(1)[0]);
        return Summary();
    }
    if (SameText(command, "TEXT") && DosArgCount() == 2 &&
        (SameText(DosArg(1), "CRLF") || SameText(DosArg(1), "LF"))) {
        RunTextChecks(DosArg(1));
        return Summary();
    }
    if (SameText(command, "HEAP")) {
        RunDosAllocChecks();
        RunFarBlockChecks();
        return Summary();
    }
    if (SameText(command, "STRINGS")) {
        RunStringChecks();
        return Summary();
    }
    return Usage();
}
