#include "tslibs/ovsound/Item.h"

namespace OV::SOUND {

// ---- contexts ----

ReadContext::ReadContext() : owned_(std::make_unique<DeferredMap>()) { deferredItems = owned_.get(); }

ReadContext::ReadContext(DeferredMap* borrowed) { deferredItems = borrowed; }

void ReadContext::setFilter(uint32_t typeId, uint32_t domain, uint32_t mode)
{
    filterKinds.clear();
    filterMode = mode;
    if (mode != 0) filterKinds.insert({typeId, domain});
}

bool ReadContext::admits(const Item& item) const
{
    if (filterMode == 0) return true;
    bool matched = false;
    for (const auto& [typeId, domain] : filterKinds) matched = matched || item.isKindOf(typeId, domain);
    if (filterMode == 2) return matched;
    if (filterMode == 1) return !matched;
    return true;
}

// ---- frame writers ----

StreamSizePatcher::StreamSizePatcher(GP::Stream& stream, bool includeOwnSize)
    : stream_(stream), start_(stream.storage() != nullptr ? stream.storage()->tell() : -1),
      includeOwnSize_(includeOwnSize)
{
}

StreamSizePatcher::~StreamSizePatcher()
{
    GP::IStorage* storage = stream_.storage();
    if (storage == nullptr || start_ < 0 || !stream_.isGood()) return;
    const int64_t end = storage->tell();
    const int64_t n = end - start_;
    if (n < 8) return;
    storage->seekImpl(start_, GP::kSeekBegin);
    stream_.writeUInt64(uint64_t(includeOwnSize_ ? n : n - 8));
    storage->seekImpl(end, GP::kSeekBegin);
}

ItemFrameWriter::ItemFrameWriter(GP::Stream& stream, uint32_t domain, uint32_t typeId)
    : StreamSizePatcher(stream, true)
{
    stream.writeUInt64(0);
    stream.writeUInt32(domain);
    stream.writeUInt32(typeId);
    stream.writeUInt32(1);
}

ItemHeaderWriter::ItemHeaderWriter(GP::Stream& stream, const Uuid& uuid) : StreamSizePatcher(stream, true)
{
    stream.writeUInt64(0);
    stream.writeUInt32(1);
    stream.writeUInt32(kItemTag);
    stream.writeUInt32(1);
    stream.writeUInt32(0);
    writeUuid(uuid, stream);
}

// ---- child list ----

} // namespace OV::SOUND
