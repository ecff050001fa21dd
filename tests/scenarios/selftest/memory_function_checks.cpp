// memcpy, memmove, memset, memcmp and memchr against simple byte loops, bytes
// around the destination included.
#include "check.h"
#include <string.h>
#include "selftest_group.h"

namespace {

constexpr uint16_t kBytes = 64;

void Pattern(uint8_t* bytes)
{
    for (uint16_t i = 0; i < kBytes; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + 1);
}

bool Same(const uint8_t* a, const uint8_t* b)
{
    for (uint16_t i = 0; i < kBytes; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

void MoveChecks()
{
    const struct {
        uint16_t to, from, count;
    } cases[] = {
        {0, 32, 32},   // apart
        {8, 0, 40},    // overlapping, destination above: must copy downward
        {0, 8, 40},    // overlapping, destination below
        {5, 5, 20},    // onto itself
        {3, 40, 0},    // nothing
        {1, 0, 63},    // odd offsets, almost all
    };
    for (const auto& c : cases) {
        uint8_t actual[kBytes];
        uint8_t expected[kBytes];
        uint8_t original[kBytes];
        Pattern(actual);
        Pattern(expected);
        Pattern(original);
        for (uint16_t i = 0; i < c.count; ++i)
            expected[c.to + i] = original[c.from + i];
        CHECK(memmove(actual + c.to, actual + c.from, c.count) == actual + c.to);
        if (!CHECK(Same(actual, expected)))
            TheConsole() << "  memmove to " << int32_t{c.to} << " from " << int32_t{c.from}
                         << " count " << int32_t{c.count} << "\n";

        const bool apart = c.to + c.count <= c.from || c.from + c.count <= c.to;
        if (apart) {
            Pattern(actual);
            CHECK(memcpy(actual + c.to, actual + c.from, c.count) == actual + c.to);
            CHECK(Same(actual, expected));
        }
    }
}

// memcpy moves four bytes at a time and then the rest: every length up to a
// few words, from every alignment, and nothing past the end.
void CopyLengthChecks()
{
    for (uint16_t from = 0; from < 4; ++from) {
        for (uint16_t count = 0; count <= 13; ++count) {
            uint8_t actual[kBytes];
            uint8_t expected[kBytes];
            Pattern(actual);
            Pattern(expected);
            for (uint16_t i = 0; i < count; ++i)
                expected[33 + i] = expected[from + i];
            memcpy(actual + 33, actual + from, count);
            CHECK(Same(actual, expected));
        }
    }
}

// The first byte equal to the value's low byte, or null: against a byte loop,
// for every start and length over bytes that hold the value twice.
void FindChecks()
{
    uint8_t bytes[kBytes];
    Pattern(bytes);
    bytes[20] = 0x0A;
    bytes[41] = 0x0A;
    bytes[42] = 0xFF;
    const int values[] = {0x0A, 0x10A, 0xFF, 0x00};   // 0x10A: only the low byte counts
    for (uint16_t start = 15; start < 45; ++start) {
        for (uint16_t count = 0; start + count <= kBytes; count += 3) {
            for (const int value : values) {
                const uint8_t* expected = nullptr;
                for (uint16_t i = start; i < start + count && expected == nullptr; ++i)
                    if (bytes[i] == static_cast<uint8_t>(value))
                        expected = bytes + i;
                CHECK(memchr(bytes + start, value, count) == expected);
            }
        }
    }
}

void SetChecks()
{
    uint8_t actual[kBytes];
    uint8_t expected[kBytes];
    Pattern(actual);
    Pattern(expected);
    for (uint16_t i = 3; i < 3 + 50; ++i)
        expected[i] = 0xA5;
    CHECK(memset(actual + 3, 0x1A5, 50) == actual + 3);   // only the low byte counts
    CHECK(Same(actual, expected));
    memset(actual, 0, 0);
    CHECK(Same(actual, expected));
}

void CompareChecks()
{
    const struct {
        const char* left;
        const char* right;
        uint16_t count;
        int32_t sign;
    } cases[] = {
        {"abcdef", "abcdef", 6, 0},
        {"abcdef", "abcdeg", 6, -1},
        {"abcdeg", "abcdef", 6, 1},
        {"abcdef", "abcxyz", 3, 0},
        {"\x80", "\x7F", 1, 1},   // bytes compare unsigned
        {"x", "y", 0, 0},
    };
    for (const auto& c : cases) {
        const int32_t result = memcmp(c.left, c.right, c.count);
        CHECK_EQ((result > 0) - (result < 0), c.sign);
    }
}

void RunMemoryFunctionChecks()
{
    CheckGroup("memory functions");
    MoveChecks();
    CopyLengthChecks();
    FindChecks();
    SetChecks();
    CompareChecks();
}

const SelfTestGroup memoryFunctionGroup(20, RunMemoryFunctionChecks);

}  // namespace
