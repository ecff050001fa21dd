#include "sort_program.h"

#include "dos_runtime.h"
#include "external_sort.h"
#include "handle_streams.h"
#include "number_format.h"
#include "sort_command.h"
#include "xms.h"

namespace {

const char kUsage[] = "XMSSORT [/R] [/+n] [file]";

const char kHelp[] =
    "Sorts the lines of a file, or of standard input, to standard output.\n"
    "\n"
    "XMSSORT [/R] [/+n] [file]\n"
    "\n"
    "  /R    reverses the order\n"
    "  /+n   compares the lines from their n-th character (1 is the first)\n"
    "  file  the file to sort; without it, XMSSORT sorts standard input\n"
    "\n"
    "Characters compare by their codes, a-z as A-Z; equal lines keep their order.\n"
    "Lines end with CR LF or LF and may be up to 4096 characters long; Ctrl-Z\n"
    "ends the input. The lines are kept in extended memory (XMS), so the input\n"
    "may be as large as the free extended memory.\n";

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
    char bytes[200];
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
    case SortCommand::Kind::badColumn:
        message << "bad column in " << command.word << ": n is a number from 1 to 65535";
        break;
    default:
        message << "more than one file named: " << command.word << " (usage: " << kUsage << ")";
        break;
    }
    message.send();
    return kStatusCommandLine;
}

int16_t ReportSortError(const SortResult& result, const char* inputName, uint32_t memoryNeeded)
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
        message << "not enough extended memory for the input";
        status = kStatusMemory;
        break;
    case SortError::noConventionalMemory:
        message << "not enough conventional memory (";
        message.decimal(memoryNeeded) << " bytes needed)";
        status = kStatusMemory;
        break;
    case SortError::lineTooLong:
        message << "line ";
        message.decimal(result.line) << " is longer than ";
        message.decimal(kSortMaxLine) << " characters";
        status = kStatusLineTooLong;
        break;
    case SortError::readFailed:
        message << "cannot read " << inputName << ": ";
        DosError(message, result.dosError);
        status = kStatusFile;
        break;
    case SortError::writeFailed:
        message << "cannot write the output: ";
        DosError(message, result.dosError);
        status = kStatusFile;
        break;
    case SortError::transferFailed:
        message << "an extended memory transfer failed (error ";
        message.code(result.xmsError) << ")";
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

// Whether the input, where its size is known (a file, named or redirected),
// cannot fit the free extended memory even at the least a sort of it takes:
// then XMSSORT says so at once instead of after reading most of it. Each line
// end (1 or 2 bytes) becomes a 2-byte length, so the runs' records take at
// least the input's bytes, in blocks of payloadBytes. A Ctrl-Z ends the input
// early, so a file that looks too large is searched for one first (up to
// where it would be too large all the same); the position is put back.
//
// This is the sort's only early refusal; with runs that can go to a disk
// file when extended memory is short, it is the place to change.
bool InputCannotFit(int16_t input, const SortSettings& settings, uint8_t* buffer,
                    uint16_t bufferBytes)
{
    int32_t start = 0;
    int32_t end = 0;
    if (DosSeek(input, 0, kDosSeekCurrent, start) != 0 || DosSeek(input, 0, kDosSeekEnd, end) != 0 ||
        DosSeek(input, start, kDosSeekStart, start) != 0)
        return false;   // a device, or a handle that cannot tell: the sort finds out
    if (end <= start || XmsInit() == 0)
        return false;   // no driver: the sort reports it
    const uint32_t payload = static_cast<uint32_t>(settings.space.blockBytes) - 2u;
    const uint32_t blocks = static_cast<uint32_t>(XmsLargestFree()) / settings.space.blockBytes;
    // The most bytes of input whose records fit those blocks.
    const uint32_t fitting = blocks * payload;
    if (static_cast<uint32_t>(end - start) <= fitting)
        return false;
    bool tooLarge = true;
    uint32_t seen = 0;
    while (seen <= fitting) {
        uint16_t got = 0;
        if (DosRead(input, buffer, bufferBytes, got) != 0 || got == 0) {
            tooLarge = false;   // the sort meets the fault, or the file was shorter
            break;
        }
        uint16_t at = 0;
        while (at < got && buffer[at] != 0x1A)
            ++at;
        seen += at;
        if (at < got) {
            tooLarge = seen > fitting;   // the input ends at the Ctrl-Z
            break;
        }
    }
    int32_t back;
    DosSeek(input, start, kDosSeekStart, back);
    return tooLarge;
}

}  // namespace

int16_t XmsSortProgram()
{
    DosSetTextMode(kDosStandardError, true);
    SortCommand command;
    for (int16_t i = 0;
         i < DosArgCount() && AddSortWord(command, DosArg(i), IsHostPath(DosArg(i))); ++i) {
    }
    if (command.kind == SortCommand::Kind::help) {
        DosSetTextMode(kDosStandardOutput, true);
        SortResult result;
        if ((result.dosError = DosWriteString(kDosStandardOutput, kHelp)) != 0)
            result.error = SortError::writeFailed;
        return ReportSortError(result, "", 0);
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

    SortSettings settings;
    settings.column = command.column;
    settings.reverse = command.reverse;
    const uint16_t memoryBytes = DosHeapAvailable();
    uint8_t* memory = static_cast<uint8_t*>(DosAlloc(memoryBytes));
    SortResult result;
    SortStats stats;
    if (memory == nullptr) {
        result.error = SortError::noConventionalMemory;
    } else if (InputCannotFit(input, settings, memory, memoryBytes)) {
        result.error = SortError::noExtendedMemory;
        DosFree(memory);
    } else {
        // The sort writes the platform's line end (CR LF on DOS) itself, and
        // standard output stays in binary mode: large writes, no translation.
        settings.lineEnd = DosTextLineEnd();
        HandleInput in(input);
        HandleOutput out(kDosStandardOutput);
        result = ExternalSort(settings, memory, memoryBytes, in, out, stats);
        DosFree(memory);
    }
    if (input != kDosStandardInput)
        DosClose(input);
    return ReportSortError(result, command.file != nullptr ? command.file : "standard input",
                           ExternalSortMinimumMemory(settings));
}
