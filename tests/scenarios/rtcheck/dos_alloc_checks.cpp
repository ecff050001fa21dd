// The conventional-memory heap behind DosAlloc: requests past its largest
// block fail, blocks are distinct and writable, DosHeapAvailable is a size
// DosAlloc then grants, and on DOS (a bounded heap) nothing beyond it. On DOS
// the figure moves with the stack pointer, so it is compared only loosely.
#include "check.h"
#include "dos_runtime.h"
#include "rtcheck.h"

namespace {

// Counts its constructions and destructions, to see DosNew and DosDelete.
struct Counted {
    explicit Counted(int32_t v) : value(v) { ++made; }
    ~Counted() { ++destroyed; }
    int32_t value;
    uint8_t payload[2000];
    static int32_t made;
    static int32_t destroyed;
};
int32_t Counted::made;
int32_t Counted::destroyed;

bool Fill(uint8_t* bytes, uint16_t count, uint8_t value)
{
    if (bytes == nullptr)
        return false;
    __builtin_memset(bytes, value, count);
    for (uint16_t i = 0; i < count; ++i)
        if (bytes[i] != value)
            return false;
    return true;
}

}  // namespace

void RunDosAllocChecks()
{
    CheckGroup("heap");
    CHECK(DosAlloc(kDosLargestAlloc + 1) == nullptr);
    CHECK(DosAlloc(0xFFFF) == nullptr);
    DosFree(nullptr);

    uint8_t* empty = static_cast<uint8_t*>(DosAlloc(0));
    uint8_t* other = static_cast<uint8_t*>(DosAlloc(0));
    CHECK(empty != nullptr && other != nullptr && empty != other);
    uint8_t* small = static_cast<uint8_t*>(DosAlloc(100));
    CHECK(Fill(small, 100, 0xA5));

    const uint16_t available = DosHeapAvailable();
    ConsoleOut& out = TheConsole();
    out << "available " << int32_t{available} << " bytes\n";
    CHECK(available >= 1024);
    uint8_t* big = static_cast<uint8_t*>(DosAlloc(available));
    CHECK(Fill(big, available, 0x5A));
    CHECK(Fill(small, 100, 0xA5));
    if (available < kDosLargestAlloc) {
        // A bounded heap: what was available is taken now.
        const uint16_t left = DosHeapAvailable();
        CHECK(left < available);
        CHECK(DosAlloc(static_cast<uint16_t>(left + 128)) == nullptr);
        if (left < sizeof(Counted)) {
            // DosNew without room: null, and nothing constructed.
            CHECK(DosNew<Counted>(1) == nullptr);
            CHECK_EQ(Counted::made, 0);
        }
    }
    DosFree(big);
    big = static_cast<uint8_t*>(DosAlloc(available));   // the room came back
    CHECK(Fill(big, available, 0x3C));
    DosFree(big);
    DosFree(small);
    DosFree(other);
    DosFree(empty);
    CHECK(DosHeapAvailable() >= available);

    // An object in DosAlloc memory, placed there by DosNew.
    Counted* counted = DosNew<Counted>(42);
    if (CHECK(counted != nullptr)) {
        CHECK_EQ(counted->value, 42);
        CHECK_EQ(Counted::made, 1);
        CHECK(Fill(counted->payload, sizeof counted->payload, 0x11));
    }
    DosDelete(counted);
    CHECK_EQ(Counted::destroyed, 1);
    DosDelete<Counted>(nullptr);
    CHECK_EQ(Counted::destroyed, 1);
}
