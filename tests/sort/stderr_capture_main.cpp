// SORTERR: XMSSORT with its standard error caught in a file, which is written
// to standard output after the run, behind a line "[standard error]". The DOS
// tests use it to read XMSSORT's messages: under DOSBox standard error is the
// console, which they cannot see. The exit status is XMSSORT's.
#include "dos_runtime.h"
#include "sort_program.h"

int main()
{
    int16_t file = -1;
    int16_t saved = -1;
    if (DosCreate("SORTERR.TXT", 0, file) != 0 || DosDuplicate(kDosStandardError, saved) != 0 ||
        DosRedirect(file, kDosStandardError) != 0) {
        DosWriteString(kDosStandardOutput, "SORTERR: cannot catch standard error\r\n");
        return 99;
    }
    const int16_t status = XmsSortProgram();
    DosRedirect(saved, kDosStandardError);
    DosClose(saved);

    DosSetTextMode(kDosStandardOutput, false);
    DosWriteString(kDosStandardOutput, "[standard error]\r\n");
    int32_t position = 0;
    DosSeek(file, 0, kDosSeekStart, position);
    char bytes[256];
    uint16_t got = 0;
    while (DosRead(file, bytes, sizeof bytes, got) == 0 && got != 0)
        DosWrite(kDosStandardOutput, bytes, got);
    DosClose(file);
    return status;
}
