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

class HandleOutput final : public SortOutput {
public:
    explicit HandleOutput(int16_t to) : handle(to) {}
    uint16_t write(const uint8_t* bytes, uint16_t length) override
    {
        DosCheckBreak();   // the output may be a file: DOS would not look for Ctrl-C
        return DosWrite(handle, bytes, length);
    }

private:
    int16_t handle;
};

#endif
