#include "check.h"

namespace {

int32_t passed;
int32_t failed;

void Failure(const char* file, int32_t line, const char* text)
{
    ++failed;
    TheConsole() << "FAILED " << file << ":" << line << ": " << text << "\n";
}

}  // namespace

bool CheckTrue(bool ok, const char* file, int32_t line, const char* text)
{
    if (ok)
        ++passed;
    else
        Failure(file, line, text);
    return ok;
}

bool CheckEqual(int32_t actual, int32_t expected, const char* file, int32_t line,
                const char* text)
{
    if (actual == expected) {
        ++passed;
        return true;
    }
    Failure(file, line, text);
    TheConsole() << "  actual " << actual << ", expected " << expected << "\n";
    return false;
}

void CheckGroup(const char* name)
{
    TheConsole() << "== " << name << "\n";
}

int32_t ChecksPassed()
{
    return passed;
}

int32_t ChecksFailed()
{
    return failed;
}
