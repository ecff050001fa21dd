// The menu console of xmsbench: the whole program but for its entry point.
#ifndef BENCH_CONSOLE_H
#define BENCH_CONSOLE_H

// Runs the dialogue on the console until the user leaves with x or X, or
// input ends; returns the exit status, 0.
int BenchConsole();

#endif
