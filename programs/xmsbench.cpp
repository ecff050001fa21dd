// xmsbench: an interactive benchmark of the windowed XMS array. The command
// line is not read.
#include "bench_console.h"

int main()
{
    return BenchConsole();
}
