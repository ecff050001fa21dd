// GCC's helpers for what the 386 has no instruction for, on edge values (0,
// 1, -1, 2, powers of two, the limits): every result printed as hexadecimal,
// one line per operation and operands. On DOS the compiler calls the
// helpers (__divdi3, __udivmoddi4, __popcountsi2, ...); on the host it has
// instructions for them, so the host's lines are the oracle that the
// scenario holds the DOS lines against.
#include <inttypes.h>
#include <stdio.h>

#include "clibcheck.h"

namespace {

// volatile: the operations happen at run time, not in the compiler.
volatile uint64_t values[] = {
    0, 1, 2, 3, 7, 10, 0xFF, 0xFFFF, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu, 0x100000000ull,
    0x123456789ull, 1000000007ull, 0x7FFFFFFFFFFFFFFFull, 0x8000000000000000ull,
    0xFFFFFFFFFFFFFFFFull, 0xFFFFFFFFFFFFFFFEull, 0xFFFFFFFF00000000ull, 0x8000000000000001ull,
};
constexpr int kCount = sizeof values / sizeof values[0];

}  // namespace

void PrintHelperResults()
{
    for (int i = 0; i < kCount; ++i) {
        const uint64_t a = values[i];
        const int64_t sa = static_cast<int64_t>(a);
        for (int j = 0; j < kCount; ++j) {
            const uint64_t b = values[j];
            const int64_t sb = static_cast<int64_t>(b);
            if (b == 0)
                continue;
            printf("%016" PRIx64 " %016" PRIx64 " u/ %016" PRIx64 " u%% %016" PRIx64, a, b, a / b,
                   a % b);
            // INT64_MIN / -1 overflows: no result to compare.
            if (!(sa == INT64_MIN && sb == -1))
                printf(" s/ %016" PRIx64 " s%% %016" PRIx64, static_cast<uint64_t>(sa / sb),
                       static_cast<uint64_t>(sa % sb));
            printf(" * %016" PRIx64 "\n", a * b);
        }
        const unsigned low = static_cast<unsigned>(a);
        printf("%016" PRIx64 " popcount %d %d parity %d %d ffs %d %d clrsb %d %d", a,
               __builtin_popcount(low), __builtin_popcountll(a), __builtin_parity(low),
               __builtin_parityll(a), __builtin_ffs(static_cast<int>(low)), __builtin_ffsll(sa),
               __builtin_clrsb(static_cast<int>(low)), __builtin_clrsbll(sa));
        if (a != 0)
            printf(" ctz %d clz %d", __builtin_ctzll(a), __builtin_clzll(a));
        printf(" >>%d %016" PRIx64 " <<%d %016" PRIx64 " s>> %016" PRIx64 "\n", i, a >> i, 63 - i,
               a << (63 - i), static_cast<uint64_t>(sa >> (i % 64)));
        printf("%016" PRIx64 " double %.17g unsigned %.17g back %016" PRIx64 " %016" PRIx64 "\n", a,
               static_cast<double>(sa), static_cast<double>(a),
               static_cast<uint64_t>(static_cast<int64_t>(static_cast<double>(sa) / 4)),
               static_cast<uint64_t>(static_cast<double>(a) / 2));
    }
    for (int n = -3; n <= 20; n += 3) {
        const volatile double base = 1.5;
        printf("powi %d %.17g\n", n, __builtin_powi(base, n));
    }
}
