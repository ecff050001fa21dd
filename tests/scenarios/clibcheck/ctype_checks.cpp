// <ctype.h> in the C locale, for every value from EOF to 255, against ASCII's
// classes written out here.
#include <ctype.h>
#include <stdio.h>

#include "check.h"
#include "clibcheck.h"

namespace {

// Compares the <ctype.h> classifiers and the two case conversions with ASCII ranges spelled out in
// small predicates, which never call the library. RunCtypeChecks derives the remaining classes
// from these predicates and makes one check per value, then one on the number of wrong values.
bool Upper(int c) { return c >= 'A' && c <= 'Z'; }
bool Lower(int c) { return c >= 'a' && c <= 'z'; }
bool Digit(int c) { return c >= '0' && c <= '9'; }
bool Space(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
// The lower bound keeps EOF, which is negative, out of the control characters.
bool Control(int c) { return (c >= 0 && c < 32) || c == 127; }
bool Printing(int c) { return c >= 32 && c < 127; }

}  // namespace

void RunCtypeChecks()
{
    CheckGroup("ctype, EOF to 255");
    int32_t wrong = 0;
    // EOF is the one negative value these functions accept, so the loop starts there and c stays
    // an int.
    for (int c = EOF; c <= 255; ++c) {
        const bool alpha = Upper(c) || Lower(c);
        const bool hex = Digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        const bool graph = Printing(c) && c != ' ';
        const bool punct = graph && !alpha && !Digit(c);
        const int upper = Lower(c) ? c - 'a' + 'A' : c;
        const int lower = Upper(c) ? c - 'A' + 'a' : c;
        // A classifier may return any nonzero value for true, hence the comparisons with 0.
        const bool right = (isalpha(c) != 0) == alpha && (isupper(c) != 0) == Upper(c) &&
                           (islower(c) != 0) == Lower(c) && (isdigit(c) != 0) == Digit(c) &&
                           (isxdigit(c) != 0) == hex && (isalnum(c) != 0) == (alpha || Digit(c)) &&
                           (isspace(c) != 0) == Space(c) && (isblank(c) != 0) == (c == ' ' || c == '\t') &&
                           (iscntrl(c) != 0) == Control(c) && (isprint(c) != 0) == Printing(c) &&
                           (isgraph(c) != 0) == graph && (ispunct(c) != 0) == punct &&
                           toupper(c) == upper && tolower(c) == lower;
        if (!CHECK(right))
            TheConsole() << "  at " << int32_t{c} << "\n";
        wrong += right ? 0 : 1;
    }
    CHECK_EQ(wrong, 0);
}
