// SUMRECS: 250000 records in extended memory, summed and checked. The same
// source builds for DOS (SUMRECS.EXE) and for the host (sumrecs, on the
// stand-in XMS driver). Exit status 0 when every record came back.
#include "console_out.h"
#include "sum_records.h"

int main()
{
    const int32_t count = 250000;
    const int16_t bufferSize = 4096;
    const RecordSums sums = SumRecords(count, bufferSize);

    ConsoleOut& out = TheConsole();
    if (!sums.stored) {
        // Why, with the figures: "not enough extended memory (2000000 bytes
        // wanted, 1048576 free)", or "no XMS driver".
        ConsoleOut& error = TheErrorConsole();
        error << "SUMRECS: " << XmsProblemText(sums.why.problem);
        if (sums.why.asked != 0)
            error << " (" << sums.why.asked << " bytes wanted, " << sums.why.available << " free)";
        error << "\n";
        return 1;
    }
    out << count << " records of " << int32_t{sizeof(Reading)} << " bytes in extended memory, "
        << int32_t{bufferSize} << "-byte window\n"
        << "sum of values: " << sums.sum << "\n"
        << "records wrong: " << sums.wrong << "\n";
    out.setHex(true);
    out << "XMS status: " << sums.status << "\n";
    return sums.wrong == 0 && sums.status == 0 ? 0 : 1;
}
