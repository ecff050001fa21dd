// What the XMS heap must hold, kept beside it by a test: the payloads in use
// and the bytes their owners put there. The check reads the stand-in's copy
// of the EMB directly, not through the layer.
#ifndef HEAP_MODEL_H
#define HEAP_MODEL_H

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

class HeapModel {
public:
    // A payload the heap handed out. With fill, the model writes bytes of its
    // own into it (straight into the EMB) and expects them to stay; without,
    // the contents belong to someone else (an array) and are not checked.
    void allocated(int32_t payload, int32_t size, bool fill);
    void freed(int32_t payload);

    bool holds(int32_t payload) const { return blocks.count(payload) != 0; }
    int32_t sizeOf(int32_t payload) const { return blocks.at(payload).size; }
    size_t inUse() const { return blocks.size(); }
    // The n-th payload in use in address order (n taken modulo the count).
    int32_t nth(size_t n) const;

    // What is wrong, empty when the headers tile [0, heapTop) inside the EMB,
    // exactly the model's payloads are in use with their sizes, and every
    // filled payload still holds its bytes.
    std::vector<std::string> check() const;

private:
    struct Block {
        int32_t size;
        bool filled;
        std::vector<uint8_t> bytes;
    };
    std::map<int32_t, Block> blocks;
    uint32_t salt = 0;
};

#endif
