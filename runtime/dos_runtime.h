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
// returns a nonzero DOS error code and leaves its outputs at -1 (a handle, a
// position) or 0 (a count); 0 means success. The host's answers follow DOS
// where POSIX would differ: a directory is not opened (05h), a missing file
// is 02h or 03h as DOS tells them apart, a pipe stays at position 0, a write
// to a full disk is 27h. On DOS other codes can come from DOS itself (a
// sharing violation, a drive not ready).
#ifndef DOS_RUNTIME_H
#define DOS_RUNTIME_H

#include <stdint.h>

#include <new>

// ---- The command line
//
// One rule splits the command line into words on both targets: blanks and
// tabs separate words except inside double quotes, which are not part of
// the word ("x gamma" is one word, "" an empty one), and \" is a quote
// inside a word (runtime/command_words.h has the whole rule, backslashes
// included). DOS: the command tail in the program segment prefix, as typed
// (case kept, the redirections already taken out by the shell; at most 127
// characters), split by that rule. Host: argv[1] onwards, which the shell
// has split by its own rules (its quotes make a phrase one word as well).

// The longest command tail DOS keeps.
constexpr uint16_t kDosCommandLineMax = 127;

// The number of words on the command line after the program's name.
int16_t DosArgCount();

// Word `index`, counting from 0, NUL-terminated; "" for an index outside
// 0 to DosArgCount() - 1.
const char* DosArg(int16_t index);

// The command line after the program's name as one text, NUL-terminated and
// cut at capacity - 1 characters (kDosCommandLineMax + 1 bytes hold any DOS
// tail); returns its length. DOS: the tail as typed, without its leading
// blanks and tabs and the closing CR. Host: the words of argv joined so that
// the rule above splits the text into exactly DosArg's words: one blank
// between words, and a word that is empty or holds a blank or a tab in
// quotes, a quote in it as \" (as Python's subprocess.list2cmdline joins).
uint16_t DosCommandLine(char* out, uint16_t capacity);

// ---- The environment

// The value of the environment variable `name` (DOS: the program's
// environment block, whose names SET writes in upper case; host: getenv),
// compared exactly: ask for "TEMP", not "temp". Returns the value's length,
// and copies the value with its NUL into `value` when it fits capacity (else
// value is left alone: ask again with more room); -1 when the variable is not
// set (or name is null or empty), leaving value alone. An empty value (SET
// X= removes X on DOS; the host may have one) has length 0.
int16_t DosEnvironmentValue(const char* name, char* value, uint16_t capacity);

// ---- Files and devices through handles

// Handles are int16_t; these three are open at start (on DOS 3 and 4 are the
// auxiliary device and the printer). Standard error is the console on DOS
// (COMMAND.COM cannot redirect it), the process's standard error on the host.
constexpr int16_t kDosStandardInput = 0;
constexpr int16_t kDosStandardOutput = 1;   // standard output (see kDosStandardInput)
constexpr int16_t kDosStandardError = 2;    // standard error (see kDosStandardInput)

// DosOpen's mode: one access mode, optionally with kDosText.
constexpr uint16_t kDosReadOnly = 0;
constexpr uint16_t kDosWriteOnly = 1;   // DosOpen's mode: writing only
constexpr uint16_t kDosReadWrite = 2;   // DosOpen's mode: reading and writing
// Text mode: on DOS, each '\n' is written as CR LF (in chunks of 128 bytes,
// so a line end costs no DOS call of its own), and reading turns CR LF into
// '\n' (a CR on its own stays a CR) and ends at the first Ctrl-Z (1Ah): that
// read and every later one give only what came before it. A CR at the end of
// one read is settled by reading one byte ahead, which DosSeek accounts for.
// On the host, whose line end is LF, text and binary are the same: a program
// that writes '\n' in text mode writes CR LF on DOS and LF on the host, and
// reads either platform's own files. DOS gives a program 20 handles and only
// those can be in text mode.
constexpr uint16_t kDosText = 0x100;

// DosSeek's origins: from the start, the position, the end.
constexpr uint8_t kDosSeekStart = 0;
constexpr uint8_t kDosSeekCurrent = 1;   // DosSeek from the position
constexpr uint8_t kDosSeekEnd = 2;       // DosSeek from the end

// The separator of the platform's own paths: '\\' on DOS, '/' on the host.
// Paths are the platform's: on DOS 8.3 names, '\\' between directories (DOS
// also takes '/', but DOSBox 0.74 then reports a missing directory as file not
// found), at most 64 characters; on the host POSIX paths.
char DosPathSeparator();

// The DOS error codes the calls return.
constexpr uint16_t kDosInvalidFunction = 0x01;    // bad seek origin
constexpr uint16_t kDosFileNotFound = 0x02;       // no such file
constexpr uint16_t kDosPathNotFound = 0x03;       // no such directory; also a null or empty path
constexpr uint16_t kDosTooManyOpenFiles = 0x04;   // no handle left (DOS: 20 per program, 15
                                                  // after the standard ones)
constexpr uint16_t kDosAccessDenied = 0x05;       // read-only file, directory, wrong direction
constexpr uint16_t kDosInvalidHandle = 0x06;      // a handle that is not open (negative ones too)
constexpr uint16_t kDosNotEnoughMemory = 0x08;    // DosAllocFar: no free block that large
constexpr uint16_t kDosInvalidAddress = 0x09;     // null buffer, or one past the data segment
constexpr uint16_t kDosInvalidAccessCode = 0x0C;  // a mode outside the ones above
constexpr uint16_t kDosInvalidDrive = 0x0F;       // a drive letter that names no drive
constexpr uint16_t kDosSeekError = 0x19;          // a position before the start, or past 2^31 - 1
constexpr uint16_t kDosWriteFault = 0x1D;         // a device error
constexpr uint16_t kDosReadFault = 0x1E;          // a device error
constexpr uint16_t kDosGeneralFailure = 0x1F;     // a device error
constexpr uint16_t kDosDiskFull = 0x27;           // the device took fewer bytes than written
constexpr uint16_t kDosFileExists = 0x50;         // DosCreateNew: the name is taken

// Opens an existing file (DOS function 3Dh); the position is at its start.
// mode: kDosReadOnly, kDosWriteOnly or kDosReadWrite, optionally with kDosText.
uint16_t DosOpen(const char* path, uint16_t mode, int16_t& handle);

// Creates a file, or empties an existing one (3Ch), open for reading and
// writing; mode is 0 or kDosText.
uint16_t DosCreate(const char* path, uint16_t mode, int16_t& handle);

// Creates a file that does not exist yet (5Bh; host: O_CREAT | O_EXCL), open
// for reading and writing: kDosFileExists when path names one already, or a
// folder, which stays as it is (for a folder DOSBox answers 02h, DOSBox-X 05h;
// the call then asks for the name's attributes, 4300h). mode is 0 or kDosText.
// A program's scratch files are made this way, trying names until one is
// free, so that no file of the user's is ever emptied (XMSSORT's temporary
// file).
uint16_t DosCreateNew(const char* path, uint16_t mode, int16_t& handle);

// Deletes a file (41h); close it first (DOS would spoil its disk's FAT when
// the handle is closed after the file is gone). A directory is refused with
// kDosAccessDenied, and on the host so is a file that one of the program's
// handles names, so that deleting before closing fails in the host's tests.
// Safe in an exit hook on both targets (on the host it allocates nothing and
// may run in a signal handler).
uint16_t DosDeleteFile(const char* path);

// Gives the file `from` the name `to` (56h), in the same folder or another
// on its drive; a name that is taken already is refused with
// kDosAccessDenied, as DOS does (the host too, where rename would replace it).
uint16_t DosRename(const char* from, const char* to);

// Reads up to capacity bytes (3Fh). got is 0 only at the end of the file (in
// text mode also after a Ctrl-Z) or when capacity is 0. From the console, DOS
// returns a typed line at a time.
uint16_t DosRead(int16_t handle, void* bytes, uint16_t capacity, uint16_t& got);

// Writes length bytes (40h), all of them or fails: kDosDiskFull when the
// device took fewer (those it took stay written). A length of 0 writes
// nothing (DOS's own 0-byte write would cut the file at the position).
uint16_t DosWrite(int16_t handle, const void* bytes, uint16_t length);

// Writes a NUL-terminated text (at most 65535 bytes).
uint16_t DosWriteString(int16_t handle, const char* text);

// Moves the position to offset bytes from the origin (42h) and gives the new
// position. Past the end is allowed; before the start, or past 2^31 - 1, is
// refused with kDosSeekError and the position stays. A device (the console,
// a pipe) stays at 0, and its end is 0 too.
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
// Tells what the handle names (IOCTL 4400h; host: fstat and isatty). A
// program that shows progress only on a screen that nobody redirected asks
// this of handles 1 and 2.
uint16_t DosDescribeHandle(int16_t handle, DosHandleKind& kind);

// The free bytes on the disk that holds `folder` (DOS: 36h for the drive its
// letter names, else the current drive; host: statvfs of the folder, "" is
// the current one), at most 0xFFFFFFFF; kDosInvalidDrive for a drive letter
// that names no drive. DOSBox reports what its mount allows (262,111,744
// bytes for a folder mounted by DOSBox 0.74, 2,013,265,920 under DOSBox-X),
// not the host disk's room.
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
// named before; target takes handle's mode. Standard error into a file and
// back: DosDuplicate(kDosStandardError, saved), DosRedirect(file,
// kDosStandardError), ..., DosRedirect(saved, kDosStandardError).
uint16_t DosRedirect(int16_t handle, int16_t target);

// ---- The process

// Ends the program with the low 8 bits of status as its exit status (a batch
// file's ERRORLEVEL), after the exit hooks, newest first: static
// destructors, atexit and DosAtExit hooks and the XMS layer's, which frees
// the EMB. A return from main with a status does the same. On DOS the
// program then closes its standard output and standard error itself, before
// DOS ends it.
[[noreturn]] void DosExit(int16_t status);

// Ends the program as Ctrl-C and Ctrl-Break do when one of them is waiting:
// with exit status 130 through the exit hooks, the keys typed ahead dropped.
// DOS notices the keys by itself only at the program's console input and
// output (at every DOS call with BREAK ON); a long computation whose output
// goes to a file or a device calls this between pieces of work. DOS: function
// 0Bh, and a Ctrl-C waiting in the BIOS keyboard buffer: two calls (XMSSORT
// calls it between the 4-KB blocks it moves). Host: nothing (its Ctrl-C is
// the signal SIGINT). When standard output is not the console, a program
// ended by Ctrl-C or Ctrl-Break shows ^C on the console device, CON.
void DosCheckBreak();

// DosCheckBreak at most once a timer tick (about 18 times a second): a call
// in the same tick as the last one costs a byte read on DOS, so that it may
// sit in an inner loop (xmsbench calls it every 64 KB or so of a timed
// phase). A key is seen within a tick of the next call.
void DosCheckBreakEachTick();

// Registers a hook that runs when the program ends: at the return from main
// and at DosExit, newest first among the exit hooks (static destructors and
// the XMS layer's among them); on DOS also at Ctrl-C and Ctrl-Break, which
// end the program through its exit hooks; on the host also when SIGINT,
// SIGTERM, SIGHUP or SIGPIPE ends it (unless the program ignores or handles
// that signal itself): the hooks then run in the signal handler, where they
// may only close and delete files and write, and the signal ends the process
// as it would have. Each hook runs once. Returns 1, or 0 when no more hooks
// can be registered (DOS: 32 exit hooks in all; host: 32 of these). XMSSORT
// removes its temporary file this way, however it ends.
int DosAtExit(void (*hook)());

// ---- The conventional-memory heap

// The largest block DosAlloc ever gives.
constexpr uint16_t kDosLargestAlloc = 0xFFF0;

// A block of at least `bytes` bytes (4-byte aligned; a 0-byte request still
// gets its own block), or null when there is no room; more than
// kDosLargestAlloc bytes is always refused. On DOS the heap lies in the 64-KB
// data segment between the program's data and the stack, and grows only
// while its end stays 16 KB below the stack pointer at the time of the
// request (reusing a freed block needs no room), so the room shrinks while
// deep calls are active. On the host it is the C library's heap, held to the
// same block size, and HostFailAllocation reaches it.
void* DosAlloc(uint16_t bytes);

// Frees a block from DosAlloc; null is ignored, and on DOS so are a pointer
// outside the heap and a block already freed.
void DosFree(void* block);

// The largest block DosAlloc could give now, within 64 bytes (the stack
// pointer differs from one call to the next); 0 when not even an empty block
// fits. On the host, kDosLargestAlloc.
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

// ---- Conventional memory outside the data segment

// A program's data segment holds 64 KB; DOS keeps the rest of conventional
// memory, several hundred KB, for blocks of function 48h. A far block holds
// up to kDosLargestFarBlock bytes, named by its segment (never 0), and its
// bytes are reached only through the calls below. DOS frees a program's far
// blocks when it ends, however it ends. Host: blocks of the program's own
// memory, at most 512 KB in all, about what DOS leaves free
// (HostSetFarMemory changes that, for tests).
constexpr uint16_t kDosLargestFarBlock = 0xFFF0;

// A block of at least `bytes` bytes: 0 and its segment, or kDosNotEnoughMemory
// (also for more than kDosLargestFarBlock), the segment then 0.
uint16_t DosAllocFar(uint16_t bytes, uint16_t& segment);

// Frees a block of DosAllocFar; 0 is ignored.
void DosFreeFar(uint16_t segment);

// Copies length bytes from the data segment to offset `at` of a far block,
// [at, at + length) inside the block.
void DosCopyToFar(uint16_t segment, uint16_t at, const void* bytes, uint16_t length);

// Copies length bytes from offset `at` of a far block into the data segment.
void DosCopyFromFar(uint16_t segment, uint16_t at, void* bytes, uint16_t length);

// Writes length bytes from offset `at` of a far block to the handle, as
// DosWrite writes (in text mode too), in one DOS call where the handle is
// in binary mode.
uint16_t DosWriteFar(int16_t handle, uint16_t segment, uint16_t at, uint16_t length);

#endif
