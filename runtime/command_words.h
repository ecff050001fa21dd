// Splits a DOS command tail into words, as DosArg gives them: words are
// separated by blanks and tabs, and nothing else (no quotes) is special.
#ifndef COMMAND_WORDS_H
#define COMMAND_WORDS_H

#include <stdint.h>

// A DOS command tail has at most 127 characters, so at most 64 words.
constexpr int16_t kCommandWordsMax = 64;

// Ends each word of the NUL-terminated text with a NUL in place and stores a
// pointer to it in words (at most `capacity`; further words are dropped).
// Returns the number of words stored.
int16_t DosSplitCommandWords(char* text, char** words, int16_t capacity);

#endif
