// ConsoleOut's integers: every integer type, through the one console, over a
// scripted console that collects what is written.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "console_out.h"
#include "scripted_console.h"

namespace {

template <class Write>
std::string Written(Write write)
{
    ScriptConsole(nullptr, 0);
    ConsoleOut out;
    write(out);
    out.flush();
    return ScriptedConsoleOutput();
}

template <class Integer>
std::string Decimal(Integer value)
{
    return Written([&](ConsoleOut& out) { out << value; });
}

template <class Integer>
std::string Hex(Integer value)
{
    return Written([&](ConsoleOut& out) {
        out.setHex(true);
        out << value;
    });
}

TEST(ConsoleOut, EveryIntegerTypeIsWrittenAsItsValue)
{
    EXPECT_EQ(Decimal(int8_t{-128}), "-128");
    EXPECT_EQ(Decimal(int8_t{65}), "65");   // a number, not the letter A
    EXPECT_EQ(Decimal(uint8_t{255}), "255");
    EXPECT_EQ(Decimal(int16_t{-32768}), "-32768");
    EXPECT_EQ(Decimal(uint16_t{65535}), "65535");
    EXPECT_EQ(Decimal(int32_t{INT32_MIN}), "-2147483648");
    EXPECT_EQ(Decimal(uint32_t{4294967295u}), "4294967295");
    EXPECT_EQ(Decimal(int64_t{INT64_MIN}), "-9223372036854775808");
    EXPECT_EQ(Decimal(int64_t{-4294967296}), "-4294967296");
    EXPECT_EQ(Decimal(uint64_t{UINT64_MAX}), "18446744073709551615");
    EXPECT_EQ(Decimal(size_t{4000000000u}), "4000000000");
    EXPECT_EQ(Decimal(4000000000u), "4000000000");
    EXPECT_EQ(Decimal(-2000000000L), "-2000000000");
    EXPECT_EQ(Decimal(3000000000UL), "3000000000");
    EXPECT_EQ(Decimal(-1LL), "-1");
    EXPECT_EQ(Decimal(true), "1");
    EXPECT_EQ(Written([](ConsoleOut& out) { out << 'A' << "B"; }), "AB");   // char is text
}

// Hexadecimal depends on the value alone: what 32 bits hold is written as
// 32 bits whatever the type, so that long (64 bits on the host, 32 on DOS)
// writes the same text on both.
TEST(ConsoleOut, HexadecimalTakesThirtyTwoBitsWhereTheValueFits)
{
    EXPECT_EQ(Hex(int8_t{-1}), "FFFFFFFF");
    EXPECT_EQ(Hex(int32_t{-1}), "FFFFFFFF");
    EXPECT_EQ(Hex(-1L), "FFFFFFFF");
    EXPECT_EQ(Hex(int64_t{-1}), "FFFFFFFF");
    EXPECT_EQ(Hex(int64_t{INT32_MIN}), "80000000");
    EXPECT_EQ(Hex(int64_t{INT32_MIN} - 1), "FFFFFFFF7FFFFFFF");
    EXPECT_EQ(Hex(uint32_t{0xA0}), "A0");
    EXPECT_EQ(Hex(uint64_t{0xFFFFFFFF}), "FFFFFFFF");
    EXPECT_EQ(Hex(uint64_t{0x123456789ABCDEF0}), "123456789ABCDEF0");
    EXPECT_EQ(Hex(size_t{0xBEEF}), "BEEF");
}

TEST(ConsoleOut, WidthRightAlignsTheNextNumberOfAnyType)
{
    EXPECT_EQ(Written([](ConsoleOut& out) {
                  out.setWidth(22);
                  out << uint64_t{UINT64_MAX};
                  out << "|";
                  out.setWidth(3);
                  out << int64_t{-123456789012};
                  out.setWidth(6);
                  out << uint8_t{7} << int16_t{8};
              }),
              "  18446744073709551615|-123456789012     78");
}

}  // namespace
