// DBERR: runs a DOS program with its standard error sent elsewhere, for the
// DOS harness (tools/dosbox-run), which cannot see the console that DOS's
// standard error writes to: COMMAND.COM redirects standard input and output
// only.
//
//   SET DBERR=TARGET PROGRAM
//   DBERR [ARGUMENTS]
//
// TARGET is a file, created afresh, or a device (LPT3). PROGRAM is run with
// DBERR's own command tail, byte for byte, standard input and output as
// DBERR got them, handle 2 naming TARGET, and the environment less the
// variable DBERR; a name without an extension is tried as .COM, then .EXE.
// The harness writes `PROG ARGUMENTS` as `DBERR ARGUMENTS`, so the shell
// makes the same tail of the same line (redirections and all) for DBERR as
// it would for PROG, and a command as long as DOS takes (126 characters)
// still fits. The exit status is PROGRAM's. When PROGRAM cannot be run,
// DBERR writes why to TARGET and ends with status 255.
#include "dos_far_memory.h"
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

char setting[96];    // the variable DBERR: TARGET PROGRAM
char program[80];
uint8_t tail[130];   // the child's: a length byte, the text, CR
// The child's environment, DBERR's less its own variable; a segment of its
// own, so it starts on a paragraph.
alignas(16) char environment[2048];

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

// Copies DBERR's environment block, its strings and the empty one that ends
// them, into `environment` without the variable DBERR (EXEC adds the
// program's name after it). Returns its segment, or 0 (a copy of DBERR's
// whole block) when it does not fit.
uint16_t ChildEnvironment(uint16_t dataSegment)
{
    const uint16_t source = static_cast<uint16_t>(DosFarByte(DosPspSegment, 0x2C) |
                                                  DosFarByte(DosPspSegment, 0x2D) << 8);
    if (source == 0)
        return 0;
    static const char kOwn[] = "DBERR=";
    uint16_t from = 0;
    uint16_t to = 0;
    while (DosFarByte(source, from) != 0) {
        bool own = true;
        for (uint16_t i = 0; kOwn[i] != '\0' && own; ++i)
            own = DosFarByte(source, static_cast<uint16_t>(from + i)) == kOwn[i];
        do {
            if (!own) {
                if (to + 2u >= sizeof environment)
                    return 0;
                environment[to++] = static_cast<char>(DosFarByte(source, from));
            }
        } while (DosFarByte(source, from++) != 0);
    }
    if (to == 0)
        environment[to++] = '\0';   // no strings at all: two NULs
    environment[to] = '\0';
    return static_cast<uint16_t>(dataSegment +
                                 (reinterpret_cast<uintptr_t>(environment) >> 4));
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
    const int16_t settingLength = DosEnvironmentValue("DBERR", setting, sizeof setting);
    // The target and the program: the variable's two words.
    uint16_t at = 0;
    while (setting[at] != '\0' && setting[at] != ' ')
        ++at;
    const uint16_t targetEnd = at;
    while (setting[at] == ' ')
        ++at;
    uint16_t nameLength = 0;
    while (setting[at] != '\0' && setting[at] != ' ' && nameLength + 5u < sizeof program)
        program[nameLength++] = setting[at++];
    program[nameLength] = '\0';
    if (settingLength <= 0 || targetEnd == 0 || nameLength == 0) {
        Say("usage: SET DBERR=TARGET PROGRAM, then DBERR [ARGUMENTS]\n");
        return 255;
    }
    setting[targetEnd] = '\0';

    int16_t target = -1;
    if (DosCreate(setting, 0, target) != 0) {
        Say("DBERR: cannot create ");
        Say(setting);
        Say("\n");
        return 255;
    }
    DosRedirect(target, kDosStandardError);
    DosClose(target);
    DosSetTextMode(kDosStandardError, true);

    // DBERR's tail as DOS gave it: a length byte, the text, CR.
    uint8_t tailLength = DosFarByte(DosPspSegment, 0x80);
    if (tailLength > kDosCommandLineMax)
        tailLength = kDosCommandLineMax;
    tail[0] = tailLength;
    for (uint16_t i = 0; i < tailLength; ++i)
        tail[1 + i] = DosFarByte(DosPspSegment, static_cast<uint16_t>(0x81 + i));
    tail[1 + tailLength] = '\r';

    const uint16_t ds = DataSegment();
    const ExecParameters parameters = {
        ChildEnvironment(ds), static_cast<uint16_t>(reinterpret_cast<uintptr_t>(tail)), ds,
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
