// The self-test's groups of checks register themselves where they are
// defined, each with its place in XMSTEST's run:
//
//     void RunTickChecks() { CheckGroup("tick source"); ... }
//     const SelfTestGroup tickGroup(40, RunTickChecks);
//
// The registrations are static objects, so their constructors run before
// main in link order (.init_array); RunSelfTestGroups runs the groups by
// place instead, lowest first, so that the order is the same whatever the
// build lists first. Today's places: 10 startup, 20 memory functions, 30
// near heap, 40 tick source, 50 XMS layer, 60 XMS heap, 70 past 65535 KB,
// 80 XMS array, 90 array resize.
#ifndef SELFTEST_GROUP_H
#define SELFTEST_GROUP_H

#include <stdint.h>

class SelfTestGroup {
public:
    // Registers run at place (no two groups share one).
    SelfTestGroup(int16_t place, void (*run)());
    SelfTestGroup(const SelfTestGroup&) = delete;
    SelfTestGroup& operator=(const SelfTestGroup&) = delete;
};

// Runs every registered group by place, lowest first; a registration that
// went wrong (a place taken twice, more groups than the table holds) is a
// failed check.
void RunSelfTestGroups();

#endif
