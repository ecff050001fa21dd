#include "sort_program.h"

#include "dos_runtime.h"
#include "external_sort.h"
#include "handle_streams.h"
#include "number_format.h"
#include "output_file.h"
#include "progress_line.h"
#include "sort_command.h"
#include "sort_plan.h"
#include "temporary_file.h"
#include "xms.h"

namespace {

const char kUsage[] = "XMSSORT [/R] [/+n] [/O file] [file]";

const char kHelp[] =
    "Sorts the lines of a file, or of standard input, to standard output.\n"
    "\n"
    "XMSSORT [/R] [/+n] [/O file] [file]\n"
    "\n"
    "  /R       reverses the order\n"
    "  /+n      compares the lines from their n-th character (1 is the first)\n"
    "  /O file  writes the sorted lines to the file, which is replaced only once\n"
    "           they are complete: it may be the file sorted (XMSSORT A /O A;\n"
    "           XMSSORT A > A would empty A before XMSSORT reads it)\n"
    "  file     the file to sort; without it, XMSSORT sorts standard input\n"
    "\n"
    "Characters compare by their codes, a-z as A-Z; equal lines keep their order.\n"
    "Lines end with CR LF or LF and may be up to 4096 characters long; Ctrl-Z\n"
    "ends the input. The lines are kept in extended memory (XMS), and in a\n"
    "temporary file when that is full: in the folder TEMP or TMP names, else in\n"
    "the output's or the current folder; it needs about the input's size less\n"
    "the free extended memory.\n";

// Exit statuses.
constexpr int16_t kStatusCommandLine = 1;
constexpr int16_t kStatusFile = 2;
constexpr int16_t kStatusLineTooLong = 3;
constexpr int16_t kStatusMemory = 4;
constexpr int16_t kStatusXms = 5;

// One line of text for standard error, built in place; too long a text is cut.
class Message {
public:
    Message& operator<<(const char* text)
    {
        while (*text != '\0' && used < sizeof(bytes) - 2)
            bytes[used++] = *text++;
        return *this;
    }

    Message& decimal(uint32_t value)
    {
        char digits[12];
        // ConsoleFormatDecimal takes a signed value: split off what does not fit.
        if (value > 999999999u) {
            decimal(value / 1000000000u);
            value %= 1000000000u;
            digits[ConsoleFormatDecimal(static_cast<int32_t>(value + 1000000000u), digits)] = '\0';
            return *this << digits + 1;
        }
        digits[ConsoleFormatDecimal(static_cast<int32_t>(value), digits)] = '\0';
        return *this << digits;
    }

    // Two hexadecimal digits and an h, as DOS writes codes.
    Message& code(uint8_t value)
    {
        char digits[9];
        const int length = ConsoleFormatHex(value, digits);
        digits[length] = '\0';
        if (length == 1)
            *this << "0";
        return *this << digits << "h";
    }

    void send()
    {
        bytes[used++] = '\n';
        DosWrite(kDosStandardError, bytes, used);
    }

private:
    char bytes[256];
    uint16_t used = 0;
};

Message Error()
{
    Message message;
    message << "xmssort: ";
    return message;
}

const char* DosErrorText(uint16_t code)
{
    switch (code) {
    case kDosFileNotFound: return "file not found";
    case kDosPathNotFound: return "path not found";
    case kDosTooManyOpenFiles: return "too many open files";
    case kDosAccessDenied: return "access denied";
    case kDosInvalidHandle: return "invalid handle";
    case kDosWriteFault: return "write fault";
    case kDosReadFault: return "read fault";
    case kDosGeneralFailure: return "general failure";
    case kDosDiskFull: return "disk full";
    default: return nullptr;
    }
}

Message& DosError(Message& message, uint16_t code)
{
    if (const char* text = DosErrorText(code))
        return message << text;
    return message.decimal(code) << " (DOS error)";
}

int16_t CommandLineError(const SortCommand& command)
{
    Message message = Error();
    switch (command.kind) {
    case SortCommand::Kind::unknownOption:
        message << "unknown option " << command.word << " (usage: " << kUsage << ")";
        break;
    case SortCommand::Kind::dashOption:
        message << "unknown option " << command.word << ": options start with /";
        if (command.slashForm)
            message << ", as /" << command.word + 1;
        message << " (usage: " << kUsage << ")";
        break;
    case SortCommand::Kind::badColumn:
        message << "bad column in " << command.word << ": n is a number from 1 to 65535";
        break;
    case SortCommand::Kind::outputMissing:
        message << command.word << " names no file (usage: " << kUsage << ")";
        break;
    case SortCommand::Kind::secondOutput:
        message << "more than one output file named: " << command.word << " (usage: " << kUsage
                << ")";
        break;
    default:
        message << "more than one file named: " << command.word << " (usage: " << kUsage << ")";
        break;
    }
    message.send();
    return kStatusCommandLine;
}

// What a report of the sort's end may name.
struct SortContext {
    const char* inputName = "";
    const char* outputName = "the output";
    uint32_t memoryNeeded = 0;               // conventional memory, the least
    const TemporaryFile* spill = nullptr;
    // When the input was refused as too large: the bytes of input like it
    // that XMSSORT holds, and its own (0: its size is not known).
    uint32_t inputFitting = 0;
    uint32_t inputBytes = 0;
    uint32_t needed = 0;                     // bytes the sort takes, when refused early
    uint32_t extendedFree = 0;               // bytes, when the input was refused early
    uint32_t diskFree = 0;
};

void Megabytes(Message& message, uint32_t bytes)
{
    message.decimal((bytes + 512u * 1024u) / (1024u * 1024u)) << " MB";
}

// Where the temporary file is made: its folder, or what the empty one is.
const char* FolderName(const TemporaryFile& spill)
{
    return spill.folderNamed()[0] != '\0' ? spill.folderNamed() : "the current folder";
}

int16_t ReportSortError(const SortResult& result, const SortContext& context)
{
    Message message = Error();
    int16_t status = kStatusXms;
    switch (result.error) {
    case SortError::none:
        return 0;
    case SortError::noDriver:
        if (result.xmsError == 0) {
            message << "no XMS driver; XMSSORT keeps the lines in extended memory";
        } else {
            message << "the XMS driver gave no extended memory block (error ";
            message.code(result.xmsError) << ")";
        }
        break;
    case SortError::noExtendedMemory:
        // Refused before it was read: neither memory nor disk has the room.
        message << "not enough room for the input: its lines take ";
        message.decimal(context.needed / 1024) << " KB of extended memory and disk space, and ";
        message.decimal(context.extendedFree / 1024) << " KB of extended memory and ";
        message.decimal(context.diskFree / 1024) << " KB of disk space in "
                                                 << FolderName(*context.spill) << " are free";
        status = kStatusMemory;
        break;
    case SortError::noConventionalMemory:
        message << "not enough conventional memory (";
        message.decimal(context.memoryNeeded) << " bytes needed)";
        status = kStatusMemory;
        break;
    case SortError::lineTooLong:
        message << "line ";
        message.decimal(result.line) << " is longer than ";
        message.decimal(kSortMaxLine) << " characters";
        status = kStatusLineTooLong;
        break;
    case SortError::readFailed:
        message << "cannot read " << context.inputName << ": ";
        DosError(message, result.dosError);
        status = kStatusFile;
        break;
    case SortError::writeFailed:
        message << "cannot write " << context.outputName << ": ";
        DosError(message, result.dosError);
        status = kStatusFile;
        break;
    case SortError::transferFailed:
        message << "an extended memory transfer failed (error ";
        message.code(result.xmsError) << ")";
        break;
    case SortError::tooLarge:
        message << "the input is too large: XMSSORT holds about ";
        Megabytes(message, context.inputFitting);
        if (context.inputBytes != 0) {
            message << " of input like this, which has ";
            Megabytes(message, context.inputBytes);
        } else {
            message << " of input like this where its size is not known (a file's may be larger)";
        }
        status = kStatusMemory;
        break;
    case SortError::tempCreateFailed:
        message << "cannot create a temporary file in " << FolderName(*context.spill) << ": ";
        DosError(message, result.dosError);
        status = kStatusFile;
        break;
    case SortError::tempWriteFailed:
    case SortError::tempReadFailed:
        message << (result.error == SortError::tempWriteFailed ? "cannot write" : "cannot read")
                << " the temporary file " << context.spill->path() << ": ";
        DosError(message, result.dosError);
        status = kStatusFile;
        break;
    }
    message.send();
    return status;
}

// On the host, where '/' separates paths, a word that holds a second '/' or
// names something that exists is a path (`xmssort /tmp/list.txt`); DOS keeps
// SORT's rule that every word starting with '/' is an option.
bool IsHostPath(const char* word)
{
    if (word[0] != '/' || DosPathSeparator() != '/')
        return false;
    for (const char* p = word + 1; *p != '\0'; ++p)
        if (*p == '/')
            return true;
    int16_t handle;
    const uint16_t error = DosOpen(word, kDosReadOnly, handle);
    if (error == 0)
        DosClose(handle);
    return error != kDosFileNotFound && error != kDosPathNotFound;
}

// A handle's bytes from its position to its end where that is known (a
// file, named or redirected), else -1.
int32_t HandleSize(int16_t input)
{
    int32_t start = 0;
    int32_t end = 0;
    if (DosSeek(input, 0, kDosSeekCurrent, start) != 0 || DosSeek(input, 0, kDosSeekEnd, end) != 0 ||
        DosSeek(input, start, kDosSeekStart, start) != 0)
        return -1;   // a handle that cannot tell
    DosHandleKind kind;
    if (DosDescribeHandle(input, kind) == 0 && kind.device)
        return -1;   // a device (the console, a pipe) stays at 0
    return end - start;
}

// Whether the handle names a file of no bytes at all (not a device, nor a
// file appended to).
bool IsEmptyFile(int16_t handle)
{
    int32_t at = -1;
    return HandleSize(handle) == 0 && DosSeek(handle, 0, kDosSeekCurrent, at) == 0 && at == 0;
}

// `XMSSORT A.TXT > A.TXT` empties A.TXT before XMSSORT runs (the shell
// opens the output first). A program cannot tell one file from another, but
// it can see the likely case: an input of 0 bytes and a standard output that
// is an empty file. Said on standard error; the sort goes on (its output is
// empty, as it should be for an empty file).
void WarnOfEmptiedInput(const char* inputName)
{
    Message message = Error();
    message << "warning: " << inputName
            << " is empty, and so is the file of the output: if they are one file, the "
               "shell emptied it before XMSSORT ran (XMSSORT FILE /O FILE sorts a file "
               "onto itself)";
    message.send();
}

}  // namespace

int16_t XmsSortProgram()
{
    DosSetTextMode(kDosStandardError, true);
    SortCommand command;
    for (int16_t i = 0;
         i < DosArgCount() && AddSortWord(command, DosArg(i), IsHostPath(DosArg(i))); ++i) {
    }
    EndSortWords(command);
    if (command.kind == SortCommand::Kind::help) {
        DosSetTextMode(kDosStandardOutput, true);
        SortResult result;
        if ((result.dosError = DosWriteString(kDosStandardOutput, kHelp)) != 0)
            result.error = SortError::writeFailed;
        return ReportSortError(result, SortContext());
    }
    if (command.kind != SortCommand::Kind::sort)
        return CommandLineError(command);

    int16_t input = kDosStandardInput;
    if (command.file != nullptr) {
        if (const uint16_t error = DosOpen(command.file, kDosReadOnly, input)) {
            Message message = Error();
            message << "cannot open " << command.file << ": ";
            DosError(message, error);
            message.send();
            return kStatusFile;
        }
    }

    const char* inputName = command.file != nullptr ? command.file : "standard input";
    const int32_t size = HandleSize(input);
    int16_t output = kDosStandardOutput;
    OutputFile replaced(command.output != nullptr ? command.output : "");
    if (command.output != nullptr) {
        if (const uint16_t error = replaced.open()) {
            Message message = Error();
            message << "cannot write " << command.output << ": ";
            DosError(message, error);
            message.send();
            if (input != kDosStandardInput)
                DosClose(input);
            return kStatusFile;
        }
        output = replaced.handle();
    } else if (size == 0 && IsEmptyFile(kDosStandardOutput)) {
        WarnOfEmptiedInput(inputName);
    }

    SortSettings settings;
    settings.column = command.column;
    settings.reverse = command.reverse;
    settings.inputSize = size;
    settings.space = BlockSpace::LimitsFor(0);   // for an input whose size is not known
    TemporaryFile spill(output);
    settings.spill = &spill;
    ProgressLine progress(size > 0 ? static_cast<uint32_t>(size) : 0);
    if (ProgressLine::Wanted(output))
        settings.progress = &progress;
    SortContext context;
    context.inputName = inputName;
    if (command.output != nullptr)
        context.outputName = command.output;
    context.spill = &spill;
    const uint16_t memoryBytes = DosHeapAvailable();
    uint8_t* memory = static_cast<uint8_t*>(DosAlloc(memoryBytes));
    SortResult result;
    SortStats stats;
    if (memory == nullptr)
        result.error = SortError::noConventionalMemory;
    else if (size > 0 && XmsInit() != 0) {
        const SortPlan plan =
            PlanSort(input, static_cast<uint32_t>(size), settings, spill, memory, memoryBytes);
        result = plan.result;
        context.extendedFree = plan.extendedFree;
        context.diskFree = plan.diskFree;
        context.needed = plan.needed;
        context.inputFitting = plan.inputFitting;
        context.inputBytes = static_cast<uint32_t>(size);
    }
    context.memoryNeeded = ExternalSortMinimumMemory(settings);   // for the table planned
    if (memory != nullptr && result.error == SortError::none) {
        // The sort writes the platform's line end (CR LF on DOS) itself, and
        // standard output stays in binary mode: large writes, no translation.
        settings.lineEnd = DosTextLineEnd();
        HandleInput in(input);
        HandleOutput out(output);
        result = ExternalSort(settings, memory, memoryBytes, in, out, stats);
        if (result.error == SortError::tooLarge) {
            // The table of an input whose size is not known filled up.
            context.inputFitting = stats.inputBytes;
            context.inputBytes = 0;
        }
    }
    DosFree(memory);
    progress.clear();
    spill.remove();
    if (input != kDosStandardInput)
        DosClose(input);   // before the output may take its place
    if (command.output == nullptr || result.error != SortError::none)
        return ReportSortError(result, context);
    if (const uint16_t error = replaced.replace()) {
        Message message = Error();
        message << "cannot replace " << command.output << ": ";
        DosError(message, error);
        if (replaced.kept())
            message << "; the sorted lines are in " << replaced.keptName();
        message.send();
        return kStatusFile;
    }
    return 0;
}
