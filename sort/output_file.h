// XMSSORT's /O FILE: the sorted lines go to a new file beside FILE (XMSO0001.TMP,
// ... in FILE's folder), which takes FILE's place only once it is complete:
// a sort that fails or is interrupted leaves FILE as it was, and so FILE may
// be the input. A device (NUL, PRN; /dev/null on the host) is written straight.
#ifndef OUTPUT_FILE_H
#define OUTPUT_FILE_H

#include <stdint.h>

#include "temporary_file.h"

class OutputFile {
public:
    // target: the file named, kept until the end.
    explicit OutputFile(const char* target);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Before the sort: an existing target must open for writing, and the new
    // file is made (a device is opened instead). 0 or a DOS error code.
    uint16_t open();
    // Where the sorted lines go.
    int16_t handle() const { return device >= 0 ? device : newFile.openHandle(); }

    // After the sort: the new file closed, the target deleted and the new
    // file renamed to it. 0 or a DOS error code; after a failed rename the
    // new file, which holds the sorted lines, stays (kept() names it).
    uint16_t replace();
    bool kept() const { return keptPath[0] != '\0'; }
    const char* keptName() const { return keptPath; }
    // The new file removed, the target untouched.
    void discard();

private:
    const char* target;
    ScratchFile newFile;
    int16_t device = -1;
    char keptPath[ScratchFile::kPathBytes];
};

#endif
