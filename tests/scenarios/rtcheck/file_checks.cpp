// Files through handles: create, write, seek, read back, close; every call's
// DOS error code for bad input; duplicates and redirection of standard
// error; handles running out; files made only where none is, deleted, told
// from devices; the disk's free space.
#include "check.h"
#include "dos_runtime.h"
#include "rtcheck.h"

namespace {

constexpr char kName[] = "RTA.TMP";
constexpr char kOther[] = "RTB.TMP";

int32_t Position(int16_t handle)
{
    int32_t position = -2;
    CHECK_EQ(DosSeek(handle, 0, kDosSeekCurrent, position), 0);
    return position;
}

void WriteSeekRead()
{
    CheckGroup("create, write, seek, read");
    int16_t handle = -2;
    CHECK_EQ(DosCreate(kName, 0, handle), 0);
    CHECK(handle > kDosStandardError);
    CHECK_EQ(DosWrite(handle, "hello, world", 12), 0);
    CHECK_EQ(Position(handle), 12);

    int32_t position = -2;
    CHECK_EQ(DosSeek(handle, 5, kDosSeekStart, position), 0);
    CHECK_EQ(position, 5);
    CHECK_EQ(DosWrite(handle, "W", 1), 0);
    CHECK_EQ(DosSeek(handle, -3, kDosSeekEnd, position), 0);
    CHECK_EQ(position, 9);
    CHECK_EQ(DosSeek(handle, -2, kDosSeekCurrent, position), 0);
    CHECK_EQ(position, 7);

    // A write of nothing leaves the file as it is (DOS would cut it here).
    CHECK_EQ(DosWrite(handle, "", 0), 0);
    CHECK_EQ(DosSeek(handle, 0, kDosSeekEnd, position), 0);
    CHECK_EQ(position, 12);

    // Positions before the start are refused and leave the position alone;
    // one past the end is allowed.
    CHECK_EQ(DosSeek(handle, 4, kDosSeekStart, position), 0);
    CHECK_EQ(DosSeek(handle, -1, kDosSeekStart, position), kDosSeekError);
    CHECK_EQ(position, -1);
    CHECK_EQ(DosSeek(handle, -5, kDosSeekCurrent, position), kDosSeekError);
    CHECK_EQ(DosSeek(handle, -13, kDosSeekEnd, position), kDosSeekError);
    CHECK_EQ(Position(handle), 4);
    CHECK_EQ(DosSeek(handle, 0x7FFFFFFF, kDosSeekCurrent, position), kDosSeekError);
    CHECK_EQ(Position(handle), 4);
    CHECK_EQ(DosSeek(handle, 0, 3, position), kDosInvalidFunction);
    CHECK_EQ(DosSeek(handle, -12, kDosSeekEnd, position), 0);
    CHECK_EQ(position, 0);
    CHECK_EQ(DosSeek(handle, 100, kDosSeekStart, position), 0);
    CHECK_EQ(position, 100);
    CHECK_EQ(DosClose(handle), 0);
    CHECK_EQ(DosClose(handle), kDosInvalidHandle);

    char bytes[40] = {};
    uint16_t got = 99;
    CHECK_EQ(DosOpen(kName, kDosReadOnly, handle), 0);
    CHECK_EQ(DosRead(handle, bytes, sizeof bytes, got), 0);
    CHECK_EQ(got, 12);
    CHECK(SameBytes(bytes, "helloW world", 12));
    CHECK_EQ(DosRead(handle, bytes, sizeof bytes, got), 0);
    CHECK_EQ(got, 0);
    CHECK_EQ(DosWrite(handle, "x", 1), kDosAccessDenied);
    CHECK_EQ(DosClose(handle), 0);

    CHECK_EQ(DosOpen(kName, kDosWriteOnly, handle), 0);
    CHECK_EQ(DosRead(handle, bytes, 1, got), kDosAccessDenied);
    CHECK_EQ(got, 0);
    CHECK_EQ(DosWrite(handle, "J", 1), 0);
    CHECK_EQ(DosClose(handle), 0);

    CHECK_EQ(DosOpen(kName, kDosReadWrite, handle), 0);
    CHECK_EQ(DosRead(handle, bytes, 3, got), 0);
    CHECK(got == 3 && SameBytes(bytes, "Jel", 3));
    CHECK_EQ(DosWrite(handle, "L", 1), 0);
    CHECK_EQ(DosClose(handle), 0);
    CHECK_EQ(ReadFile(kName, bytes, sizeof bytes), 12);
    CHECK(SameBytes(bytes, "JelLoW world", 12));

    // Creating an existing file empties it.
    CHECK_EQ(DosCreate(kName, 0, handle), 0);
    CHECK_EQ(DosClose(handle), 0);
    CHECK_EQ(ReadFile(kName, bytes, sizeof bytes), 0);
}

void BadInput(char separator)
{
    CheckGroup("bad input");
    int16_t handle = -2;
    CHECK_EQ(DosOpen("NOSUCH.TMP", kDosReadOnly, handle), kDosFileNotFound);
    CHECK_EQ(handle, -1);
    char missingFile[] = "NODIR?NOSUCH.TMP";
    char newFile[] = "NODIR?NEW.TMP";
    missingFile[5] = newFile[5] = separator;
    CHECK_EQ(DosOpen(missingFile, kDosReadOnly, handle), kDosPathNotFound);
    CHECK_EQ(DosCreate(newFile, 0, handle), kDosPathNotFound);
    CHECK_EQ(handle, -1);
    CHECK_EQ(DosOpen(nullptr, kDosReadOnly, handle), kDosPathNotFound);
    CHECK_EQ(DosOpen("", kDosReadOnly, handle), kDosPathNotFound);
    CHECK_EQ(DosCreate(nullptr, 0, handle), kDosPathNotFound);
    CHECK_EQ(DosOpen(".", kDosReadOnly, handle), kDosAccessDenied);

    CHECK(WriteFile(kName, "abc", 3));
    CHECK_EQ(DosOpen(kName, 3, handle), kDosInvalidAccessCode);
    CHECK_EQ(DosOpen(kName, kDosReadOnly | 0x40, handle), kDosInvalidAccessCode);
    CHECK_EQ(DosCreate(kName, kDosReadWrite, handle), kDosInvalidAccessCode);
    CHECK_EQ(handle, -1);
    CHECK_EQ(ReadFile(kName, nullptr, 0), 0);   // the refused create did not empty it
    char bytes[4];
    CHECK_EQ(ReadFile(kName, bytes, sizeof bytes), 3);

    uint16_t got = 7;
    int32_t position = 7;
    int16_t copy = 7;
    const int16_t badHandles[] = {-1, 99, 0x7FFF};
    for (const int16_t bad : badHandles) {
        CHECK_EQ(DosRead(bad, bytes, 1, got), kDosInvalidHandle);
        CHECK_EQ(got, 0);
        CHECK_EQ(DosWrite(bad, "x", 1), kDosInvalidHandle);
        CHECK_EQ(DosSeek(bad, 0, kDosSeekStart, position), kDosInvalidHandle);
        CHECK_EQ(DosClose(bad), kDosInvalidHandle);
        CHECK_EQ(DosSetTextMode(bad, true), kDosInvalidHandle);
        CHECK_EQ(DosDuplicate(bad, copy), kDosInvalidHandle);
        CHECK_EQ(copy, -1);
        CHECK_EQ(DosRedirect(bad, 5), kDosInvalidHandle);
    }

    CHECK_EQ(DosOpen(kName, kDosReadWrite, handle), 0);
    CHECK_EQ(DosRead(handle, nullptr, 1, got), kDosInvalidAddress);
    // Past the data segment's end on DOS (DOS would wrap round to its start);
    // an unmapped address on the host.
    void* const pastTheEnd = reinterpret_cast<void*>(uintptr_t{0xFFF0});
    CHECK_EQ(DosRead(handle, pastTheEnd, 0x20, got), kDosInvalidAddress);
    CHECK_EQ(DosWrite(handle, pastTheEnd, 0x20), kDosInvalidAddress);
    CHECK_EQ(DosWrite(handle, nullptr, 1), kDosInvalidAddress);
    CHECK_EQ(DosWriteString(handle, nullptr), kDosInvalidAddress);
    CHECK_EQ(DosRead(handle, bytes, 0, got), 0);
    CHECK_EQ(got, 0);
    CHECK_EQ(Position(handle), 0);
    CHECK_EQ(DosClose(handle), 0);
}

void DuplicatesAndRedirection()
{
    CheckGroup("duplicates and redirection");
    int16_t handle = -2;
    int16_t copy = -2;
    CHECK_EQ(DosCreate(kOther, 0, handle), 0);
    CHECK_EQ(DosDuplicate(handle, copy), 0);
    CHECK(copy > kDosStandardError && copy != handle);
    CHECK_EQ(DosWrite(copy, "12345", 5), 0);
    CHECK_EQ(Position(handle), 5);   // one open file, one position
    CHECK_EQ(DosClose(copy), 0);
    CHECK_EQ(DosWriteString(handle, "67"), 0);

    WriteThroughStandardError(handle, "-to standard error");
    CHECK_EQ(DosRedirect(handle, handle), 0);
    CHECK_EQ(DosClose(handle), 0);

    char bytes[40];
    const char expected[] = "1234567-to standard error";
    CHECK_EQ(ReadFile(kOther, bytes, sizeof bytes), TextLength(expected));
    CHECK(SameBytes(bytes, expected, TextLength(expected)));
}

void NewFilesAndDeletes(char separator)
{
    CheckGroup("create new, delete");
    int16_t handle = -2;
    // A name that is taken: refused, and the file keeps its bytes.
    CHECK(WriteFile(kName, "keep me", 7));
    CHECK_EQ(DosCreateNew(kName, 0, handle), kDosFileExists);
    CHECK_EQ(handle, -1);
    char bytes[16];
    CHECK_EQ(ReadFile(kName, bytes, sizeof bytes), 7);
    CHECK(SameBytes(bytes, "keep me", 7));
    // A free name: a new file, open for reading and writing.
    CHECK_EQ(DosDeleteFile(kOther), 0);   // made by an earlier group
    CHECK_EQ(DosCreateNew(kOther, 0, handle), 0);
    CHECK(handle > kDosStandardError);
    CHECK_EQ(DosWrite(handle, "new", 3), 0);
    int32_t position = -2;
    CHECK_EQ(DosSeek(handle, 0, kDosSeekStart, position), 0);
    uint16_t got = 0;
    CHECK_EQ(DosRead(handle, bytes, sizeof bytes, got), 0);
    CHECK(got == 3 && SameBytes(bytes, "new", 3));
    CHECK_EQ(DosCreateNew(kOther, 0, handle), kDosFileExists);
    CHECK_EQ(DosCreateNew(kOther, kDosReadWrite, handle), kDosInvalidAccessCode);
    CHECK_EQ(DosCreateNew(nullptr, 0, handle), kDosPathNotFound);
    char newFile[] = "NODIR?NEW.TMP";
    newFile[5] = separator;
    CHECK_EQ(DosCreateNew(newFile, 0, handle), kDosPathNotFound);

    // Renamed: under the new name only; a name that is taken, or a file that
    // is not there, refused.
    constexpr char kRenamed[] = "RTC.TMP";
    CHECK_EQ(DosRename(kName, kRenamed), 0);
    CHECK_EQ(DosOpen(kName, kDosReadOnly, handle), kDosFileNotFound);
    CHECK_EQ(ReadFile(kRenamed, bytes, sizeof bytes), 7);
    CHECK(SameBytes(bytes, "keep me", 7));
    CHECK_EQ(DosRename(kRenamed, kOther), kDosAccessDenied);
    CHECK_EQ(ReadFile(kOther, bytes, sizeof bytes), 3);   // "new", as it was
    CHECK_EQ(DosRename(kName, "RTD.TMP"), kDosFileNotFound);
    CHECK_EQ(DosRename(kRenamed, nullptr), kDosPathNotFound);
    CHECK_EQ(DosRename(kRenamed, kName), 0);
    // Open, it stays on the host (DOS would delete it and spoil its disk
    // at the next write).
    CHECK_EQ(DosOpen(kName, kDosReadOnly, handle), 0);
    if (separator == '/')
        CHECK_EQ(DosDeleteFile(kName), kDosAccessDenied);
    CHECK_EQ(DosClose(handle), 0);
    // Deleted: gone, and a second delete finds nothing.
    CHECK_EQ(DosDeleteFile(kName), 0);
    CHECK_EQ(DosOpen(kName, kDosReadOnly, handle), kDosFileNotFound);
    CHECK_EQ(DosDeleteFile(kName), kDosFileNotFound);
    // In a folder that does not exist: 03h on the host, 02h from both DOS engines.
    const uint16_t noFolder = DosDeleteFile(newFile);
    CHECK(noFolder == kDosPathNotFound || noFolder == kDosFileNotFound);
    CHECK_EQ(DosDeleteFile(""), kDosPathNotFound);
    CHECK_EQ(DosDeleteFile(nullptr), kDosPathNotFound);
    CHECK_EQ(DosCreateNew(kName, 0, handle), 0);   // the name is free again
    CHECK_EQ(DosClose(handle), 0);
    CHECK_EQ(ReadFile(kName, bytes, sizeof bytes), 0);
}

void HandleKinds(char separator)
{
    CheckGroup("handle kinds, free space");
    int16_t handle = -2;
    CHECK_EQ(DosOpen(kName, kDosReadOnly, handle), 0);
    DosHandleKind kind;
    kind.device = kind.console = true;
    CHECK_EQ(DosDescribeHandle(handle, kind), 0);
    CHECK(!kind.device);
    CHECK(!kind.console);
    // A file's drive on DOS, the current one here (C:); none on the host.
    CHECK_EQ(kind.drive, separator == '\\' ? 'C' : 0);
    CHECK_EQ(DosClose(handle), 0);
    CHECK_EQ(DosDescribeHandle(handle, kind), kDosInvalidHandle);
    CHECK_EQ(DosDescribeHandle(-1, kind), kDosInvalidHandle);
    // The null device: a device, not the console.
    const char* nul = separator == '\\' ? "NUL" : "/dev/null";
    CHECK_EQ(DosOpen(nul, kDosWriteOnly, handle), 0);
    CHECK_EQ(DosDescribeHandle(handle, kind), 0);
    CHECK(kind.device);
    CHECK(!kind.console);
    CHECK_EQ(kind.drive, 0);
    CHECK_EQ(DosClose(handle), 0);

    // The disk of the current folder has room: the files above were written.
    uint32_t bytes = 0;
    CHECK_EQ(DosDiskFree("", bytes), 0);
    CHECK(bytes > 4096);
    uint32_t again = 0;
    char here[] = ".?";
    here[1] = separator;
    CHECK_EQ(DosDiskFree(separator == '\\' ? "C:\\" : here, again), 0);
    CHECK(again > 4096);
    CHECK_EQ(DosDiskFree(nullptr, bytes), kDosPathNotFound);
    CHECK_EQ(bytes, 0u);
    if (separator == '\\')
        CHECK_EQ(DosDiskFree("Q:\\", bytes), kDosInvalidDrive);   // no such drive
    else
        CHECK_EQ(DosDiskFree("/nowhere-at-all/x", bytes), kDosPathNotFound);
}

void HandlesRunOut()
{
    CheckGroup("handles run out");
    static int16_t opened[1024];
    uint16_t count = 0;
    uint16_t error = 0;
    int16_t handle = -2;
    while (count < 1024 && (error = DosOpen(kName, kDosReadOnly, handle)) == 0)
        opened[count++] = handle;
    ConsoleOut& out = TheConsole();
    out << "opened " << int32_t{count} << " handles\n";
    if (count < 1024) {
        CHECK_EQ(error, kDosTooManyOpenFiles);
        CHECK_EQ(handle, -1);
    }
    CHECK(count > 0);
    for (uint16_t i = 0; i < count; ++i)
        CHECK_EQ(DosClose(opened[i]), 0);
    CHECK_EQ(DosOpen(kName, kDosReadOnly, handle), 0);
    CHECK_EQ(DosClose(handle), 0);
}

}  // namespace

void RunFileChecks(char separator)
{
    WriteSeekRead();
    BadInput(separator);
    DuplicatesAndRedirection();
    NewFilesAndDeletes(separator);
    HandleKinds(separator);
    HandlesRunOut();
}
