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
    static constexpr int32_t kWords = kBits / 64;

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
    // The interface's tick: raised ^= seen, then seen = raised. One atomic
    // XOR per word, so a bit set while the roll runs stays raised for the
    // next tick instead of being overwritten.
    void Roll(uint64_t (&seen)[kWords])
    {
        for (int32_t w = 0; w < kWords; ++w) {
            const uint64_t before = words_[w].fetch_xor(seen[w], std::memory_order_acq_rel);
            seen[w] = before ^ seen[w];
        }
    }
    void Clear()
    {
        for (auto& word : words_)
            word.store(0, std::memory_order_relaxed);
    }

private:
    std::atomic<uint64_t> words_[kWords] = {};
};
