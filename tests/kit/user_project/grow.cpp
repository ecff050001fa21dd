// A program of a user's own that grows an array as one that reads input of
// unknown length would: it doubles it, with resize, from 4 KB to 1 MB. Each
// time the array grows where it lies, so on a machine of 1100 KB (the
// stand-in's memory=1100) the EMB ends up holding the 1 MB and little more.
#include "console_out.h"
#include "xms_array.h"

int main()
{
    ConsoleOut& out = TheConsole();
    XmsArray<int32_t> values(1024, 4096);
    int32_t doublings = 0;
    for (int32_t i = 0; i < values.size(); ++i)
        values[i] = i;
    while (values.usable && values.size() < 262144) {
        const int32_t old = values.size();
        if (!values.resize(old * 2)) {
            const XmsStatus why = values.status();
            TheErrorConsole() << "GROW: " << XmsProblemText(why.problem) << " (" << why.asked
                              << " bytes wanted, " << why.available << " free)\n";
            return 1;
        }
        ++doublings;
        for (int32_t i = old; i < old * 2; ++i)
            values[i] = i;
    }
    int32_t wrong = 0;
    for (int32_t i = 0; i < values.size(); ++i)
        wrong += values[i] != i;
    const XmsHeapUsage heap = XmsQueryHeap();
    out << "values: " << values.size() << " after " << doublings << " doublings, " << wrong
        << " wrong\n"
        << "EMB: " << heap.embBytes << " bytes, " << heap.inUse << " in use\n"
        << "XMS status: " << XmsTakeStatus() << "\n";
    return values.usable && wrong == 0 ? 0 : 1;
}
