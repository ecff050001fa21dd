// The DOS runtime services a program built on the library gets: the words of
// its command line and its environment, files and devices through DOS handles
// (with DOS's error codes, and text-mode line ends where asked for), its exit
// status and exit hooks, and the conventional-memory heap.
//
// The same calls exist on both targets, so that one program source builds for
// both: on DOS they are INT 21h functions, on the host POSIX calls whose
// failures come back as the DOS error codes below. docs/library.md gives
// each call's contract and limits.
//
// No call throws, prints or ends the process (but DosExit). A call that fails
// returns a nonzero DOS error code and leaves its outputs at -1 or 0; 0 means
// success.
#ifndef DOS_RUNTIME_H
#define DOS_RUNTIME_H

#include <stdint.h>

#include <new>

// ---- The command line

// The number of words on the command line after the program's name. DOS: the
// command tail in the program segment prefix (at most 127 characters), split
// at blanks and tabs; quotes have no meaning. Host: argv[1] onwards.
int16_t DosArgCount();

// Word `index`, counting from 0, NUL-terminated; "" for an index outside
// 0 to DosArgCount() - 1.
const char* DosArg(int16_t index);

// ---- The environment

// The value of the environment variable `name` (DOS: the program's
// environment block, whose names SET writes in upper case; host: getenv),
// compared exactly. Returns the value's length, and copies the value with its
// NUL into `value` when it fits capacity; -1 when the variable is not set (or
// name is null or empty), leaving value alone.
int16_t DosEnvironmentValue(const char* name, char* value, uint16_t capacity);

// ---- Files and devices through handles

constexpr int16_t kDosStandardInput = 0;
constexpr int16_t kDosStandardOutput = 1;
constexpr int16_t kDosStandardError = 2;

// DosOpen's mode: one access mode, optionally with kDosText.
constexpr uint16_t kDosReadOnly = 0;
constexpr uint16_t kDosWriteOnly = 1;
constexpr uint16_t kDosReadWrite = 2;
// Text mode: on DOS, '\n' is written as CR LF, and reading turns CR LF into
// '\n' and ends at Ctrl-Z (1Ah). On the host, whose line end is LF, text and
// binary are the same.
constexpr uint16_t kDosText = 0x100;

// DosSeek's origins.
constexpr uint8_t kDosSeekStart = 0;
constexpr uint8_t kDosSeekCurrent = 1;
constexpr uint8_t kDosSeekEnd = 2;

// The separator of the platform's own paths: '\\' on DOS, '/' on the host.
char DosPathSeparator();

// The DOS error codes the calls return.
constexpr uint16_t kDosInvalidFunction = 0x01;    // bad seek origin
constexpr uint16_t kDosFileNotFound = 0x02;
constexpr uint16_t kDosPathNotFound = 0x03;       // also a null or empty path
constexpr uint16_t kDosTooManyOpenFiles = 0x04;
constexpr uint16_t kDosAccessDenied = 0x05;       // read-only file, directory, wrong direction
constexpr uint16_t kDosInvalidHandle = 0x06;
constexpr uint16_t kDosInvalidAddress = 0x09;     // null buffer, or one past the data segment
constexpr uint16_t kDosInvalidAccessCode = 0x0C;  // a mode outside the ones above
constexpr uint16_t kDosInvalidDrive = 0x0F;       // a drive letter that names no drive
constexpr uint16_t kDosSeekError = 0x19;          // a position before the start, or past 2^31 - 1
constexpr uint16_t kDosWriteFault = 0x1D;
constexpr uint16_t kDosReadFault = 0x1E;
constexpr uint16_t kDosGeneralFailure = 0x1F;
constexpr uint16_t kDosDiskFull = 0x27;           // the device took fewer bytes than written
constexpr uint16_t kDosFileExists = 0x50;         // DosCreateNew: the name is taken

// Opens an existing file (DOS function 3Dh); the position is at its start.
uint16_t DosOpen(const char* path, uint16_t mode, int16_t& handle);

// Creates a file, or empties an existing one (3Ch), open for reading and
// writing; mode is 0 or kDosText.
uint16_t DosCreate(const char* path, uint16_t mode, int16_t& handle);

// Creates a file that does not exist yet (5Bh), open for reading and writing:
// kDosFileExists when path names one already, which stays as it is. mode is
// 0 or kDosText. A program's scratch files are made this way, so that no
// file of the user's is ever emptied.
uint16_t DosCreateNew(const char* path, uint16_t mode, int16_t& handle);

// Deletes a file (41h); close it first (DOS would spoil its disk's FAT when
// the handle is closed after the file is gone). A directory is refused with
// kDosAccessDenied.
uint16_t DosDeleteFile(const char* path);

// Reads up to capacity bytes (3Fh). got is 0 only at the end of the file (in
// text mode also after a Ctrl-Z) or when capacity is 0.
uint16_t DosRead(int16_t handle, void* bytes, uint16_t capacity, uint16_t& got);

// Writes length bytes (40h), all of them or fails: kDosDiskFull when the
// device took fewer. A length of 0 writes nothing (DOS would cut the file).
uint16_t DosWrite(int16_t handle, const void* bytes, uint16_t length);

// Writes a NUL-terminated text (at most 65535 bytes).
uint16_t DosWriteString(int16_t handle, const char* text);

// Moves the position to offset bytes from the origin (42h) and gives the new
// position. A device (the console, a pipe) stays at 0.
uint16_t DosSeek(int16_t handle, int32_t offset, uint8_t origin, int32_t& position);

// Closes the handle (3Eh). Standard handles may be closed too.
uint16_t DosClose(int16_t handle);

// What a handle names: a file or a device, and whether that device is the
// console (DOS: IOCTL 4400h, its device bits; host: fstat and isatty).
struct DosHandleKind {
    bool device = false;    // a device (the console, NUL, a printer; a pipe or terminal on the host)
    bool console = false;   // the console: DOS's console input or output device, the host's terminal
    char drive = 0;         // a file's drive letter on DOS ('A', ...); 0 on the host and for devices
};
uint16_t DosDescribeHandle(int16_t handle, DosHandleKind& kind);

// The free bytes on the disk that holds `folder` (DOS: 36h for the drive its
// letter names, else the current drive; host: statvfs of the folder, "" is
// the current one), at most 0xFFFFFFFF.
uint16_t DosDiskFree(const char* folder, uint32_t& bytes);

// Puts an open handle, standard ones included, into text mode or back into
// binary mode. Every handle starts in binary mode unless opened with kDosText.
uint16_t DosSetTextMode(int16_t handle, bool text);

// The platform's line end, which text mode writes for '\n': "\r\n" on DOS,
// "\n" on the host. For a program that writes its line ends itself, in
// binary mode.
const char* DosTextLineEnd();

// A second handle for the same open file (45h), sharing its position and mode.
uint16_t DosDuplicate(int16_t handle, int16_t& copy);

// Makes `target` name the file that `handle` names (46h), closing what target
// named before: for instance standard error into a file. target takes
// handle's mode.
uint16_t DosRedirect(int16_t handle, int16_t target);

// ---- The process

// Ends the program with the low 8 bits of status as its exit status, after
// the exit hooks (the XMS layer's, which frees the EMB, among them). A return
// from main with a status does the same.
[[noreturn]] void DosExit(int16_t status);

// Ends the program as Ctrl-C and Ctrl-Break do when one of them is waiting:
// with exit status 130 through the exit hooks, the keys typed ahead dropped.
// DOS notices the keys by itself only at the program's console input and
// output (at every DOS call with BREAK ON); a long computation whose output
// goes to a file or a device calls this between pieces of work. DOS: function
// 0Bh, and a Ctrl-C waiting in the BIOS keyboard buffer, at most once a timer
// tick (about 18 times a second); other calls cost a byte read, so it may be
// called as often as an inner loop likes. Host: nothing (its Ctrl-C is the
// signal SIGINT).
void DosCheckBreak();

// Registers a hook that runs when the program ends: at the return from main
// and at DosExit, newest first among the exit hooks (static destructors and
// the XMS layer's among them); on DOS also at Ctrl-C and Ctrl-Break, which
// end the program through its exit hooks; on the host also when SIGINT,
// SIGTERM, SIGHUP or SIGPIPE ends it (unless the program ignores or handles
// that signal itself): the hooks then run in the signal handler, where they
// may only close and delete files and write, and the signal ends the process
// as it would have. Each hook runs once. Returns 1, or 0 when no more hooks
// can be registered (DOS: 32 exit hooks in all; host: 32 of these).
int DosAtExit(void (*hook)());

// ---- The conventional-memory heap

// The largest block DosAlloc ever gives.
constexpr uint16_t kDosLargestAlloc = 0xFFF0;

// A block of at least `bytes` bytes, or null when there is no room. On DOS
// the heap lies in the 64-KB data segment between the program's data and the
// stack, and grows only while its end stays 16 KB below the stack pointer.
void* DosAlloc(uint16_t bytes);

// Frees a block from DosAlloc; null is ignored.
void DosFree(void* block);

// The largest block DosAlloc could give now. On the host, kDosLargestAlloc.
uint16_t DosHeapAvailable();

// A T constructed in a DosAlloc block with the arguments given, or null (and
// nothing constructed) when there is no room: an allocation whose failure
// the program handles, the same on both targets (`new` yields null on DOS
// but throws on the host). HostFailAllocation reaches it on the host.
template <class T, class... Arguments>
T* DosNew(Arguments&&... arguments)
{
    static_assert(sizeof(T) <= kDosLargestAlloc, "no DosAlloc block is that large");
    void* block = DosAlloc(static_cast<uint16_t>(sizeof(T)));
    return block != nullptr ? new (block) T(static_cast<Arguments&&>(arguments)...) : nullptr;
}

// Destroys a T that DosNew made and frees its block; null is ignored.
template <class T>
void DosDelete(T* object)
{
    if (object != nullptr) {
        object->~T();
        DosFree(object);
    }
}

#endif
