#pragma once

#include <atomic>
#include <cstdint>

// Counts every change of what a rack slot plays or of the buses a program
// feeds, in any engine: while the count stands still, the meters' walk of a
// block at rest has nothing new to take.
class BPlayingChanges {
public:
    static uint32_t Count() { return count_.load(std::memory_order_acquire); }
    // After the change: a reader that sees the count sees what changed.
    static void Note() { count_.fetch_add(1, std::memory_order_release); }

private:
    static inline std::atomic<uint32_t> count_{0};
};

// A field that helps pick what a slot plays or meters: every write of it
// counts as a playing change.
template <typename T> class BPlayingField {
public:
    explicit BPlayingField(T value) : value_(value) {}
    BPlayingField(const BPlayingField& other) = default;
    BPlayingField& operator=(T value)
    {
        value_ = value;
        BPlayingChanges::Note();
        return *this;
    }
    BPlayingField& operator=(const BPlayingField& other) { return *this = other.value_; }
    BPlayingField& operator|=(T bits) { return *this = T(value_ | bits); }
    operator T() const { return value_; }

private:
    T value_;
};
