// The one rule by which a command tail is split into words, as DosArg gives
// them on DOS, and its inverse, by which the host makes a tail of its words:
//
// - Blanks and tabs separate words, except inside double quotes.
// - A double quote starts or ends a quoted part and is not itself part of the
//   word: "x gamma" is the one word x gamma, a"b c"d the word ab cd, and ""
//   an empty word.
// - Backslashes are ordinary characters (C:\DOS\SORT.EXE), except directly
//   before a double quote: there each pair of them stands for one backslash,
//   and an odd one left over makes the quote an ordinary character (\" is ",
//   \\" is \ and a quote that starts or ends a quoted part).
//
// Microsoft's C runtime splits its command line the same way.
#ifndef COMMAND_WORDS_H
#define COMMAND_WORDS_H

#include <stdint.h>

// A DOS command tail has at most 127 characters, so at most 64 words.
constexpr int16_t kCommandWordsMax = 64;

// Splits the NUL-terminated text in place: each word, its quotes and escaping
// backslashes taken out, ends with a NUL, and a pointer to it goes into words
// (at most `capacity`; further words are dropped). Returns the number of
// words stored.
int16_t DosSplitCommandWords(char* text, char** words, int16_t capacity);

// The tail that DosSplitCommandWords splits into exactly these words: the
// words with one blank between them, each one that is empty or holds a blank
// or a tab in quotes, a double quote as \" (and the backslashes before a
// quote doubled), as Python's subprocess.list2cmdline writes it. Writes it, NUL-terminated and cut at capacity - 1 characters,
// into out and returns its length.
uint16_t DosJoinCommandWords(const char* const* words, int16_t count, char* out,
                             uint16_t capacity);

#endif
