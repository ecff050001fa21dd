#include "temporary_file.h"

namespace {

constexpr uint32_t kUnknown = 0xFFFFFFFF;
constexpr char kExtension[] = ".TMP";

// The files the exit hook removes: the spill file and /O's new file.
ScratchFile* pending[2];

void RemoveAtExit()
{
    for (ScratchFile* file : pending)
        if (file != nullptr)
            file->remove();
}

// A folder's name that needs no separator before a file's: it ends in one,
// or (on DOS) it is a drive alone, "C:".
bool EndsFolder(char c)
{
    const char separator = DosPathSeparator();
    return c == separator || c == '/' || (separator == '\\' && c == ':');
}

}  // namespace

uint16_t ScratchFile::make(const char* folder, uint16_t folderLength, const char* stem)
{
    // The exit hook knows of the file before it is made: a Ctrl-C or signal
    // just after it came into being still removes it.
    static bool hooked = false;   // once for every file of the process
    if (!hooked)
        hooked = DosAtExit(RemoveAtExit) != 0;
    for (ScratchFile*& slot : pending) {
        if (slot == nullptr) {
            slot = this;
            break;
        }
    }
    for (uint16_t i = 0; i < folderLength; ++i)
        pathText[i] = folder[i];
    char* name = pathText + folderLength;
    for (uint16_t i = 0; i < 4; ++i)
        name[i] = stem[i];
    for (uint16_t i = 0; i < 5; ++i)
        name[8 + i] = kExtension[i];
    for (uint16_t number = 1; number <= kNames; ++number) {
        uint16_t digits = number;
        for (uint16_t i = 8; i > 4; --i) {
            name[i - 1] = static_cast<char>('0' + digits % 10);
            digits = static_cast<uint16_t>(digits / 10);
        }
        const uint16_t error = DosCreateNew(pathText, 0, handle);
        if (error == 0)
            return 0;
        if (error != kDosFileExists) {
            pathText[0] = '\0';
            forget();
            return error;
        }
    }
    pathText[0] = '\0';
    forget();
    return kDosFileExists;
}

void ScratchFile::remove()
{
    if (handle < 0)
        return;
    // Forgotten only once it is gone: a Ctrl-C or signal that ends the
    // program between these calls runs the exit hook, which then closes and
    // deletes it again (a second close or delete does no harm).
    DosClose(handle);
    DosDeleteFile(pathText);
    forget();
}

void ScratchFile::keep()
{
    if (handle < 0)
        return;
    DosClose(handle);
    forget();
}

void ScratchFile::forget()
{
    handle = -1;
    for (ScratchFile*& slot : pending)
        if (slot == this)
            slot = nullptr;
}

TemporaryFile::TemporaryFile(int16_t output)
{
    folderText[0] = namedText[0] = '\0';
    const char* const names[] = {"TEMP", "TMP"};
    for (const char* name : names) {
        const int16_t length = DosEnvironmentValue(name, folderText, kPathBytes);
        if (length > 0) {
            if (length + 1 + kNameBytes > kPathBytes) {
                tooLong = true;   // named in messages as %TEMP% or %TMP%
                uint16_t at = 0;
                namedText[at++] = '%';
                for (const char* c = name; *c != '\0'; ++c)
                    namedText[at++] = *c;
                namedText[at++] = '%';
                namedText[at] = '\0';
                folderText[0] = '\0';
                return;
            }
            folderLength = static_cast<uint16_t>(length);
            for (uint16_t i = 0; i <= folderLength; ++i)
                namedText[i] = folderText[i];
            if (!EndsFolder(folderText[folderLength - 1])) {
                folderText[folderLength++] = DosPathSeparator();
                folderText[folderLength] = '\0';
            }
            return;
        }
    }
    // The output into a file on DOS: the current folder of its drive, which
    // can be written.
    DosHandleKind kind;
    if (DosDescribeHandle(output, kind) == 0 && kind.drive != 0) {
        folderText[0] = namedText[0] = kind.drive;
        folderText[1] = namedText[1] = ':';
        folderText[2] = namedText[2] = '\0';
        folderLength = 2;
    }
}

uint16_t TemporaryFile::create()
{
    if (handle >= 0)
        return 0;
    if (tooLong)
        return kDosPathNotFound;
    position = 0;
    size = 0;
    return make(folderText, folderLength, "XMSS");
}

uint16_t TemporaryFile::seek(uint32_t offset)
{
    if (position == offset)
        return 0;
    int32_t reached = -1;
    const uint16_t error = DosSeek(handle, static_cast<int32_t>(offset), kDosSeekStart, reached);
    position = error == 0 && static_cast<uint32_t>(reached) == offset ? offset : kUnknown;
    return error != 0 ? error : position == offset ? 0 : kDosSeekError;
}

uint16_t TemporaryFile::write(uint32_t offset, const uint8_t* bytes, uint16_t length)
{
    if (handle < 0)
        return kDosInvalidHandle;
    // A gap before the bytes is filled first, from the end.
    while (size < offset) {
        const uint8_t kZeros[256] = {};
        if (const uint16_t error = seek(size))
            return error;
        const uint32_t gap = offset - size;
        const uint16_t n = gap < sizeof kZeros ? static_cast<uint16_t>(gap) : sizeof kZeros;
        if (const uint16_t error = DosWrite(handle, kZeros, n)) {
            position = kUnknown;
            return error;
        }
        size += n;
        position = size;
    }
    if (const uint16_t error = seek(offset))
        return error;
    if (const uint16_t error = DosWrite(handle, bytes, length)) {
        position = kUnknown;   // DOS wrote what the disk took
        return error;
    }
    position = offset + length;
    if (position > size)
        size = position;
    return 0;
}

uint16_t TemporaryFile::read(uint32_t offset, uint8_t* bytes, uint16_t length)
{
    if (handle < 0)
        return kDosInvalidHandle;
    if (const uint16_t error = seek(offset))
        return error;
    uint16_t got = 0;
    const uint16_t error = DosRead(handle, bytes, length, got);
    position = error == 0 ? offset + got : kUnknown;
    if (error != 0)
        return error;
    return got == length ? 0 : kDosReadFault;   // the file is shorter than its blocks
}
