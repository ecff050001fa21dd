// Host tests of SumRecords on the kit's stand-in XMS driver: a machine of
// our choosing and a driver call made to fail. The XMS layer binds its
// driver once per process, so each case is a process of its own:
//   sum_records_test CASE      exit status 0 when the case holds
#include <cstdio>
#include <cstring>

#include "standin_driver.h"
#include "sum_records.h"

namespace {

int failures = 0;

void Expect(bool condition, const char* what)
{
    if (!condition) {
        std::printf("FAILED: %s\n", what);
        ++failures;
    }
}

// Before the first XMS call: the machine the program meets.
void Machine(uint32_t memoryKb)
{
    StandInMachine machine;
    machine.memoryKb = memoryKb;
    TheStandIn().configure(machine);
}

void Sums()
{
    Machine(4096);
    const RecordSums sums = SumRecords(3000, 1024);
    Expect(sums.stored, "the array got its memory");
    Expect(sums.sum == 3 * 499500, "the sum of 3000 values");
    Expect(sums.wrong == 0 && sums.status == 0, "every record came back");
    // 3000 records of 8 bytes, 128 to a 1024-byte window: 24 windows, each
    // loaded and written back once while filling and loaded once reading.
    Expect(TheStandIn().callCount(StandInDriver::kMove) <= 24 * 3 + 2 * 10,
           "each window moved a bounded number of times");
}

void SmallMachine()
{
    Machine(1024);   // 1 MB: 250000 records need 2 MB
    const RecordSums sums = SumRecords(250000, 4096);
    Expect(!sums.stored, "the array is refused");
    Expect(sums.status == 0xA0, "with the driver's out-of-memory code");
    // The array asks for whole windows: 489 of 512 records.
    // The most it could have had: 1 MB but the payload's 6-byte header.
    Expect(sums.why.problem == XmsProblem::extendedMemory && sums.why.asked == 489 * 512 * 8 &&
               sums.why.available == 1024 * 1024 - 6,
           "and says why: 2002944 bytes wanted, 1048570 free");
}

void FailedMove()
{
    Machine(4096);
    // Block moves 30 to 45 fail, as a real driver's might: some of them are
    // windows written back or loaded for reading, whose records are then lost.
    for (uint32_t nth = 30; nth <= 45; ++nth)
        TheStandIn().failCall(StandInDriver::kMove, nth, 0xA7);
    const RecordSums sums = SumRecords(3000, 1024);
    Expect(sums.stored, "the array got its memory");
    Expect(sums.status == 0xA7, "the failed move's code is reported");
    Expect(sums.wrong > 0, "the records of the failed window are found wrong");
}

}  // namespace

int main(int argc, char** argv)
{
    const char* name = argc == 2 ? argv[1] : "";
    if (std::strcmp(name, "sums") == 0)
        Sums();
    else if (std::strcmp(name, "small_machine") == 0)
        SmallMachine();
    else if (std::strcmp(name, "failed_move") == 0)
        FailedMove();
    else {
        std::printf("usage: sum_records_test sums|small_machine|failed_move\n");
        return 2;
    }
    return failures == 0 ? 0 : 1;
}
