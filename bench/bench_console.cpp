// The menu console of xmsbench. Asks for an item size, an element count, an
// iteration count and a buffer size, runs the benchmark and shows the XMS
// driver's last error code, until the user leaves with x or X. End of input
// ends the program as leaving does, after closing the open prompt's line.
#include "bench_console.h"
#include "console_in.h"
#include "console_out.h"
#include "dos_runtime.h"
#include "items.h"
#include "run_benchmark.h"
#include "xms.h"

namespace {

const char kMenu[] =
    "Choose size of array items:\n"
    "  1) 10 bytes\n"
    "  2) 100 bytes\n"
    "  3) 1000 bytes\n"
    "  4) 10000 bytes\n"
    "  X) Exit program\n"
    "Enter your choice: ";

enum class Asked { numbers, menuAgain, endOfInput };

// Writes the prompt and reads one number. An unreadable number drops the rest
// of its line and sends the user back to the menu.
Asked AskNumber(ConsoleIn& in, const char* prompt, int16_t& value)
{
    ConsoleOut& out = TheConsole();
    out << prompt;
    switch (in.readNumber(value)) {
    case ConsoleIn::Result::read:
        return Asked::numbers;
    case ConsoleIn::Result::endOfInput:
        return Asked::endOfInput;
    case ConsoleIn::Result::notANumber:
        break;
    }
    in.dropLine();
    out << "Invalid number!\n\n";
    return Asked::menuAgain;
}

void Run(int8_t choice, int16_t count, int16_t bufferSize, int16_t iterations)
{
    switch (choice) {
    case '1': RunBenchmark(Item10(), count, bufferSize, iterations); break;
    case '2': RunBenchmark(Item100(), count, bufferSize, iterations); break;
    case '3': RunBenchmark(Item1000(), count, bufferSize, iterations); break;
    case '4': RunBenchmark(Item10000(), count, bufferSize, iterations); break;
    }
}

// At end of input the prompt's line is still open: end it, so that whatever
// the terminal writes next starts on a line of its own.
int EndOfInput(ConsoleOut& out)
{
    out << "\n";
    out.flush();
    return 0;
}

}  // namespace

int BenchConsole()
{
    ConsoleOut& out = TheConsole();
    out.setFixed(2);
    ConsoleIn in(out);

    out << "XMS array speed test: " << XmsLargestFree() << " bytes of XMS free initially\n\n";
    for (;;) {
        // With both streams redirected DOS would not look for Ctrl-C between
        // runs either (the phases look themselves).
        DosCheckBreak();
        out << kMenu;
        char typed = 0;
        if (in.readChar(typed) != ConsoleIn::Result::read)
            return EndOfInput(out);
        if (typed == 'x' || typed == 'X')
            return 0;
        const int8_t choice = static_cast<int8_t>(typed);
        if (choice < '1' || choice > '4') {
            out << "Invalid choice!\a\n\n";
            continue;
        }

        int16_t count = 0;
        int16_t iterations = 0;
        int16_t bufferSize = 0;
        Asked asked = AskNumber(in, "Enter number of array elements: ", count);
        if (asked == Asked::numbers)
            asked = AskNumber(in, "Enter number of iterations:     ", iterations);
        if (asked == Asked::numbers)
            asked = AskNumber(in, "Enter size of internal buffer:  ", bufferSize);
        if (asked == Asked::endOfInput)
            return EndOfInput(out);
        if (asked == Asked::menuAgain)
            continue;

        Run(choice, count, bufferSize, iterations);

        out << "XMS status = ";
        out.setHex(true);
        out << XmsTakeStatus();
        out.setHex(false);
        out << "\n";
        out.flush();
        out << "\n";
        out.flush();
    }
}
