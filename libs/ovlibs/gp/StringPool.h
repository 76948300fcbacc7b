#pragma once
// Process-wide interning of texts: every distinct text is stored once for the
// life of the process, and its entry's address serves as a stable handle that
// carries the text's hash. Safe for concurrent use.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace OV::GP {

class StringPool;

// One link of a bucket's circular chain; the bucket heads are links too.
struct StringPoolLink {
    StringPoolLink* next = nullptr;
};

// A pool entry. Immutable once published; never freed before process exit.
class InternedString : private StringPoolLink {
public:
    const std::string& text() const { return text_; }
    const char* c_str() const { return text_.c_str(); }
    uint64_t hash() const { return hash_; }

private:
    friend class StringPool;
    InternedString(std::string_view text, uint64_t hash) : text_(text), hash_(hash) {}

    std::string text_;
    uint64_t hash_;
};

class StringPool {
public:
    static constexpr size_t kBucketCount = 4096;

    static StringPool& instance();

    // The entry of the text, inserted when new.
    const InternedString* intern(std::string_view text);
    // How many texts have been added.
    size_t size();

    StringPool(const StringPool&) = delete;
    StringPool& operator=(const StringPool&) = delete;

private:
    StringPool();
    ~StringPool() = delete; // lives until process exit, so handles never dangle

    // Each head starts a circular chain; an empty bucket points to itself.
    StringPoolLink buckets_[kBucketCount];
    size_t size_ = 0;
    std::mutex mutex_;
};

// Two calls with equal texts return the same handle. Texts are matched as C
// strings: bytes after an embedded NUL do not take part in the comparison.
const InternedString* internString(std::string_view text);

} // namespace OV::GP
