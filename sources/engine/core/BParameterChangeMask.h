#pragma once
// One bit per engine parameter id that changed since the user interface last
// looked. Set from any thread (the audio thread included) without locks; the
// interface takes the bits it has seen.

#include <atomic>
#include <cstdint>

class BParameterChangeMask {
public:
    // Ids 0..1023: every engine and editing parameter; script controls live
    // above and are reported through their own path.
    static constexpr int32_t kBits = 1024;

    void Set(int32_t id)
    {
        if (id < 0 || id >= kBits)
            return;
        words_[id / 64].fetch_or(uint64_t(1) << (id % 64), std::memory_order_relaxed);
    }
    bool Test(int32_t id) const
    {
        if (id < 0 || id >= kBits)
            return false;
        return (words_[id / 64].load(std::memory_order_relaxed) >> (id % 64)) & 1u;
    }
    // True when the bit was set; clears it.
    bool Take(int32_t id)
    {
        if (id < 0 || id >= kBits)
            return false;
        const uint64_t bit = uint64_t(1) << (id % 64);
        return (words_[id / 64].fetch_and(~bit, std::memory_order_relaxed) & bit) != 0;
    }
    bool Any() const
    {
        for (const auto& word : words_)
            if (word.load(std::memory_order_relaxed) != 0)
                return true;
        return false;
    }
    void Clear()
    {
        for (auto& word : words_)
            word.store(0, std::memory_order_relaxed);
    }

private:
    std::atomic<uint64_t> words_[kBits / 64] = {};
};
