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

// Whether "/" and the text make an option.
bool IsOption(const char* text)
{
    uint16_t column;
    return ((text[0] == 'R' || text[0] == 'r' || text[0] == 'O' || text[0] == 'o' ||
             text[0] == '?') &&
            text[1] == '\0') ||
           (text[0] == '+' && ParseColumn(text + 1, column));
}

}  // namespace

bool AddSortWord(SortCommand& command, const char* word, bool path)
{
    if (command.kind != SortCommand::Kind::sort)
        return false;
    if (command.outputNext) {
        command.outputNext = false;
        if (word[0] == '/' && !path) {
            command.kind = SortCommand::Kind::outputMissing;   // word: the /O
            return false;
        }
        if (command.output == nullptr) {
            command.output = word;
            return true;
        }
        command.kind = SortCommand::Kind::secondOutput;
    } else if (word[0] != '/' || path) {
        if (command.file == nullptr) {
            command.file = word;
            return true;
        }
        // A word starting with '-' is a file's name, as DOS has it; but of
        // two such words, one starting with '-' was meant as an option.
        const char* dashed = command.file[0] == '-' ? command.file
                             : word[0] == '-'        ? word
                                                     : nullptr;
        if (dashed != nullptr) {
            command.kind = SortCommand::Kind::dashOption;
            command.word = dashed;
            command.slashForm = IsOption(dashed + 1);
            return false;
        }
        command.kind = SortCommand::Kind::secondFile;
    } else if ((word[1] == 'R' || word[1] == 'r') && word[2] == '\0') {
        command.reverse = true;
        return true;
    } else if ((word[1] == 'O' || word[1] == 'o') && word[2] == '\0') {
        command.outputNext = true;
        command.word = word;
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

void EndSortWords(SortCommand& command)
{
    if (command.kind == SortCommand::Kind::sort && command.outputNext)
        command.kind = SortCommand::Kind::outputMissing;   // word: the /O
}

SortCommand ParseSortCommand(const char* const* words, int16_t count)
{
    SortCommand command;
    for (int16_t i = 0; i < count && AddSortWord(command, words[i]); ++i) {
    }
    EndSortWords(command);
    return command;
}
