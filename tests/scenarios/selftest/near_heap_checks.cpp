// The DOS programs' conventional-memory heap in place: between BSS and the
// stack, first fit, never closer to the stack than the margin, behind both
// XmsPlatformAlloc and operator new/delete. Ends with the worst case the
// benchmark needs of heap and stack at once.
#include <string.h>

#include <new>

#include "check.h"
#include "dos_heap.h"
#include "selftest_group.h"
#include "xms_platform.h"

namespace {

uint16_t Offset(const void* p)
{
    return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p));
}

bool Filled(const uint8_t* bytes, uint16_t count, uint8_t value)
{
    for (uint16_t i = 0; i < count; ++i)
        if (bytes[i] != value)
            return false;
    return true;
}

uint16_t lowestStack = 0xFFFF;

// depth nested frames, each with an item of kItemBytes on the stack, as the
// benchmark's element copies hold them; every frame checks its item after the
// deeper ones returned.
template <uint16_t kItemBytes>
__attribute__((noinline)) bool NestItems(uint8_t depth)
{
    uint8_t item[kItemBytes];
    memset(item, depth, kItemBytes);
    if (DosStackPointer() < lowestStack)
        lowestStack = DosStackPointer();
    const bool deeper = depth <= 1 || NestItems<kItemBytes>(static_cast<uint8_t>(depth - 1));
    return deeper && Filled(item, kItemBytes, depth);
}

void PlacementChecks()
{
    const uint16_t start = DosHeapStart();
    CHECK_EQ(DosHeapTop(), start);   // nothing allocated yet

    uint8_t* a = static_cast<uint8_t*>(XmsPlatformAlloc(100));
    uint8_t* b = static_cast<uint8_t*>(XmsPlatformAlloc(0));
    CHECK(a != nullptr && b != nullptr && a != b);
    CHECK(Offset(a) > start && Offset(a) + 100 <= Offset(b));
    CHECK_EQ(Offset(a) % 4, 0);
    CHECK(DosHeapTop() > Offset(b) && DosHeapTop() < DosStackPointer());

    memset(a, 0x5A, 100);
    XmsPlatformFree(a);
    uint8_t* again = static_cast<uint8_t*>(XmsPlatformAlloc(96));
    CHECK(again == a);   // first fit takes the freed block back
    XmsPlatformFree(again);
    XmsPlatformFree(b);
    CHECK_EQ(DosHeapTop(), start);   // everything handed back
}

void ExhaustionChecks()
{
    constexpr uint16_t kBlock = 1000;
    void* blocks[64];
    uint16_t count = 0;
    while (count < 64 && (blocks[count] = XmsPlatformAlloc(kBlock)) != nullptr)
        ++count;
    CHECK(count > 0 && count < 64);
    // Refused at the margin, not before: one more block would have crossed it.
    const int32_t room = DosStackPointer() - DosHeapTop();
    CHECK(room >= DosHeapStackMargin());
    CHECK(room < DosHeapStackMargin() + kBlock + 64);
    CHECK(XmsPlatformAlloc(0xFFF0) == nullptr);
    while (count > 0)
        XmsPlatformFree(blocks[--count]);
    CHECK_EQ(DosHeapTop(), DosHeapStart());
}

int32_t destroyed;

struct Base {
    virtual ~Base() { ++destroyed; }
    int32_t value = 1;
};

struct Derived : Base {
    ~Derived() override { ++destroyed; }
    uint8_t payload[200];
};

void NewDeleteChecks()
{
    Base* object = new Derived;
    CHECK(object != nullptr);
    CHECK(DosHeapTop() > DosHeapStart());
    delete object;   // sized delete through the virtual destructor
    CHECK_EQ(destroyed, 2);
    CHECK_EQ(DosHeapTop(), DosHeapStart());

    int32_t* numbers = new int32_t[1000];
    CHECK(numbers != nullptr);
    delete[] numbers;
    // Too big for the room left: null from the nothrow form, and no
    // construction into it (a plain new ends the program: dos.new_without_room).
    Derived* many = new (std::nothrow) Derived[300];
    CHECK(many == nullptr);
    CHECK_EQ(DosHeapTop(), DosHeapStart());
}

void WorstCaseChecks()
{
    // Two 10000-byte items in the window buffer, three more on the stack.
    uint8_t* window = static_cast<uint8_t*>(XmsPlatformAlloc(20000));
    CHECK(window != nullptr);
    if (window != nullptr) {
        memset(window, 0xC3, 20000);
        CHECK(NestItems<10000>(3));
        CHECK(Filled(window, 20000, 0xC3));
        XmsPlatformFree(window);
    }

    // A 32000-byte window of 1000-byte items.
    window = static_cast<uint8_t*>(XmsPlatformAlloc(32000));
    CHECK(window != nullptr);
    if (window != nullptr) {
        memset(window, 0x3C, 32000);
        const uint16_t top = DosHeapTop();
        lowestStack = 0xFFFF;
        CHECK(NestItems<1000>(3));
        CHECK(Filled(window, 32000, 0x3C));
        TheConsole() << "  32000-byte window: heap ends at " << int32_t{top}
                     << ", stack reached " << int32_t{lowestStack} << ", "
                     << int32_t{lowestStack} - top << " bytes between\n";
        XmsPlatformFree(window);
    }
    CHECK_EQ(DosHeapTop(), DosHeapStart());
}

void RunNearHeapChecks()
{
    CheckGroup("near heap");
    PlacementChecks();
    ExhaustionChecks();
    NewDeleteChecks();
    WorstCaseChecks();
}

const SelfTestGroup nearHeapGroup(30, RunNearHeapChecks);

}  // namespace
