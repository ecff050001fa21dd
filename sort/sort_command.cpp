#include "sort_command.h"

namespace {

// The digits of a column number, 1 to 65535; false for anything else.
bool ParseColumn(const char* text, uint16_t& column)
{
    if (*text == '\0')
        return false;
    uint32_t value = 0;
    for (; *text != '\0'; ++text) {
        if (*text < '0' || *text > '9')
            return false;
        value = value * 10u + static_cast<uint32_t>(*text - '0');
        if (value > 0xFFFFu)
            return false;
    }
    if (value == 0)
        return false;
    column = static_cast<uint16_t>(value);
    return true;
}

}  // namespace

bool AddSortWord(SortCommand& command, const char* word, bool path)
{
    if (command.kind != SortCommand::Kind::sort)
        return false;
    if (word[0] != '/' || path) {
        if (command.file == nullptr) {
            command.file = word;
            return true;
        }
        command.kind = SortCommand::Kind::secondFile;
    } else if ((word[1] == 'R' || word[1] == 'r') && word[2] == '\0') {
        command.reverse = true;
        return true;
    } else if (word[1] == '?' && word[2] == '\0') {
        command.kind = SortCommand::Kind::help;
        return false;
    } else if (word[1] == '+') {
        if (ParseColumn(word + 2, command.column))
            return true;
        command.kind = SortCommand::Kind::badColumn;
    } else {
        command.kind = SortCommand::Kind::unknownOption;
    }
    command.word = word;
    return false;
}

SortCommand ParseSortCommand(const char* const* words, int16_t count)
{
    SortCommand command;
    for (int16_t i = 0; i < count && AddSortWord(command, words[i]); ++i) {
    }
    return command;
}
