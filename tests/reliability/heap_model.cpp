#include "heap_model.h"

#include <cstring>
#include <iterator>

#include "standin_view.h"

void HeapModel::allocated(int32_t payload, int32_t size, bool fill)
{
    Block block = {size, fill, {}};
    if (fill) {
        StandInMemory& emb = EmbBytes();
        ++salt;
        block.bytes.resize(static_cast<size_t>(size));
        for (int32_t i = 0; i < size; ++i)
            block.bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(salt * 37u + i * 11u + 1u);
        if (size > 0 && static_cast<size_t>(payload) + block.bytes.size() <= emb.size())
            std::memcpy(emb.data() + payload, block.bytes.data(), block.bytes.size());
    }
    blocks[payload] = block;
}

void HeapModel::freed(int32_t payload)
{
    blocks.erase(payload);
}

int32_t HeapModel::nth(size_t n) const
{
    auto it = blocks.begin();
    std::advance(it, static_cast<long>(n % blocks.size()));
    return it->first;
}

std::vector<std::string> HeapModel::check() const
{
    std::vector<std::string> problems;
    std::vector<HeaderView> headers;
    const std::string walk = WalkHeapHeaders(headers);
    if (!walk.empty())
        problems.push_back(walk);

    std::map<int32_t, int32_t> inUse;
    for (const HeaderView& h : headers)
        if (h.isFree == 0)
            inUse[h.offset + 6] = h.payloadSize;
    for (const auto& [payload, block] : blocks) {
        auto found = inUse.find(payload);
        if (found == inUse.end()) {
            problems.push_back("payload at " + std::to_string(payload) + " is no longer in use");
            continue;
        }
        if (found->second != block.size)
            problems.push_back("payload at " + std::to_string(payload) + " has size " +
                               std::to_string(found->second) + ", not " + std::to_string(block.size));
        inUse.erase(found);
        if (!block.filled || block.size == 0)
            continue;
        const StandInMemory& emb = EmbBytes();
        if (static_cast<size_t>(payload) + block.bytes.size() > emb.size() ||
            std::memcmp(emb.data() + payload, block.bytes.data(), block.bytes.size()) != 0)
            problems.push_back("payload at " + std::to_string(payload) + " of " +
                               std::to_string(block.size) + " bytes changed");
    }
    for (const auto& [payload, size] : inUse)
        problems.push_back("a block nobody holds is in use: payload " + std::to_string(payload) +
                           " of " + std::to_string(size));
    return problems;
}
