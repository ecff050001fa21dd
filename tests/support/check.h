// The DOS self-test's check framework: every check counts as passed or
// failed, and a failed one prints its place and its text (with both values
// for CHECK_EQ). Nothing stops at a failure.
#ifndef CHECK_H
#define CHECK_H

#include <stdint.h>

#include "console_out.h"

#define CHECK(condition) CheckTrue((condition), __FILE_NAME__, __LINE__, #condition)
#define CHECK_EQ(actual, expected) \
    CheckEqual((actual), (expected), __FILE_NAME__, __LINE__, #actual " == " #expected)

bool CheckTrue(bool passed, const char* file, int32_t line, const char* text);
bool CheckEqual(int32_t actual, int32_t expected, const char* file, int32_t line,
                const char* text);

// Starts a group of checks: prints its name.
void CheckGroup(const char* name);

int32_t ChecksPassed();
int32_t ChecksFailed();

#endif
