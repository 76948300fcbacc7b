#include "tslibs/ovsound/ResourceItems.h"

#include "tslibs/ovsound/ItemFactory.h"

#include <cstring>

namespace OV::SOUND {

// ---- references ----

Status ExternalFileReference::write(GP::Stream& stream, WriteContext& context) const
{
    ItemFrameWriter frame(stream, kDomain, kType);
    const Status status = Item::write(stream, context);
    if (!isOk(status)) return status;
    stream.writeUInt32(1);
    return writeReference(stream, reference) ? kStatusOk : kStatusMalformed;
}

Status ExternalFileReference::read(GP::Stream& stream, ReadContext& context)
{
    readEntrySize(stream);
    const Status status = Item::read(stream, context);
    if (!isOk(status)) return status;
    if (stream.readUInt32() != 1) return kStatusVersion;
    return readReference(stream, reference) ? kStatusOk : kStatusMalformed;
}

Status InternalResourceReferenceItem::write(GP::Stream& stream, WriteContext& context) const
{
    ItemFrameWriter frame(stream, kDomain, kType);
    const Status status = Item::write(stream, context);
    if (!isOk(status)) return status;
    stream.writeUInt32(1);
    stream.writeUInt32(uint32_t(resourceType));
    stream.writeUInt32(referenceId);
    return kStatusOk;
}

Status InternalResourceReferenceItem::read(GP::Stream& stream, ReadContext& context)
{
    readEntrySize(stream);
    const Status status = Item::read(stream, context);
    if (!isOk(status)) return status;
    if (stream.readUInt32() != 1) return kStatusVersion;
    const int32_t type = int32_t(stream.readUInt32());
    const uint32_t id = stream.readUInt32();
    if (!stream.isGood()) return kStatusMalformed;
    resourceType = type;
    referenceId = id;
    return kStatusOk;
}

// ---- pictures ----

Status PictureItem::write(GP::Stream& stream, WriteContext& context) const
{
    ItemFrameWriter frame(stream, kDomain, kType);
    const Status status = BinaryChunkItem::write(stream, context);
    if (!isOk(status)) return status;
    stream.writeUInt32(1);
    stream.writeUInt32(uint32_t(pictureType));
    fileName.write(stream);
    return kStatusOk;
}

Status PictureItem::read(GP::Stream& stream, ReadContext& context)
{
    readEntrySize(stream);
    const Status status = BinaryChunkItem::read(stream, context);
    if (!isOk(status)) return status;
    if (stream.readUInt32() != 1) return kStatusVersion;
    const int32_t type = int32_t(stream.readUInt32());
    GP::FilePath path;
    if (!stream.isGood() || !path.read(stream)) return kStatusMalformed;
    pictureType = type;
    fileName = path;
    return kStatusOk;
}

// ---- samples ----

namespace {

constexpr uint32_t kSampleBlockVersion = 1;

} // namespace

AudioSampleItem::AudioSampleItem(const AudioSampleItem& other) : Item(other), sampleRate(other.sampleRate)
{
    // Sized before the samples are taken over: a new block has no buffers to copy into.
    const uint32_t channels = other.block.getChannelCount();
    const uint32_t frames = other.block.getFrames();
    block.resize(channels, frames);
    block.setNoSignal(other.block.hasNoSignal());
    if (frames == 0) return;
    for (uint32_t c = 0; c < channels; ++c)
        std::memcpy(block.getChannel(c), other.block.getChannel(c), size_t(frames) * sizeof(float));
}

Status AudioSampleItem::write(GP::Stream& stream, WriteContext& context) const
{
    ItemFrameWriter frame(stream, kDomain, kType);
    const Status status = Item::write(stream, context);
    if (!isOk(status)) return status;
    stream.writeUInt32(1);
    stream.writeUInt32(sampleRate);
    const uint32_t channels = block.getChannelCount();
    const uint32_t frames = block.getFrames();
    stream.writeUInt32(kSampleBlockVersion);
    stream.writeUInt32(frames);
    stream.writeUInt32(channels);
    for (uint32_t c = 0; c < channels; ++c) {
        const float* samples = block.getChannel(c);
        for (uint32_t i = 0; i < frames; ++i) stream.writeFloat(samples != nullptr ? samples[i] : 0.0f);
    }
    return kStatusOk;
}

Status AudioSampleItem::read(GP::Stream& stream, ReadContext& context)
{
    readEntrySize(stream);
    const Status status = Item::read(stream, context);
    if (!isOk(status)) return status;
    if (stream.readUInt32() != 1) return kStatusVersion;
    const uint32_t rate = stream.readUInt32();
    const uint32_t version = stream.readUInt32();
    const uint32_t frames = stream.readUInt32();
    const uint32_t channels = stream.readUInt32();
    // Counts are held against the bytes left before the block is sized from them.
    if (!stream.isGood() || version != kSampleBlockVersion || channels > AB::kMaxBlockChannels ||
        uint64_t(frames) * channels * sizeof(float) > bytesLeft(stream, context))
        return kStatusMalformed;
    // Resizing never drops channels: a block read over one with more gets buffers of its own count.
    if (channels != block.getChannelCount())
        block.allocate(channels, frames);
    else
        block.resize(channels, frames);
    for (uint32_t c = 0; c < channels; ++c) {
        float* samples = block.getChannel(c);
        for (uint32_t i = 0; i < frames; ++i) samples[i] = stream.readFloat();
        block.hint(c) = AB::ChannelHint{};
    }
    if (!stream.isGood()) return kStatusMalformed;
    sampleRate = rate;
    return kStatusOk;
}

// ---- resource lists ----

Resources::Resources()
{
    for (int32_t key : {kSamplesKey, kPicturesKey, kGenericBinariesKey}) createChildAt(kTypeItem, kDomain, key);
}

bool Resources::addChild(Item* child)
{
    if (child == nullptr) return false;
    if (child->isKindOf(kTypePictureItem, kDomain)) return addPicture(child);
    if (child->isKindOf(kTypeBinaryChunkItem, kDomain)) return addGenericBinary(child);
    if (child->isKindOf(kTypeAudioSampleItem, kDomain)) return addSample(child);
    return false;
}

bool Resources::addToList(int32_t key, Item* item)
{
    Item* list = findChild(key);
    return list != nullptr && list->addChild(item);
}

Status Resources::write(GP::Stream& stream, WriteContext& context) const
{
    return writeVersionOnlyLevel(*this, kType, stream, context);
}

Status Resources::read(GP::Stream& stream, ReadContext& context) { return readVersionOnlyLevel(*this, stream, context); }

} // namespace OV::SOUND
