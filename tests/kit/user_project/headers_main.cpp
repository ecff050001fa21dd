// HEADERS: each freestanding header in a source of its own (headers/), each
// with a use of what it declares; prints one line per header, and 0 when a
// use went wrong.
#include "console_out.h"

int CheckNew();
int CheckCstdint();
int CheckStdintH();
int CheckCstddef();
int CheckStddefH();
int CheckStringH();
int CheckCstring();
int CheckLimits();
int CheckClimits();
int CheckTypeTraits();
int CheckUtility();
int CheckInitializerList();
int CheckArray();

int main()
{
    const struct {
        const char* header;
        int (*check)();
    } checks[] = {{"<new>", CheckNew},       {"<cstdint>", CheckCstdint},
                  {"<stdint.h>", CheckStdintH}, {"<cstddef>", CheckCstddef},
                  {"<stddef.h>", CheckStddefH}, {"<string.h>", CheckStringH},
                  {"<cstring>", CheckCstring}, {"<limits>", CheckLimits},
                  {"<climits>", CheckClimits},  {"<type_traits>", CheckTypeTraits},
                  {"<utility>", CheckUtility}, {"<initializer_list>", CheckInitializerList},
                  {"<array>", CheckArray}};
    bool all = true;
    for (const auto& c : checks) {
        const int result = c.check();
        TheConsole() << c.header << " " << int32_t{result} << "\n";
        all = all && result != 0;
    }
    return all ? 0 : 1;
}
