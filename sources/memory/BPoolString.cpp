/*
 * Implements a string that owns one zero-terminated buffer, taken from a pool when one is set and
 * from the heap otherwise, plus a size class telling how much may be written into it. Assigning
 * and appending first try to write in place, which the class must permit; otherwise they take a
 * new buffer through AllocBuffer and release the old one through FreeBuffer. Buffer and class have
 * to change together, since a wrong class would allow writes past the end. The formatters build
 * their text in separate storage first and then store it.
 */
#include "memory/BPoolString.h"

#include "memory/BPoolMem.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr size_t kPoolAlignment = 64;

// Rounds a request up to its full class, so the recorded class states the real capacity: 20 bytes
// become 32, while 200 bytes stay 200.
size_t bufferBytesFor(size_t bytes)
{
    const int32_t sizeClass = BPoolString::ClassFor(bytes);
    return sizeClass < BPoolString::kNoClass ? BPoolString::ClassBytes(sizeClass) : bytes;
}

} // namespace

int32_t BPoolString::ClassFor(size_t bytes)
{
    if (bytes <= 16)
        return 0;
    if (bytes <= 32)
        return 1;
    if (bytes <= 64)
        return 2;
    if (bytes <= 128)
        return 3;
    return kNoClass;
}

size_t BPoolString::ClassBytes(int32_t sizeClass)
{
    return sizeClass >= 0 && sizeClass < kNoClass ? size_t{16} << sizeClass : 0;
}

BPoolString::BPoolString(const char* text)
{
    Assign(text);
}

BPoolString::BPoolString(const BPoolString& other)
{
    CopyFrom(other);
}

BPoolString::BPoolString(BPoolString&& other) noexcept
    : pool_(other.pool_), data_(other.data_), sizeClass_(other.sizeClass_)
{
    other.data_ = nullptr;
    other.sizeClass_ = kNoClass;
}

BPoolString::~BPoolString()
{
    Clear();
}

BPoolString& BPoolString::operator=(const BPoolString& other)
{
    CopyFrom(other);
    return *this;
}

BPoolString& BPoolString::operator=(BPoolString&& other) noexcept
{
    if (this == &other)
        return *this;
    // A buffer can only change hands between strings on the same pool.
    if (pool_ != other.pool_) {
        CopyFrom(other);
        return *this;
    }
    Clear();
    data_ = other.data_;
    sizeClass_ = other.sizeClass_;
    other.data_ = nullptr;
    other.sizeClass_ = kNoClass;
    return *this;
}

bool BPoolString::HoldsText(const char* text) const
{
    if (data_ == nullptr || text == nullptr)
        return false;
    // std::less_equal orders unrelated pointers too, which the built-in comparison does not
    // guarantee. The terminator's address counts as held, since a pointer there is an empty text
    // inside the buffer.
    const std::less_equal<const char*> lessEqual;
    return lessEqual(data_, text) && lessEqual(text, data_ + std::strlen(data_));
}

BPoolString& BPoolString::operator=(const char* text)
{
    // A text inside this buffer would overlap the memcpy or be freed by Clear before it is read,
    // so it is copied out first and the call repeats with the copy.
    if (HoldsText(text)) {
        const std::string copy(text);
        return *this = copy.c_str();
    }
    if (text != nullptr && sizeClass_ < kNoClass) {
        const size_t bytes = std::strlen(text) + 1;
        // Any class at least as large will do: a class 2 buffer (64 bytes) takes a 20-byte text as
        // it is.
        if (bytes <= 128 && sizeClass_ >= ClassFor(bytes)) {
            std::memcpy(data_, text, bytes);
            return *this;
        }
    }
    Clear();
    Assign(text);
    return *this;
}

BPoolString& BPoolString::operator+=(const char* text)
{
    if (text == nullptr || *text == '\0')
        return *this;
    if (HoldsText(text)) {
        const std::string copy(text);
        return *this += copy.c_str();
    }
    const size_t length = data_ != nullptr ? std::strlen(data_) : 0;
    const size_t added = std::strlen(text);
    const size_t bytes = length + added + 1;
    if (sizeClass_ < kNoClass && bytes <= ClassBytes(sizeClass_)) {
        std::memcpy(data_ + length, text, added + 1);
        return *this;
    }
    // The new buffer is filled before the old one is released, because the old text is still the
    // source and must survive a failed allocation. Ten characters plus nine need 20 bytes, so a
    // 16-byte buffer gives way to one of 32 and class 1.
    char* buffer = AllocBuffer(bufferBytesFor(bytes));
    if (buffer == nullptr)
        return *this; // the text stays as it was
    if (length > 0)
        std::memcpy(buffer, data_, length);
    std::memcpy(buffer + length, text, added + 1);
    FreeBuffer(data_);
    data_ = buffer;
    sizeClass_ = ClassFor(bytes);
    return *this;
}

BPoolString& BPoolString::operator+=(const BPoolString& other)
{
    return *this += other.data_;
}

bool BPoolString::SetPool(BPoolMem* pool)
{
    if (data_ != nullptr)
        return false;
    pool_ = pool;
    return true;
}

int64_t BPoolString::GetLength() const
{
    return data_ != nullptr ? static_cast<int64_t>(std::strlen(data_)) : 0;
}

char* BPoolString::AllocBuffer(size_t bytes) const
{
    if (pool_ == nullptr)
        return static_cast<char*>(std::calloc(1, bytes));
    void* buffer = pool_->Alloc(bytes, kPoolAlignment);
    if (buffer != nullptr)
        std::memset(buffer, 0, bytes);
    return static_cast<char*>(buffer);
}

void BPoolString::FreeBuffer(char* buffer) const
{
    if (buffer == nullptr)
        return;
    // The current pool decides the route, which is correct only because SetPool refuses to change
    // it while a buffer is held.
    if (pool_ != nullptr)
        pool_->Free(buffer);
    else
        std::free(buffer);
}

void BPoolString::AssignOwnedCopy(const char* text)
{
    const size_t bytes = std::strlen(text) + 1;
    char* buffer = AllocBuffer(bufferBytesFor(bytes));
    if (buffer == nullptr)
        return; // reads as empty; the pool has told the user
    std::memcpy(buffer, text, bytes);
    data_ = buffer;
    sizeClass_ = ClassFor(bytes);
}

void BPoolString::Assign(const char* text)
{
    if (HoldsText(text)) {
        const std::string copy(text);
        Clear();
        AssignOwnedCopy(copy.c_str());
        return;
    }
    // A buffer still held would be lost: give it back first.
    Clear();
    if (text != nullptr)
        AssignOwnedCopy(text);
}

void BPoolString::CopyFrom(const BPoolString& other)
{
    if (&other == this)
        return;
    // Reuse needs a strictly lower source class, for instance class 1 into class 2: at most 32
    // bytes go into 64. Equal classes take a new buffer, and so does a class 4 source, because its
    // class says nothing about its length.
    if (sizeClass_ < kNoClass && other.sizeClass_ < kNoClass && other.sizeClass_ < sizeClass_ &&
        other.data_ != nullptr) {
        std::strcpy(data_, other.data_);
        return;
    }
    // The old text goes before the allocation, so a failure leaves the string empty, whereas a
    // failed append keeps its text.
    Clear();
    if (other.data_ == nullptr)
        return;
    const size_t bytes = std::strlen(other.data_) + 1;
    // Taking over the source's class requires its full class size as well. A class 4 source is
    // sized by its text and the copy stays class 4, so later assignments do not reuse that buffer.
    const size_t bufferBytes = other.sizeClass_ < kNoClass ? ClassBytes(other.sizeClass_) : bufferBytesFor(bytes);
    char* buffer = AllocBuffer(bufferBytes);
    if (buffer == nullptr)
        return;
    std::memcpy(buffer, other.data_, bytes);
    data_ = buffer;
    sizeClass_ = other.sizeClass_;
}

void BPoolString::Clear()
{
    FreeBuffer(data_);
    data_ = nullptr;
    sizeClass_ = kNoClass;
}

char* BPoolString::Detach()
{
    char* buffer = data_;
    data_ = nullptr;
    sizeClass_ = kNoClass;
    return buffer;
}

int64_t BPoolString::Find(const char* pattern, int64_t start) const
{
    if (data_ == nullptr || pattern == nullptr)
        return -1;
    const int64_t length = GetLength();
    // A start above 0 is taken as the previous hit, so a loop can pass the last result back: start
    // 3 searches from offset 4, while 0 or a negative start searches from the beginning.
    const int64_t from = start <= 0 ? 0 : start + 1;
    if (from > length)
        return -1;
    const char* found = std::strstr(data_ + from, pattern);
    return found != nullptr ? found - data_ : -1;
}

char BPoolString::CharAt(int64_t position) const
{
    const int64_t length = GetLength();
    if (length == 0)
        return 0;
    if (position == -1)
        return data_[length - 1];
    if (position < 0 || position >= length)
        return 0;
    return data_[position];
}

void BPoolString::ReplaceWhitespace()
{
    if (data_ == nullptr)
        return;
    for (char* c = data_; *c != '\0'; ++c)
        if (std::isspace(static_cast<unsigned char>(*c)))
            *c = '_';
}

BPoolString BPoolString::Left(int64_t n) const
{
    BPoolString result;
    if (IsEmpty())
        return result;
    const int64_t length = GetLength();
    const int64_t kept = std::clamp<int64_t>(n, 0, length);
    result = std::string(data_, static_cast<size_t>(kept)).c_str();
    return result;
}

BPoolString BPoolString::Right(int64_t n) const
{
    BPoolString result;
    if (IsEmpty())
        return result;
    const int64_t length = GetLength();
    const int64_t kept = std::clamp<int64_t>(n, 0, length);
    result = data_ + (length - kept);
    return result;
}

void BPoolString::RemoveDots()
{
    if (data_ == nullptr)
        return;
    std::string kept(data_);
    kept.erase(std::remove(kept.begin(), kept.end(), '.'), kept.end());
    char* buffer = AllocBuffer(kept.size() + 1);
    if (buffer == nullptr)
        return; // the text stays as it was
    std::memcpy(buffer, kept.c_str(), kept.size() + 1);
    FreeBuffer(data_);
    data_ = buffer;
    // An exact buffer must not claim a class: "1.2.3" becomes "123" in 4 bytes, and class 0 would
    // let a later assignment write 16.
    sizeClass_ = kNoClass;
}

int32_t BPoolString::Compare(const BPoolString& a, const BPoolString& b)
{
    constexpr int32_t kEqual = 1;
    constexpr int32_t kGreater = 0;
    constexpr int32_t kSmaller = -256;
    if (a.data_ == nullptr || b.data_ == nullptr)
        return a.data_ == b.data_ ? kEqual : a.data_ == nullptr ? kSmaller : kGreater;
    const int order = std::strcmp(a.data_, b.data_); // compares as unsigned char
    return order == 0 ? kEqual : order > 0 ? kGreater : kSmaller;
}

bool BPoolString::Contains(const char* text, const char* part, bool caseSensitive)
{
    if (text == nullptr || part == nullptr)
        return false;
    if (caseSensitive)
        return std::strstr(text, part) != nullptr;
    const auto upper = [](const char* source) {
        std::string copy(source);
        for (char& c : copy)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return copy;
    };
    return std::strstr(upper(text).c_str(), upper(part).c_str()) != nullptr;
}

void BPoolString::Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // The measuring pass consumes its argument list, so it works on a copy and leaves args for the
    // second pass.
    va_list measure;
    va_copy(measure, args);
    const int needed = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (needed < 0) {
        va_end(args);
        *this = "";
        return;
    }
    const size_t length = std::min(static_cast<size_t>(needed), kFormatLimit);
    // Formatting into separate storage lets an argument point into this string's own text, which
    // stays intact until the assignment at the end.
    std::vector<char> text(length + 1);
    std::vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
    *this = text.data();
}

void BPoolString::FormatByteSize(double value, bool noGigabytes)
{
    char text[64];
    // GB and MB start at half their unit, so 600000 prints as "0.57 MB", but kB starts only above
    // 1024. With noGigabytes, 2147483648 prints as "2048.00 MB".
    if (!noGigabytes && value > 536870912.0) {
        std::snprintf(text, sizeof text, "%.2f GB", value / 1073741824.0);
    } else if (value > 524288.0) {
        std::snprintf(text, sizeof text, "%.2f MB", value / 1048576.0);
    } else if (value > 1024.0) {
        std::snprintf(text, sizeof text, "%.2f kB", value / 1024.0);
    } else {
        // Small and negative counts print whole; out-of-range values are clamped.
        const double whole = std::isnan(value) ? 0.0 : std::max(std::trunc(value), static_cast<double>(INT_MIN));
        std::snprintf(text, sizeof text, "%d", static_cast<int>(whole));
    }
    Clear();
    Assign(text);
}

void BPoolString::FormatDuration(float seconds)
{
    char text[64];
    // Written as a negation so that NaN takes this branch as well and never reaches the integer
    // conversion below. 0.25 gives "250.0ms".
    if (!(seconds >= 0.5f)) {
        std::snprintf(text, sizeof text, "%.1fms", seconds * 1000.0);
    } else if (seconds >= 60.0f) {
        const float minutesValue = std::trunc(seconds * (1.0f / 60.0f));
        // Converting a float beyond int's range is undefined, hence the cap. For 90.5 seconds
        // minutes is 1 and rest is 30.5, giving "1m30.5s".
        const int minutes = minutesValue >= static_cast<float>(INT_MAX) ? INT_MAX : static_cast<int>(minutesValue);
        const float rest = seconds - static_cast<float>(minutes) * 60.0f;
        std::snprintf(text, sizeof text, "%dm%.1fs", minutes, static_cast<double>(rest));
    } else {
        std::snprintf(text, sizeof text, "%.2fs", static_cast<double>(seconds));
    }
    *this = text;
}

int BPoolString::FormatWithKiloSuffix(char* buffer, size_t size, float value)
{
    // The number is padded to five characters and the suffix comes on top, so 1500 prints as "
    // 1.5k" and 12.34 as " 12.3". Negative values fall through to the last format.
    if (value >= 1000.0f)
        return std::snprintf(buffer, size, "%5.1fk", value * 0.001);
    if (value >= 1.0f)
        return std::snprintf(buffer, size, "%5.1f", static_cast<double>(value));
    return std::snprintf(buffer, size, "%5.2f", static_cast<double>(value));
}

void BPoolString::FormatWithKiloSuffix(float value)
{
    char text[64];
    FormatWithKiloSuffix(text, sizeof text, value);
    *this = text;
}
