#include "sum_records.h"

#include "xms.h"
#include "xms_array.h"

RecordSums SumRecords(int32_t count, int16_t bufferSize)
{
    RecordSums result = {false, 0, 0, 0, {XmsProblem::none, 0, 0, 0}};
    XmsArray<Reading> readings(count, bufferSize);
    if (!readings.usable) {
        result.status = XmsTakeStatus();
        result.why = readings.status();
        return result;
    }
    result.stored = true;

    // One sequential pass to write, one to read: every window moves once
    // each way, and no access to it in between costs a driver call.
    for (int32_t i = 0; i < count; ++i) {
        const int16_t value = static_cast<int16_t>(i * 7 % 1000);
        readings[i] = Reading{i, value, static_cast<int16_t>(value ^ static_cast<int16_t>(i))};
    }
    for (int32_t i = 0; i < count; ++i) {
        const Reading r = readings[i];
        result.sum += r.value;
        if (r.serial != i || r.value != i * 7 % 1000 || (r.value ^ r.check) != static_cast<int16_t>(i))
            ++result.wrong;
    }
    result.status = XmsTakeStatus();
    return result;
}
