#pragma once
// An item of a class this program does not know, read as the nearest known
// class T it derives from: the levels above T are kept byte for byte and
// written back with only their sizes adjusted.

#include "tslibs/ovsound/Item.h"
#include "tslibs/ovsound/PropertyList.h"

#include <cstring>
#include <string>
#include <vector>

namespace OV::SOUND {

template <class T>
class GenericItem : public T {
public:
    explicit GenericItem(const HeaderEntries& entries) : entries_(entries) {}
    GenericItem(const GenericItem& other) : T(other), entries_(other.entries_), payload_(other.payload_) {}

    uint32_t getDomain() const override { return entries_.empty() ? 0 : entries_.front().domain; }
    uint32_t getTypeId() const override { return entries_.empty() ? 0 : entries_.front().typeId; }
    std::string getItemName() const override { return "Generic" + T::getItemName(); }
    bool isKindOf(uint32_t typeId, uint32_t domain) const override
    {
        // An empty list counts as (0, 0), as the identity it reports.
        return (GenericItem::getTypeId() == typeId && GenericItem::getDomain() == domain) || T::isKindOf(typeId, domain);
    }
    Item* clone() const override { return new GenericItem(*this); }
    void getProperties(PropertyList& list) const override
    {
        list.addUnsigned("generic-item-size", uint32_t(payload_.size()));
        T::getProperties(list);
    }

    Status write(GP::Stream& stream, WriteContext& context) const override
    {
        const size_t known = knownIndex();
        // Entries made by hand, or changed since the read, must still describe the kept bytes.
        if (known == entries_.size() || !levelsNest(known) || keptBytes(known) != payload_.size())
            return kStatusMalformed;
        GP::IStorage* storage = stream.storage();
        if (storage == nullptr) return kStatusMalformed;
        std::vector<int64_t> positions;
        for (size_t i = 0; i < known; ++i) {
            positions.push_back(storage->tell());
            stream.writeUInt64(entries_[i].size);
            stream.writeUInt32(entries_[i].domain);
            stream.writeUInt32(entries_[i].typeId);
            stream.writeUInt32(entries_[i].version);
        }
        const Status status = T::write(stream, context);
        if (!isOk(status)) return status;
        // Kept payloads follow T's, nearest unknown level first.
        size_t offset = 0;
        for (size_t i = known; i-- > 0;) {
            const uint64_t length = entries_[i].size - kHeaderEntrySize - entries_[i + 1].size;
            if (length != 0) stream.writeBytes(payload_.data() + offset, length);
            offset += size_t(length);
            const int64_t end = storage->tell();
            storage->seekImpl(positions[i], GP::kSeekBegin);
            stream.writeUInt64(uint64_t(end - positions[i]));
            storage->seekImpl(end, GP::kSeekBegin);
        }
        return stream.isGood() ? kStatusOk : kStatusMalformed;
    }

    Status read(GP::Stream& stream, ReadContext& context) override
    {
        const size_t known = knownIndex();
        if (known == entries_.size() || !levelsNest(known)) return kStatusMalformed;
        const uint64_t kept = keptBytes(known);
        for (size_t i = 0; i < known; ++i) Item::readEntrySize(stream);
        const Status status = T::read(stream, context);
        if (!isOk(status)) return status;
        if (kept > bytesLeft(stream, context)) return kStatusMalformed;
        payload_.assign(size_t(kept), 0);
        if (kept != 0 && stream.readBytes(payload_.data(), kept) != kept) return kStatusMalformed;
        return kStatusOk;
    }

private:
    // Every level lies inside the one before it, its entry included. Checked by
    // subtraction: a size near 2^64 must not wrap a sum back into range.
    bool levelsNest(size_t known) const
    {
        for (size_t i = 0; i < known; ++i)
            if (entries_[i].size < kHeaderEntrySize || entries_[i].size - kHeaderEntrySize < entries_[i + 1].size)
                return false;
        return true;
    }

    // The payload bytes of the unknown levels, once the levels nest.
    uint64_t keptBytes(size_t known) const { return entries_[0].size - known * kHeaderEntrySize - entries_[known].size; }

    size_t knownIndex() const
    {
        for (size_t i = 0; i < entries_.size(); ++i)
            if (entries_[i].domain == kDomain && entries_[i].typeId == T::kType) return i;
        return entries_.size();
    }

    HeaderEntries entries_;
    std::vector<uint8_t> payload_;
};

} // namespace OV::SOUND
