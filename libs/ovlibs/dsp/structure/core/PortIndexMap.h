#pragma once
// Which port indices the inserted pins of one direction hold in a
// structure, so that a new pin finds the lowest free one without walking
// the list. Grows by whole words of 64 indices as higher ones are taken.

#include <bit>
#include <cstdint>
#include <vector>

namespace OV::SD {

class PortIndexMap {
public:
    bool taken(uint32_t index) const
    {
        const size_t word = index / 64;
        return word < words_.size() && (words_[word] & bit(index)) != 0;
    }
    void mark(uint32_t index)
    {
        const size_t word = index / 64;
        if (word >= words_.size())
            words_.resize(word + 1, 0);
        words_[word] |= bit(index);
    }
    void release(uint32_t index)
    {
        if (const size_t word = index / 64; word < words_.size())
            words_[word] &= ~bit(index);
    }
    uint32_t lowestFree() const
    {
        for (size_t word = 0; word < words_.size(); ++word)
            if (words_[word] != ~uint64_t{0})
                return static_cast<uint32_t>(word * 64 + static_cast<size_t>(std::countr_one(words_[word])));
        return static_cast<uint32_t>(words_.size() * 64);
    }

private:
    static uint64_t bit(uint32_t index) { return uint64_t{1} << (index % 64); }
    std::vector<uint64_t> words_;
};

} // namespace OV::SD
