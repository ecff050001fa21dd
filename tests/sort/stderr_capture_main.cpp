// SORTERR [/O:PATH] WORDS...: XMSSORT (given WORDS) with its standard error
// sent where its standard output goes, behind a line "[standard error]". The
// DOS tests use it to read XMSSORT's messages: under DOSBox standard error is
// the console, which they cannot see. Without /O: only failures are run this
// way, which write nothing to standard output, so everything after the line
// is standard error (and no file of its own is written: DOSBox-X now and then
// fails as a program's written file is closed). With /O:PATH the sorted
// lines go into the file PATH, made anew, instead: a fault of writing them
// (a full disk) shows with its message. The exit status is XMSSORT's.
#include "dos_runtime.h"
#include "sort_program.h"

namespace {

const char* OutputPath(const char* word)
{
    if (word[0] == '/' && (word[1] == 'O' || word[1] == 'o') && word[2] == ':')
        return word + 3;
    return nullptr;
}

}  // namespace

int main()
{
    DosSetTextMode(kDosStandardOutput, false);
    if (DosWriteString(kDosStandardOutput, "[standard error]\r\n") != 0 ||
        DosRedirect(kDosStandardOutput, kDosStandardError) != 0) {
        DosWriteString(kDosStandardOutput, "SORTERR: cannot catch standard error\r\n");
        return 99;
    }
    const char* path = OutputPath(DosArg(0));
    if (path != nullptr) {
        int16_t file;
        if (DosCreate(path, 0, file) != 0 || DosRedirect(file, kDosStandardOutput) != 0 ||
            DosClose(file) != 0) {
            DosWriteString(kDosStandardError, "SORTERR: cannot make the output file\r\n");
            return 99;
        }
    }
    return XmsSortProgram(path != nullptr ? 1 : 0);
}
