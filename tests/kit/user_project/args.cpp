// ARGS: the command line as a program gets it on either target: the words
// (DosArgCount, DosArg) one to a line in brackets, then the whole tail
// (DosCommandLine), and the word count on standard error.
#include "console_out.h"
#include "dos_runtime.h"

int main()
{
    ConsoleOut& out = TheConsole();
    for (int16_t i = 0; i < DosArgCount(); ++i)
        out << "[" << DosArg(i) << "]\n";
    char tail[kDosCommandLineMax + 1];
    DosCommandLine(tail, sizeof tail);
    out << "tail [" << tail << "]\n";
    TheErrorConsole() << "ARGS: " << DosArgCount() << " words\n";
    return 0;
}
