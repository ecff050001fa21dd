// XMSSORT: sorts the lines of a file or of standard input, which may be far
// larger than conventional memory, through extended memory.
#include "sort_program.h"

int main()
{
    return XmsSortProgram();
}
