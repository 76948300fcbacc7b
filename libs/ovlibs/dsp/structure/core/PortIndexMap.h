#pragma once
// Which port indices the inserted pins of one direction hold in a
// structure, so that a new pin finds the lowest free one without walking
// the list. The first 64 indices are held in place, so the usual pin insert
// allocates nothing; higher ones grow by whole words of 64.

#include <bit>
#include <cstdint>
#include <vector>

namespace OV::SD {

class PortIndexMap {
public:
    bool taken(uint32_t index) const
    {
        const size_t word = index / 64;
        return word < wordCount() && (wordAt(word) & bit(index)) != 0;
    }
    void mark(uint32_t index)
    {
        const size_t word = index / 64;
        if (word >= wordCount())
            more_.resize(word, 0);
        wordAt(word) |= bit(index);
    }
    void release(uint32_t index)
    {
        if (const size_t word = index / 64; word < wordCount())
            wordAt(word) &= ~bit(index);
    }
    uint32_t lowestFree() const
    {
        for (size_t word = 0; word < wordCount(); ++word)
            if (wordAt(word) != ~uint64_t{0})
                return static_cast<uint32_t>(word * 64 + static_cast<size_t>(std::countr_one(wordAt(word))));
        return static_cast<uint32_t>(wordCount() * 64);
    }

private:
    static uint64_t bit(uint32_t index) { return uint64_t{1} << (index % 64); }
    size_t wordCount() const { return 1 + more_.size(); }
    uint64_t& wordAt(size_t word) { return word == 0 ? first_ : more_[word - 1]; }
    uint64_t wordAt(size_t word) const { return word == 0 ? first_ : more_[word - 1]; }

    uint64_t first_ = 0;
    std::vector<uint64_t> more_;
};

} // namespace OV::SD
