// The benchmark's element types: plain records of exactly their size in
// bytes, with no members of meaning.
#ifndef ITEMS_H
#define ITEMS_H

#include <stdint.h>

struct Item10 {
    uint8_t bytes[10];
};
struct Item100 {
    uint8_t bytes[100];
};
struct Item1000 {
    uint8_t bytes[1000];
};
struct Item10000 {
    uint8_t bytes[10000];
};

static_assert(sizeof(Item10) == 10 && sizeof(Item100) == 100 && sizeof(Item1000) == 1000 &&
                  sizeof(Item10000) == 10000,
              "items carry no extra bytes");

#endif
