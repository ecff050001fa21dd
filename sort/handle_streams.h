// The sort's input and output through DOS handles (files, devices, the
// standard handles), as the runtime gives them on either target.
#ifndef HANDLE_STREAMS_H
#define HANDLE_STREAMS_H

#include "dos_runtime.h"
#include "external_sort.h"

class HandleInput final : public SortInput {
public:
    explicit HandleInput(int16_t from) : handle(from) {}
    uint16_t read(uint8_t* bytes, uint16_t capacity, uint16_t& got) override
    {
        return DosRead(handle, bytes, capacity, got);
    }

private:
    int16_t handle;
};

// DOS charges for every call: where it has the memory, the output goes out
// in pieces of up to 32 KB, gathered in a far block outside the data segment
// (the sort's own buffer lies in the data segment, where memory is short).
class HandleOutput final : public SortOutput {
public:
    static constexpr uint16_t kPiece = 32768;

    explicit HandleOutput(int16_t to) : handle(to)
    {
        if (DosAllocFar(kPiece, segment) != 0)
            segment = 0;   // none to be had: each write goes out as it comes
    }
    ~HandleOutput() { DosFreeFar(segment); }
    HandleOutput(const HandleOutput&) = delete;
    HandleOutput& operator=(const HandleOutput&) = delete;

    uint16_t write(const uint8_t* bytes, uint16_t length) override
    {
        DosCheckBreak();   // the output may be a file: DOS would not look for Ctrl-C
        if (segment == 0)
            return DosWrite(handle, bytes, length);
        const bool large = length >= kPiece / 2;   // worth its call as it is
        if (large || length > kPiece - used)
            if (const uint16_t error = flush())
                return error;
        if (large)
            return DosWrite(handle, bytes, length);
        DosCopyToFar(segment, used, bytes, length);
        used = static_cast<uint16_t>(used + length);
        return 0;
    }

    uint16_t flush() override
    {
        const uint16_t length = used;
        used = 0;
        return DosWriteFar(handle, segment, 0, length);
    }

private:
    int16_t handle;
    uint16_t segment = 0;
    uint16_t used = 0;   // bytes gathered in the block
};

#endif
