#include "word_table.h"

#include <utility>

namespace {

// A window of 16 entries (384 bytes): each lookup moves little.
constexpr int16_t kWindowBytes = 512;

// Entries moved between two arrays per range read while the table grows.
constexpr int16_t kBatch = 64;

// FNV-1a over the word's bytes.
uint32_t Hash(const char* text)
{
    uint32_t hash = 2166136261u;
    for (uint16_t i = 0; i < sizeof(WordEntry::text) && text[i] != '\0'; ++i)
        hash = (hash ^ static_cast<uint8_t>(text[i])) * 16777619u;
    return hash;
}

bool SameWord(const WordEntry& entry, const char* text)
{
    for (uint16_t i = 0; i < sizeof entry.text; ++i) {
        if (entry.text[i] != text[i])
            return false;
        if (text[i] == '\0')
            return true;
    }
    return true;
}

// The entries from `first` on that one range read takes.
int16_t Batch(const XmsArray<WordEntry>& array, int32_t first)
{
    return static_cast<int16_t>(array.size() - first < kBatch ? array.size() - first : kBatch);
}

// A new array holds whatever extended memory held: every slot is cleared
// first, at one driver move per window.
bool Cleared(XmsArray<WordEntry>& array)
{
    const WordEntry empty = {};
    return array.fill(empty);
}

}  // namespace

WordTable::WordTable(int32_t capacity) : table(capacity, kWindowBytes)
{
    if (!table.usable || !Cleared(table))
        refusal = table.status();
}

// Into the first free slot from the word's own; the bigger table has room.
void WordTable::insert(const WordEntry& entry)
{
    bool found = false;
    const int32_t slot = find(entry.text, found);
    if (slot >= 0)
        table[slot] = entry;
}

bool WordTable::grow()
{
    // A refusal leaves its code (A0h) in the last error, where the program's
    // check at the end would take it for a failed call: the code of the
    // calls so far is taken first, and the refusal's after it.
    if (const int32_t code = XmsTakeStatus())
        earlier = code;
    XmsArray<WordEntry> bigger(table.size() * 2, kWindowBytes);
    if (!bigger.usable || !Cleared(bigger)) {
        refusal = bigger.status();   // the reason, and the driver's code with it
        XmsTakeStatus();
        return false;
    }
    // The arrays change places without a copy; the old one goes at the end.
    XmsArray<WordEntry> old = std::move(table);
    table = std::move(bigger);
    WordEntry batch[kBatch];
    for (int32_t first = 0; first < old.size(); first += kBatch) {
        const int16_t n = Batch(old, first);
        old.read(first, n, batch);
        for (int16_t i = 0; i < n; ++i)
            if (batch[i].count != 0)
                insert(batch[i]);
    }
    ++grown;
    return true;
}

// The word's slot, or the first free slot after the word's own where it is
// not there; -1 when every slot was looked at (a table that was never
// cleared, whose array holds what extended memory held, ends the search too).
int32_t WordTable::find(const char* text, bool& found) const
{
    const int32_t mask = table.size() - 1;
    int32_t slot = static_cast<int32_t>(Hash(text)) & mask;
    for (int32_t probes = 0; probes < table.size(); ++probes, slot = (slot + 1) & mask) {
        const WordEntry there = table[slot];
        found = there.count != 0;
        if (!found || SameWord(there, text))
            return slot;
    }
    found = false;
    return -1;
}

bool WordTable::add(const char* word, uint16_t length)
{
    if (!table.usable || length == 0)
        return false;
    WordEntry key = {};
    for (uint16_t i = 0; i < length && i < kLongestWord; ++i)
        key.text[i] = word[i] >= 'A' && word[i] <= 'Z' ? static_cast<char>(word[i] + 32) : word[i];

    bool found = false;
    int32_t slot = find(key.text, found);
    if (found) {
        // One field changes, where the window holds the entry.
        table[slot].update([](WordEntry& entry) { ++entry.count; });
        return true;
    }
    // A new word: the table grows first if it would be more than 3/4 full,
    // unless it was refused the memory once; then it fills up.
    if ((used + 1) * 4 > table.size() * 3 && refusal.problem == XmsProblem::none && grow())
        slot = find(key.text, found);
    if (slot < 0)
        return false;
    key.count = 1;
    table[slot] = key;
    ++used;
    return true;
}

int32_t WordTable::takeStatus()
{
    const int32_t code = XmsTakeStatus();
    const int32_t status = code != 0 ? code : earlier;
    earlier = 0;
    return status;
}

namespace {

bool Before(const WordEntry& a, const WordEntry& b)
{
    if (a.count != b.count)
        return a.count > b.count;
    for (uint16_t i = 0; i < sizeof a.text; ++i)
        if (a.text[i] != b.text[i])
            return static_cast<uint8_t>(a.text[i]) < static_cast<uint8_t>(b.text[i]);
    return false;
}

}  // namespace

int16_t WordTable::top(WordEntry* best, int16_t n) const
{
    int16_t kept = 0;
    WordEntry batch[kBatch];
    for (int32_t first = 0; first < table.size(); first += kBatch) {
        const int16_t count = Batch(table, first);
        table.read(first, count, batch);
        for (int16_t i = 0; i < count; ++i) {
            if (batch[i].count == 0)
                continue;
            // Insertion into the kept list, which stays sorted.
            int16_t at = kept < n ? kept : n;
            while (at > 0 && Before(batch[i], best[at - 1])) {
                if (at < n)
                    best[at] = best[at - 1];
                --at;
            }
            if (at < n) {
                best[at] = batch[i];
                if (kept < n)
                    ++kept;
            }
        }
    }
    return kept;
}
