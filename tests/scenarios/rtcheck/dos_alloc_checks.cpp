// The conventional-memory heap behind DosAlloc: requests past its largest
// block fail, blocks are distinct and writable, DosHeapAvailable is a size
// DosAlloc then grants, and on DOS (a bounded heap) nothing beyond it. On DOS
// the figure moves with the stack pointer, so it is compared only loosely.
// Then the far blocks outside the data segment: distinct, their bytes kept,
// written out in binary and in text mode as DosWrite writes, refused once
// the memory is taken, and given back.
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

namespace {

// A pattern with line ends in it, at `bytes`.
void Pattern(uint8_t* bytes, uint16_t count, uint8_t seed)
{
    for (uint16_t i = 0; i < count; ++i)
        bytes[i] = i % 97 == 96 ? '\n' : static_cast<uint8_t>(seed + i * 7);
}

// The bytes DosWriteFar and DosWrite leave in a file, for a handle in that mode.
int32_t WrittenFar(const char* name, bool text, uint16_t segment, uint16_t at, uint16_t count,
                   uint8_t* back, uint16_t capacity)
{
    int16_t handle;
    if (!CHECK(DosCreate(name, text ? kDosText : 0, handle) == 0))
        return -1;
    CHECK(DosWriteFar(handle, segment, at, count) == 0);
    CHECK(DosClose(handle) == 0);
    return ReadFile(name, back, capacity);
}

}  // namespace

void RunFarBlockChecks()
{
    CheckGroup("far blocks");
    uint16_t segment = 1;
    CHECK(DosAllocFar(0xFFFF, segment) == kDosNotEnoughMemory);
    CHECK_EQ(segment, uint16_t{0});
    uint16_t first;
    uint16_t second;
    if (!CHECK(DosAllocFar(40000, first) == 0) || !CHECK(DosAllocFar(kDosLargestFarBlock, second) == 0))
        return;
    CHECK(first != 0 && second != 0 && first != second);
    static uint8_t bytes[8000];
    static uint8_t back[8400];
    Pattern(bytes, sizeof bytes, 3);
    DosCopyToFar(first, 0, bytes, sizeof bytes);
    DosCopyToFar(first, 40000 - sizeof bytes, bytes, sizeof bytes);   // its last bytes
    Pattern(bytes, 1000, 9);
    DosCopyToFar(second, kDosLargestFarBlock - 1000, bytes, 1000);   // the block's last bytes
    __builtin_memset(back, 0, sizeof back);
    DosCopyFromFar(second, kDosLargestFarBlock - 1000, back, 1000);
    CHECK(SameBytes(back, bytes, 1000));
    Pattern(bytes, sizeof bytes, 3);
    DosCopyFromFar(first, 0, back, sizeof bytes);
    CHECK(SameBytes(back, bytes, sizeof bytes));   // untouched by the other block
    DosCopyFromFar(first, 40000 - sizeof bytes, back, sizeof bytes);
    CHECK(SameBytes(back, bytes, sizeof bytes));

    // Binary: the bytes as they are, in one write; text: as DosWrite writes them.
    CHECK_EQ(WrittenFar("FARBIN.DAT", false, first, 5, 7000, back, sizeof back), int32_t{7000});
    CHECK(SameBytes(back, bytes + 5, 7000));
    static uint8_t viaNear[2400];
    const int32_t length = WrittenFar("FARTEXT.DAT", true, first, 0, 2000, back, sizeof back);
    int16_t handle;
    if (CHECK(DosCreate("NEARTEXT.DAT", kDosText, handle) == 0)) {
        CHECK(DosWrite(handle, bytes, 2000) == 0);
        CHECK(DosClose(handle) == 0);
    }
    CHECK_EQ(ReadFile("NEARTEXT.DAT", viaNear, sizeof viaNear), length);
    CHECK(length >= 2000 && SameBytes(back, viaNear, static_cast<uint16_t>(length)));
    CHECK(DosWriteFar(kDosStandardOutput, first, 0, 0) == 0);

    // Blocks until DOS has none left (a few hundred KB), then all of them back.
    uint16_t taken[16];
    uint16_t count = 0;
    uint16_t error = 0;
    while (count < 16 && (error = DosAllocFar(kDosLargestFarBlock, taken[count])) == 0)
        ++count;
    CHECK_EQ(error, kDosNotEnoughMemory);
    CHECK(count >= 4);
    for (uint16_t i = 0; i < count; ++i)
        DosFreeFar(taken[i]);
    DosFreeFar(second);
    DosFreeFar(first);
    DosFreeFar(0);
    uint16_t again[16];
    uint16_t retaken = 0;
    while (retaken < count + 1 && DosAllocFar(kDosLargestFarBlock, again[retaken]) == 0)
        ++retaken;
    CHECK(retaken >= count + 1);   // what was freed can be had again
    for (uint16_t i = 0; i < retaken; ++i)
        DosFreeFar(again[i]);
    DosDeleteFile("FARBIN.DAT");
    DosDeleteFile("FARTEXT.DAT");
    DosDeleteFile("NEARTEXT.DAT");
}
