/*
 * Implements the items that hold other items: how children enter their lists and how each class
 * level is stored. A child passes a kind check and then goes under a key found by nextFreeKey; on
 * refusal it stays with the caller. A level lies in the stream as its header entry, then the
 * complete base level, then its own payload, so reading has to follow that same order. The fields
 * read here are assigned only after the whole level came in well, so a failed read leaves their
 * old values in place.
 */
#include "tslibs/ovsound/ContainerItems.h"

#include "tslibs/ovsound/ItemFactory.h"

#include <memory>

namespace OV::SOUND {

namespace {

// Under the first free key from `start`; the caller keeps the child on refusal.
bool attachUnderFreeKey(Item& parent, Item* child, int32_t start)
{
    if (child == nullptr) return false;
    const int32_t key = parent.nextFreeKey(start);
    // A result of -1 means the search found no key, so it must not be used as one.
    return key != -1 && parent.insertChildAt(key, child);
}

// A new item of the type under the first free key from 100, or null; nothing is left over.
template <class T>
T* createUnderFreeKey(Item& parent)
{
    // The factory may give null or an item of another class. The cast turns both into null, and
    // the unique_ptr deletes whatever was made on that way out.
    std::unique_ptr<Item> item(installedFactory().create(T::kType, kDomain));
    auto* typed = dynamic_cast<T*>(item.get());
    if (typed == nullptr || !attachUnderFreeKey(parent, typed, 100)) return nullptr;
    // From here the parent's container owns the item. Without the release it would be deleted on
    // return while the list still points to it.
    item.release();
    return typed;
}

bool isLibraryKind(const Item* item, uint32_t typeId) { return item != nullptr && item->isKindOf(typeId, kDomain); }

// Banks and module banks: the payload version and a name.
Status writeNamedLevel(const Item& item, uint32_t typeId, const std::string& name, GP::Stream& stream,
                       WriteContext& context)
{
    // The frame patches its size when it goes out of scope, so it has to be opened before the base
    // level and live until the payload is written. The early return is covered too.
    ItemFrameWriter frame(stream, kDomain, typeId);
    // The qualified call runs the base level alone; a virtual call would land in the derived write
    // again and recurse without end.
    const Status status = item.Item::write(stream, context);
    if (!isOk(status)) return status;
    stream.writeUInt32(1);
    stream.writeWString(name);
    return kStatusOk;
}

Status readNamedLevel(Item& item, std::string& name, GP::Stream& stream, ReadContext& context)
{
    // The size is not needed here, but the entry must be consumed so that the base level starts at
    // its own entry.
    Item::readEntrySize(stream);
    const Status status = item.Item::read(stream, context);
    if (!isOk(status)) return status;
    if (stream.readUInt32() != 1) return kStatusVersion;
    std::string read = stream.readWString();
    if (!stream.isGood()) return kStatusMalformed;
    name = std::move(read);
    return kStatusOk;
}

} // namespace

// ---- bank ----

Bank::Bank() { createChildAt(kTypePresetContainer, kDomain, 0); }

bool Bank::addChild(Item* child)
{
    if (!isLibraryKind(child, kTypePreset)) return false;
    // The container is found by its key, not by its position. The preset's parent becomes this
    // container, not the bank.
    Item* presets = findChild(0);
    return presets != nullptr && attachUnderFreeKey(*presets, child, 100);
}

Preset* Bank::addPreset()
{
    // The cast also covers a missing child or one of another class at key 0; both give null.
    auto* presets = dynamic_cast<PresetContainer*>(findChild(0));
    return presets != nullptr ? presets->addPreset() : nullptr;
}

Status Bank::write(GP::Stream& stream, WriteContext& context) const
{
    return writeNamedLevel(*this, kType, name, stream, context);
}

Status Bank::read(GP::Stream& stream, ReadContext& context) { return readNamedLevel(*this, name, stream, context); }

// ---- bank and preset lists ----

bool BankContainer::addChild(Item* child)
{
    return isLibraryKind(child, kTypeBank) && attachUnderFreeKey(*this, child, 100);
}

Bank* BankContainer::addBank() { return createUnderFreeKey<Bank>(*this); }

Status BankContainer::write(GP::Stream& stream, WriteContext& context) const
{
    ItemFrameWriter frame(stream, kDomain, kType);
    const Status status = Item::write(stream, context);
    if (!isOk(status)) return status;
    stream.writeUInt32(1);
    // The default of -1 is stored as 0xFFFFFFFF, and the cast in read turns it back into -1.
    stream.writeUInt32(uint32_t(value));
    return kStatusOk;
}

Status BankContainer::read(GP::Stream& stream, ReadContext& context)
{
    readEntrySize(stream);
    const Status status = Item::read(stream, context);
    if (!isOk(status)) return status;
    if (stream.readUInt32() != 1) return kStatusVersion;
    const int32_t read = int32_t(stream.readUInt32());
    if (!stream.isGood()) return kStatusMalformed;
    value = read;
    return kStatusOk;
}

bool PresetContainer::addChild(Item* child)
{
    return isLibraryKind(child, kTypePreset) && attachUnderFreeKey(*this, child, 100);
}

// Gaps are filled first: with keys 100 and 102 taken, the new preset gets 101.
Preset* PresetContainer::addPreset() { return createUnderFreeKey<Preset>(*this); }

Status PresetContainer::write(GP::Stream& stream, WriteContext& context) const
{
    return writeVersionOnlyLevel(*this, kType, stream, context);
}

Status PresetContainer::read(GP::Stream& stream, ReadContext& context) { return readVersionOnlyLevel(*this, stream, context); }

// ---- modules ----

Module::Module() : appCode(authoringApp().code), appVersion(authoringApp().version)
{
    createChildAt(kTypeSoundInfoItem, kDomain, 0);
    // createChild goes through the subtree item's own addChild, so that class decides where the
    // chunk is kept, whereas createChildAt inserts directly under the given key. If the factory
    // gives no subtree item, the module simply starts without one.
    if (Item* subtree = createChildAt(kTypeSubtreeItem, kDomain, 1)) subtree->createChild(kTypeBinaryChunkItem, kDomain);
}

Status Module::write(GP::Stream& stream, WriteContext& context) const
{
    ItemFrameWriter frame(stream, kDomain, kType);
    // The base here is OpaqueBlockItem, not Item; its level has to be complete before this payload
    // begins.
    const Status status = OpaqueBlockItem::write(stream, context);
    if (!isOk(status)) return status;
    stream.writeUInt32(1);
    stream.writeUInt32(appCode);
    writeVersionText(stream, appVersion);
    stream.writeUInt32(value);
    return kStatusOk;
}

Status Module::read(GP::Stream& stream, ReadContext& context)
{
    readEntrySize(stream);
    const Status status = OpaqueBlockItem::read(stream, context);
    if (!isOk(status)) return status;
    if (stream.readUInt32() != 1) return kStatusVersion;
    const uint32_t code = stream.readUInt32();
    GP::Version version;
    if (!readVersionText(stream, version)) return kStatusMalformed;
    const uint32_t read = stream.readUInt32();
    if (!stream.isGood()) return kStatusMalformed;
    appCode = code;
    appVersion = version;
    value = read;
    return kStatusOk;
}

bool ModuleBank::addChild(Item* child)
{
    if (!isLibraryKind(child, kTypeModule)) return false;
    // The search starts at the child count, so lower gaps stay open: with keys 0 and 2 taken it
    // starts at 2 and gives 3, not 1.
    const int32_t key = nextFreeKey(int32_t(getChildCount()));
    return key != -1 && insertChildAt(key, child);
}

Status ModuleBank::write(GP::Stream& stream, WriteContext& context) const
{
    return writeNamedLevel(*this, kType, name, stream, context);
}

Status ModuleBank::read(GP::Stream& stream, ReadContext& context) { return readNamedLevel(*this, name, stream, context); }

} // namespace OV::SOUND
