// SORTERR: XMSSORT with its standard error sent where its standard output
// goes, behind a line "[standard error]". The DOS tests use it to read
// XMSSORT's messages: under DOSBox standard error is the console, which they
// cannot see. Only failures are run this way, which write nothing to standard
// output, so everything after the line is standard error. (No file of its own
// is written: DOSBox-X now and then fails as a program's written file is
// closed.) The exit status is XMSSORT's.
#include "dos_runtime.h"
#include "sort_program.h"

int main()
{
    DosSetTextMode(kDosStandardOutput, false);
    if (DosWriteString(kDosStandardOutput, "[standard error]\r\n") != 0 ||
        DosRedirect(kDosStandardOutput, kDosStandardError) != 0) {
        DosWriteString(kDosStandardOutput, "SORTERR: cannot catch standard error\r\n");
        return 99;
    }
    return XmsSortProgram();
}
