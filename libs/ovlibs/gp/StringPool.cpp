#include "gp/StringPool.h"

#include "gp/CityHash.h"

#include <cstring>

namespace OV::GP {

namespace {

// Compares as NUL-terminated texts: up to the first difference or the first NUL.
bool equalAsCString(const std::string& entry, std::string_view text)
{
    const size_t entryLength = std::strlen(entry.c_str());
    const size_t nul = text.find('\0');
    const std::string_view bounded = nul == std::string_view::npos ? text : text.substr(0, nul);
    return std::string_view(entry.c_str(), entryLength) == bounded;
}

} // namespace

StringPool::StringPool()
{
    for (StringPoolLink& head : buckets_)
        head.next = &head;
}

StringPool& StringPool::instance()
{
    // Never destroyed: handles held by other static objects stay valid during exit.
    static StringPool* pool = new StringPool;
    return *pool;
}

const InternedString* StringPool::intern(std::string_view text)
{
    const uint64_t hash = CityHash64(text);
    StringPoolLink& head = buckets_[hash & (kBucketCount - 1)];

    std::lock_guard<std::mutex> lock(mutex_);
    for (StringPoolLink* link = head.next; link != &head; link = link->next) {
        auto* entry = static_cast<InternedString*>(link);
        if (equalAsCString(entry->text_, text))
            return entry;
    }
    auto* entry = new InternedString(text, hash);
    entry->next = head.next;
    head.next = entry;
    ++size_;
    return entry;
}

size_t StringPool::size()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return size_;
}

const InternedString* internString(std::string_view text)
{
    return StringPool::instance().intern(text);
}

} // namespace OV::GP
