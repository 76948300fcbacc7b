#include "uia/DirectDataObject.h"

namespace OV::UIA::DETAIL {

std::shared_ptr<DirectDataObject> DirectDataObject::create()
{
    return std::shared_ptr<DirectDataObject>(new DirectDataObject);
}

std::shared_ptr<DirectDataObject> DirectDataObject::create(const ClipBoardFormat& format)
{
    std::shared_ptr<DirectDataObject> object = create();
    auto block = std::make_shared<MemoryBlock>();
    if (format.writeToHandle(*block))
        object->entries_.push_back({FormatDescription{format.formatId()}, StorageMedium{kStorageMemory, std::move(block), {}}});
    return object;
}

DirectDataObject::Entry* DirectDataObject::find(const FormatDescription& format)
{
    for (Entry& entry : entries_)
        if (entry.format.format == format.format && entry.format.aspect == format.aspect &&
            entry.format.index == format.index)
            return &entry;
    return nullptr;
}

const DirectDataObject::Entry* DirectDataObject::find(const FormatDescription& format) const
{
    return const_cast<DirectDataObject*>(this)->find(format);
}

DataObjectResult DirectDataObject::getData(const FormatDescription& format, StorageMedium& medium)
{
    if (format.targetDevice)
        return kDataFormatInvalid;
    const Entry* entry = find(format);
    if (entry == nullptr || (entry->format.storage & format.storage) == 0)
        return kDataFormatInvalid;
    medium = entry->medium;
    // The reader's release lets go of this object, never of the entry's block.
    if (!medium.releaseOwner)
        medium.releaseOwner = shared_from_this();
    return kDataOk;
}

DataObjectResult DirectDataObject::queryGetData(const FormatDescription& format) const
{
    if (format.targetDevice)
        return kDataTargetDeviceInvalid;
    const Entry* entry = find(format);
    if (entry == nullptr)
        return kDataFormatInvalid;
    return (entry->format.storage & format.storage) != 0 ? kDataOk : kDataStorageInvalid;
}

DataObjectResult DirectDataObject::getCanonicalFormatEtc(const FormatDescription* in, FormatDescription& out) const
{
    if (in == nullptr)
        return kDataFormatInvalid;
    out.targetDevice = false;
    return in->index == -1 ? kDataSameFormat : kDataIndexInvalid;
}

DataObjectResult DirectDataObject::setData(const FormatDescription& format, StorageMedium medium, bool release)
{
    if (!release)
        return kDataNotImplemented;
    if (format.targetDevice)
        return kDataTargetDeviceInvalid;
    Entry* entry = find(format);
    if (entry == nullptr) {
        entries_.push_back({format, {}});
        entry = &entries_.back();
    }
    entry->format.storage = medium.storage;
    // A medium that would keep this object alive from inside it lets go.
    if (medium.releaseOwner.get() == static_cast<const void*>(this))
        medium.releaseOwner.reset();
    entry->medium = std::move(medium);
    return kDataOk;
}

DataObjectResult DirectDataObject::enumFormatEtc(uint32_t direction, std::vector<FormatDescription>& formats) const
{
    formats.clear();
    if (direction != kDirectionGet || entries_.empty())
        return kDataNotImplemented;
    for (const Entry& entry : entries_)
        formats.push_back(entry.format);
    return kDataOk;
}

} // namespace OV::UIA::DETAIL

namespace OV::UIA {

bool readClipBoardFormat(DETAIL::DirectDataObject& data, ClipBoardFormat& format)
{
    const FormatDescription request{format.formatId()};
    StorageMedium medium;
    if (data.queryGetData(request) != kDataOk || data.getData(request, medium) != kDataOk ||
        medium.storage != kStorageMemory || !medium.block)
        return false;
    return format.readFromHandle(*medium.block);
}

} // namespace OV::UIA
