#include "fault_watch.h"

#include "xms_state.h"

namespace {

bool ReportsResultFlag(const StandInCall& call)
{
    return call.event == StandInEvent::driverCall &&
           (call.function == kXmsAllocate || call.function == kXmsFree ||
            call.function == kXmsMove || call.function == kXmsReallocate ||
            call.function == kXmsHandleInformationAny || call.function == kXmsReallocateAny);
}

// A 3.0 function that answers "not implemented": the layer takes the driver
// for one without it and records no code.
bool NotImplemented30(const StandInCall& call)
{
    return (call.function == kXmsHandleInformationAny || call.function == kXmsReallocateAny) &&
           call.errorCode == 0x80;
}

}  // namespace

// Calls logged earlier but not yet taken would run down the new countdown too, so take the log
// before arming.
void FaultWatch::arm(uint8_t f, uint32_t nth, uint8_t c)
{
    function = f;
    remaining = nth;
    code = c;
    TheStandIn().failCall(f, nth, c);
}

DriverSlice FaultWatch::take(bool outOfMemoryAllowed)
{
    DriverSlice slice;
    slice.calls = TheStandIn().log();
    TheStandIn().clearLog();
    for (size_t i = 0; i < slice.calls.size(); ++i) {
        const StandInCall& call = slice.calls[i];
        bool armedHere = false;
        // The decrement comes last so that only matching calls count, and the zero test comes
        // first so that a spent countdown cannot wrap. With nth 3 and two matches in this slice, 1
        // remains and the next slice's first match is the armed call.
        if (remaining != 0 && call.event == StandInEvent::driverCall && call.function == function &&
            --remaining == 0) {
            armedHere = true;
            slice.injected = static_cast<int>(i);
            if (static_cast<uint16_t>(call.ax) != 0 || call.errorCode != code)
                slice.unexpected.push_back("the armed fault did not answer: " + StandInFormatCall(call));
        }
        if (!ReportsResultFlag(call) || static_cast<uint16_t>(call.ax) != 0)
            continue;
        // An 8Fh refused for lack of memory and followed by another: the
        // first size, above the one wanted, that the heap asks of a driver
        // not yet known to keep 32 bits; the heap goes on without a code.
        const bool firstSizeShort = call.function == kXmsReallocateAny && call.errorCode == 0xA0 &&
                                    i + 1 < slice.calls.size() &&
                                    slice.calls[i + 1].function == kXmsReallocateAny;
        // A failed free or an 80h answer leaves status alone, yet is still listed as unexpected
        // below unless it was armed.
        if (call.function != kXmsFree && !NotImplemented30(call) && !firstSizeShort)
            slice.status = call.errorCode;
        // Excuses the failure only from the unexpected list; status keeps the A0h.
        const bool full = outOfMemoryAllowed && call.errorCode == 0xA0 &&
                          (call.function == kXmsReallocate || call.function == kXmsReallocateAny);
        if (!armedHere && !full && !firstSizeShort)
            slice.unexpected.push_back("unexpected failure: " + StandInFormatCall(call));
    }
    return slice;
}

int64_t EmbOffsetOf(const StandInCall& move)
{
    // Handle 0 means conventional memory, so the other side holds the EMB offset.
    return move.move.destHandle != 0 ? int64_t{move.move.destOffset}
                                     : int64_t{move.move.sourceOffset};
}

std::vector<std::string> MovesOutside(const std::vector<StandInCall>& calls, int64_t from,
                                      int64_t to)
{
    std::vector<std::string> outside;
    for (const StandInCall& call : calls) {
        if (call.event != StandInEvent::driverCall || call.function != kXmsMove)
            continue;
        const int64_t at = EmbOffsetOf(call);
        const int64_t length = int64_t{call.move.length};
        // The end is exclusive: with to = 1024, 24 bytes at 1000 pass and 25 are reported.
        if (at < from || at + length > to)
            outside.push_back("move outside [" + std::to_string(from) + ", " + std::to_string(to) +
                              "): " + StandInFormatCall(call));
    }
    return outside;
}

std::vector<std::string> MovesOutsideEmb(const std::vector<StandInCall>& calls, int64_t embBytes)
{
    std::vector<std::string> outside;
    for (const StandInCall& call : calls) {
        if (call.event != StandInEvent::driverCall)
            continue;
        // 0Fh takes its size in KB from 16 bits, 8Fh from the whole register; a failed call leaves
        // the old size in force.
        if (call.function == kXmsReallocate && static_cast<uint16_t>(call.ax) != 0)
            embBytes = int64_t{static_cast<uint16_t>(call.bx)} * 1024;
        if (call.function == kXmsReallocateAny && static_cast<uint16_t>(call.ax) != 0)
            embBytes = int64_t{call.bx} * 1024;
        if (call.function == kXmsMove) {
            // Checked one at a time, so a later resize cannot excuse an earlier move.
            const std::vector<std::string> one = MovesOutside({call}, 0, embBytes);
            outside.insert(outside.end(), one.begin(), one.end());
        }
    }
    return outside;
}
