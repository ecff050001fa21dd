#include "number_format.h"

namespace {

// An unsigned integer of up to kLimbs 16-bit limbs, least significant first.
// 16-bit limbs keep every intermediate within 32 bits, which the DOS build
// can divide without a 64-bit helper.
constexpr int kLimbs = 72;   // 1152 bits: a double's 2^1023 times 10^3 fits

struct Big {
    uint16_t limb[kLimbs];
    int used;   // limbs in use; the top one is nonzero unless used is 0
};

void Trim(Big& n)
{
    while (n.used > 0 && n.limb[n.used - 1] == 0)
        --n.used;
}

void SetWord(Big& n, uint64_t value)
{
    n.used = 0;
    while (value != 0) {
        n.limb[n.used++] = static_cast<uint16_t>(value);
        value >>= 16;
    }
}

void MultiplySmall(Big& n, uint16_t factor)
{
    uint32_t carry = 0;
    for (int i = 0; i < n.used; ++i) {
        const uint32_t product = static_cast<uint32_t>(n.limb[i]) * factor + carry;
        n.limb[i] = static_cast<uint16_t>(product);
        carry = product >> 16;
    }
    if (carry != 0)
        n.limb[n.used++] = static_cast<uint16_t>(carry);
}

// Divides in place; returns the remainder.
uint16_t DivideSmall(Big& n, uint16_t divisor)
{
    uint32_t remainder = 0;
    for (int i = n.used - 1; i >= 0; --i) {
        const uint32_t current = remainder << 16 | n.limb[i];
        n.limb[i] = static_cast<uint16_t>(current / divisor);
        remainder = current % divisor;
    }
    Trim(n);
    return static_cast<uint16_t>(remainder);
}

void ShiftLeft(Big& n, int bits)
{
    const int whole = bits / 16;
    const int part = bits % 16;
    for (int i = n.used - 1; i >= 0; --i)
        n.limb[i + whole] = n.limb[i];
    for (int i = 0; i < whole; ++i)
        n.limb[i] = 0;
    n.used += whole;
    if (part != 0 && n.used > 0) {
        n.limb[n.used] = 0;
        for (int i = n.used; i > 0; --i)
            n.limb[i] = static_cast<uint16_t>(n.limb[i] << part | n.limb[i - 1] >> (16 - part));
        n.limb[0] = static_cast<uint16_t>(n.limb[0] << part);
        ++n.used;
    }
    Trim(n);
}

void AddOne(Big& n)
{
    for (int i = 0; i < n.used; ++i)
        if (++n.limb[i] != 0)
            return;
    n.limb[n.used++] = 1;
}

// Divides by 2^bits (bits > 0), rounding half to even.
void ShiftRightRounded(Big& n, int bits)
{
    // Bits shifted out, as seen against one half of the last unit kept.
    bool above = false;
    bool exactlyHalf = false;
    const int totalBits = n.used * 16;
    if (bits <= totalBits) {
        const int halfBit = bits - 1;
        const bool half = (n.limb[halfBit / 16] >> (halfBit % 16) & 1) != 0;
        bool lower = false;
        for (int i = 0; i < halfBit / 16 && !lower; ++i)
            lower = n.limb[i] != 0;
        if (!lower && halfBit % 16 != 0)
            lower = (n.limb[halfBit / 16] & ((1u << (halfBit % 16)) - 1)) != 0;
        above = half && lower;
        exactlyHalf = half && !lower;
        // Shift right by `bits` bits.
        const int whole = bits / 16;
        const int part = bits % 16;
        int kept = 0;
        for (int i = whole; i < n.used; ++i) {
            uint32_t v = n.limb[i] >> part;
            if (part != 0 && i + 1 < n.used)
                v |= static_cast<uint32_t>(n.limb[i + 1]) << (16 - part);
            n.limb[kept++] = static_cast<uint16_t>(v);
        }
        n.used = kept;
        Trim(n);
    } else {
        n.used = 0;
    }
    const bool odd = n.used > 0 && (n.limb[0] & 1) != 0;
    if (above || (exactlyHalf && odd))
        AddOne(n);
}

// Writes the `count` digits, least significant first, the other way round.
int ReverseInto(const char* digits, int count, char* out)
{
    for (int i = 0; i < count; ++i)
        out[i] = digits[count - 1 - i];
    return count;
}

int CopyText(const char* text, char* out)
{
    int length = 0;
    while (text[length] != '\0') {
        out[length] = text[length];
        ++length;
    }
    return length;
}

}  // namespace

int ConsoleFormatDecimal(int32_t value, char* out)
{
    if (value >= 0)
        return ConsoleFormatUnsigned(static_cast<uint32_t>(value), out);
    out[0] = '-';
    return 1 + ConsoleFormatUnsigned(0u - static_cast<uint32_t>(value), out + 1);
}

int ConsoleFormatUnsigned(uint32_t value, char* out)
{
    char digits[10];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    return ReverseInto(digits, count, out);
}

int ConsoleFormatDecimal64(int64_t value, char* out)
{
    if (value >= 0)
        return ConsoleFormatUnsigned64(static_cast<uint64_t>(value), out);
    out[0] = '-';
    return 1 + ConsoleFormatUnsigned64(0u - static_cast<uint64_t>(value), out + 1);
}

int ConsoleFormatUnsigned64(uint64_t value, char* out)
{
    if (value >> 32 == 0)
        return ConsoleFormatUnsigned(static_cast<uint32_t>(value), out);
    // Digit by digit through 16-bit limbs, each step a 32-bit division.
    Big n;
    SetWord(n, value);
    char digits[20];
    int count = 0;
    while (n.used > 0)
        digits[count++] = static_cast<char>('0' + DivideSmall(n, 10));
    return ReverseInto(digits, count, out);
}

int ConsoleFormatHex(uint32_t value, char* out)
{
    return ConsoleFormatHex64(value, out);
}

int ConsoleFormatHex64(uint64_t value, char* out)
{
    static const char kDigits[] = "0123456789ABCDEF";
    char digits[16];
    int count = 0;
    do {
        digits[count++] = kDigits[value & 0xF];
        value >>= 4;
    } while (value != 0);
    return ReverseInto(digits, count, out);
}

int ConsoleFormatFixed(double value, int digits, char* out)
{
    if (digits < 0)
        digits = 0;
    if (digits > kFixedMaxDigits)
        digits = kFixedMaxDigits;

    uint64_t bits;
    __builtin_memcpy(&bits, &value, sizeof bits);
    const bool negative = (bits >> 63) != 0;
    const int biased = static_cast<int>(bits >> 52 & 0x7FF);
    uint64_t mantissa = bits & ((uint64_t{1} << 52) - 1);

    int length = 0;
    if (negative)
        out[length++] = '-';
    if (biased == 0x7FF)
        return length + CopyText(mantissa != 0 ? "nan" : "inf", out + length);

    // value = mantissa * 2^exponent exactly.
    int exponent = biased - 1075;
    if (biased == 0)
        exponent = -1074;
    else
        mantissa |= uint64_t{1} << 52;

    // scaled = round(value * 10^digits), rounding half to even.
    Big scaled;
    SetWord(scaled, mantissa);
    for (int i = 0; i < digits; ++i)
        MultiplySmall(scaled, 10);
    if (exponent >= 0)
        ShiftLeft(scaled, exponent);
    else
        ShiftRightRounded(scaled, -exponent);

    // Decimal digits of scaled, least significant first, at least digits + 1 of them.
    char reversed[kFixedTextMax];
    int count = 0;
    while (scaled.used > 0 || count <= digits)
        reversed[count++] = static_cast<char>('0' + DivideSmall(scaled, 10));
    for (int i = count - 1; i >= 0; --i) {
        out[length++] = reversed[i];
        if (i == digits)
            out[length++] = '.';
    }
    return length;
}
