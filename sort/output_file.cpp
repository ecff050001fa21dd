#include "output_file.h"

#include "dos_runtime.h"

OutputFile::OutputFile(const char* file) : target(file)
{
    keptPath[0] = '\0';
}

OutputFile::~OutputFile()
{
    discard();
}

uint16_t OutputFile::open()
{
    // An existing target: a device is written straight; a file must open for
    // writing (not a read-only one, nor a folder), which changes nothing yet.
    int16_t opened = -1;
    const uint16_t error = DosOpen(target, kDosWriteOnly, opened);
    if (error == 0) {
        DosHandleKind kind;
        if (DosDescribeHandle(opened, kind) == 0 && kind.device) {
            device = opened;
            return 0;
        }
        DosClose(opened);
    } else if (error != kDosFileNotFound) {
        return error;
    }
    // The new file in the target's folder: all of the name up to its last
    // separator (or, on DOS, its drive's colon).
    const char separator = DosPathSeparator();
    uint16_t folderLength = 0;
    for (uint16_t i = 0; target[i] != '\0'; ++i)
        if (target[i] == separator || target[i] == '/' || (separator == '\\' && target[i] == ':'))
            folderLength = static_cast<uint16_t>(i + 1);
    if (folderLength + ScratchFile::kNameBytes > ScratchFile::kPathBytes)
        return kDosPathNotFound;
    return newFile.make(target, folderLength, "XMSO");
}

uint16_t OutputFile::replace()
{
    if (device >= 0) {
        const uint16_t error = DosClose(device);
        device = -1;
        return error;
    }
    if (!newFile.made())
        return kDosInvalidHandle;
    // From here on the new file is no longer removed at the end: a Ctrl-C
    // between the delete and the rename leaves the sorted lines in it.
    uint16_t at = 0;
    for (const char* c = newFile.path(); *c != '\0'; ++c)
        keptPath[at++] = *c;
    keptPath[at] = '\0';
    newFile.keep();
    const uint16_t deleted = DosDeleteFile(target);
    if (deleted != 0 && deleted != kDosFileNotFound) {
        DosDeleteFile(keptPath);   // the target stays as it was
        keptPath[0] = '\0';
        return deleted;
    }
    if (const uint16_t error = DosRename(keptPath, target))
        return error;
    keptPath[0] = '\0';
    return 0;
}

void OutputFile::discard()
{
    if (device >= 0) {
        DosClose(device);
        device = -1;
    }
    newFile.remove();
}
