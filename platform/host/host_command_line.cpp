// The runtime's command line on the host: the words are argv[1] onwards,
// taken before main through .init_array, to which glibc passes argc and argv;
// the tail is made of them by the rule that DOS's tail is split by.
#include <cstddef>
#include <vector>

#include "command_words.h"
#include "dos_runtime.h"

namespace {

// Never destroyed: exit hooks may still ask for a word.
std::vector<const char*>& Words()
{
    static std::vector<const char*>* words = new std::vector<const char*>;
    return *words;
}

void TakeArguments(int argc, char** argv, char**)
{
    for (int i = 1; i < argc && i <= INT16_MAX; ++i)
        Words().push_back(argv[i]);
}

__attribute__((section(".init_array"), used)) void (*takeArguments)(int, char**, char**) =
    TakeArguments;

}  // namespace

int16_t DosArgCount()
{
    return static_cast<int16_t>(Words().size());
}

const char* DosArg(int16_t index)
{
    return index >= 0 && static_cast<size_t>(index) < Words().size() ? Words()[index] : "";
}

uint16_t DosCommandLine(char* out, uint16_t capacity)
{
    return DosJoinCommandWords(Words().data(), DosArgCount(), out, capacity);
}
