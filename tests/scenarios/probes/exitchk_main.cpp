// EXITCHK: a test tool for process start and end on DOS. A static object
// announces its construction and destruction; main registers three exit hooks
// that announce themselves, then ends as the command line says:
//   RETURN n   returns n from main
//   EXIT n     calls exit(n) from a nested function
//   NESTED n   returns 0, and the second hook to run calls exit(n)
//   FULL       also registers counting hooks until the table refuses one,
//              prints how many it took; the oldest reports how many ran
// The exit status is n (its low 8 bits).
#include "console_platform.h"
#include "number_format.h"
#include "dos_runtime.h"
#include "dos_process.h"
#include "xms_platform.h"

namespace {

void Say(const char* text)
{
    uint16_t length = 0;
    while (text[length] != '\0')
        ++length;
    ConsolePlatformWrite(text, length);
}

void SayNumber(int32_t value)
{
    char text[12];
    ConsolePlatformWrite(text, static_cast<uint16_t>(ConsoleFormatDecimal(value, text)));
}

struct Announcer {
    Announcer() { Say("constructed\n"); }
    ~Announcer() { Say("destroyed\n"); }
};
Announcer announcer;

int32_t nestedStatus = -1;
int32_t countingRan;

void HookA() { Say("hook A\n"); }
void HookB()
{
    Say("hook B\n");
    if (nestedStatus >= 0)
        exit(nestedStatus);
}
void HookC() { Say("hook C\n"); }
void Counting() { ++countingRan; }
void FirstCounting()
{
    Say("counting hooks ran: ");
    SayNumber(countingRan + 1);
    Say("\n");
}

bool Starts(const char* text, const char* word, const char** rest)
{
    for (; *word != '\0'; ++text, ++word)
        if (*text != *word && *text != *word + 32)
            return false;
    while (*text == ' ')
        ++text;
    *rest = text;
    return true;
}

int32_t Number(const char* text)
{
    int32_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
        value = value * 10 + (*text - '0');
    return value;
}

__attribute__((noinline)) void Leave(int32_t status)
{
    Say("calling exit\n");
    exit(status);
}

}  // namespace

int main()
{
    char command[128];
    DosCommandLine(command, sizeof command);
    Say("main\n");
    atexit(HookA);
    XmsPlatformAtExit(HookB);
    DosExitHooksAdd(HookC);

    const char* rest;
    if (Starts(command, "RETURN", &rest))
        return Number(rest);
    if (Starts(command, "EXIT", &rest))
        Leave(Number(rest));
    if (Starts(command, "NESTED", &rest)) {
        nestedStatus = Number(rest);
        return 0;
    }
    if (Starts(command, "FULL", &rest)) {
        int32_t taken = DosExitHooksAdd(FirstCounting);
        while (DosExitHooksAdd(Counting))
            ++taken;
        Say("hooks taken: ");
        SayNumber(taken);
        Say(" of ");
        SayNumber(kExitHookSlots);
        Say("\n");
        return 0;
    }
    Say("usage: EXITCHK RETURN n | EXIT n | NESTED n | FULL\n");
    return 2;
}
