/*
 * Serializes the items of patch containers, the chunks they carry and the small version and
 * reference records. An item's write opens its own frame, lets the base class write its level
 * inside that frame, then adds its payload; the matching read takes the entry size, runs the base
 * read and takes the same fields in the same order. A change to one side therefore needs the same
 * change on the other. Apart from the opaque block level, payloads start with a version word of 1.
 * Chunk bytes can come from memory, a listener or a callback, and can go to the same three places.
 */
#include "tslibs/ovsound/LibraryItems.h"

#include "gp/FastLZ.h"
#include "tslibs/ovsound/ItemFactory.h"
#include "tslibs/ovsound/PatchInfo.h"
#include "tslibs/ovsound/init_sound.h"

#include <fmt/format.h>

#include <algorithm>

namespace OV::SOUND {

namespace {

// The payload of both chunk items: version 1, the chunk, then a chunk key nothing uses.
Status writeChunkPayload(const BinaryChunk& chunk, GP::Stream& stream, WriteContext& context)
{
    stream.writeUInt32(1);
    // The chunk adds its own version word, so a plain chunk of 3 bytes becomes u32 1, u32 1, u64
    // 3, the 3 bytes and u32 0, 23 bytes in all.
    if (!chunk.write(stream, context)) return kStatusMalformed;
    stream.writeUInt32(0);
    return kStatusOk;
}

Status readChunkPayload(BinaryChunk& chunk, GP::Stream& stream, ReadContext& context)
{
    if (stream.readUInt32() != 1) return kStatusVersion;
    if (!chunk.read(stream, context)) return kStatusMalformed;
    // Read only to move past the word; its value is ignored.
    stream.readUInt32();
    return kStatusOk;
}

} // namespace

std::string versionText(const GP::Version& version)
{
    // All four numbers are written whether or not hasBuild is set, so a version that passes
    // through its text comes back with hasBuild true.
    return fmt::format("{}.{}.{}.{}", version.majorNumber, version.minorNumber, version.patchNumber,
                       version.buildNumber);
}

// Takes the first four runs of digits and treats everything else as a separator: "v1.2 beta 3"
// gives 1, 2, 3 and build 0. Numbers the text does not have are 0, and a fifth run is ignored.
GP::Version parseVersionText(const std::string& text)
{
    GP::Version version;
    // A text with a byte outside 1..127 counts as empty.
    if (std::any_of(text.begin(), text.end(), [](char c) { return uint8_t(c) == 0 || uint8_t(c) > 127; }))
        return version;
    uint32_t numbers[4] = {};
    size_t count = 0;
    size_t i = 0;
    while (i < text.size() && count < 4) {
        if (text[i] < '0' || text[i] > '9') {
            ++i;
            continue;
        }
        uint64_t value = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            // Clamping after each digit keeps the 64-bit product from overflowing however long the
            // run is; "99999999999" ends as 4294967295.
            value = std::min<uint64_t>(value * 10 + uint64_t(text[i] - '0'), 0xFFFFFFFFu);
            ++i;
        }
        numbers[count++] = uint32_t(value);
    }
    version.majorNumber = numbers[0];
    version.minorNumber = numbers[1];
    version.patchNumber = numbers[2];
    if (count >= 4) {
        version.buildNumber = numbers[3];
        version.hasBuild = true;
    }
    return version;
}

void writeVersionText(GP::Stream& stream, const GP::Version& version)
{
    stream.writeUInt32(1);
    stream.writeWString(versionText(version));
}

bool readVersionText(GP::Stream& stream, GP::Version& version)
{
    if (stream.readUInt32() != 1) return false;
    // The argument is replaced before the stream is checked, so its old value may be gone when
    // this returns false.
    version = parseVersionText(stream.readWString());
    return stream.isGood();
}

Status writeVersionOnlyLevel(const Item& item, uint32_t typeId, GP::Stream& stream, WriteContext& context)
{
    ItemFrameWriter frame(stream, kDomain, typeId);
    // The qualified call skips virtual dispatch. A plain write call would reach the override of
    // the item's own class instead of the base level.
    const Status status = item.Item::write(stream, context);
    if (!isOk(status)) return status;
    stream.writeUInt32(1);
    return kStatusOk;
}

Status readVersionOnlyLevel(Item& item, GP::Stream& stream, ReadContext& context)
{
    // The size is not needed here, but it must be consumed so that the base level starts reading
    // at its own entry.
    Item::readEntrySize(stream);
    const Status status = item.Item::read(stream, context);
    if (!isOk(status)) return status;
    const uint32_t version = stream.readUInt32();
    // The stream is tested before the number, so input that ends early reports as malformed and
    // not as a wrong version.
    if (!stream.isGood()) return kStatusMalformed;
    return version == 1 ? kStatusOk : kStatusVersion;
}

// ---- chunks ----

bool BinaryChunk::write(GP::Stream& stream, WriteContext& context) const
{
    // Three sources are tried in order: a listener that handles chunks, the producer, then the
    // bytes held here. Each follows the same layout of version word, 64-bit length and bytes. When
    // the listener writes, a waiting producer stays set for a later write.
    stream.writeUInt32(1);
    if (context.writeListener != nullptr && context.writeListener->handlesChunks()) {
        StreamSizePatcher length(stream, false);
        // Holds the place of the length, which is not known until the listener has written its
        // bytes.
        stream.writeUInt64(0);
        return context.writeListener->writeChunk(stream);
    }
    if (producer_) {
        StreamSizePatcher length(stream, false);
        stream.writeUInt64(0);
        if (!producer_(stream)) return false;
        // Dropped only after success, so a failed write keeps the producer for another try. The
        // member is mutable because this happens in a const method.
        producer_ = nullptr;
        return true;
    }
    // Bytes that went to a read listener or a consumer are not here to be written.
    if (handedOver_) return false;
    stream.writeUInt64(length_);
    // An empty chunk needs no storage, so one that was never filled still writes a valid record of
    // length 0.
    if (length_ != 0) {
        const GP::MemoryStorage& memory = stream_.memory();
        if (memory.data() == nullptr || uint64_t(memory.capacity()) < length_) return false;
        stream.writeBytes(memory.data(), length_);
    }
    return stream.isGood();
}

bool BinaryChunk::read(GP::Stream& stream, ReadContext& context)
{
    if (stream.readUInt32() != 1) return false;
    const uint64_t length = stream.readUInt64();
    // The length comes from the input, so it is held against the bytes that remain before any
    // storage is opened for it.
    if (!stream.isGood() || length > bytesLeft(stream, context)) return false;
    handedOver_ = false;
    if (context.readListener != nullptr && context.readListener->takesChunks()) {
        // From here length_ gives the size of bytes that are not stored in this chunk. The flag
        // tells the two cases apart and makes a later write refuse unless a listener or producer
        // supplies the bytes.
        handedOver_ = true;
        length_ = length;
        return context.readListener->readChunk(stream, length);
    }
    // Unlike the producer, the consumer is not cleared after use and serves later reads too. A
    // listener that takes chunks goes before it.
    if (consumer_) {
        handedOver_ = true;
        length_ = length;
        return consumer_(stream, length);
    }
    // The former content goes first, so a failure below leaves an empty chunk and not a mix of old
    // and new. A length of 0 leaves the stream closed.
    stream_.close();
    length_ = 0;
    if (length == 0) return true;
    if (!stream_.open(GP::kModeUpdate, length, 0.1f)) return false;
    stream_.setByteOrder(GP::Stream::kNativeOrder);
    // The bytes go straight into the storage behind the stream, not through the stream's own write
    // calls.
    if (stream.readBytes(stream_.memory().data(), length) != length) {
        stream_.close();
        return false;
    }
    length_ = length;
    return true;
}

GP::MemoryStream& BinaryChunk::getStream(bool rewind)
{
    // A chunk without content has a closed stream, which is returned as it is, without a seek.
    if (rewind && stream_.memory().state() != GP::kStateClosed) stream_.memory().seekImpl(0, GP::kSeekBegin);
    return stream_;
}

GP::MemoryStream& BinaryChunk::getWriteStream(bool keepContent)
{
    // Kept content comes back with the stream position unmoved. The caller has to place it, since
    // updateLength later takes the position as the length.
    if (keepContent && length_ != 0 && !handedOver_) return stream_;
    stream_.close();
    length_ = 0;
    handedOver_ = false;
    stream_.open(GP::kModeUpdate, 1024, 1.0f);
    stream_.setByteOrder(GP::Stream::kNativeOrder);
    return stream_;
}

bool BinaryChunk::updateLength()
{
    if (stream_.memory().state() == GP::kStateClosed) return false;
    // Whatever lies past the position stops counting: after writing 100 bytes and seeking back to
    // 40, the length is 40.
    length_ = uint64_t(stream_.memory().tell());
    return true;
}

bool BinaryChunk::assign(const void* data, uint64_t n)
{
    // This closes the old storage before the copy, so data must not point into this chunk's own
    // bytes.
    GP::MemoryStream& stream = getWriteStream(false);
    if (n != 0 && stream.writeBytes(data, n) != n) return false;
    return updateLength();
}

bool PresetChunk::write(GP::Stream& stream, WriteContext& context) const
{
    // Wraps the plain chunk record between a version word of its own and the value: 3 bytes of
    // content take 4 + 15 + 4 = 23 bytes.
    stream.writeUInt32(1);
    if (!BinaryChunk::write(stream, context)) return false;
    stream.writeUInt32(presetValue);
    return true;
}

bool PresetChunk::read(GP::Stream& stream, ReadContext& context)
{
    if (stream.readUInt32() != 1) return false;
    if (!BinaryChunk::read(stream, context)) return false;
    presetValue = stream.readUInt32();
    return stream.isGood();
}

// ---- reference record ----

bool writeReference(GP::Stream& stream, const Reference& reference)
{
    stream.writeUInt32(1);
    stream.writeUInt32(reference.value);
    stream.writeWString(reference.text1);
    stream.writeWString(reference.text2);
    stream.writeWString(reference.productCode);
    return stream.isGood();
}

bool readReference(GP::Stream& stream, Reference& reference)
{
    if (stream.readUInt32() != 1) return false;
    // Filled aside and moved over at the end, so a failed read leaves the caller's reference as it
    // was.
    Reference read;
    read.value = stream.readUInt32();
    read.text1 = stream.readWString();
    read.text2 = stream.readWString();
    read.productCode = stream.readWString();
    if (!stream.isGood()) return false;
    reference = std::move(read);
    return true;
}

// ---- opaque block level ----

Status OpaqueBlockItem::write(GP::Stream& stream, WriteContext& context) const
{
    ItemFrameWriter frame(stream, kDomain, kType);
    const Status status = Item::write(stream, context);
    if (!isOk(status)) return status;
    // The block has no length word. The reader works its size out from the entry size, so anything
    // added to this level after it would be read back as part of the block.
    if (!block.empty()) stream.writeBytes(block.data(), block.size());
    return kStatusOk;
}

Status OpaqueBlockItem::read(GP::Stream& stream, ReadContext& context)
{
    // The block is whatever the entry size leaves: 60 gives 16 bytes. Sizes under 44 are turned
    // away first, because the unsigned subtraction would wrap to a huge number.
    const uint64_t size = readEntrySize(stream);
    const Status status = Item::read(stream, context);
    if (!isOk(status)) return status;
    // Entry (20) and the base frame (24) come before the block.
    if (size < 44 || !readCheckedBlock(stream, context, block, size - 44)) return kStatusMalformed;
    return kStatusOk;
}

// ---- repository root ----

RepositoryRoot::RepositoryRoot(const RepositoryRoot& other)
    : OpaqueBlockItem(other), libraryVersion(other.libraryVersion), repositoryMagic(other.repositoryMagic),
      repositoryType(other.repositoryType), repositoryVersion(other.repositoryVersion)
{
}

Status RepositoryRoot::write(GP::Stream& stream, WriteContext& context) const
{
    ItemFrameWriter frame(stream, kDomain, kType);
    const Status status = OpaqueBlockItem::write(stream, context);
    if (!isOk(status)) return status;
    stream.writeUInt32(1);
    // The constant is written, not the libraryVersion member, so a tree loaded from elsewhere
    // carries this library's version once it is saved.
    stream.writeUInt32(kLibraryVersion);
    stream.writeUInt32(repositoryMagic);
    stream.writeUInt32(repositoryType);
    if (!writeReference(stream, reference)) return kStatusMalformed;
    writeUuid(referencedItem, stream);
    return stream.isGood() ? kStatusOk : kStatusMalformed;
}

Status RepositoryRoot::read(GP::Stream& stream, ReadContext& context)
{
    readEntrySize(stream);
    const Status status = OpaqueBlockItem::read(stream, context);
    if (!isOk(status)) return status;
    if (stream.readUInt32() != 1) return kStatusVersion;
    // Members are filled as they are read, so a failure further down leaves the root partly
    // replaced.
    libraryVersion = stream.readUInt32();
    repositoryMagic = stream.readUInt32();
    repositoryType = stream.readUInt32();
    if (!readReference(stream, reference)) return kStatusMalformed;
    referencedItem = readUuid(stream);
    return stream.isGood() ? kStatusOk : kStatusMalformed;
}

void RepositoryRoot::takeContentOf(RepositoryRoot& loaded)
{
    std::swap(children_, loaded.children_);
    // The swap moves only the containers; the children still name their former root as parent.
    // Both sets must be pointed at their new owner, or they would refer to the wrong root once one
    // of the two is gone.
    for (size_t i = 0; i < children_->size(); ++i) children_->at(i)->setParent(this);
    for (size_t i = 0; i < loaded.children_->size(); ++i) loaded.children_->at(i)->setParent(&loaded);
    flags_ = loaded.flags_;
    uuid_ = loaded.uuid_;
    block = std::move(loaded.block);
    libraryVersion = loaded.libraryVersion;
    repositoryMagic = loaded.repositoryMagic;
    repositoryType = loaded.repositoryType;
    repositoryVersion = loaded.repositoryVersion;
    reference = std::move(loaded.reference);
    // referenceCount is left out on purpose of the transfer: it counts holders of this object, and
    // they stay the same when the content changes.
    referencedItem = loaded.referencedItem;
}

// ---- sound info, controller pages ----

Status SoundInfoItem::write(GP::Stream& stream, WriteContext& context) const
{
    ItemFrameWriter frame(stream, kDomain, kType);
    const Status status = Item::write(stream, context);
    if (!isOk(status)) return status;
    stream.writeUInt32(1);
    // Written through the typed form, which records this library as its writer.
    PatchInfo record;
    // The stamp goes on this temporary record, so saving does not alter info itself.
    info.toPatchInfo(record);
    stampWriterVersions(record);
    SoundInfo written;
    written.fromPatchInfo(record);
    return written.write(stream);
}

Status SoundInfoItem::read(GP::Stream& stream, ReadContext& context)
{
    readEntrySize(stream);
    const Status status = Item::read(stream, context);
    if (!isOk(status)) return status;
    if (stream.readUInt32() != 1) return kStatusVersion;
    // Read aside, so info is not touched until the whole record has been read.
    SoundInfo fresh;
    const Status infoStatus = fresh.read(stream);
    if (!isOk(infoStatus)) return infoStatus;
    // Kept as the flat form of the typed record: what does not parse is
    // dropped or kept raw as the conversion says.
    PatchInfo record;
    fresh.toPatchInfo(record);
    info.fromPatchInfo(record);
    return infoStatus;
}

Status ControllerAssignments::write(GP::Stream& stream, WriteContext& context) const
{
    ItemFrameWriter frame(stream, kDomain, kType);
    const Status status = Item::write(stream, context);
    if (!isOk(status)) return status;
    stream.writeUInt32(1);
    assignments.write(stream);
    return kStatusOk;
}

Status ControllerAssignments::read(GP::Stream& stream, ReadContext& context)
{
    readEntrySize(stream);
    const Status status = Item::read(stream, context);
    if (!isOk(status)) return status;
    if (stream.readUInt32() != 1) return kStatusVersion;
    return assignments.read(stream);
}

Status AutomationParameters::write(GP::Stream& stream, WriteContext& context) const
{
    ItemFrameWriter frame(stream, kDomain, kType);
    const Status status = Item::write(stream, context);
    if (!isOk(status)) return status;
    stream.writeUInt32(1);
    stream.writeUInt32(uint32_t(entries.size()));
    for (const AutomationParameter& entry : entries) {
        // Entries carry a version word each, besides the one for the whole payload.
        stream.writeUInt32(1);
        stream.writeWString(entry.name);
        stream.writeWString(entry.secondText);
        stream.writeFloat(entry.firstValue);
        stream.writeFloat(entry.secondValue);
        stream.writeFloat(entry.thirdValue);
    }
    return kStatusOk;
}

Status AutomationParameters::read(GP::Stream& stream, ReadContext& context)
{
    readEntrySize(stream);
    const Status status = Item::read(stream, context);
    if (!isOk(status)) return status;
    if (stream.readUInt32() != 1) return kStatusVersion;
    // The version word and three floats of an entry take 16 of the 24 bytes, which leaves 4 for
    // each text. A count of 1000 thus needs 24000 bytes left, and the 64-bit product cannot
    // overflow for any count.
    const uint32_t count = stream.readUInt32();
    // An entry takes at least 24 bytes: a lying count ends before anything is sized from it.
    if (!stream.isGood() || uint64_t(count) * 24 > bytesLeft(stream, context)) return kStatusMalformed;
    // Collected aside, so a bad entry in the middle leaves the former entries in place.
    std::vector<AutomationParameter> read;
    read.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        AutomationParameter entry;
        if (stream.readUInt32() != 1) return kStatusVersion;
        entry.name = stream.readWString();
        entry.secondText = stream.readWString();
        entry.firstValue = stream.readFloat();
        entry.secondValue = stream.readFloat();
        entry.thirdValue = stream.readFloat();
        if (!stream.isGood()) return kStatusMalformed;
        read.push_back(std::move(entry));
    }
    entries = std::move(read);
    return kStatusOk;
}

// ---- chunk items ----

BinaryChunkItem::BinaryChunkItem(const BinaryChunkItem& other) : Item(other), value(other.value)
{
    // BinaryChunk cannot be copied, so the bytes are put into storage of the new item's own.
    // Producer and consumer callbacks do not come along.
    chunk.assign(other.chunk.data(), other.chunk.length());
}

Status BinaryChunkItem::write(GP::Stream& stream, WriteContext& context) const
{
    ItemFrameWriter frame(stream, kDomain, kType);
    const Status status = Item::write(stream, context);
    if (!isOk(status)) return status;
    return writeChunkPayload(chunk, stream, context);
}

Status BinaryChunkItem::read(GP::Stream& stream, ReadContext& context)
{
    readEntrySize(stream);
    const Status status = Item::read(stream, context);
    if (!isOk(status)) return status;
    return readChunkPayload(chunk, stream, context);
}

PresetChunkItem::PresetChunkItem(const PresetChunkItem& other) : Item(other)
{
    chunk.presetValue = other.chunk.presetValue;
}

Status PresetChunkItem::write(GP::Stream& stream, WriteContext& context) const
{
    ItemFrameWriter frame(stream, kDomain, kType);
    const Status status = Item::write(stream, context);
    if (!isOk(status)) return status;
    return writeChunkPayload(chunk, stream, context);
}

Status PresetChunkItem::read(GP::Stream& stream, ReadContext& context)
{
    readEntrySize(stream);
    const Status status = Item::read(stream, context);
    if (!isOk(status)) return status;
    return readChunkPayload(chunk, stream, context);
}

// ---- preset ----

Preset::Preset() : appCode(authoringApp().code), appVersion(authoringApp().version)
{
    // The getters below look the children up by these keys, so a key changed here must change
    // there too.
    createChildAt(kTypeSoundInfoItem, kDomain, 0);
    createChildAt(kTypeControllerAssignments, kDomain, 2);
    if (Item* subtree = createChildAt(kTypeSubtreeItem, kDomain, 1)) subtree->createChild(kTypePresetChunkItem, kDomain);
}

Status Preset::write(GP::Stream& stream, WriteContext& context) const
{
    ItemFrameWriter frame(stream, kDomain, kType);
    const Status status = OpaqueBlockItem::write(stream, context);
    if (!isOk(status)) return status;
    stream.writeUInt32(1);
    stream.writeUInt8(0); // the factory flag is never written
    stream.writeUInt32(appCode);
    writeVersionText(stream, appVersion);
    return stream.isGood() ? kStatusOk : kStatusMalformed;
}

Status Preset::read(GP::Stream& stream, ReadContext& context)
{
    readEntrySize(stream);
    const Status status = OpaqueBlockItem::read(stream, context);
    if (!isOk(status)) return status;
    if (stream.readUInt32() != 1) return kStatusVersion;
    // Kept for callers to see, but it does not survive saving, as write puts 0 in its place.
    factoryFlag = stream.readUInt8();
    appCode = stream.readUInt32();
    if (!readVersionText(stream, appVersion)) return kStatusMalformed;
    return kStatusOk;
}

PresetChunkItem* Preset::getPresetChunkItem() const
{
    Item* subtree = findChild(1);
    if (subtree == nullptr) return nullptr;
    Item* first = subtree->getChildAt(0);
    // The chunk item may sit directly below the subtree item or below its hidden root; a direct
    // child goes first.
    if (first == nullptr && subtree->hiddenRoot() != nullptr) first = subtree->hiddenRoot()->getChildAt(0);
    // Gives null both when no child was found and when the first one is of another class.
    return dynamic_cast<PresetChunkItem*>(first);
}

PresetChunk* Preset::getPresetChunk() const
{
    PresetChunkItem* item = getPresetChunkItem();
    // The pointer leads into the item, so it is valid only as long as that item exists.
    return item != nullptr ? &item->chunk : nullptr;
}

SoundInfoItem* Preset::getSoundInfoItem() const
{
    Item* item = findChild(0);
    return dynamic_cast<SoundInfoItem*>(item);
}

ControllerAssignments* Preset::getControllerAssignmentsItem() const
{
    Item* item = findChild(2);
    return dynamic_cast<ControllerAssignments*>(item);
}

ControllerAssignmentList* Preset::getControllerAssignments() const
{
    ControllerAssignments* item = getControllerAssignmentsItem();
    return item != nullptr ? &item->assignments : nullptr;
}

void Preset::setChunkCompressed(bool flag)
{
    Item* item = findChild(1);
    // Without a subtree item at key 1 the call has no effect, and the caller is not told.
    if (auto* subtree = dynamic_cast<SubtreeItem*>(item)) subtree->setCompressed(flag);
}

} // namespace OV::SOUND
