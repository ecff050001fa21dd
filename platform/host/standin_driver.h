// The host's stand-in XMS driver: a model of an XMS driver's functions 00h,
// 08h, 09h, 0Ah, 0Bh and 0Fh, and of version 3.00's 88h, 89h, 8Eh and 8Fh,
// as the XMS standard describes them, reached through the same multiplex and
// entry-point interface as a real driver. Every other function answers "not
// implemented" (80h), and so do 88h to 8Fh when the driver is set to 2.00.
//
// The model: a handle table of a set size; extended memory of a set number of
// KB (past 64 MB too), handed out in whole KB, 0-KB blocks allowed. Blocks are
// movable, so the largest free block is all free memory (no fragmentation).
// 08h's 16-bit KB figures stop at 65535; 88h's 32-bit ones do not. Moves check
// the length (even, A7h), each handle (A3h/A5h), each offset (A4h/A6h) and
// that the length fits the block (A7h); a conventional-memory address that the
// host cannot resolve counts as an invalid offset. Overlapping moves copy as
// if through a temporary buffer. Reallocation keeps the contents up to the new
// size. The functions before 3.0 write the low 16 bits of their result
// registers and leave the upper halves as they came.
//
// A real driver clears nothing: a new block, the bytes a block grows by and a
// block reused after a free hold whatever the last program left there. The
// stand-in is no kinder: such bytes hold a pattern (every byte freshByte,
// A5h unless set), never zeros unless the machine asks for them.
//
// With truncate=on, 89h and 8Fh keep only the low 16 bits of the size in KB
// and still report success, as DOSBox 0.74's driver does: 8Eh then shows the
// block that was really given.
//
// For tests it logs every call and can be set up beforehand. Host programs
// take their machine from the environment variable XMS_STANDIN, a list of
// words separated by blanks or commas (with it, calls are logged only for
// log=PATH: a program's millions of moves would fill memory):
//   memory=KB   extended memory (default 16384, i.e. 16 MB)
//   handles=N   size of the handle table (default 32)
//   version=V   what function 00h answers: 3.00 (the default) or 2.00
//   truncate=on 89h and 8Fh drop the high 16 bits of the size (DOSBox 0.74)
//   driver=off  no driver installed
//   fail=F:N:C  the N-th call of function F from now fails with code C (hex F and C)
//   fresh=HH    every byte of new extended memory is HH (hex; default A5, 00 for zeros)
//   log=PATH    write the call log to PATH at process end
#ifndef STANDIN_DRIVER_H
#define STANDIN_DRIVER_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "xms_platform.h"

// What new extended memory holds unless a machine says otherwise.
constexpr uint8_t kStandInFreshByte = 0xA5;

// The machine the stand-in models; StandInDriver::configure takes it.
struct StandInMachine {
    uint32_t memoryKb = 16384;   // extended memory in KB (past 64 MB too)
    uint16_t handles = 32;       // the handle table's size, as HIMEM.SYS's default
    bool installed = true;       // false: no driver at all
    uint16_t version = 0x0300;   // BCD, as function 00h answers; 3.00 and later have 88h-8Fh
    bool truncatesSizes = false; // 89h and 8Fh keep the low 16 bits of the KB (DOSBox 0.74)
    // Every byte of new extended memory (09h, 89h, growth by 0Fh or 8Fh): 0 for zeros.
    uint8_t freshByte = kStandInFreshByte;
};

// The bytes of one block. They grow and shrink in place where the host can
// remap them (a block of tens of MB grown a KB at a time is never copied),
// and every byte that a resize adds holds the given fresh byte.
class StandInMemory {
public:
    StandInMemory() = default;
    StandInMemory(const StandInMemory&) = delete;
    StandInMemory& operator=(const StandInMemory&) = delete;
    StandInMemory(StandInMemory&& other) noexcept;              // takes the bytes over
    StandInMemory& operator=(StandInMemory&& other) noexcept;   // takes the bytes over
    ~StandInMemory();

    // Keeps the first min(size(), bytes) bytes; throws std::bad_alloc when
    // the host has no memory for it.
    void resize(size_t bytes, uint8_t fresh);

    uint8_t* data() { return start; }                                 // the first byte
    const uint8_t* data() const { return start; }                     // the first byte
    size_t size() const { return length; }                            // the bytes held
    bool empty() const { return length == 0; }                        // no bytes held
    uint8_t& operator[](size_t i) { return start[i]; }                // byte i, unchecked
    const uint8_t& operator[](size_t i) const { return start[i]; }    // byte i, unchecked
    // As std::vector's: std::out_of_range past the end.
    uint8_t& at(size_t i);
    uint8_t& back() { return start[length - 1]; }            // the last byte
    uint8_t* begin() { return start; }                       // the first byte, for range loops
    uint8_t* end() { return start + length; }                // past the last byte
    const uint8_t* begin() const { return start; }           // the first byte, for range loops
    const uint8_t* end() const { return start + length; }    // past the last byte

private:
    uint8_t* start = nullptr;
    size_t length = 0;
    size_t mapped = 0;   // bytes of host pages behind start
};

// What a log entry records: a multiplex query, a driver call, an exit-hook
// registration.
enum class StandInEvent : uint8_t { multiplex, driverCall, exitHook };

// The Extended Memory Move Structure of a 0Bh call, as the driver decodes it
// from the 16 bytes at DS:SI (little-endian: length, source handle, source
// offset, destination handle, destination offset). A handle of 0 names
// conventional memory; its offset is then segment:offset, segment high.
struct StandInMoveRecord {
    uint32_t length;         // the bytes to move
    uint16_t sourceHandle;   // 0: conventional memory
    uint32_t sourceOffset;   // in the block, or segment:offset
    uint16_t destHandle;     // 0: conventional memory
    uint32_t destOffset;     // in the block, or segment:offset
};

// One entry of the call log. The registers are the 32-bit ones (EDX, EBX,
// EAX, ...); a function before 3.0 uses their low 16 bits.
struct StandInCall {
    StandInEvent event;         // what happened
    uint16_t function;          // AX for the multiplex, AH for a driver call
    uint32_t dx;                // EDX as passed
    uint32_t bx;                // EBX as passed
    StandInMoveRecord move;     // for 0Bh: the record as the driver read it
    uint32_t ax;                // EAX after the call
    uint8_t errorCode;          // BL after a failed call (and after 08h and 88h), else 0
    uint32_t dxOut;             // EDX after the call
    uint32_t cxOut;             // ECX after the call
};

// The stand-in driver (TheStandIn()): a host test of a program chooses the
// machine, makes any driver call fail and reads the log of every call.
class StandInDriver {
public:
    // The XMS functions the stand-in models (AH of a driver call).
    static constexpr uint8_t kVersion = 0x00;                 // 00h, the driver's version
    static constexpr uint8_t kQueryFree = 0x08;               // 08h, query free memory
    static constexpr uint8_t kAllocate = 0x09;                // 09h, allocate a block
    static constexpr uint8_t kFree = 0x0A;                    // 0Ah, free a block
    static constexpr uint8_t kMove = 0x0B;                    // 0Bh, move bytes
    static constexpr uint8_t kReallocate = 0x0F;              // 0Fh, resize a block
    // Version 3.00's functions for memory past 64 MB, with 32-bit sizes.
    static constexpr uint8_t kQueryAnyFree = 0x88;
    static constexpr uint8_t kAllocateAny = 0x89;             // 89h, allocate, 32-bit KB
    static constexpr uint8_t kHandleInformationAny = 0x8E;    // 8Eh, a block's KB, 32 bits
    static constexpr uint8_t kReallocateAny = 0x8F;           // 8Fh, resize, 32-bit KB

    // Sets the machine and clears the log, the counts and pending faults.
    // Only before the program's first XMS call (or after XmsResetForTest):
    // the layer binds once per process and keeps its handle.
    void configure(const StandInMachine& machine);
    // Makes the nth call (1 = the next one) of function `function` fail with
    // `code` and change nothing. Several may be pending, also for one
    // function; each fires once.
    void failCall(uint8_t function, uint32_t nth, uint8_t code);

    // Every multiplex query, driver call and exit-hook registration in order.
    const std::vector<StandInCall>& log() const { return calls; }
    // Empties the log; the counts go on.
    void clearLog() { calls.clear(); }
    // Stops or resumes the log (benchmarks make millions of calls); the
    // counts below go on either way.
    void keepLog(bool on) { logging = on; }
    // Calls of a driver function since the machine was set up.
    uint64_t callCount(uint8_t function) const { return counts[function]; }
    // The lengths of those of 0Bh added up, as their records gave them.
    uint64_t moveBytes() const { return movedBytes; }
    // Calls of one driver function in the log.
    std::vector<StandInCall> callsOf(uint8_t function) const;

    // A block's bytes, null for a handle not in use.
    StandInMemory* blockBytes(uint16_t handle);
    // The handles in use.
    int handlesInUse() const;
    // The free extended memory in KB.
    uint32_t freeKb() const;

    // The driver's side of the platform interface: INT 2Fh with this AX.
    XmsMultiplexResult multiplex(uint16_t ax);
    // The driver's side of the platform interface: a call of its entry.
    void call(XmsFarAddress entry, XmsRegisters& regs);
    // Logs an exit-hook registration.
    void noteExitHook();

    // The driver's entry point, as 4310h gives it.
    static constexpr XmsFarAddress kEntry = {0x0100, 0xC800};
    // The first handle it gives: the EMB's, in a process where only the
    // library allocates.
    static constexpr uint16_t kFirstHandle = 0x4D01;

private:
    struct Block {
        bool inUse = false;
        StandInMemory bytes;   // whole KB
    };
    struct Fault {
        uint8_t function;
        uint32_t remaining;
        uint8_t code;
    };

    void setUpOnce();
    void applyEnvironment(const char* text);
    Block* block(uint16_t handle);
    bool resolve(uint16_t handle, uint32_t offset, uint32_t length, uint8_t badHandle,
                 uint8_t badOffset, uint8_t** bytes, uint8_t* error);
    void dispatch(XmsRegisters& regs);
    void version(XmsRegisters& regs);
    void queryFree(XmsRegisters& regs);
    void queryAnyFree(XmsRegisters& regs);
    // 09h and 89h: a block of kb KB.
    void allocate(XmsRegisters& regs, uint32_t kb);
    void release(XmsRegisters& regs);
    void move(XmsRegisters& regs, StandInCall& entry);
    // 0Fh and 8Fh: the handle in DX, the new size kb.
    void reallocate(XmsRegisters& regs, uint32_t kb);
    void handleInformationAny(XmsRegisters& regs);
    bool version3() const { return machine.version >= 0x0300; }
    uint32_t anySize(uint32_t kb) const { return machine.truncatesSizes ? kb & 0xFFFF : kb; }

    bool setUp = false;
    StandInMachine machine;
    std::vector<Block> table;
    std::vector<Fault> faults;
    std::vector<StandInCall> calls;
    bool logging = true;
    uint64_t counts[256] = {};
    uint64_t movedBytes = 0;
    std::string logPath;

    friend void StandInWriteLogAtExit();
};

// The one stand-in driver of the process.
StandInDriver& TheStandIn();

// One log entry as a line of text, as the log=PATH file holds it.
std::string StandInFormatCall(const StandInCall& call);

#endif
