// A header for the check of the API reference: each declaration named
// Missing... lacks a comment of its own in one of the ways the check must
// see; each named Documented... has one.
#ifndef UNDOCUMENTED_H
#define UNDOCUMENTED_H

// ---- A heading, followed by a blank line: it documents nothing

int MissingAfterHeading();

// A comment directly above.
inline int DocumentedAbove()
{
    // A comment inside a body documents nothing after it.
    return 0;
}
int MissingAfterBody();

// One comment above two functions of different names documents the first.
int DocumentedFirst();
int MissingSecond();

// One comment above overloads of one name documents each.
int DocumentedOverload(int value);
int DocumentedOverload(long value);

// A struct with a comment.
struct DocumentedFields {
    int documentedField;   // a trailing comment
    int missingField;
};

class MissingClass {
public:
    // A member with a comment.
    void documentedMember();
    void missingMember();
};

#endif
