#include "fault_watch.h"

#include "xms_state.h"

namespace {

bool ReportsResultFlag(const StandInCall& call)
{
    return call.event == StandInEvent::driverCall &&
           (call.function == kXmsAllocate || call.function == kXmsFree ||
            call.function == kXmsMove || call.function == kXmsReallocate);
}

}  // namespace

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
        if (remaining != 0 && call.event == StandInEvent::driverCall && call.function == function &&
            --remaining == 0) {
            armedHere = true;
            slice.injected = static_cast<int>(i);
            if (call.ax != 0 || call.errorCode != code)
                slice.unexpected.push_back("the armed fault did not answer: " + StandInFormatCall(call));
        }
        if (!ReportsResultFlag(call) || call.ax != 0)
            continue;
        if (call.function != kXmsFree)
            slice.status = call.errorCode;
        const bool full = outOfMemoryAllowed && call.function == kXmsReallocate &&
                          call.errorCode == 0xA0;
        if (!armedHere && !full)
            slice.unexpected.push_back("unexpected failure: " + StandInFormatCall(call));
    }
    return slice;
}

int64_t EmbOffsetOf(const StandInCall& move)
{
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
        if (call.function == kXmsReallocate && call.ax != 0)
            embBytes = int64_t{call.bx} * 1024;
        if (call.function == kXmsMove) {
            const std::vector<std::string> one = MovesOutside({call}, 0, embBytes);
            outside.insert(outside.end(), one.begin(), one.end());
        }
    }
    return outside;
}
