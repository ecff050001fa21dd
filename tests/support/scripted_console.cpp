#include "scripted_console.h"

#include <cstdio>
#include <cstdlib>

#include "console_platform.h"
#include "standin_driver.h"

namespace {

struct Script {
    const uint8_t* input = nullptr;
    size_t length = 0;
    size_t next = 0;
    std::string output;
    std::vector<ConsoleWriteMark> marks;
    std::function<void(const std::string&)> onWrite;
};

Script& TheScript()
{
    static Script script;
    return script;
}

}  // namespace

// As on the host's terminals.
const char kConsoleMicroSign[] = "\xC2\xB5";

void ConsolePlatformWrite(const char* bytes, uint16_t length)
{
    Script& s = TheScript();
    s.output.append(bytes, length);
    s.marks.push_back({s.output.size(), TheStandIn().log().size()});
    if (s.onWrite)
        s.onWrite(s.output);
}

// Standard error is not part of the script: it goes where the process's goes.
void ConsolePlatformWriteError(const char* bytes, uint16_t length)
{
    std::fwrite(bytes, 1, length, stderr);
}

void ConsolePlatformAtExit(void (*hook)())
{
    std::atexit(hook);
}

uint16_t ConsolePlatformRead(char* bytes, uint16_t capacity)
{
    Script& s = TheScript();
    size_t n = s.length - s.next;
    if (n > capacity)
        n = capacity;
    for (size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<char>(s.input[s.next + i]);
    s.next += n;
    return static_cast<uint16_t>(n);
}

void ScriptConsole(const uint8_t* input, size_t length)
{
    Script& s = TheScript();
    s.input = input;
    s.length = length;
    s.next = 0;
    s.output.clear();
    s.marks.clear();
    s.onWrite = nullptr;
}

void ScriptedConsoleOnWrite(std::function<void(const std::string& output)> hook)
{
    TheScript().onWrite = std::move(hook);
}

const std::string& ScriptedConsoleOutput()
{
    return TheScript().output;
}

const std::vector<ConsoleWriteMark>& ScriptedConsoleMarks()
{
    return TheScript().marks;
}
