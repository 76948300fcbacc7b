#pragma once
// A short name that an editing thread sets and any thread, the audio thread
// included, may copy out without a lock and without waiting. The text sits in
// fixed atomic words behind a sequence count: a writer makes the count odd,
// writes, makes it even; a reader that saw the count move copies again, a few
// times at most, and reads nothing when the name keeps changing under it.
// The setting thread also keeps a plain copy for its own reads (c_str).

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

class BPublishedName {
public:
    // Bytes of text kept, the terminating zero included; longer texts are cut
    // at a character boundary.
    static constexpr size_t kCapacity = 64;
    static constexpr int32_t kReadAttempts = 4;

    BPublishedName() = default;
    BPublishedName(const BPublishedName&) = delete;
    BPublishedName& operator=(const BPublishedName&) = delete;

    // Setting thread.
    BPublishedName& operator=(const char* text)
    {
        Set(text);
        return *this;
    }
    void Set(const char* text)
    {
        const char* source = text != nullptr ? text : "";
        char next[kCapacity] = {};
        std::memcpy(next, source, CutLength(source));
        std::memcpy(own_, next, kCapacity);
        sequence_.fetch_add(1, std::memory_order_acq_rel);
        for (size_t w = 0; w < kWords; ++w) {
            uint64_t word = 0;
            std::memcpy(&word, next + w * sizeof word, sizeof word);
            words_[w].store(word, std::memory_order_relaxed);
        }
        sequence_.fetch_add(1, std::memory_order_release);
    }
    // Setting thread: exchanges the two names.
    void Swap(BPublishedName& other)
    {
        char mine[kCapacity];
        std::memcpy(mine, own_, kCapacity);
        Set(other.own_);
        other.Set(mine);
    }
    // The setting thread's own view.
    const char* c_str() const { return own_; }
    bool IsEmpty() const { return own_[0] == 0; }

    // Any thread: copies the name into out (at most size - 1 bytes and a
    // zero). False, with out empty, when the name changed during every attempt.
    bool Read(char* out, size_t size) const
    {
        if (size == 0)
            return false;
        char copy[kCapacity];
        for (int32_t attempt = 0; attempt < kReadAttempts; ++attempt) {
            const uint32_t before = sequence_.load(std::memory_order_acquire);
            if ((before & 1u) != 0)
                continue;
            for (size_t w = 0; w < kWords; ++w) {
                const uint64_t word = words_[w].load(std::memory_order_relaxed);
                std::memcpy(copy + w * sizeof word, &word, sizeof word);
            }
            std::atomic_thread_fence(std::memory_order_acquire);
            if (sequence_.load(std::memory_order_relaxed) != before)
                continue;
            copy[kCapacity - 1] = 0;
            const size_t length = std::min(std::strlen(copy), size - 1);
            std::memcpy(out, copy, length);
            out[length] = 0;
            return true;
        }
        out[0] = 0;
        return false;
    }

private:
    static constexpr size_t kWords = kCapacity / sizeof(uint64_t);
    static_assert(kCapacity % sizeof(uint64_t) == 0);

    // The text's length within the capacity, never ending inside a UTF-8 sequence.
    static size_t CutLength(const char* text)
    {
        size_t length = std::strlen(text);
        if (length < kCapacity)
            return length;
        length = kCapacity - 1;
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0u) == 0x80u)
            --length;
        return length;
    }

    std::atomic<uint32_t> sequence_{0};
    std::atomic<uint64_t> words_[kWords] = {};
    char own_[kCapacity] = {};
};
