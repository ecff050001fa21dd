// The groups of the DOS self-test, one file each; the self-test's main runs
// them in this order.
#ifndef SELFTEST_CHECKS_H
#define SELFTEST_CHECKS_H

void RunStartupChecks();          // startup_checks.cpp: segments, BSS, constructors, FPU
void RunMemoryFunctionChecks();   // memory_function_checks.cpp: memcpy and friends
void RunNearHeapChecks();         // near_heap_checks.cpp: the conventional-memory heap
void RunTickChecks();             // tick_checks.cpp: the BIOS tick source
void RunLayerChecks();            // layer_checks.cpp: the XMS layer on the real driver
void RunXmsHeapChecks();          // xms_heap_checks.cpp: the XMS heap on the real driver
void RunPast64MbChecks();         // past_64mb_checks.cpp: XMS 3.0, the heap past 65535 KB
void RunArrayChecks();            // array_checks.cpp: the windowed array on the real driver
void RunResizeChecks();           // resize_checks.cpp: arrays that change size

#endif
