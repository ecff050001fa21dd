// The second example: a hash table of words that lives in extended memory,
// open addressing with linear probing in an XmsArray of 24-byte entries, and
// that grows by moving its entries into an array twice as large whenever it
// is three quarters full. Lookups land anywhere in the table: scattered
// access, so a small window. Where the bigger array is refused, the table
// counts on in the room it has, and keeps the refusal's driver code out of
// the status the program checks at its end.
#ifndef WORD_TABLE_H
#define WORD_TABLE_H

#include <stdint.h>

#include "xms.h"
#include "xms_array.h"

// One entry: the word (lower case, NUL-padded, at most 19 letters) and how
// often it came. A count of 0 marks a free slot.
struct WordEntry {
    char text[20];
    uint32_t count;
};
static_assert(sizeof(WordEntry) == 24, "an entry is 24 bytes");

constexpr uint16_t kLongestWord = 19;

class WordTable {
public:
    // A table of `capacity` slots (a power of two) to begin with; usable()
    // says whether it got its memory.
    explicit WordTable(int32_t capacity);

    bool usable() const { return table.usable != 0; }
    // Why the table is not usable, or why it could not grow (the bigger
    // array's status); a table that could not grow counts on, fuller.
    XmsStatus problem() const { return refusal; }

    // Counts one more of the word (its first kLongestWord letters); false
    // when every slot is taken and the table could not grow, so the word
    // was not counted.
    bool add(const char* word, uint16_t length);

    // XmsTakeStatus for the table's work: the driver's last error code, but
    // not the refusal of a growth that the table went on without.
    int32_t takeStatus();

    int32_t capacity() const { return table.size(); }
    int32_t different() const { return used; }
    int32_t growths() const { return grown; }

    // The `n` most frequent words, most frequent first (alphabetical among
    // equals), into best[0] to best[n - 1]; returns how many there were.
    int16_t top(WordEntry* best, int16_t n) const;

private:
    int32_t find(const char* text, bool& found) const;
    bool grow();
    void insert(const WordEntry& entry);

    XmsArray<WordEntry> table;
    int32_t used = 0;
    int32_t grown = 0;
    XmsStatus refusal = {XmsProblem::none, 0, 0, 0};
    int32_t earlier = 0;   // the code the calls before a growth left
};

#endif
