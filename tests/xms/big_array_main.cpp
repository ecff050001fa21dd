// BIGARRAY [MB]: an XmsArray of MB megabytes (default 200) of 1000-byte items
// in 32000-byte windows, beside a small array in use that must survive it.
// Each window is written whole and each item in it stamped with its index;
// then a few items of every window are read back. Prints
//   small array: 4096 items written
//   big array: 209728 items of 1000 bytes in 6554 windows of 32000 bytes: usable
//   windows checked: 6554, wrong: 0                 (only when usable)
//   small array: intact                              (or: N items wrong)
//   XMS status: 0
//   free before the big array: 261036 KB, after: 56188 KB
// The exit status is 1 when a window or the small array was wrong or a driver
// call failed, else 0, whether the big array was usable or not.
#include "console_out.h"
#include "dos_runtime.h"
#include "xms.h"
#include "xms_array.h"

namespace {

constexpr int32_t kSmallCount = 4096;
constexpr int16_t kBufferSize = 32767;
constexpr int16_t kPerWindow = 32;   // 1000-byte items in a buffer of 32767 bytes

// An item whose first and last words name its index.
struct Chunk {
    uint32_t head;
    uint8_t middle[992];
    uint32_t tail;
};
static_assert(sizeof(Chunk) == 1000, "a chunk is 1000 bytes");

uint32_t Head(int32_t index)
{
    return static_cast<uint32_t>(index) * 2u + 1u;
}

uint32_t Tail(int32_t index)
{
    return ~static_cast<uint32_t>(index);
}

uint32_t SmallValue(int32_t index)
{
    return static_cast<uint32_t>(index) * 2654435761u ^ 0x5A5A5A5Au;
}

int32_t ParseMegabytes()
{
    if (DosArgCount() == 0)
        return 200;
    int32_t value = 0;
    for (const char* c = DosArg(0); *c != '\0'; ++c) {
        if (*c < '0' || *c > '9' || value > 2000)
            return -1;
        value = value * 10 + (*c - '0');
    }
    return value;
}

int32_t FreeKb()
{
    return static_cast<int32_t>(XmsQueryAnyFree().total / 1024);
}

// Every window written whole through its buffer, then the first, a middle
// and the last item of each read back; the number of windows found wrong.
int32_t WriteAndCheck(XmsArray<Chunk>& big, int32_t windows)
{
    constexpr int16_t perWindow = kPerWindow;
    constexpr int32_t windowBytes = int32_t{perWindow} * static_cast<int32_t>(sizeof(Chunk));
    for (int32_t w = 0; w < windows; ++w) {
        uint8_t* window = big.writePtr(w * windowBytes, 0);
        for (int16_t k = 0; k < perWindow; ++k) {
            Chunk* item = reinterpret_cast<Chunk*>(window + k * static_cast<int32_t>(sizeof(Chunk)));
            const int32_t index = w * perWindow + k;
            item->head = Head(index);
            item->tail = Tail(index);
        }
    }
    int32_t wrong = 0;
    const int16_t checked[3] = {0, perWindow / 2, perWindow - 1};
    for (int32_t w = 0; w < windows; ++w) {
        bool right = true;
        for (const int16_t k : checked) {
            const int32_t index = w * perWindow + k;
            const Chunk item = big[index];
            right = right && item.head == Head(index) && item.tail == Tail(index);
        }
        wrong += right ? 0 : 1;
    }
    return wrong;
}

}  // namespace

int main()
{
    ConsoleOut& out = TheConsole();
    const int32_t megabytes = ParseMegabytes();
    if (megabytes <= 0) {
        out << "usage: BIGARRAY [MB], MB from 1 to 2000\n";
        out.flush();
        return 2;
    }
    bool allRight = true;

    XmsArray<uint32_t> small(kSmallCount, 1024);
    for (int32_t i = 0; i < kSmallCount; ++i)
        small[i] = SmallValue(i);
    out << "small array: " << kSmallCount << " items written\n";

    const int32_t freeBefore = FreeKb();
    {
        // Whole windows, so that every item read back lies inside the array.
        constexpr uint32_t windowBytes = kPerWindow * sizeof(Chunk);
        const uint32_t bytes = static_cast<uint32_t>(megabytes) * 1048576u;
        const int32_t windows = static_cast<int32_t>((bytes + windowBytes - 1) / windowBytes);
        const int32_t count = windows * kPerWindow;
        XmsArray<Chunk> big(count, kBufferSize);
        out << "big array: " << count << " items of " << int32_t{sizeof(Chunk)} << " bytes in "
            << windows << " windows of " << int32_t{windowBytes} << " bytes: ";
        if (big.usable && big.window->mask + 1 != kPerWindow) {
            out << "windows of " << int32_t{big.window->mask + 1} << " items\n";
            allRight = false;
        } else if (big.usable) {
            out << "usable\n";
            const int32_t wrong = WriteAndCheck(big, windows);
            out << "windows checked: " << windows << ", wrong: " << wrong << "\n";
            allRight = allRight && wrong == 0;
        } else {
            out << "unusable\n";
        }
    }

    int32_t smallWrong = 0;
    for (int32_t i = 0; i < kSmallCount; ++i)
        smallWrong += static_cast<uint32_t>(small[i]) == SmallValue(i) ? 0 : 1;
    if (smallWrong == 0)
        out << "small array: intact\n";
    else
        out << "small array: " << smallWrong << " items wrong\n";

    const int32_t status = XmsTakeStatus();
    out << "XMS status: ";
    out.setHex(true);
    out << status;
    out.setHex(false);
    out << "\nfree before the big array: " << freeBefore << " KB, after: " << FreeKb() << " KB\n";
    out.flush();
    allRight = allRight && smallWrong == 0 && status == 0;
    return allRight ? 0 : 1;
}
