// The runtime's handle calls on the host: POSIX file descriptors as DOS
// handles, errno turned into DOS's error codes, and DOS's answers kept where
// POSIX answers otherwise (a directory is not opened, a pipe stays at 0, a
// 0-byte write does nothing). The host's line end is LF, so text mode
// changes nothing here.
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "dos_runtime.h"

namespace {

bool IsOpen(int fd)
{
    return fcntl(fd, F_GETFD) != -1;
}

// A missing file is "file not found" when its directory exists, else "path
// not found", as DOS tells them apart. No allocation: DosDeleteFile may run
// in a signal handler (DosAtExit).
uint16_t MissingCode(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    if (slash == nullptr)
        return kDosFileNotFound;
    char directory[PATH_MAX];
    const size_t length = slash == path ? 1 : static_cast<size_t>(slash - path);
    if (length >= sizeof directory)
        return kDosPathNotFound;
    std::memcpy(directory, path, length);
    directory[length] = '\0';
    struct stat info;
    return stat(directory, &info) == 0 && S_ISDIR(info.st_mode) ? kDosFileNotFound
                                                                : kDosPathNotFound;
}

// errno after a failed call on a handle; `otherwise` for what has no DOS name.
uint16_t HandleError(int fd, int error, uint16_t otherwise)
{
    switch (error) {
    case EBADF:
        // An open descriptor refused for the direction: DOS says access denied.
        return fd >= 0 && IsOpen(fd) ? kDosAccessDenied : kDosInvalidHandle;
    case EACCES:
    case EPERM:
    case EISDIR:
        return kDosAccessDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return kDosDiskFull;
    case EFAULT:
        return kDosInvalidAddress;
    case EMFILE:
    case ENFILE:
        return kDosTooManyOpenFiles;
    case EEXIST:
        return kDosFileExists;
    default:
        return otherwise;
    }
}

uint16_t PathError(const char* path, int error)
{
    switch (error) {
    case ENOENT:
        return MissingCode(path);
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return kDosPathNotFound;
    case EROFS:
    case ETXTBSY:
        return kDosAccessDenied;
    default:
        return HandleError(-1, error, kDosGeneralFailure);
    }
}

// The highest descriptor handed out as a handle, the standard ones at least.
int highestHandle = 2;

// A descriptor as a DOS handle: it must fit 16 bits.
uint16_t Hand(int fd, int16_t& handle)
{
    if (fd > INT16_MAX) {
        close(fd);
        return kDosTooManyOpenFiles;
    }
    handle = static_cast<int16_t>(fd);
    if (fd > highestHandle)
        highestHandle = fd;
    return 0;
}

// Whether one of the handles names the file at `path`. Only fstat: the
// exit hooks delete files from a signal handler.
bool HeldOpen(const char* path)
{
    struct stat file;
    if (stat(path, &file) != 0 || !S_ISREG(file.st_mode))
        return false;
    for (int fd = 0; fd <= highestHandle; ++fd) {
        struct stat open;
        if (fstat(fd, &open) == 0 && open.st_dev == file.st_dev && open.st_ino == file.st_ino)
            return true;
    }
    return false;
}

uint16_t OpenFile(const char* path, int flags, int16_t& handle)
{
    handle = -1;
    if (path == nullptr || path[0] == '\0')
        return kDosPathNotFound;
    int fd;
    do
        fd = open(path, flags | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return PathError(path, errno);
    struct stat info;
    if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        close(fd);
        return kDosAccessDenied;   // DOS opens no directory
    }
    return Hand(fd, handle);
}

}  // namespace

char DosPathSeparator()
{
    return '/';
}

uint16_t DosOpen(const char* path, uint16_t mode, int16_t& handle)
{
    static const int kAccess[] = {O_RDONLY, O_WRONLY, O_RDWR};
    const uint16_t access = mode & ~kDosText;
    if (access > kDosReadWrite) {
        handle = -1;
        return kDosInvalidAccessCode;
    }
    return OpenFile(path, kAccess[access], handle);
}

uint16_t DosCreate(const char* path, uint16_t mode, int16_t& handle)
{
    if ((mode & ~kDosText) != 0) {
        handle = -1;
        return kDosInvalidAccessCode;
    }
    return OpenFile(path, O_RDWR | O_CREAT | O_TRUNC, handle);
}

uint16_t DosCreateNew(const char* path, uint16_t mode, int16_t& handle)
{
    if ((mode & ~kDosText) != 0) {
        handle = -1;
        return kDosInvalidAccessCode;
    }
    return OpenFile(path, O_RDWR | O_CREAT | O_EXCL, handle);
}

uint16_t DosDeleteFile(const char* path)
{
    if (path == nullptr || path[0] == '\0')
        return kDosPathNotFound;
    // DOS deletes an open file, and a later write through its handle takes
    // clusters the FAT has given back: the host refuses, so that a program
    // that deletes before it closes fails here too.
    if (HeldOpen(path))
        return kDosAccessDenied;
    if (unlink(path) == 0)
        return 0;
    // Linux says EISDIR for a directory, POSIX EPERM: DOS says access denied.
    return PathError(path, errno == EPERM ? EACCES : errno);
}

uint16_t DosRename(const char* from, const char* to)
{
    if (from == nullptr || from[0] == '\0' || to == nullptr || to[0] == '\0')
        return kDosPathNotFound;
    struct stat source;
    if (lstat(from, &source) != 0)
        return PathError(from, errno);
    struct stat taken;
    if (lstat(to, &taken) == 0)
        return kDosAccessDenied;   // DOS replaces nothing
    if (rename(from, to) == 0)
        return 0;
    return PathError(to, errno == EXDEV ? EACCES : errno);
}

uint16_t DosRead(int16_t handle, void* bytes, uint16_t capacity, uint16_t& got)
{
    got = 0;
    if (bytes == nullptr && capacity != 0)
        return kDosInvalidAddress;
    ssize_t n;
    do
        n = read(handle, bytes, capacity);
    while (n < 0 && errno == EINTR);
    if (n < 0)
        return HandleError(handle, errno, kDosReadFault);
    got = static_cast<uint16_t>(n);
    return 0;
}

uint16_t DosWrite(int16_t handle, const void* bytes, uint16_t length)
{
    if (length == 0)
        return 0;
    if (bytes == nullptr)
        return kDosInvalidAddress;
    const char* p = static_cast<const char*>(bytes);
    while (length > 0) {
        const ssize_t n = write(handle, p, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return HandleError(handle, errno, kDosWriteFault);
        if (n == 0)
            return kDosDiskFull;
        p += n;
        length = static_cast<uint16_t>(length - n);
    }
    return 0;
}

uint16_t DosWriteString(int16_t handle, const char* text)
{
    if (text == nullptr)
        return kDosInvalidAddress;
    for (size_t left = std::strlen(text); left > 0;) {
        const uint16_t piece = left > 0x8000 ? 0x8000 : static_cast<uint16_t>(left);
        if (const uint16_t error = DosWrite(handle, text, piece))
            return error;
        text += piece;
        left -= piece;
    }
    return 0;
}

uint16_t DosSeek(int16_t handle, int32_t offset, uint8_t origin, int32_t& position)
{
    static const int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    position = -1;
    if (origin > kDosSeekEnd)
        return kDosInvalidFunction;
    const off_t now = lseek(handle, 0, SEEK_CUR);
    if (now < 0) {
        if (errno != ESPIPE)
            return HandleError(handle, errno, kDosSeekError);
        // A pipe or terminal stays at 0, as DOS's devices do, whatever the origin.
        if (offset < 0)
            return kDosSeekError;
        position = 0;
        return 0;
    }
    const off_t reached = lseek(handle, offset, kWhence[origin]);
    if (reached < 0 || reached > INT32_MAX) {
        lseek(handle, now, SEEK_SET);
        return kDosSeekError;
    }
    position = static_cast<int32_t>(reached);
    return 0;
}

uint16_t DosClose(int16_t handle)
{
    if (close(handle) != 0 && errno != EINTR)
        return HandleError(handle, errno, kDosGeneralFailure);
    return 0;
}

uint16_t DosDescribeHandle(int16_t handle, DosHandleKind& kind)
{
    kind = DosHandleKind();
    struct stat info;
    if (handle < 0 || fstat(handle, &info) != 0)
        return kDosInvalidHandle;
    kind.device = !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
    kind.console = isatty(handle) != 0;
    return 0;
}

uint16_t DosDiskFree(const char* folder, uint32_t& bytes)
{
    bytes = 0;
    if (folder == nullptr)
        return kDosPathNotFound;
    struct statvfs info;
    if (statvfs(folder[0] == '\0' ? "." : folder, &info) != 0)
        return PathError(folder, errno);
    const unsigned long long free =
        static_cast<unsigned long long>(info.f_bavail) * info.f_frsize;
    bytes = free > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(free);
    return 0;
}

uint16_t DosSetTextMode(int16_t handle, bool)
{
    return handle >= 0 && IsOpen(handle) ? 0 : kDosInvalidHandle;
}

const char* DosTextLineEnd()
{
    return "\n";
}

uint16_t DosDuplicate(int16_t handle, int16_t& copy)
{
    copy = -1;
    const int fd = handle < 0 ? -1 : fcntl(handle, F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        return handle < 0 ? kDosInvalidHandle : HandleError(handle, errno, kDosGeneralFailure);
    return Hand(fd, copy);
}

uint16_t DosRedirect(int16_t handle, int16_t target)
{
    if (handle < 0 || target < 0)
        return kDosInvalidHandle;
    int result;
    do
        result = dup2(handle, target);
    while (result < 0 && errno == EINTR);
    if (result < 0 && errno == EBADF)
        return kDosInvalidHandle;   // either one: a target past the host's limit too
    return result < 0 ? HandleError(handle, errno, kDosGeneralFailure) : 0;
}
