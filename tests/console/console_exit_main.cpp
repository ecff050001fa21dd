// CONEXIT: text left in the consoles' buffers, never flushed by the program,
// which then ends as its command line says. Whatever it wrote must come out:
//   RETURN n   returns n from main
//   EXIT n     ends with DosExit(n)
//   ERROR      also writes lines to standard error between its standard
//              output, then returns 0
//   BREAK      says "waiting" on standard output straight, not through the
//              console, and reads standard input until Ctrl-C ends it
#include "console_out.h"
#include "dos_runtime.h"

namespace {

int16_t Number(const char* text)
{
    int16_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
        value = static_cast<int16_t>(value * 10 + (*text - '0'));
    return value;
}

bool Is(const char* a, const char* b)
{
    for (; *a != '\0' && *a == *b; ++a, ++b) {
    }
    return *a == *b;
}

}  // namespace

int main()
{
    const char* how = DosArg(0);
    ConsoleOut& out = TheConsole();
    out << "standard output, " << int32_t{42} << "\n";
    if (Is(how, "RETURN")) {
        out << "returning";
        return Number(DosArg(1));
    }
    if (Is(how, "EXIT")) {
        out << "exiting";
        DosExit(Number(DosArg(1)));
    }
    if (Is(how, "ERROR")) {
        TheErrorConsole() << "standard error, " << int32_t{1} << "\n";
        out << "standard output again\n";
        TheErrorConsole() << "standard error without a line end";
        return 0;
    }
    if (Is(how, "BREAK")) {
        out << "interrupted\n";
        DosSetTextMode(kDosStandardOutput, true);
        DosWriteString(kDosStandardOutput, "waiting\n");
        char c = 0;
        uint16_t got = 0;
        for (;;)
            DosRead(kDosStandardInput, &c, 1, got);
    }
    TheErrorConsole() << "usage: CONEXIT RETURN n | EXIT n | ERROR | BREAK\n";
    return 2;
}
