#include "selftest_group.h"

#include "check.h"

namespace {

struct Registered {
    int16_t place;
    void (*run)();
};

// Zero before any constructor runs (BSS), so that a registration may come
// first in any order.
constexpr uint16_t kMaxGroups = 32;
Registered groups[kMaxGroups];
uint16_t groupCount;
bool placeTakenTwice;
bool tableFull;

}  // namespace

SelfTestGroup::SelfTestGroup(int16_t place, void (*run)())
{
    if (groupCount == kMaxGroups) {
        tableFull = true;
        return;
    }
    // Insertion by place: the table stays sorted.
    uint16_t at = groupCount;
    while (at > 0 && groups[at - 1].place > place) {
        groups[at] = groups[at - 1];
        --at;
    }
    if (at > 0 && groups[at - 1].place == place)
        placeTakenTwice = true;
    groups[at] = Registered{place, run};
    ++groupCount;
}

void RunSelfTestGroups()
{
    CHECK(!placeTakenTwice);
    CHECK(!tableFull);
    CHECK(groupCount > 0);
    for (uint16_t i = 0; i < groupCount; ++i)
        groups[i].run();
}
