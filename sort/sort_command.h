// XMSSORT's command line, as DOS SORT has it: XMSSORT [/R] [/+n] [file].
// Options start with '/', in upper or lower case, anywhere among the words;
// at most one word names a file.
#ifndef SORT_COMMAND_H
#define SORT_COMMAND_H

#include <stdint.h>

struct SortCommand {
    enum class Kind : uint8_t {
        sort,
        help,            // /?
        unknownOption,   // `word` is no option
        badColumn,       // `word` is /+ without a column of 1 to 65535
        secondFile,      // `word` names a second file
        dashOption,      // two files named, `word` (the first) starting with '-', as
                         // options do elsewhere: -R meant for /R
    };
    Kind kind = Kind::sort;
    bool reverse = false;
    uint16_t column = 1;
    const char* file = nullptr;   // null: standard input
    const char* word = nullptr;   // the word at fault
    bool slashForm = false;       // dashOption: with '/' for its '-', `word` is an option
};

// Takes the next word of the command line into `command`; false once the
// command is settled (help, or a fault), when later words no longer count.
// `path`: the word names a file even though it starts with '/' (the program
// decides that where '/' separates paths, on the host).
bool AddSortWord(SortCommand& command, const char* word, bool path = false);

SortCommand ParseSortCommand(const char* const* words, int16_t count);

#endif
