#include "standin_driver.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host_far_address.h"

namespace {

constexpr uint8_t kNotImplemented = 0x80;
constexpr uint8_t kOutOfMemory = 0xA0;
constexpr uint8_t kOutOfHandles = 0xA1;
constexpr uint8_t kInvalidHandle = 0xA2;
constexpr uint8_t kInvalidSourceHandle = 0xA3;
constexpr uint8_t kInvalidSourceOffset = 0xA4;
constexpr uint8_t kInvalidDestHandle = 0xA5;
constexpr uint8_t kInvalidDestOffset = 0xA6;
constexpr uint8_t kInvalidLength = 0xA7;

void Fail(XmsRegisters& regs, uint8_t code)
{
    regs.ax = 0;
    regs.bx = static_cast<uint16_t>((regs.bx & 0xFF00) | code);
}

void Succeed(XmsRegisters& regs)
{
    regs.ax = 1;
    regs.bx &= 0xFF00;
}

uint16_t Word(const uint8_t* bytes)
{
    return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

uint32_t Dword(const uint8_t* bytes)
{
    return Word(bytes) | static_cast<uint32_t>(Word(bytes + 2)) << 16;
}

// The move structure by the XMS standard's byte offsets, independent of how
// the library declares it.
StandInMoveRecord DecodeMoveRecord(const uint8_t* bytes)
{
    return StandInMoveRecord{Dword(bytes), Word(bytes + 4), Dword(bytes + 6), Word(bytes + 10),
                             Dword(bytes + 12)};
}

[[noreturn]] void BadSetting(const std::string& word)
{
    std::fprintf(stderr, "XMS_STANDIN: cannot use '%s'\n", word.c_str());
    std::exit(2);
}

unsigned long Number(const std::string& word, const std::string& text, int base)
{
    char* end = nullptr;
    const unsigned long value = std::strtoul(text.c_str(), &end, base);
    if (text.empty() || *end != '\0')
        BadSetting(word);
    return value;
}

}  // namespace

StandInDriver& TheStandIn()
{
    // Never destroyed: exit hooks still call the driver at process end.
    static StandInDriver* driver = new StandInDriver;
    return *driver;
}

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
        if (call.function == StandInDriver::kMove)
            std::snprintf(line, sizeof line,
                          "call 0B length=%08X from=%04X:%08X to=%04X:%08X ax=%04X bl=%02X",
                          call.move.length, call.move.sourceHandle, call.move.sourceOffset,
                          call.move.destHandle, call.move.destOffset, call.ax, call.errorCode);
        else
            std::snprintf(line, sizeof line, "call %02X dx=%04X bx=%04X ax=%04X bl=%02X dx=%04X",
                          call.function, call.dx, call.bx, call.ax, call.errorCode, call.dxOut);
        break;
    }
    return line;
}

void StandInDriver::configure(const StandInMachine& wanted)
{
    machine = wanted;
    table.assign(machine.handles, Block());
    faults.clear();
    calls.clear();
    for (uint64_t& count : counts)
        count = 0;
    setUp = true;
}

void StandInDriver::failCall(uint8_t function, uint32_t nth, uint8_t code)
{
    setUpOnce();
    faults.push_back(Fault{function, nth, code});
}

void StandInDriver::setUpOnce()
{
    if (setUp)
        return;
    configure(StandInMachine());
    if (const char* text = std::getenv("XMS_STANDIN"))
        applyEnvironment(text);
}

void StandInDriver::applyEnvironment(const char* text)
{
    std::string all(text);
    for (char& c : all)
        if (c == ',')
            c = ' ';
    size_t at = 0;
    while (at < all.size()) {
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
            if (handles > 0xFFFF - kFirstHandle)
                BadSetting(word);
            machine.handles = static_cast<uint16_t>(handles);
            table.assign(machine.handles, Block());
        } else if (key == "driver") {
            if (value != "on" && value != "off")
                BadSetting(word);
            machine.installed = value == "on";
        } else if (key == "fail") {
            const size_t c1 = value.find(':');
            const size_t c2 = value.find(':', c1 == std::string::npos ? c1 : c1 + 1);
            if (c1 == std::string::npos || c2 == std::string::npos)
                BadSetting(word);
            const unsigned long function = Number(word, value.substr(0, c1), 16);
            const unsigned long nth = Number(word, value.substr(c1 + 1, c2 - c1 - 1), 10);
            const unsigned long code = Number(word, value.substr(c2 + 1), 16);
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
            if (logPath.empty())
                std::atexit(StandInWriteLogAtExit);
            logPath = value;
        } else {
            BadSetting(word);
        }
    }
}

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
    const size_t index = static_cast<uint16_t>(handle - kFirstHandle);
    if (handle < kFirstHandle || index >= table.size() || !table[index].inUse)
        return nullptr;
    return &table[index];
}

std::vector<uint8_t>* StandInDriver::blockBytes(uint16_t handle)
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
    uint64_t usedKb = 0;
    for (const Block& b : table)
        if (b.inUse)
            usedKb += b.bytes.size() / 1024;
    return usedKb >= machine.memoryKb ? 0 : static_cast<uint32_t>(machine.memoryKb - usedKb);
}

XmsMultiplexResult StandInDriver::multiplex(uint16_t ax)
{
    setUpOnce();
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
        std::fprintf(stderr, "stand-in XMS driver: far call to %04X:%04X, not the driver's entry\n",
                     entryPoint.segment, entryPoint.offset);
        std::abort();
    }
    StandInCall entry = {};
    entry.event = StandInEvent::driverCall;
    entry.function = regs.ax >> 8;
    entry.dx = regs.dx;
    entry.bx = regs.bx;

    bool injected = false;
    for (size_t i = 0; i < faults.size(); ++i) {
        if (faults[i].function != entry.function || --faults[i].remaining != 0)
            continue;
        const uint8_t code = faults[i].code;
        faults.erase(faults.begin() + static_cast<long>(i));
        if (!injected) {
            if (entry.function == kQueryFree)
                regs.dx = 0;
            Fail(regs, code);
            injected = true;
        }
        --i;
    }
    if (entry.function == kMove) {
        if (const uint8_t* record = HostResolveFarAddress(static_cast<uint32_t>(regs.ds) << 16 | regs.si))
            entry.move = DecodeMoveRecord(record);
    }
    if (!injected) {
        if (entry.function == kMove)
            move(regs, entry);
        else
            dispatch(regs);
    }
    entry.ax = regs.ax;
    entry.errorCode = regs.ax == 0 || entry.function == kQueryFree
                          ? static_cast<uint8_t>(regs.bx & 0xFF) : 0;
    entry.dxOut = regs.dx;
    ++counts[entry.function];
    if (logging)
        calls.push_back(entry);
}

void StandInDriver::dispatch(XmsRegisters& regs)
{
    switch (regs.ax >> 8) {
    case kQueryFree: queryFree(regs); break;
    case kAllocate: allocate(regs); break;
    case kFree: release(regs); break;
    case kReallocate: reallocate(regs); break;
    default: Fail(regs, kNotImplemented); break;
    }
}

void StandInDriver::queryFree(XmsRegisters& regs)
{
    const uint32_t freeNow = freeKb();
    const uint16_t reported = freeNow > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(freeNow);
    regs.ax = reported;
    regs.dx = reported;
    regs.bx = static_cast<uint16_t>((regs.bx & 0xFF00) | (freeNow == 0 ? kOutOfMemory : 0));
}

void StandInDriver::allocate(XmsRegisters& regs)
{
    size_t index = 0;
    while (index < table.size() && table[index].inUse)
        ++index;
    if (index == table.size())
        return Fail(regs, kOutOfHandles);
    if (regs.dx > freeKb())
        return Fail(regs, kOutOfMemory);
    table[index].inUse = true;
    table[index].bytes.assign(static_cast<size_t>(regs.dx) * 1024, machine.freshByte);
    regs.dx = static_cast<uint16_t>(kFirstHandle + index);
    Succeed(regs);
}

void StandInDriver::release(XmsRegisters& regs)
{
    Block* found = block(regs.dx);
    if (found == nullptr)
        return Fail(regs, kInvalidHandle);
    found->inUse = false;
    found->bytes.clear();
    found->bytes.shrink_to_fit();
    Succeed(regs);
}

void StandInDriver::reallocate(XmsRegisters& regs)
{
    Block* found = block(regs.dx);
    if (found == nullptr)
        return Fail(regs, kInvalidHandle);
    const uint32_t oldKb = static_cast<uint32_t>(found->bytes.size() / 1024);
    if (regs.bx > oldKb && regs.bx - oldKb > freeKb())
        return Fail(regs, kOutOfMemory);
    found->bytes.resize(static_cast<size_t>(regs.bx) * 1024, machine.freshByte);
    Succeed(regs);
}

// Host bytes for one side of a move; false with *error set when the side is invalid.
bool StandInDriver::resolve(uint16_t handle, uint32_t offset, uint32_t length, uint8_t badHandle,
                            uint8_t badOffset, uint8_t** bytes, uint8_t* error)
{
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
    if (length > found->bytes.size() - offset)
        return false;
    *bytes = found->bytes.data() + offset;
    return true;
}

void StandInDriver::move(XmsRegisters& regs, StandInCall& entry)
{
    const StandInMoveRecord& m = entry.move;
    if (HostResolveFarAddress(static_cast<uint32_t>(regs.ds) << 16 | regs.si) == nullptr)
        return Fail(regs, kInvalidSourceOffset);
    if (m.length % 2 != 0)
        return Fail(regs, kInvalidLength);
    uint8_t error = 0;
    uint8_t* from = nullptr;
    uint8_t* to = nullptr;
    if (!resolve(m.sourceHandle, m.sourceOffset, m.length, kInvalidSourceHandle,
                 kInvalidSourceOffset, &from, &error) ||
        !resolve(m.destHandle, m.destOffset, m.length, kInvalidDestHandle, kInvalidDestOffset,
                 &to, &error))
        return Fail(regs, error);
    if (m.length != 0)
        std::memmove(to, from, m.length);
    Succeed(regs);
}
