// STACKOVR: a 36000-byte local array after a 30000-byte heap block, the two
// more than the 64-KB data segment holds: the stack runs into the heap. The
// DOS build must say so (one line naming the stack, a nonzero status) rather
// than go on with the block spoiled.
#include <stdio.h>
#include <string.h>

#include "dos_runtime.h"

namespace {

// Fills a large frame and gives its checksum, so that no byte of it is
// optimized away.
[[gnu::noinline]] uint32_t Deep(uint8_t seed)
{
    uint8_t local[36000];
    memset(local, seed, sizeof local);
    uint32_t sum = 0;
    for (uint16_t i = 0; i < sizeof local; i += 1000)
        sum += local[i];
    return sum;
}

}  // namespace

int main()
{
    uint8_t* block = static_cast<uint8_t*>(DosAlloc(30000));
    if (block == nullptr) {
        printf("no block\n");
        return 1;
    }
    memset(block, 0x5A, 30000);
    const uint32_t sum = Deep(3);
    uint16_t spoiled = 0;
    for (uint16_t i = 0; i < 30000; ++i)
        spoiled = static_cast<uint16_t>(spoiled + (block[i] != 0x5A));
    printf("sum %lu, %u bytes of the block spoiled\n", static_cast<unsigned long>(sum), spoiled);
    return 0;
}
