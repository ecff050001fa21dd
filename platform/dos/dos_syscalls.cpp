// The system calls under the C library (newlib, built with its system calls
// named read, write, open, ...): the runtime's DOS handles, its text mode and
// its near heap. newlib's _read_r and the like call these and copy errno
// into the library's own errno, which the program sees.
//
// Text and binary as on every DOS C compiler: a file opened without O_BINARY
// (fopen's mode without "b") is in text mode, '\n' written as CR LF and CR LF
// read as '\n' up to a Ctrl-Z; so are standard input, output and error once
// the program uses the C library's I/O (DosSetTextMode(handle, false) puts
// one back into binary).
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <sys/stat.h>

#include <reent.h>

#include "dos_files.h"
#include "dos_heap.h"
#include "dos_process.h"
#include "dos_runtime.h"

// The error of the last failed call, which newlib's reentrant wrappers read
// (newlib's reent.c has it).
#undef errno
extern "C" int errno;

namespace {

int Fail(uint16_t dosError)
{
    switch (dosError) {
    case kDosFileNotFound:
    case kDosPathNotFound:
        errno = ENOENT;
        break;
    case kDosTooManyOpenFiles:
        errno = EMFILE;
        break;
    case kDosAccessDenied:
        errno = EACCES;
        break;
    case kDosInvalidHandle:
        errno = EBADF;
        break;
    case kDosInvalidFunction:
    case kDosInvalidAccessCode:
    case kDosSeekError:
        errno = EINVAL;
        break;
    case kDosInvalidAddress:
        errno = EFAULT;
        break;
    case kDosInvalidDrive:
        errno = ENODEV;
        break;
    case kDosDiskFull:
        errno = ENOSPC;
        break;
    case kDosFileExists:
        errno = EEXIST;
        break;
    default:
        errno = EIO;
        break;
    }
    return -1;
}

// Handles opened with O_APPEND: every write goes to the file's end.
uint32_t appending;

bool Appends(int fd)
{
    return fd >= 0 && fd < kDosHandleSlots && (appending >> fd & 1) != 0;
}

// The streams' cleanup that the first use of stdio sets, run at exit.
void CloseStreams()
{
    if (_global_impure_ptr->__cleanup != nullptr)
        _global_impure_ptr->__cleanup(_global_impure_ptr);
}

// The standard handles are text for the C library (see above), and exit
// closes its streams. A static object of this file: it exists only in
// programs that use the C library's I/O, which is what links this file.
struct LibraryIo {
    LibraryIo()
    {
        for (int16_t handle = kDosStandardInput; handle <= kDosStandardError; ++handle)
            DosSetTextMode(handle, true);
        DosLibraryCleanup = CloseStreams;
    }
} libraryIo;

// The most one DOS call moves.
uint16_t Clamp(size_t count)
{
    return count > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(count);
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...)
{
    const uint16_t text = (flags & O_BINARY) != 0 ? 0 : kDosText;
    int16_t handle = -1;
    uint16_t error = 0;
    if ((flags & O_CREAT) != 0 && (flags & O_EXCL) != 0) {
        error = DosCreateNew(path, text, handle);
    } else {
        const int access = flags & O_ACCMODE;
        error = DosOpen(path, (access == O_WRONLY ? kDosWriteOnly
                               : access == O_RDWR ? kDosReadWrite : kDosReadOnly) | text,
                        handle);
        if ((error == 0 && (flags & O_TRUNC) != 0) ||
            (error == kDosFileNotFound && (flags & O_CREAT) != 0)) {
            // 3Ch makes the file, or empties the one that is there.
            if (error == 0)
                DosClose(handle);
            error = DosCreate(path, text, handle);
        }
    }
    if (error != 0)
        return Fail(error);
    if (handle < kDosHandleSlots) {
        const uint32_t bit = uint32_t{1} << handle;
        appending = (flags & O_APPEND) != 0 ? appending | bit : appending & ~bit;
    }
    return handle;
}

int close(int fd)
{
    if (const uint16_t error = DosClose(static_cast<int16_t>(fd)))
        return Fail(error);
    if (fd >= 0 && fd < kDosHandleSlots)
        appending &= ~(uint32_t{1} << fd);
    return 0;
}

int read(int fd, void* bytes, size_t count)
{
    uint16_t got = 0;
    if (const uint16_t error = DosRead(static_cast<int16_t>(fd), bytes, Clamp(count), got))
        return Fail(error);
    return got;
}

int write(int fd, const void* bytes, size_t count)
{
    const uint16_t length = Clamp(count);
    if (Appends(fd)) {
        int32_t end;
        if (const uint16_t error = DosSeek(static_cast<int16_t>(fd), 0, kDosSeekEnd, end))
            return Fail(error);
    }
    if (const uint16_t error = DosWrite(static_cast<int16_t>(fd), bytes, length))
        return Fail(error);
    return length;
}

off_t lseek(int fd, off_t offset, int whence)
{
    int32_t position;
    if (const uint16_t error = DosSeek(static_cast<int16_t>(fd), offset,
                                       static_cast<uint8_t>(whence), position))
        return Fail(error);
    return position;
}

int isatty(int fd)
{
    DosHandleKind kind;
    if (const uint16_t error = DosDescribeHandle(static_cast<int16_t>(fd), kind))
        return Fail(error);
    if (!kind.console) {
        errno = ENOTTY;
        return 0;
    }
    return 1;
}

// A device is a character device; a file is a regular file with its size
// (its end, found by a seek and a seek back).
int fstat(int fd, struct stat* status)
{
    DosHandleKind kind;
    if (const uint16_t error = DosDescribeHandle(static_cast<int16_t>(fd), kind))
        return Fail(error);
    *status = {};
    status->st_mode = kind.device ? S_IFCHR : S_IFREG;
    status->st_nlink = 1;
    if (!kind.device) {
        int32_t here;
        int32_t end;
        const int16_t handle = static_cast<int16_t>(fd);
        if (DosSeek(handle, 0, kDosSeekCurrent, here) == 0 &&
            DosSeek(handle, 0, kDosSeekEnd, end) == 0 &&
            DosSeek(handle, here, kDosSeekStart, here) == 0)
            status->st_size = end;
    }
    return 0;
}

int unlink(const char* path)
{
    if (const uint16_t error = DosDeleteFile(path))
        return Fail(error);
    return 0;
}

// malloc does not need sbrk (dos_heap.cpp gives it the near heap itself);
// for a program that calls it, sbrk(n) is a block of n bytes of that heap,
// under the same stack margin, and never handed back: sbrk(0) is the heap's
// end, a negative increment is refused.
void* sbrk(ptrdiff_t increment)
{
    if (increment == 0)
        return reinterpret_cast<void*>(static_cast<uintptr_t>(DosHeapTop()));
    void* block = increment > 0 && increment <= kDosLargestAlloc
                      ? DosAlloc(static_cast<uint16_t>(increment))
                      : nullptr;
    if (block == nullptr) {
        errno = ENOMEM;
        return reinterpret_cast<void*>(-1);
    }
    return block;
}

}  // extern "C"
