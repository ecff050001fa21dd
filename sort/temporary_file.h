// XMSSORT's spill file: a new file in the folder that TEMP names, else TMP,
// else (on DOS, standard output being a file) the current folder of the
// output's drive, else the current folder. It is named XMSS0001.TMP,
// XMSS0002.TMP, ..., the first name that no file or folder has: DosCreateNew
// makes it only where there is none, so no file of the user's is ever
// touched. It is
// removed by remove(), and by an exit hook however the program ends (Ctrl-C
// and Ctrl-Break on DOS, SIGINT and the like on the host).
//
// Writes and reads seek only when the file's position is not already there,
// and a write past the end first fills the gap (DOSBox's FAT code does not
// seek past a file's end), so the file holds no byte it did not write.
#ifndef TEMPORARY_FILE_H
#define TEMPORARY_FILE_H

#include <stdint.h>

#include "block_space.h"

class TemporaryFile final : public SpillFile {
public:
    // Chooses the folder (nothing is made yet).
    TemporaryFile();
    ~TemporaryFile() { remove(); }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // Makes the file; 0 at once when it is made already. A DOS error code:
    // that of the first name tried that failed otherwise than by being
    // taken, or kDosFileExists when every name is taken.
    uint16_t create() override;
    uint16_t write(uint32_t offset, const uint8_t* bytes, uint16_t length) override;
    uint16_t read(uint32_t offset, uint8_t* bytes, uint16_t length) override;

    // Closes and deletes the file, if it was made; a second call does nothing.
    void remove();

    // The folder as it is written before a file's name ("" for the current
    // one), as it was named (without the separator added), and the file's
    // whole name once it is made.
    const char* folder() const { return folderText; }
    const char* folderNamed() const { return namedText; }
    const char* path() const { return pathText; }
    bool made() const { return handle >= 0; }

    // The most names tried.
    static constexpr uint16_t kNames = 9999;

private:
    uint16_t seek(uint32_t offset);

    static constexpr uint16_t kPathBytes = 128;
    char folderText[kPathBytes];
    char namedText[kPathBytes];
    char pathText[kPathBytes];
    uint16_t folderLength = 0;
    int16_t handle = -1;
    uint32_t position = 0;   // where DOS's position is, or kUnknown
    uint32_t size = 0;       // bytes written, from the start without a gap
    bool tooLong = false;    // the folder leaves no room for a name
};

#endif
