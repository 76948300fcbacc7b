#pragma once
// The decoded strings of one text patch load. Strings are written straight into
// large blocks and stay at their address until the pool is cleared, so the
// attribute lists can point into it without copying.

#include <cstddef>
#include <memory>
#include <vector>

class Ts2StringPool {
public:
    static constexpr size_t kBlockSize = 262144;
    // Hostile text may hold one endless string: the pool refuses to grow past this.
    static constexpr size_t kDefaultLimit = size_t{1} << 30;

    Ts2StringPool() = default;
    Ts2StringPool(const Ts2StringPool&) = delete;
    Ts2StringPool& operator=(const Ts2StringPool&) = delete;

    // Frees every block and allocates a fresh first one.
    void Reset();
    // Frees every block.
    void Clear();

    void SetLimit(size_t bytes) { limit_ = bytes; }
    size_t AllocatedBytes() const { return allocated_; }
    size_t BlockCount() const { return blocks_.size(); }

    // A string is begun, appended to and finished; the append is false when the
    // string would take the pool past its limit (the string so far stays open).
    void Begin();
    bool Append(const char* text, size_t length);
    bool Append(char c) { return Append(&c, 1); }
    // Terminates the open string; its address.
    const char* Finish();
    size_t OpenLength() const { return used_ - start_; }

private:
    bool Grow(size_t needed);

    std::vector<std::unique_ptr<char[]>> blocks_;
    char* block_ = nullptr;
    size_t size_ = 0;
    size_t used_ = 0;
    size_t start_ = 0;
    size_t allocated_ = 0;
    size_t limit_ = kDefaultLimit;
};
