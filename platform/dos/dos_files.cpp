// Files and devices through DOS handles: INT 21h functions 3Ch to 46h, 41h
// (delete), 56h (rename), 5Bh (create new) and 36h (free space), with the runtime's text
// mode kept per handle in a table of its own (DOS has none).
#include "dos_files.h"

#include "dos_runtime.h"
#include "text_mode.h"

namespace {

struct DosRegisters {
    uint16_t ax;
    uint16_t bx;
    uint16_t cx;
    uint16_t dx;
};

// INT 21h; 0 when DOS cleared the carry flag, else its error code (AX).
uint16_t CallDos(DosRegisters& regs)
{
    uint8_t failed;
    asm volatile("int $0x21\n\t"
                 "setc %4"
                 : "+a"(regs.ax), "+b"(regs.bx), "+c"(regs.cx), "+d"(regs.dx), "=m"(failed)
                 :
                 : "cc", "memory");
    return failed ? (regs.ax != 0 ? regs.ax : kDosGeneralFailure) : 0;
}

uint16_t Near(const void* p)
{
    return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p));
}

// A buffer DOS may touch: inside the data segment (DS:DX wraps at 64 KB).
bool InSegment(const void* bytes, uint16_t length)
{
    if (length == 0)
        return true;
    return bytes != nullptr && reinterpret_cast<uintptr_t>(bytes) + length <= 0x10000;
}

struct HandleMode {
    bool text = false;
    TextReadState read;
};

HandleMode modes[kDosHandleSlots];

HandleMode* ModeOf(int16_t handle)
{
    return handle >= 0 && handle < kDosHandleSlots ? &modes[handle] : nullptr;
}

bool IsText(int16_t handle)
{
    const HandleMode* mode = ModeOf(handle);
    return mode != nullptr && mode->text;
}

// A handle that DOS has just given or taken over starts afresh.
void Reset(int16_t handle, bool text)
{
    if (HandleMode* mode = ModeOf(handle)) {
        *mode = HandleMode();
        mode->text = text;
    }
}

uint16_t RawRead(int16_t handle, char* bytes, uint16_t capacity, uint16_t& got)
{
    DosRegisters regs = {0x3F00, static_cast<uint16_t>(handle), capacity, Near(bytes)};
    const uint16_t error = CallDos(regs);
    got = error ? 0 : regs.ax;
    return error;
}

uint16_t RawWrite(int16_t handle, const char* bytes, uint16_t length)
{
    DosRegisters regs = {0x4000, static_cast<uint16_t>(handle), length, Near(bytes)};
    if (const uint16_t error = CallDos(regs))
        return error;
    return regs.ax == length ? 0 : kDosDiskFull;
}

uint16_t RawSeek(int16_t handle, int32_t offset, uint8_t origin, uint32_t& position)
{
    const uint32_t bits = static_cast<uint32_t>(offset);
    DosRegisters regs = {static_cast<uint16_t>(0x4200 | origin), static_cast<uint16_t>(handle),
                         static_cast<uint16_t>(bits >> 16), static_cast<uint16_t>(bits)};
    const uint16_t error = CallDos(regs);
    position = static_cast<uint32_t>(regs.dx) << 16 | regs.ax;
    return error;
}

// Takes a handle that DOS has just made into the table; a text handle must
// fit it, or it is closed again.
uint16_t Adopt(int16_t made, bool text, int16_t& handle)
{
    if (text && ModeOf(made) == nullptr) {
        DosClose(made);
        return kDosTooManyOpenFiles;
    }
    Reset(made, text);
    handle = made;
    return 0;
}

uint16_t OpenOrCreate(uint16_t function, const char* path, uint16_t cx, bool text,
                      int16_t& handle)
{
    handle = -1;
    if (path == nullptr || path[0] == '\0')
        return kDosPathNotFound;
    DosRegisters regs = {function, 0, cx, Near(path)};
    if (const uint16_t error = CallDos(regs))
        return error;
    return Adopt(static_cast<int16_t>(regs.ax), text, handle);
}

}  // namespace

char DosPathSeparator()
{
    return '\\';
}

uint16_t DosOpen(const char* path, uint16_t mode, int16_t& handle)
{
    const uint16_t access = mode & ~kDosText;
    if (access > kDosReadWrite) {
        handle = -1;
        return kDosInvalidAccessCode;
    }
    return OpenOrCreate(static_cast<uint16_t>(0x3D00 | access), path, 0, (mode & kDosText) != 0,
                        handle);
}

uint16_t DosCreate(const char* path, uint16_t mode, int16_t& handle)
{
    if ((mode & ~kDosText) != 0) {
        handle = -1;
        return kDosInvalidAccessCode;
    }
    return OpenOrCreate(0x3C00, path, 0 /* normal attributes */, mode != 0, handle);
}

uint16_t DosCreateNew(const char* path, uint16_t mode, int16_t& handle)
{
    if ((mode & ~kDosText) != 0) {
        handle = -1;
        return kDosInvalidAccessCode;
    }
    const uint16_t error = OpenOrCreate(0x5B00, path, 0 /* normal attributes */, mode != 0, handle);
    if (error == 0 || error == kDosFileExists)
        return error;
    // For a folder of that name DOSBox answers 02h, DOSBox-X 05h: the name
    // is taken all the same, as its attributes (4300h) show.
    DosRegisters regs = {0x4300, 0, 0, Near(path)};
    return CallDos(regs) == 0 ? kDosFileExists : error;
}

uint16_t DosDeleteFile(const char* path)
{
    if (path == nullptr || path[0] == '\0')
        return kDosPathNotFound;
    DosRegisters regs = {0x4100, 0, 0, Near(path)};
    return CallDos(regs);
}

uint16_t DosRename(const char* from, const char* to)
{
    if (from == nullptr || from[0] == '\0' || to == nullptr || to[0] == '\0')
        return kDosPathNotFound;
    // DS:DX the old name, ES:DI the new one: ES is set to DS for the call.
    uint16_t ax = 0x5600;
    uint8_t failed;
    asm volatile("push %%es\n\t"
                 "push %%ds\n\t"
                 "pop %%es\n\t"
                 "int $0x21\n\t"
                 "setc %1\n\t"
                 "pop %%es"
                 : "+a"(ax), "=m"(failed)
                 : "d"(Near(from)), "D"(Near(to))
                 : "cc", "memory");
    return failed ? (ax != 0 ? ax : kDosGeneralFailure) : 0;
}

uint16_t DosRead(int16_t handle, void* bytes, uint16_t capacity, uint16_t& got)
{
    got = 0;
    if (!InSegment(bytes, capacity))
        return kDosInvalidAddress;
    char* text = static_cast<char*>(bytes);
    HandleMode* mode = ModeOf(handle);
    if (mode == nullptr || !mode->text)
        return RawRead(handle, text, capacity, got);
    return TextRead(mode->read, text, capacity, got,
                    [handle](char* raw, uint16_t n, uint16_t& rawGot) {
                        return RawRead(handle, raw, n, rawGot);
                    });
}

bool DosHandleIsText(int16_t handle)
{
    return IsText(handle);
}

uint16_t DosWriteAsText(int16_t handle, const char* bytes, uint16_t length)
{
    return TextWrite(bytes, length,
                     [handle](const char* raw, uint16_t n) { return RawWrite(handle, raw, n); });
}

uint16_t DosWrite(int16_t handle, const void* bytes, uint16_t length)
{
    if (length == 0)
        return 0;   // a 0-byte write would cut the file at the position
    if (!InSegment(bytes, length))
        return kDosInvalidAddress;
    const char* text = static_cast<const char*>(bytes);
    return IsText(handle) ? DosWriteAsText(handle, text, length) : RawWrite(handle, text, length);
}

uint16_t DosWriteString(int16_t handle, const char* text)
{
    if (text == nullptr)
        return kDosInvalidAddress;
    uint16_t length = 0;
    while (text[length] != '\0')
        ++length;
    return DosWrite(handle, text, length);
}

uint16_t DosSeek(int16_t handle, int32_t offset, uint8_t origin, int32_t& position)
{
    position = -1;
    if (origin > kDosSeekEnd)
        return kDosInvalidFunction;
    uint32_t now;
    if (const uint16_t error = RawSeek(handle, 0, kDosSeekCurrent, now))
        return error;
    // A byte read ahead in text mode is not yet given out: the position the
    // program sees lies one before.
    HandleMode* mode = ModeOf(handle);
    const int64_t seen = static_cast<int64_t>(now) - (mode != nullptr && mode->read.hasPending);
    int64_t base = 0;
    if (origin == kDosSeekCurrent) {
        base = seen;
    } else if (origin == kDosSeekEnd) {
        uint32_t end;
        if (const uint16_t error = RawSeek(handle, 0, kDosSeekEnd, end))
            return error;
        base = end;
    }
    const int64_t target = base + offset;
    uint32_t reached;
    if (target < 0 || target > INT32_MAX) {
        RawSeek(handle, static_cast<int32_t>(now), kDosSeekStart, reached);
        return kDosSeekError;
    }
    if (const uint16_t error = RawSeek(handle, static_cast<int32_t>(target), kDosSeekStart, reached))
        return error;
    if (mode != nullptr)
        mode->read = TextReadState();
    position = static_cast<int32_t>(reached);
    return 0;
}

uint16_t DosClose(int16_t handle)
{
    DosRegisters regs = {0x3E00, static_cast<uint16_t>(handle), 0, 0};
    const uint16_t error = CallDos(regs);
    if (error == 0)
        Reset(handle, false);
    return error;
}

uint16_t DosDescribeHandle(int16_t handle, DosHandleKind& kind)
{
    kind = DosHandleKind();
    DosRegisters regs = {0x4400, static_cast<uint16_t>(handle), 0, 0};   // device information
    if (const uint16_t error = CallDos(regs))
        return error;
    // Bit 7: a device, whose bits 0 and 1 are the console's input and
    // output; a file's bits 0-5 are its drive (0 is A:).
    kind.device = (regs.dx & 0x80) != 0;
    kind.console = kind.device && (regs.dx & 0x03) != 0;
    if (!kind.device)
        kind.drive = static_cast<char>('A' + (regs.dx & 0x3F));
    return 0;
}

uint16_t DosDiskFree(const char* folder, uint32_t& bytes)
{
    bytes = 0;
    if (folder == nullptr)
        return kDosPathNotFound;
    // DL: 0 for the current drive, 1 for A:, ...
    uint16_t drive = 0;
    if (folder[0] != '\0' && folder[1] == ':') {
        const char letter = static_cast<char>(folder[0] & ~0x20);
        if (letter < 'A' || letter > 'Z')
            return kDosInvalidDrive;
        drive = static_cast<uint16_t>(letter - 'A' + 1);
    }
    // 36h sets no carry: AX is FFFFh for a drive that does not exist.
    uint16_t sectorsPerCluster = 0x3600;
    uint16_t freeClusters;
    uint16_t bytesPerSector;
    uint16_t dx = drive;
    asm volatile("int $0x21"
                 : "+a"(sectorsPerCluster), "=b"(freeClusters), "=c"(bytesPerSector), "+d"(dx)
                 :
                 : "cc", "memory");
    if (sectorsPerCluster == 0xFFFF)
        return kDosInvalidDrive;
    const uint32_t cluster = static_cast<uint32_t>(sectorsPerCluster) * bytesPerSector;
    bytes = cluster != 0 && freeClusters > 0xFFFFFFFFu / cluster ? 0xFFFFFFFFu
                                                                 : freeClusters * cluster;
    return 0;
}

uint16_t DosSetTextMode(int16_t handle, bool text)
{
    DosRegisters regs = {0x4400, static_cast<uint16_t>(handle), 0, 0};   // device information
    if (const uint16_t error = CallDos(regs))
        return error;
    if (ModeOf(handle) == nullptr)
        return text ? kDosTooManyOpenFiles : 0;
    if (IsText(handle) != text)
        Reset(handle, text);
    return 0;
}

const char* DosTextLineEnd()
{
    return "\r\n";
}

uint16_t DosDuplicate(int16_t handle, int16_t& copy)
{
    copy = -1;
    DosRegisters regs = {0x4500, static_cast<uint16_t>(handle), 0, 0};
    if (const uint16_t error = CallDos(regs))
        return error;
    return Adopt(static_cast<int16_t>(regs.ax), IsText(handle), copy);
}

uint16_t DosRedirect(int16_t handle, int16_t target)
{
    if (handle == target) {
        // As dup2 does; DOS would close the handle before copying it.
        DosRegisters regs = {0x4400, static_cast<uint16_t>(handle), 0, 0};
        return CallDos(regs);
    }
    const bool text = IsText(handle);
    if (text && ModeOf(target) == nullptr)
        return kDosTooManyOpenFiles;
    DosRegisters regs = {0x4600, static_cast<uint16_t>(handle), static_cast<uint16_t>(target), 0};
    if (const uint16_t error = CallDos(regs))
        return error;
    Reset(target, text);
    return 0;
}
