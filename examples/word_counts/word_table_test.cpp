// Host tests of WordTable on the kit's stand-in XMS driver, one process per
// case:   word_table_test CASE      exit status 0 when the case holds
//
// The stand-in hands out new extended memory as a real driver does, holding
// what was there before (a pattern, on the stand-in), never zeros. A table
// that did not clear its array would count garbage here, as on DOS; the case
// stale_memory makes sure of that, so that the others prove something.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "standin_driver.h"
#include "word_table.h"

namespace {

int failures = 0;

void Expect(bool condition, const std::string& what)
{
    if (!condition) {
        std::printf("FAILED: %s\n", what.c_str());
        ++failures;
    }
}

void Machine(uint32_t memoryKb)
{
    StandInMachine machine;
    machine.memoryKb = memoryKb;
    TheStandIn().configure(machine);
}

// Word k of a vocabulary of n: letters from k, some in capitals.
std::string Word(int32_t k)
{
    std::string word;
    for (int32_t v = k + 1; v > 0; v /= 26)
        word += static_cast<char>((k % 3 == 0 ? 'A' : 'a') + v % 26);
    return word;
}

// The text: word k comes (k % 7) + 1 times, in a scattered order.
std::vector<std::string> Text(int32_t vocabulary)
{
    std::vector<std::string> text;
    for (int32_t round = 0; round < 7; ++round)
        for (int32_t i = 0; i < vocabulary; ++i) {
            const int32_t k = (i * 7919) % vocabulary;
            if (k % 7 >= round)
                text.push_back(Word(k));
        }
    return text;
}

std::string Lower(std::string word)
{
    for (char& c : word)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return word;
}

// Counts the text and checks every figure against a count of its own.
void CountAndCheck(int32_t vocabulary, const char* what)
{
    const std::vector<std::string> text = Text(vocabulary);
    WordTable table(64);
    Expect(table.usable(), std::string(what) + ": the table got its memory");
    for (const std::string& word : text)
        Expect(table.add(word.data(), static_cast<uint16_t>(word.size())), std::string(what) + ": " + word);

    std::map<std::string, uint32_t> expected;
    for (const std::string& word : text)
        ++expected[Lower(word)];
    Expect(table.different() == static_cast<int32_t>(expected.size()),
           std::string(what) + ": " + std::to_string(table.different()) + " different words");
    // It doubled from 64 entries until the words filled at most 3/4 of it.
    int32_t capacity = 64, growths = 0;
    for (; static_cast<int32_t>(expected.size()) * 4 > capacity * 3; capacity *= 2)
        ++growths;
    Expect(table.capacity() == capacity && table.growths() == growths,
           std::string(what) + ": " + std::to_string(table.capacity()) + " entries after " +
               std::to_string(table.growths()) + " growths");

    WordEntry best[10];
    const int16_t shown = table.top(best, 10);
    Expect(shown == 10, std::string(what) + ": ten words shown");
    // The reference: by count, then alphabetically.
    std::vector<std::pair<std::string, uint32_t>> order(expected.begin(), expected.end());
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    for (int16_t i = 0; i < shown; ++i)
        Expect(order[static_cast<size_t>(i)].first == best[i].text &&
                   order[static_cast<size_t>(i)].second == best[i].count,
               std::string(what) + ": place " + std::to_string(i) + " holds " + best[i].text);
    Expect(table.takeStatus() == 0, std::string(what) + ": no driver call failed");
}

void Counts()
{
    Machine(4096);
    CountAndCheck(3000, "counts");
}

// What a new array holds here: bytes of what was there, not zeros.
void StaleMemory()
{
    Machine(4096);
    XmsArray<WordEntry> fresh(64, 512);
    Expect(fresh.usable != 0, "a new array");
    int32_t nonzero = 0;
    for (int32_t i = 0; i < 64; ++i) {
        const WordEntry entry = fresh[i];
        nonzero += entry.count != 0;
    }
    Expect(nonzero == 64, "new extended memory is not cleared (the stand-in zeroes it: this "
                          "would hide a table that is not cleared)");
    CountAndCheck(500, "after stale memory");
}

// The second table lies where the first one's entries still are.
void Twice()
{
    Machine(4096);
    CountAndCheck(2000, "first");
    CountAndCheck(2000, "second");
}

// Too little extended memory for the table to grow: it counts on in the
// room it has until every slot is taken, then refuses the word; it says why,
// with the figures, and the refusal's code does not count as a failed call.
void NoRoom()
{
    Machine(64);   // 64 KB: 2048 entries of 24 bytes fit, 4096 do not
    WordTable table(64);
    int32_t added = 0;
    for (int32_t k = 0; k < 5000; ++k) {
        const std::string word = Word(k);
        if (!table.add(word.data(), static_cast<uint16_t>(word.size())))
            break;
        ++added;
    }
    Expect(added == 1024, "the 1024 entries filled up, then a word was refused: " +
                              std::to_string(added));
    const XmsStatus why = table.problem();
    Expect(why.problem == XmsProblem::extendedMemory, "not enough extended memory");
    Expect(why.driverError == 0xA0, "the driver said A0h");
    Expect(why.asked == 2048 * 24, "the bigger array's bytes: 1024 entries and 2048 do not fit together");
    Expect(why.available < why.asked, "less free than asked");
    Expect(table.takeStatus() == 0, "the refusal is the table's to tell, not a failed call");
    WordEntry best[10];
    Expect(table.top(best, 10) == 10 && best[0].count == 1, "every word counted once");
}

void FailedMove()
{
    Machine(4096);
    TheStandIn().failCall(StandInDriver::kMove, 200, 0xA7);
    WordTable table(64);
    for (const std::string& word : Text(1000))
        table.add(word.data(), static_cast<uint16_t>(word.size()));
    Expect(table.takeStatus() == 0xA7, "the failed move's code is reported");
}

}  // namespace

int main(int argc, char** argv)
{
    const char* name = argc == 2 ? argv[1] : "";
    const struct {
        const char* name;
        void (*run)();
    } cases[] = {{"counts", Counts}, {"stale_memory", StaleMemory}, {"twice", Twice},
                 {"no_room", NoRoom}, {"failed_move", FailedMove}};
    for (const auto& c : cases)
        if (std::strcmp(name, c.name) == 0) {
            c.run();
            return failures == 0 ? 0 : 1;
        }
    std::printf("usage: word_table_test counts|stale_memory|twice|no_room|failed_move\n");
    return 2;
}
