// DBERR: runs a DOS program with its standard error sent elsewhere, for the
// DOS harness (tools/dosbox-run), which cannot see the console that DOS's
// standard error writes to: COMMAND.COM redirects standard input and output
// only.
//
//   DBERR TARGET PROGRAM [ARGUMENTS]
//
// TARGET is a file, created afresh, or a device (LPT3). PROGRAM is run with
// the ARGUMENTS as they were typed, standard input and output as DBERR got
// them, and handle 2 naming TARGET; a name without an extension is tried
// as .COM, then .EXE. The exit status is PROGRAM's. When PROGRAM cannot be
// run, DBERR writes why to TARGET and ends with status 255.
#include "dos_command_line.h"
#include "dos_runtime.h"

extern "C" int32_t DberrExec(const char* path, const void* parameterBlock);
extern "C" uint16_t DosPspSegment;

namespace {

struct __attribute__((packed)) ExecParameters {
    uint16_t environment;   // 0: a copy of DBERR's
    uint16_t tailOffset, tailSegment;
    uint16_t fcb1Offset, fcb1Segment;
    uint16_t fcb2Offset, fcb2Segment;
};

// An unopened FCB with a blank name, for the two the child's PSP gets.
const uint8_t kBlankFcb[16] = {0, ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};

char line[128];
char program[80];
uint8_t tail[130];   // the child's: a length byte, the text, CR

uint16_t DataSegment()
{
    uint16_t segment;
    asm volatile("movw %%ds, %0" : "=r"(segment));
    return segment;
}

// INT 23h back to the handler DBERR was started with (PSP:0Eh), so that a
// Ctrl-C in the child does not reach DBERR's own, which expects DBERR's
// stack and data.
void RestoreBreakVector()
{
    uint16_t offset, segment;
    asm volatile("pushw %%es\n\t"
                 "movw %w2, %%es\n\t"
                 "movw %%es:0x0E, %0\n\t"
                 "movw %%es:0x10, %1\n\t"
                 "popw %%es"
                 : "=r"(offset), "=r"(segment)
                 : "r"(DosPspSegment));
    asm volatile("pushw %%ds\n\t"
                 "movw %w1, %%ds\n\t"
                 "int $0x21\n\t"
                 "popw %%ds"
                 :
                 : "a"(uint16_t{0x2523}), "r"(segment), "d"(offset)
                 : "memory");
}

uint8_t ChildStatus()
{
    uint16_t ax = 0x4D00;
    asm volatile("int $0x21" : "+a"(ax) : : "cc");
    return static_cast<uint8_t>(ax & 0xFF);
}

bool HasExtension(const char* name)
{
    const char* dot = nullptr;
    for (const char* p = name; *p != '\0'; ++p) {
        if (*p == '.')
            dot = p;
        else if (*p == '\\' || *p == '/' || *p == ':')
            dot = nullptr;
    }
    return dot != nullptr;
}

void Say(const char* text)
{
    DosWriteString(kDosStandardError, text);
}

}  // namespace

int main()
{
    DosSetTextMode(kDosStandardError, true);
    const uint16_t length = DosCommandLine(line, sizeof line);
    // The target and the program: the first two words; the rest stays as typed.
    uint16_t at = 0;
    const uint16_t targetStart = at;
    while (at < length && line[at] != ' ' && line[at] != '\t')
        ++at;
    const uint16_t targetEnd = at;
    while (at < length && (line[at] == ' ' || line[at] == '\t'))
        ++at;
    uint16_t nameLength = 0;
    while (at < length && line[at] != ' ' && line[at] != '\t' && nameLength + 5u < sizeof program)
        program[nameLength++] = line[at++];
    program[nameLength] = '\0';
    if (targetEnd == targetStart || nameLength == 0) {
        Say("usage: DBERR TARGET PROGRAM [ARGUMENTS]\n");
        return 255;
    }
    line[targetEnd] = '\0';

    int16_t target = -1;
    if (DosCreate(line + targetStart, 0, target) != 0) {
        Say("DBERR: cannot create ");
        Say(line + targetStart);
        Say("\n");
        return 255;
    }
    DosRedirect(target, kDosStandardError);
    DosClose(target);
    DosSetTextMode(kDosStandardError, true);

    uint16_t tailLength = 0;
    while (at < length && tailLength < 126)
        tail[1 + tailLength++] = static_cast<uint8_t>(line[at++]);
    tail[0] = static_cast<uint8_t>(tailLength);
    tail[1 + tailLength] = '\r';

    const uint16_t ds = DataSegment();
    const ExecParameters parameters = {
        0, static_cast<uint16_t>(reinterpret_cast<uintptr_t>(tail)), ds,
        static_cast<uint16_t>(reinterpret_cast<uintptr_t>(kBlankFcb)), ds,
        static_cast<uint16_t>(reinterpret_cast<uintptr_t>(kBlankFcb)), ds};
    RestoreBreakVector();
    int32_t error = 0;
    if (HasExtension(program)) {
        error = DberrExec(program, &parameters);
    } else {
        static const char* const kExtensions[] = {".COM", ".EXE"};
        for (const char* extension : kExtensions) {
            for (uint16_t i = 0; i < 5; ++i)
                program[nameLength + i] = extension[i];
            error = DberrExec(program, &parameters);
            if (error != 2)
                break;
        }
    }
    if (error != 0) {
        Say("DBERR: cannot run ");
        Say(program);
        Say(error == 2 ? ": no such program\n" : error == 8 ? ": not enough memory\n" : "\n");
        return 255;
    }
    return ChildStatus();
}
