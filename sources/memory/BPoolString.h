#pragma once
// The engine's owned C string. Its buffer comes from the string's pool (64-byte
// aligned) or the heap, in size classes of 16, 32, 64 and 128 bytes so that most
// assignments reuse it; longer texts get exactly length + 1 bytes (class 4).

#include <cstddef>
#include <cstdint>

class BPoolMem;

class BPoolString {
public:
    // Size classes: 0..3 are buffers of 16, 32, 64 and 128 bytes; 4 is no
    // buffer, or one that is never reused for another text.
    static constexpr int32_t kNoClass = 4;
    static constexpr size_t kFormatLimit = 131071;

    BPoolString() = default;
    // A heap string holding a copy.
    BPoolString(const char* text);
    // A heap string: the source's pool is not taken over.
    BPoolString(const BPoolString& other);
    BPoolString(BPoolString&& other) noexcept;
    // Frees the buffer; the pool stays.
    ~BPoolString();

    BPoolString& operator=(const BPoolString& other);
    BPoolString& operator=(BPoolString&& other) noexcept;
    // Reuses the buffer when the text fits its class, else takes a new one.
    BPoolString& operator=(const char* text);
    BPoolString& operator+=(const char* text);
    BPoolString& operator+=(const BPoolString& other);

    // A pool for later buffers (null: the heap). Only while the string has no
    // buffer, so that a buffer always goes back where it came from.
    bool SetPool(BPoolMem* pool);
    BPoolMem* GetPool() const { return pool_; }

    // The text or null; c_str() gives "" for no buffer.
    const char* GetData() const { return data_; }
    char* GetData() { return data_; }
    const char* c_str() const { return data_ != nullptr ? data_ : ""; }
    int32_t GetSizeClass() const { return sizeClass_; }
    int64_t GetLength() const;
    bool IsEmpty() const { return data_ == nullptr || data_[0] == '\0'; }

    // A new buffer by the sizing rule with a copy of the text; null leaves the
    // string without buffer. Expects no buffer to be held (callers clear first).
    void Assign(const char* text);
    // Copies the other's text (itself: nothing). Reuses the buffer only when the
    // other's class is strictly lower than this one's; otherwise takes the other's
    // class. The pool does not change.
    void CopyFrom(const BPoolString& other);
    void Clear();
    // Hands the buffer to the caller (who frees it with FreeBuffer of a string on
    // the same pool, or with free() for the heap) and leaves the string empty.
    char* Detach();

    // Zeroed buffer from the pool or the heap; null on failure.
    char* AllocBuffer(size_t bytes) const;
    void FreeBuffer(char* buffer) const;

    // Offset of the first occurrence of the pattern, searching from 0 when start
    // is 0 and from start + 1 otherwise; -1 when not found or without text.
    int64_t Find(const char* pattern, int64_t start = 0) const;
    // The character at the position (-1: the last one); 0 when out of range.
    char CharAt(int64_t position) const;
    void ReplaceWhitespace();
    // Heap strings with the first or the last n characters (n is clamped to
    // the length); a string without text gives one without buffer.
    BPoolString Left(int64_t n) const;
    BPoolString Right(int64_t n) const;
    // Drops every '.'; the text moves to an exact-size buffer of the same pool.
    void RemoveDots();
    // Whether `part` occurs in `text`; without caseSensitive both compare
    // upper-cased. Null texts contain nothing and are in nothing.
    static bool Contains(const char* text, const char* part, bool caseSensitive);
    // Byte-wise unsigned order of the texts: 1 equal, 0 when a is greater,
    // -256 when a is smaller. A string without text is smaller than any text
    // (the empty one included) and equal to another without text.
    static int32_t Compare(const BPoolString& a, const BPoolString& b);

    // printf-style; the result is cut at kFormatLimit characters.
    void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // "%.2f GB" above 2^29 (unless noGigabytes), "%.2f MB" above 2^19, "%.2f kB"
    // above 1024, else the whole number.
    void FormatByteSize(double value, bool noGigabytes = false);
    // "%.1fms" below half a second, "%dm%.1fs" from a minute on, else "%.2fs".
    void FormatDuration(float seconds);
    // "%5.1fk" of value / 1000 from 1000 on, "%5.1f" from 1 on, else "%5.2f".
    void FormatWithKiloSuffix(float value);
    // The same text into a caller's buffer (snprintf rules); returns the length
    // of the full text.
    static int FormatWithKiloSuffix(char* buffer, size_t size, float value);

    // The class whose buffer holds `bytes` (text length + 1), 4 above 128.
    static int32_t ClassFor(size_t bytes);
    static size_t ClassBytes(int32_t sizeClass);

private:
    bool HoldsText(const char* text) const;
    void AssignOwnedCopy(const char* text);

    BPoolMem* pool_ = nullptr;
    char* data_ = nullptr;
    int32_t sizeClass_ = kNoClass;
};
