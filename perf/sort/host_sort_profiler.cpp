// The host has no sampling of its own here: perf and callgrind serve.
#include "sort_profiler.h"

bool SortProfilerStart()
{
    return false;
}

void SortProfilerStop()
{
}

void SortProfilerReport(void (*)(int32_t, uint32_t))
{
}
