#pragma once
// The machinery every resource manager shares: an index of entries by id, each
// entry holding its resource while someone counts on it. UI thread only.

#include "gp/Stream.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace OV::VUX::DETAIL {

// A toolkit resource as a little-endian stream; null (and a line on the error
// output) when the executable has none.
std::unique_ptr<GP::Stream> openToolkitResource(uint32_t id, const std::string& typeName);

class ResourceManagerStatic {};

template <typename T> class ResourceEntry {
public:
    using Resource = T;

    ResourceEntry() = default;
    ResourceEntry(const ResourceEntry&) = delete;
    ResourceEntry& operator=(const ResourceEntry&) = delete;
    virtual ~ResourceEntry() = default;

    virtual void setResource(std::unique_ptr<T> resource) { resource_ = std::move(resource); }
    // A plain entry's properties are one word, kept for the index layout only.
    virtual bool readProperties(GP::Stream& stream)
    {
        stream.readUInt32();
        return stream.isGood();
    }
    virtual bool writeProperties(GP::Stream& stream) const
    {
        stream.writeUInt32(0);
        return stream.isGood();
    }

    T* resource() const { return resource_.get(); }
    void freeResource() { resource_.reset(); }

    // One use less; the last one (or none counted) frees the resource.
    void dropUse()
    {
        if (refCount > 0 && --refCount > 0) return;
        refCount = 0;
        freeResource();
    }

    int32_t refCount = 0;

private:
    std::unique_ptr<T> resource_;
};

template <typename Entry> class ResourceManagerBase : public ResourceManagerStatic {
public:
    using Resource = typename Entry::Resource;
    static constexpr uint32_t kIndexVersion = 3;

    ResourceManagerBase() = default;
    ResourceManagerBase(const ResourceManagerBase&) = delete;
    ResourceManagerBase& operator=(const ResourceManagerBase&) = delete;
    virtual ~ResourceManagerBase() { ResourceManagerBase::unloadAll(); }

    // Set 0 is the empty set. A missing index leaves the manager unloaded.
    virtual bool loadSet(uint32_t setId)
    {
        if (setId == 0) {
            loaded_ = true;
            return true;
        }
        auto stream = openToolkitResource(setId, indexType());
        loaded_ = stream != nullptr && readIndex(*stream);
        return loaded_;
    }

    // Adds a set's entries to a loaded manager; entries already present keep
    // their resource and count.
    virtual bool mergeSet(uint32_t setId)
    {
        if (!loaded_ || setId == 0) return false;
        auto stream = openToolkitResource(setId, indexType());
        return stream != nullptr && readIndex(*stream);
    }

    // Ends every entry whatever its count; references still held dangle, so
    // owners release theirs first.
    virtual void unloadAll()
    {
        if (!loaded_) return;
        entries_.clear();
        loaded_ = false;
    }

    // Null when the resource cannot be had; the count then stays as it was.
    virtual Resource* acquire(uint32_t id, int32_t flag = 0)
    {
        Entry& entry = entryFor(id);
        ++entry.refCount;
        if (entry.resource() != nullptr) return entry.resource();
        std::unique_ptr<Resource> resource = loadResource(entry, id, flag);
        if (resource == nullptr) {
            entry.dropUse();
            return nullptr;
        }
        entry.setResource(std::move(resource));
        return entry.resource();
    }

    // True when the resource was freed (or there was none to count).
    virtual bool release(uint32_t id)
    {
        const auto found = entries_.find(id);
        if (found == entries_.end()) return true;
        Entry& entry = *found->second;
        entry.dropUse();
        return entry.refCount == 0;
    }

    virtual bool readIndex(GP::Stream& stream)
    {
        const uint32_t version = stream.readUInt32();
        if (!stream.isGood()) return false;
        if (version <= 2) return true;
        const int32_t count = stream.readInt32();
        if (!stream.isGood() || count < 0) return false;
        for (int32_t i = 0; i < count; ++i) {
            const uint32_t id = stream.readUInt32();
            // A short index is refused rather than read as zeros.
            if (!stream.isGood()) return false;
            if (!entryFor(id).readProperties(stream)) return false;
        }
        return true;
    }

    virtual bool writeIndex(GP::Stream& stream) const
    {
        stream.writeUInt32(kIndexVersion);
        stream.writeInt32(static_cast<int32_t>(entries_.size()));
        for (const auto& [id, entry] : entries_) {
            stream.writeUInt32(id);
            entry->writeProperties(stream);
        }
        return stream.isGood();
    }

    virtual std::unique_ptr<Entry> createEntry() { return std::make_unique<Entry>(); }
    virtual std::unique_ptr<Resource> loadResource(Entry& entry, uint32_t id, int32_t flag) = 0;
    virtual std::string indexType() const = 0;

    // The entry of the id, made empty when none is there yet (also how a
    // set is built for writing its index).
    Entry& entryFor(uint32_t id)
    {
        Entry* entry = nullptr;
        addEntry(id, entry);
        return *entry;
    }

    // Hands out the id's entry; true when it had to be made (empty, no uses).
    bool addEntry(uint32_t id, Entry*& out)
    {
        auto found = entries_.find(id);
        const bool made = found == entries_.end();
        if (made) found = entries_.emplace(id, createEntry()).first;
        out = found->second.get();
        return made;
    }

    bool isLoaded() const { return loaded_; }
    // Null for an id no index or acquisition has named.
    Entry* findEntry(uint32_t id) const
    {
        const auto found = entries_.find(id);
        return found == entries_.end() ? nullptr : found->second.get();
    }
    const std::map<uint32_t, std::unique_ptr<Entry>>& entries() const { return entries_; }
    // Ends an entry nobody counts on, with its resource; false when the id has
    // no entry or the entry is still in use.
    bool eraseEntry(uint32_t id)
    {
        const auto found = entries_.find(id);
        if (found == entries_.end() || found->second->refCount != 0) return false;
        entries_.erase(found);
        return true;
    }

protected:
    void markLoaded() { loaded_ = true; }

private:
    bool loaded_ = false;
    // Ascending ids, as the index is written.
    std::map<uint32_t, std::unique_ptr<Entry>> entries_;
};

} // namespace OV::VUX::DETAIL
