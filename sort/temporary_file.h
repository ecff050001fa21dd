// XMSSORT's files of its own: the spill file, and the new file of /O. They
// are made only under names no file or folder has, so no file of the user's
// is ever touched, and removed however the program ends (Ctrl-C and
// Ctrl-Break on DOS, SIGINT and the like on the host).
#ifndef TEMPORARY_FILE_H
#define TEMPORARY_FILE_H

#include <stdint.h>

#include "block_space.h"
#include "dos_runtime.h"

// A file of the program's own: made under the first name of STEM0001.TMP,
// STEM0002.TMP, ... that no file or folder has (DosCreateNew), and removed
// by remove() or by an exit hook, however the program ends.
class ScratchFile {
public:
    ScratchFile() { pathText[0] = '\0'; }
    ~ScratchFile() { remove(); }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    // Makes the file in the folder, written as before a file's name ("" for
    // the current one; at most kFolderBytes characters) with a stem of four
    // letters. A DOS error code: that of the first name tried that failed
    // otherwise than by being taken, or kDosFileExists when every name is.
    uint16_t make(const char* folder, uint16_t folderLength, const char* stem);
    // Closes and deletes the file, if it was made; a second call does nothing.
    void remove();
    // Closes the file and keeps it: no longer removed at the end.
    void keep();

    bool made() const { return handle >= 0; }
    int16_t openHandle() const { return handle; }
    const char* path() const { return pathText; }

    // A path's bytes: a folder of up to 114 characters, a separator, and
    // the kNameBytes of XMSS0001.TMP with its NUL.
    static constexpr uint16_t kPathBytes = 128;
    static constexpr uint16_t kNameBytes = 13;
    static constexpr uint16_t kNames = 9999;   // the most names tried

protected:
    int16_t handle = -1;
    char pathText[kPathBytes];

private:
    void forget();
};

// XMSSORT's spill file: a new file in the folder that TEMP names, else TMP,
// else (on DOS, the output being a file) the current folder of the output's
// drive, else the current folder, named XMSS0001.TMP, XMSS0002.TMP, ... .
//
// Writes and reads seek only when the file's position is not already there,
// and a write past the end first fills the gap (DOSBox's FAT code does not
// seek past a file's end), so the file holds no byte it did not write.
class TemporaryFile final : public SpillFile, public ScratchFile {
public:
    // Chooses the folder (nothing is made yet); output: the handle the
    // sorted lines go to.
    explicit TemporaryFile(int16_t output = kDosStandardOutput);

    // Makes the file; 0 at once when it is made already.
    uint16_t create() override;
    uint16_t write(uint32_t offset, const uint8_t* bytes, uint16_t length) override;
    uint16_t read(uint32_t offset, uint8_t* bytes, uint16_t length) override;

    // The folder as it is written before a file's name ("" for the current
    // one), as it was named (without the separator added), and the file's
    // whole name once it is made.
    const char* folder() const { return folderText; }
    const char* folderNamed() const { return namedText; }

private:
    uint16_t seek(uint32_t offset);

    char folderText[kPathBytes];
    char namedText[kPathBytes];
    uint16_t folderLength = 0;
    uint32_t position = 0;   // where DOS's position is, or kUnknown
    uint32_t size = 0;       // bytes written, from the start without a gap
    bool tooLong = false;    // the folder leaves no room for a name
};

#endif
