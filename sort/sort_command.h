// XMSSORT's command line, as DOS SORT has it, and /O: XMSSORT [/R] [/+n]
// [/O file] [file]. Options start with '/', in upper or lower case, anywhere
// among the words; /O takes the next word as the output file; at most one
// other word names a file, the input.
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
        outputMissing,   // `word` is /O, the last word or before an option
        secondOutput,    // `word` is a second /O's file
    };
    Kind kind = Kind::sort;
    bool reverse = false;
    uint16_t column = 1;
    const char* file = nullptr;   // null: standard input
    const char* output = nullptr; // /O's file; null: standard output
    bool outputNext = false;      // the word before was /O
    const char* word = nullptr;   // the word at fault
    bool slashForm = false;       // dashOption: with '/' for its '-', `word` is an option
};

// Takes the next word of the command line into `command`; false once the
// command is settled (help, or a fault), when later words no longer count.
// `path`: the word names a file even though it starts with '/' (the program
// decides that where '/' separates paths, on the host).
bool AddSortWord(SortCommand& command, const char* word, bool path = false);
// After the last word: a /O without its file is a fault.
void EndSortWords(SortCommand& command);

SortCommand ParseSortCommand(const char* const* words, int16_t count);

#endif
