/*
 * Plays an XMS driver inside the host process: callers pass a register set, and the answers come
 * back in the same registers. A request enters through call(), which counts down planned faults,
 * decodes a move record, hands the work to move() or dispatch(), and then records the outcome in
 * the counters and, when logging, in the call list. Blocks sit in one table where a slot's index
 * plus kFirstHandle is its handle, and free memory is worked out from the slots in use. Set-up
 * happens once, on first use, from defaults and then XMS_STANDIN, unless configure() came earlier.
 */
#include "standin_driver.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

#include "host_far_address.h"

namespace {

// Error codes as the XMS standard numbers them, handed back in BL. A3h to A7h come only from a
// move.
constexpr uint8_t kNotImplemented = 0x80;
constexpr uint8_t kOutOfMemory = 0xA0;
constexpr uint8_t kOutOfHandles = 0xA1;
constexpr uint8_t kInvalidHandle = 0xA2;
constexpr uint8_t kInvalidSourceHandle = 0xA3;
constexpr uint8_t kInvalidSourceOffset = 0xA4;
constexpr uint8_t kInvalidDestHandle = 0xA5;
constexpr uint8_t kInvalidDestOffset = 0xA6;
constexpr uint8_t kInvalidLength = 0xA7;

// A 16-bit register: the low half of the 32-bit one, the upper half kept.
void SetLow16(uint32_t& reg, uint16_t value)
{
    reg = (reg & 0xFFFF0000u) | value;
}

// Replaces the lowest byte alone, so BH and the upper half of EBX reach the caller unchanged.
void SetBl(XmsRegisters& regs, uint8_t code)
{
    regs.ebx = (regs.ebx & 0xFFFFFF00u) | code;
}

// A failed call is AX = 0 with the code in BL; the upper halves of EAX and EBX keep what the
// caller had there.
void Fail(XmsRegisters& regs, uint8_t code)
{
    SetLow16(regs.eax, 0);
    SetBl(regs, code);
}

void Succeed(XmsRegisters& regs)
{
    SetLow16(regs.eax, 1);
    SetBl(regs, 0);
}

uint16_t Low16(uint32_t reg)
{
    return static_cast<uint16_t>(reg);
}

// These functions use full 32-bit registers. dispatch() refuses them on a driver below version 3,
// and the log prints them with eight digits a register.
bool IsVersion3Function(uint16_t function)
{
    return function == StandInDriver::kQueryAnyFree || function == StandInDriver::kAllocateAny ||
           function == StandInDriver::kHandleInformationAny ||
           function == StandInDriver::kReallocateAny;
}

// Little-endian, whatever the host's byte order: bytes 34h 12h give 1234h.
uint16_t Word(const uint8_t* bytes)
{
    return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

uint32_t Dword(const uint8_t* bytes)
{
    // The upper word is widened before the shift; as a promoted int, a word of 8000h or more would
    // overflow when moved up by 16.
    return Word(bytes) | static_cast<uint32_t>(Word(bytes + 2)) << 16;
}

// The move structure by the XMS standard's byte offsets, independent of how
// the library declares it.
StandInMoveRecord DecodeMoveRecord(const uint8_t* bytes)
{
    // The 16-byte record holds the length at 0, the source handle at 4 and offset at 6, the
    // destination handle at 10 and offset at 12. Two of the double words are not on a 4-byte
    // boundary, which is why they are put together from bytes.
    return StandInMoveRecord{Dword(bytes), Word(bytes + 4), Dword(bytes + 6), Word(bytes + 10),
                             Dword(bytes + 12)};
}

[[noreturn]] void BadSetting(const std::string& word)
{
    std::fprintf(stderr, "XMS_STANDIN: cannot use '%s'\n", word.c_str());
    std::exit(2);
}

// Parses the whole of text or ends the process; word is the complete setting, kept for the
// message. Empty text needs its own test because strtoul would return 0 for it with nothing left
// over.
unsigned long Number(const std::string& word, const std::string& text, int base)
{
    char* end = nullptr;
    const unsigned long value = std::strtoul(text.c_str(), &end, base);
    if (text.empty() || *end != '\0')
        BadSetting(word);
    return value;
}

size_t PageBytes()
{
    static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return page;
}

}  // namespace

// Ownership of the pages passes over and the source is left with mapped at 0, so its destructor
// unmaps nothing.
StandInMemory::StandInMemory(StandInMemory&& other) noexcept
    : start(std::exchange(other.start, nullptr)),
      length(std::exchange(other.length, 0)),
      mapped(std::exchange(other.mapped, 0))
{
}

StandInMemory& StandInMemory::operator=(StandInMemory&& other) noexcept
{
    if (this != &other) {
        // The old pages go to a temporary that unmaps them at the end of this scope, after the new
        // ones have been taken over.
        StandInMemory gone(std::move(*this));
        start = std::exchange(other.start, nullptr);
        length = std::exchange(other.length, 0);
        mapped = std::exchange(other.mapped, 0);
    }
    return *this;
}

StandInMemory::~StandInMemory()
{
    if (mapped != 0)
        munmap(start, mapped);
}

// Whole host pages of their own, remapped on a resize: the kernel moves the
// pages, not the bytes, so growing costs only the fresh bytes.
void StandInMemory::resize(size_t bytes, uint8_t fresh)
{
    // Rounds up to whole pages: with 4096-byte pages, 5120 bytes take 8192. A resize that stays
    // within the same pages makes no mapping call. Since a remap may move the block, a pointer
    // into it holds only until the next resize.
    const size_t pages = (bytes + PageBytes() - 1) / PageBytes() * PageBytes();
    if (pages != mapped) {
        void* moved;
        if (pages == 0) {
            munmap(start, mapped);
            moved = nullptr;
        } else if (mapped == 0) {
            moved = mmap(nullptr, pages, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        } else {
            moved = mremap(start, mapped, pages, MREMAP_MAYMOVE);
        }
        // start, mapped and length are still the old ones here, so a refused mapping leaves the
        // block as it was.
        if (moved == MAP_FAILED)
            throw std::bad_alloc();
        start = static_cast<uint8_t*>(moved);
        mapped = pages;
    }
    if (bytes > length) {
        // The new pages in one call rather than a fault each (where the
        // kernel can), then the fresh byte in them.
        const size_t from = (length + PageBytes() - 1) / PageBytes() * PageBytes();
        if (from < pages)
            madvise(start + from, pages - from, MADV_POPULATE_WRITE);
        // Filling starts at the old length, not at the first new page, so bytes left from before a
        // shrink are overwritten too. Growing from 1024 to 5120 bytes fills 1024 to 5119, while
        // the call above touches only the page at 4096.
        std::memset(start + length, fresh, bytes - length);
    }
    length = bytes;
}

uint8_t& StandInMemory::at(size_t i)
{
    if (i >= length)
        throw std::out_of_range("StandInMemory::at");
    return start[i];
}

StandInDriver& TheStandIn()
{
    // Never destroyed: exit hooks still call the driver at process end.
    static StandInDriver* driver = new StandInDriver;
    return *driver;
}

// The path is read at exit, so the last one set is used. If the file cannot be opened, the log is
// dropped without a message.
void StandInWriteLogAtExit()
{
    StandInDriver& driver = TheStandIn();
    std::FILE* file = std::fopen(driver.logPath.c_str(), "w");
    if (file == nullptr)
        return;
    for (const StandInCall& call : driver.calls)
        std::fprintf(file, "%s\n", StandInFormatCall(call).c_str());
    std::fclose(file);
}

std::string StandInFormatCall(const StandInCall& call)
{
    char line[160];
    switch (call.event) {
    case StandInEvent::multiplex:
        std::snprintf(line, sizeof line, "multiplex %04X ax=%04X", call.function, call.ax);
        break;
    case StandInEvent::exitHook:
        std::snprintf(line, sizeof line, "exit-hook");
        break;
    case StandInEvent::driverCall:
        // A move prints its decoded record, since its registers hold little more than the record's
        // address. In the other two forms the first dx or edx is what the caller passed and the
        // last is what came back.
        if (call.function == StandInDriver::kMove)
            std::snprintf(line, sizeof line,
                          "call 0B length=%08X from=%04X:%08X to=%04X:%08X ax=%04X bl=%02X",
                          call.move.length, call.move.sourceHandle, call.move.sourceOffset,
                          call.move.destHandle, call.move.destOffset, Low16(call.ax),
                          call.errorCode);
        else if (IsVersion3Function(call.function))
            std::snprintf(line, sizeof line,
                          "call %02X edx=%08X ebx=%08X eax=%08X bl=%02X edx=%08X ecx=%08X",
                          call.function, call.dx, call.bx, call.ax, call.errorCode, call.dxOut,
                          call.cxOut);
        else
            std::snprintf(line, sizeof line, "call %02X dx=%04X bx=%04X ax=%04X bl=%02X dx=%04X",
                          call.function, Low16(call.dx), Low16(call.bx), Low16(call.ax),
                          call.errorCode, Low16(call.dxOut));
        break;
    }
    return line;
}

// Starts a fresh machine: blocks, planned faults, recorded calls and counters all go, while the
// log path and the logging switch stay. Handles given out before this no longer name a block.
void StandInDriver::configure(const StandInMachine& wanted)
{
    machine = wanted;
    table.clear();
    table.resize(machine.handles);
    faults.clear();
    calls.clear();
    for (uint64_t& count : counts)
        count = 0;
    movedBytes = 0;
    // Marks set-up as done, so a machine configured before its first use does not read
    // XMS_STANDIN.
    setUp = true;
}

void StandInDriver::failCall(uint8_t function, uint32_t nth, uint8_t code)
{
    // Must come before the fault is added: the first set-up goes through configure(), which
    // empties the fault list.
    setUpOnce();
    faults.push_back(Fault{function, nth, code});
}

void StandInDriver::setUpOnce()
{
    if (setUp)
        return;
    // Defaults go in first so that the environment changes only the settings it names. This also
    // sets setUp, which keeps later calls from starting over.
    configure(StandInMachine());
    if (const char* text = std::getenv("XMS_STANDIN")) {
        applyEnvironment(text);
        logging = !logPath.empty();
    }
}

// Takes key=value words separated by commas or spaces, from left to right, so a later word
// overrides an earlier one with the same key, except that each fail word adds another fault. A
// word it cannot use ends the process with status 2.
void StandInDriver::applyEnvironment(const char* text)
{
    std::string all(text);
    for (char& c : all)
        if (c == ',')
            c = ' ';
    size_t at = 0;
    while (at < all.size()) {
        // For the last word find() returns npos, which min() turns into the text's length; at then
        // steps past the end and the loop stops.
        const size_t end = std::min(all.find(' ', at), all.size());
        const std::string word = all.substr(at, end - at);
        at = end + 1;
        if (word.empty())
            continue;
        const size_t eq = word.find('=');
        if (eq == std::string::npos)
            BadSetting(word);
        const std::string key = word.substr(0, eq);
        const std::string value = word.substr(eq + 1);
        if (key == "memory") {
            machine.memoryKb = static_cast<uint32_t>(Number(word, value, 10));
        } else if (key == "handles") {
            const unsigned long handles = Number(word, value, 10);
            // Keeps kFirstHandle plus the highest index within 16 bits, since a handle is returned
            // in DX.
            if (handles > 0xFFFF - kFirstHandle)
                BadSetting(word);
            machine.handles = static_cast<uint16_t>(handles);
            table.clear();
            table.resize(machine.handles);
        } else if (key == "version") {
            if (value == "2.00")
                machine.version = 0x0200;
            else if (value == "3.00")
                machine.version = 0x0300;
            else
                BadSetting(word);
        } else if (key == "truncate") {
            if (value != "on" && value != "off")
                BadSetting(word);
            machine.truncatesSizes = value == "on";
        } else if (key == "driver") {
            if (value != "on" && value != "off")
                BadSetting(word);
            machine.installed = value == "on";
        } else if (key == "fail") {
            // The form is function:nth:code, with the function and code in hex and nth in decimal.
            // For 0B:2:A7 the colons are at 2 and 4, so the second call of function 0Bh fails with
            // code A7h.
            const size_t c1 = value.find(':');
            const size_t c2 = value.find(':', c1 == std::string::npos ? c1 : c1 + 1);
            if (c1 == std::string::npos || c2 == std::string::npos)
                BadSetting(word);
            const unsigned long function = Number(word, value.substr(0, c1), 16);
            const unsigned long nth = Number(word, value.substr(c1 + 1, c2 - c1 - 1), 10);
            const unsigned long code = Number(word, value.substr(c2 + 1), 16);
            // An nth of 0 is refused because call() decrements before it compares with 0; 1 means
            // the very next call.
            if (function > 0xFF || code > 0xFF || nth == 0)
                BadSetting(word);
            faults.push_back(Fault{static_cast<uint8_t>(function), static_cast<uint32_t>(nth),
                                   static_cast<uint8_t>(code)});
        } else if (key == "fresh") {
            const unsigned long byte = Number(word, value, 16);
            if (byte > 0xFF)
                BadSetting(word);
            machine.freshByte = static_cast<uint8_t>(byte);
        } else if (key == "log") {
            if (value.empty())
                BadSetting(word);
            // The writer is registered once, however many log words there are; a second
            // registration would write the file twice.
            if (logPath.empty())
                std::atexit(StandInWriteLogAtExit);
            logPath = value;
        } else {
            BadSetting(word);
        }
    }
}

// Searches the recorded calls, which are kept only while logging is on; the counters run either
// way.
std::vector<StandInCall> StandInDriver::callsOf(uint8_t function) const
{
    std::vector<StandInCall> found;
    for (const StandInCall& call : calls)
        if (call.event == StandInEvent::driverCall && call.function == function)
            found.push_back(call);
    return found;
}

StandInDriver::Block* StandInDriver::block(uint16_t handle)
{
    // Below kFirstHandle the subtraction wraps to a large index; the handle test on the next line
    // rejects that case before the index is used.
    const size_t index = static_cast<uint16_t>(handle - kFirstHandle);
    if (handle < kFirstHandle || index >= table.size() || !table[index].inUse)
        return nullptr;
    return &table[index];
}

StandInMemory* StandInDriver::blockBytes(uint16_t handle)
{
    Block* found = block(handle);
    return found ? &found->bytes : nullptr;
}

int StandInDriver::handlesInUse() const
{
    int count = 0;
    for (const Block& b : table)
        count += b.inUse;
    return count;
}

uint32_t StandInDriver::freeKb() const
{
    // Summed in 64 bits, so that many large blocks cannot wrap the total and make memory look
    // free.
    uint64_t usedKb = 0;
    for (const Block& b : table)
        if (b.inUse)
            usedKb += b.bytes.size() / 1024;
    return usedKb >= machine.memoryKb ? 0 : static_cast<uint32_t>(machine.memoryKb - usedKb);
}

XmsMultiplexResult StandInDriver::multiplex(uint16_t ax)
{
    setUpOnce();
    // Without an installed driver, or for another AX, the caller gets its own AX back and a 0:0
    // entry address. AL = 80h is the standard's sign that a driver is present.
    XmsMultiplexResult result = {ax, {0, 0}};
    if (machine.installed) {
        if (ax == 0x4300)
            result.ax = 0x4380;
        else if (ax == 0x4310)
            result.esBx = kEntry;
    }
    StandInCall entry = {};
    entry.event = StandInEvent::multiplex;
    entry.function = ax;
    entry.ax = result.ax;
    if (logging)
        calls.push_back(entry);
    return result;
}

void StandInDriver::noteExitHook()
{
    // XmsPlatformAtExit calls this before it registers its hook. A log writer set up here is
    // therefore registered earlier and, as atexit runs the newest first, runs after the hook, so
    // the hook's own driver calls are in the log.
    setUpOnce();
    StandInCall entry = {};
    entry.event = StandInEvent::exitHook;
    if (logging)
        calls.push_back(entry);
}

void StandInDriver::call(XmsFarAddress entryPoint, XmsRegisters& regs)
{
    setUpOnce();
    if (!machine.installed || entryPoint.segment != kEntry.segment ||
        entryPoint.offset != kEntry.offset) {
        // A wrong entry address on a real machine would jump into arbitrary code, so this stops
        // the process rather than returning an error the caller might take for the driver's.
        std::fprintf(stderr, "stand-in XMS driver: far call to %04X:%04X, not the driver's entry\n",
                     entryPoint.segment, entryPoint.offset);
        std::abort();
    }
    StandInCall entry = {};
    entry.event = StandInEvent::driverCall;
    entry.function = (regs.eax >> 8) & 0xFF;
    // The inputs are copied before anything runs, because the answers overwrite the same
    // registers.
    entry.dx = regs.edx;
    entry.bx = regs.ebx;

    bool injected = false;
    // Every fault planned for this function counts this call. If two run out on the same call,
    // both are removed and the one planned first gives the code.
    for (size_t i = 0; i < faults.size(); ++i) {
        if (faults[i].function != entry.function || --faults[i].remaining != 0)
            continue;
        const uint8_t code = faults[i].code;
        faults.erase(faults.begin() + static_cast<long>(i));
        if (!injected) {
            // A failed query reports nothing free; 88h's sizes fill EAX and EDX.
            if (entry.function == kQueryFree)
                SetLow16(regs.edx, 0);
            Fail(regs, code);
            if (entry.function == kQueryAnyFree)
                regs.eax = regs.edx = 0;
            injected = true;
        }
        // After the erase the next fault sits at index i. At i = 0 the unsigned decrement wraps
        // and the loop's increment brings it back to 0.
        --i;
    }
    // Decoded before the fault decides anything, so an injected failure still shows what was
    // asked. movedBytes thus counts requested bytes, including those of moves that fail. A record
    // address that does not resolve leaves the record all zero.
    if (entry.function == kMove) {
        if (const uint8_t* record = HostResolveFarAddress(static_cast<uint32_t>(regs.ds) << 16 | regs.si))
            entry.move = DecodeMoveRecord(record);
        movedBytes += entry.move.length;
    }
    if (!injected) {
        if (entry.function == kMove)
            move(regs, entry);
        else
            dispatch(regs);
    }
    entry.ax = regs.eax;
    const bool reportsBl = entry.function == kQueryFree || entry.function == kQueryAnyFree;
    // BL is an error code when AX is 0, and for the two free-memory queries in any case; after
    // other successful calls it is logged as 0 whatever it holds.
    entry.errorCode = Low16(regs.eax) == 0 || reportsBl ? static_cast<uint8_t>(regs.ebx & 0xFF) : 0;
    entry.dxOut = regs.edx;
    entry.cxOut = regs.ecx;
    ++counts[entry.function];
    if (logging)
        calls.push_back(entry);
}

void StandInDriver::dispatch(XmsRegisters& regs)
{
    const uint8_t function = (regs.eax >> 8) & 0xFF;
    if (IsVersion3Function(function) && !version3())
        return Fail(regs, kNotImplemented);
    switch (function) {
    case kVersion: version(regs); break;
    case kQueryFree: queryFree(regs); break;
    // The older allocate and reallocate read 16 bits, so they can ask for 65535 KB at most; the
    // later pair pass the whole register through anySize.
    case kAllocate: allocate(regs, Low16(regs.edx)); break;
    case kFree: release(regs); break;
    case kReallocate: reallocate(regs, Low16(regs.ebx)); break;
    case kQueryAnyFree: queryAnyFree(regs); break;
    case kAllocateAny: allocate(regs, anySize(regs.edx)); break;
    case kHandleInformationAny: handleInformationAny(regs); break;
    case kReallocateAny: reallocate(regs, anySize(regs.ebx)); break;
    default: Fail(regs, kNotImplemented); break;
    }
}

// AX = the version in BCD, BX = the driver's revision (the same number),
// DX = 0: no high memory area is modelled.
void StandInDriver::version(XmsRegisters& regs)
{
    SetLow16(regs.eax, machine.version);
    SetLow16(regs.ebx, machine.version);
    SetLow16(regs.edx, 0);
}

// AX = largest free block, DX = all free memory, in KB; both stop at 65535.
void StandInDriver::queryFree(XmsRegisters& regs)
{
    const uint32_t freeNow = freeKb();
    // Free memory is modelled as one piece, so the largest block and the total are the same
    // number. With 70000 KB free, both registers say 65535.
    const uint16_t reported = freeNow > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(freeNow);
    SetLow16(regs.eax, reported);
    SetLow16(regs.edx, reported);
    SetBl(regs, freeNow == 0 ? kOutOfMemory : 0);
}

// EAX = largest free block, EDX = all free memory, in KB; ECX = the highest
// address of extended memory (it begins at 1 MB); BL = 0, or A0h when
// nothing is free.
void StandInDriver::queryAnyFree(XmsRegisters& regs)
{
    const uint32_t freeNow = freeKb();
    regs.eax = freeNow;
    regs.edx = freeNow;
    // Computed in 64 bits because the end can pass 4 GB. With 16384 KB the end is 17408 KB, or
    // 1100000h, and ECX gets 10FFFFFh.
    const uint64_t end = (uint64_t{1024} + machine.memoryKb) * 1024;
    regs.ecx = end > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(end - 1);
    SetBl(regs, freeNow == 0 ? kOutOfMemory : 0);
}

// The new handle in DX.
void StandInDriver::allocate(XmsRegisters& regs, uint32_t kb)
{
    // The lowest unused slot is taken, so a freed handle can come back on the next allocation. A
    // full table is reported before a lack of memory, and a request for 0 KB still uses up a
    // handle.
    size_t index = 0;
    while (index < table.size() && table[index].inUse)
        ++index;
    if (index == table.size())
        return Fail(regs, kOutOfHandles);
    if (kb > freeKb())
        return Fail(regs, kOutOfMemory);
    table[index].inUse = true;
    table[index].bytes.resize(static_cast<size_t>(kb) * 1024, machine.freshByte);
    SetLow16(regs.edx, static_cast<uint16_t>(kFirstHandle + index));
    Succeed(regs);
}

void StandInDriver::release(XmsRegisters& regs)
{
    Block* found = block(Low16(regs.edx));
    if (found == nullptr)
        return Fail(regs, kInvalidHandle);
    found->inUse = false;
    // Gives the pages back and sets the length to 0, so the slot's next owner starts with fresh
    // bytes throughout.
    found->bytes.resize(0, machine.freshByte);
    Succeed(regs);
}

void StandInDriver::reallocate(XmsRegisters& regs, uint32_t kb)
{
    Block* found = block(Low16(regs.edx));
    if (found == nullptr)
        return Fail(regs, kInvalidHandle);
    const uint32_t oldKb = static_cast<uint32_t>(found->bytes.size() / 1024);
    // Only the growth has to fit, as the block's present size is already counted as used: going
    // from 64 to 100 KB needs 36 KB free. Shrinking needs no check.
    if (kb > oldKb && kb - oldKb > freeKb())
        return Fail(regs, kOutOfMemory);
    found->bytes.resize(static_cast<size_t>(kb) * 1024, machine.freshByte);
    Succeed(regs);
}

// AX = 1, BH = the lock count (blocks are never locked here), CX = the free
// handles, EDX = the block's size in KB.
void StandInDriver::handleInformationAny(XmsRegisters& regs)
{
    Block* found = block(Low16(regs.edx));
    if (found == nullptr)
        return Fail(regs, kInvalidHandle);
    SetLow16(regs.eax, 1);
    // Clears BX as a whole, which gives both the lock count of 0 in BH and a BL of 0.
    regs.ebx &= 0xFFFF0000u;
    SetLow16(regs.ecx, static_cast<uint16_t>(table.size() - static_cast<size_t>(handlesInUse())));
    regs.edx = static_cast<uint32_t>(found->bytes.size() / 1024);
}

// Host bytes for one side of a move; false with *error set when the side is invalid.
bool StandInDriver::resolve(uint16_t handle, uint32_t offset, uint32_t length, uint8_t badHandle,
                            uint8_t badOffset, uint8_t** bytes, uint8_t* error)
{
    // Handle 0 means conventional memory, and the offset is then a far address, segment in the
    // upper word and offset in the lower.
    if (handle == 0) {
        *bytes = HostResolveFarAddress(offset);
        *error = badOffset;
        return *bytes != nullptr;
    }
    Block* found = block(handle);
    *error = badHandle;
    if (found == nullptr)
        return false;
    *error = badOffset;
    if (offset > found->bytes.size())
        return false;
    *error = kInvalidLength;
    // Compared by subtraction because offset + length could wrap in 32 bits; the test above keeps
    // the difference from going below 0. In a 65536-byte block, offset 65000 leaves 536 bytes, so
    // a length of 1000 fails with A7h. An offset equal to the size passes with length 0.
    if (length > found->bytes.size() - offset)
        return false;
    *bytes = found->bytes.data() + offset;
    return true;
}

void StandInDriver::move(XmsRegisters& regs, StandInCall& entry)
{
    const StandInMoveRecord& m = entry.move;
    // Tested again here because call() leaves a zeroed record when the address does not resolve,
    // and that would look like a move of length 0.
    if (HostResolveFarAddress(static_cast<uint32_t>(regs.ds) << 16 | regs.si) == nullptr)
        return Fail(regs, kInvalidSourceOffset);
    if (m.length % 2 != 0)
        return Fail(regs, kInvalidLength);
    uint8_t error = 0;
    uint8_t* from = nullptr;
    uint8_t* to = nullptr;
    // The source is resolved first, so when both sides are bad the caller hears about the source.
    if (!resolve(m.sourceHandle, m.sourceOffset, m.length, kInvalidSourceHandle,
                 kInvalidSourceOffset, &from, &error) ||
        !resolve(m.destHandle, m.destOffset, m.length, kInvalidDestHandle, kInvalidDestOffset,
                 &to, &error))
        return Fail(regs, error);
    // Source and destination may overlap within one block, hence memmove. A zero length is skipped
    // because an empty block has no pages to point at, yet the move still succeeds.
    if (m.length != 0)
        std::memmove(to, from, m.length);
    Succeed(regs);
}
