/*
 * Declares item classes that share one pattern: a type number in kType, and overrides for the
 * number, name, kind test, copy, write and read. The kind test accepts the class's own number
 * within the domain and then asks the base class, so an item also answers to the classes it
 * derives from. Resources adds the sorting of children, which relies on those kind tests.
 */
#pragma once
// The items that name or carry resources: the resource lists, references to
// files outside and to resources inside the container, pictures and samples.

#include "ab/AudioBlock.h"
#include "gp/FilePath.h"
#include "tslibs/ovsound/LibraryItems.h"

namespace OV::SOUND {

// Holds one Reference, stored after the base level and a version number; a reference that cannot
// be written or read makes the whole item malformed.
class ExternalFileReference : public Item {
public:
    static constexpr uint32_t kType = kTypeExternalFileReference;
    uint32_t getTypeId() const override { return kType; }
    std::string getItemName() const override { return "ExternalFileReference"; }
    bool isKindOf(uint32_t typeId, uint32_t domain) const override
    {
        return (typeId == kType && domain == kDomain) || Item::isKindOf(typeId, domain);
    }
    // The copy comes from new as a raw pointer and nothing here keeps it, so the caller takes
    // ownership.
    Item* clone() const override { return new ExternalFileReference(*this); }
    Status write(GP::Stream& stream, WriteContext& context) const override;
    Status read(GP::Stream& stream, ReadContext& context) override;

    Reference reference;
};

// Points to a resource by two plain numbers; nothing in this class checks that such a resource
// exists.
class InternalResourceReferenceItem : public Item {
public:
    static constexpr uint32_t kType = kTypeInternalResourceReferenceItem;
    uint32_t getTypeId() const override { return kType; }
    std::string getItemName() const override { return "InternalResourceReferenceItem"; }
    bool isKindOf(uint32_t typeId, uint32_t domain) const override
    {
        return (typeId == kType && domain == kDomain) || Item::isKindOf(typeId, domain);
    }
    Item* clone() const override { return new InternalResourceReferenceItem(*this); }
    Status write(GP::Stream& stream, WriteContext& context) const override;
    Status read(GP::Stream& stream, ReadContext& context) override;

    // Stored as its unsigned 32-bit pattern and cast back on reading, so -1 travels as 0xFFFFFFFF
    // and returns as -1.
    int32_t resourceType = 0;
    // A new item starts with all bits set, which keeps it apart from one that refers to id 0.
    uint32_t referenceId = 0xFFFFFFFFu;
};

// A binary chunk with the picture's bytes, its type and the file it came from.
class PictureItem : public BinaryChunkItem {
public:
    static constexpr uint32_t kType = kTypePictureItem;
    uint32_t getTypeId() const override { return kType; }
    std::string getItemName() const override { return "PictureItem"; }
    bool isKindOf(uint32_t typeId, uint32_t domain) const override
    {
        // Falls back to BinaryChunkItem rather than Item, so code that looks for binary chunks
        // finds pictures too.
        return (typeId == kType && domain == kDomain) || BinaryChunkItem::isKindOf(typeId, domain);
    }
    Item* clone() const override { return new PictureItem(*this); }
    Status write(GP::Stream& stream, WriteContext& context) const override;
    Status read(GP::Stream& stream, ReadContext& context) override;

    int32_t pictureType = 0;
    GP::FilePath fileName;
};

// Unlike its sibling classes it has a hand-written copy constructor, which clone uses. A new
// member has to be added there as well, or copies will hold its default value.
class AudioSampleItem : public Item {
public:
    static constexpr uint32_t kType = kTypeAudioSampleItem;
    AudioSampleItem() = default;
    AudioSampleItem(const AudioSampleItem& other);
    uint32_t getTypeId() const override { return kType; }
    std::string getItemName() const override { return "AudioSampleItem"; }
    bool isKindOf(uint32_t typeId, uint32_t domain) const override
    {
        return (typeId == kType && domain == kDomain) || Item::isKindOf(typeId, domain);
    }
    Item* clone() const override { return new AudioSampleItem(*this); }
    Status write(GP::Stream& stream, WriteContext& context) const override;
    Status read(GP::Stream& stream, ReadContext& context) override;

    uint32_t sampleRate = 0;
    AB::AudioBlock block;
};

// Three lists: samples at key 100, pictures at 101, other binaries at 102.
class Resources : public Item {
public:
    static constexpr uint32_t kType = kTypeResources;
    // The constructor creates the lists under these keys and the add methods look them up by the
    // same constants.
    static constexpr int32_t kSamplesKey = 100;
    static constexpr int32_t kPicturesKey = 101;
    static constexpr int32_t kGenericBinariesKey = 102;

    Resources();
    uint32_t getTypeId() const override { return kType; }
    std::string getItemName() const override { return "Resources"; }
    bool isKindOf(uint32_t typeId, uint32_t domain) const override
    {
        return (typeId == kType && domain == kDomain) || Item::isKindOf(typeId, domain);
    }
    // Copying does not run the constructor above, so the lists of a clone have to come from the
    // copying of the base class.
    Item* clone() const override { return new Resources(*this); }
    // Pictures, other binary chunks and samples, each into its list.
    bool addChild(Item* child) override;
    Status write(GP::Stream& stream, WriteContext& context) const override;
    Status read(GP::Stream& stream, ReadContext& context) override;

    // false when the list is missing or refuses the item.
    bool addSample(Item* item) { return addToList(kSamplesKey, item); }
    // Unlike addChild, this does not look at the item's kind: whatever is passed is offered to the
    // picture list.
    bool addPicture(Item* item) { return addToList(kPicturesKey, item); }
    bool addGenericBinary(Item* item) { return addToList(kGenericBinariesKey, item); }

    uint32_t value = 0;

private:
    bool addToList(int32_t key, Item* item);
};

} // namespace OV::SOUND
