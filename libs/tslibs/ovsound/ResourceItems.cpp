/*
 * Stores and restores the resource items in nested levels. The items with fields of their own
 * write the base class's level first, then the version number 1, then those fields, and their read
 * methods follow the same order, so both sides must change together. Numbers are read into locals
 * and assigned once the stream has proved good. Resources has no fields in its level and sorts its
 * children into keyed lists instead.
 */
#include "tslibs/ovsound/ResourceItems.h"

#include "tslibs/ovsound/ItemFactory.h"


namespace OV::SOUND {

// ---- references ----

Status ExternalFileReference::write(GP::Stream& stream, WriteContext& context) const
{
    // The frame object lives until the function returns, so the base level and the fields below
    // are all written during its lifetime.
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
    // By now the base level has been read into the item; a version other than 1 stops before the
    // reference is touched.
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
    // A stream that ends early leaves both members as they were, though the base level has already
    // been taken over.
    if (!stream.isGood()) return kStatusMalformed;
    resourceType = type;
    referenceId = id;
    return kStatusOk;
}

// ---- pictures ----

Status PictureItem::write(GP::Stream& stream, WriteContext& context) const
{
    ItemFrameWriter frame(stream, kDomain, kType);
    // The base is the binary chunk, so the picture's bytes come before its type and file name.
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
    // The stream is tested first, so the path is not parsed from a stream that has already failed.
    if (!stream.isGood() || !path.read(stream)) return kStatusMalformed;
    pictureType = type;
    fileName = path;
    return kStatusOk;
}

// ---- samples ----

AudioSampleItem::AudioSampleItem(const AudioSampleItem& other) : Item(other), sampleRate(other.sampleRate)
{
    // Sized before the samples are taken over: a new block has no buffers to copy into.
    block.resize(other.block.getChannelCount(), other.block.getFrames());
    // Carried over on its own, because the sample copy below is skipped when the source has no
    // channel buffers.
    block.setNoSignal(other.block.hasNoSignal());
    if (other.block.getChannels() != nullptr) block.copyFrom(other.block, 0, 0, other.block.getFrames());
}

Status AudioSampleItem::write(GP::Stream& stream, WriteContext& context) const
{
    ItemFrameWriter frame(stream, kDomain, kType);
    const Status status = Item::write(stream, context);
    if (!isOk(status)) return status;
    stream.writeUInt32(1);
    stream.writeUInt32(sampleRate);
    return block.write(stream) ? kStatusOk : kStatusMalformed;
}

Status AudioSampleItem::read(GP::Stream& stream, ReadContext& context)
{
    readEntrySize(stream);
    const Status status = Item::read(stream, context);
    if (!isOk(status)) return status;
    if (stream.readUInt32() != 1) return kStatusVersion;
    const uint32_t rate = stream.readUInt32();
    // The stored counts are held against this record before the block sizes itself from them.
    GP::IStorage* storage = stream.storage();
    // The block's leading words are read twice, here for the check and again by block.read, so
    // their position is kept. Without a storage the -1 makes the read fail as malformed.
    const int64_t blockStart = storage != nullptr ? storage->tell() : -1;
    stream.readUInt32();
    // Held in 64 bits so that the size is not cut short: 1073741824 frames of 2 channels need
    // 8589934592 bytes, which 32-bit arithmetic would turn into 0.
    const uint64_t frames = stream.readUInt32();
    const uint64_t channels = stream.readUInt32();
    if (!stream.isGood() || blockStart < 0 || channels > AB::kMaxBlockChannels ||
        frames * channels * sizeof(float) > bytesLeft(stream, context))
        return kStatusMalformed;
    storage->seekImpl(blockStart, GP::kSeekBegin);
    if (!block.read(stream)) return kStatusMalformed;
    sampleRate = rate;
    return kStatusOk;
}

// ---- resource lists ----

Resources::Resources()
{
    // addToList finds the lists by these keys, so they have to exist before a child can be added.
    for (int32_t key : {kSamplesKey, kPicturesKey, kGenericBinariesKey}) createChildAt(kTypeItem, kDomain, key);
}

bool Resources::addChild(Item* child)
{
    if (child == nullptr) return false;
    // Pictures are tested before binary chunks because a PictureItem answers to both kinds and
    // would otherwise land among the other binaries.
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
