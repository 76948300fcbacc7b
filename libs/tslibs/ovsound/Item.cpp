/*
 * Keeps the item tree together: the keyed child lists, the parent links, copying, moving and
 * searching. A container owns the children in its list, and a successful insertion in Item also
 * sets the child's parent, so the two links change together. Inserting takes ownership only on
 * success; removing gives it back without deleting. New children come from the installed factory
 * and are deleted again if the list refuses them.
 */
#include "tslibs/ovsound/Item.h"

#include "tslibs/ovsound/ItemFactory.h"

#include "gp/ByteOrder.h"
#include "platform/Uuid.h"

#include <cstring>
#include <deque>
#include <limits>
#include <algorithm>

namespace OV::SOUND {

// The block is a UUID structure as it stands in memory: the first three fields
// in the machine's order (as writeUuid and the decimal form read them), so the
// version lies in the third field's high nibble.
Uuid newRandomUuid()
{
    const platform::UuidBytes fields = platform::randomUuid();
    // Loading big-endian and copying the native value reorders the bytes: on a little-endian
    // machine 00 11 22 33 is kept as 33 22 11 00. The last eight bytes are no multi-byte fields
    // and stay in order.
    const uint32_t timeLow = GP::loadBE32(fields.data());
    const uint16_t timeMid = GP::loadBE16(fields.data() + 4);
    const uint16_t versionAndTimeHigh = GP::loadBE16(fields.data() + 6);
    Uuid uuid;
    std::memcpy(uuid.data(), &timeLow, 4);
    std::memcpy(uuid.data() + 4, &timeMid, 2);
    std::memcpy(uuid.data() + 6, &versionAndTimeHigh, 2);
    std::copy(fields.begin() + 8, fields.end(), uuid.begin() + 8);
    return uuid;
}

Container::~Container() { clear(); }

// Keys are unique, but the order of the list is that of insertion, not of the keys.
bool Container::insertChild(int32_t key, Item* child)
{
    for (const auto& entry : entries_)
        if (entry.first == key) return false;
    entries_.emplace_back(key, child);
    return true;
}

bool Container::removeChild(const Item* child)
{
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->second == child) {
            entries_.erase(it);
            return true;
        }
    }
    return false;
}

void Container::clear()
{
    // The list is emptied before the deletes, so code run by a child's destructor finds no
    // pointers to items already gone. Each deleted child clears its own container in turn, which
    // takes down the whole subtree.
    auto entries = std::move(entries_);
    entries_.clear();
    for (auto& entry : entries) delete entry.second;
}

Item* Container::find(int32_t key) const
{
    for (const auto& entry : entries_)
        if (entry.first == key) return entry.second;
    return nullptr;
}


// ---- item ----

Item::Item() : children_(std::make_unique<Container>()), uuid_(newRandomUuid()) {}

// The copy starts without a parent. Children are copied through the virtual clone and so keep
// their class; a derived copy gets them from here, without its default constructor creating them
// anew.
Item::Item(const Item& other) : children_(std::make_unique<Container>()), flags_(other.flags_), uuid_(newRandomUuid())
{
    for (size_t i = 0; i < other.children_->size(); ++i) {
        Item* copy = other.children_->at(i)->clone();
        if (children_->insertChild(other.children_->keyAt(i), copy))
            copy->parent_ = this;
        else
            delete copy;
    }
}

Item::~Item() = default;

bool Item::addChild(Item* child)
{
    if (child == nullptr) return false;
    const int32_t key = nextFreeKey(int32_t(getChildCount()));
    if (key == -1 || !children_->insertChild(key, child)) return false;
    child->parent_ = this;
    return true;
}

bool Item::insertChildAt(int32_t key, Item* child)
{
    if (child == nullptr || !children_->insertChild(key, child)) return false;
    child->parent_ = this;
    return true;
}

int32_t Item::getChildKey(const Item* child) const
{
    for (size_t i = 0; i < children_->size(); ++i)
        if (children_->at(i) == child) return children_->keyAt(i);
    return -1;
}

int32_t Item::nextFreeKey(int32_t start) const
{
    int32_t key = start;
    while (children_->find(key) != nullptr) {
        // The search stops before -1, which is kept to mean that no key was found: from -3, with
        // -3 and -2 taken, the result is -1.
        if (key == -2) return -1;
        ++key;
    }
    return key;
}

bool Item::moveTo(Item* newParent)
{
    int32_t key = -1;
    if (parent_ != nullptr) {
        // The key has to be looked up before the removal, since afterwards the old parent no
        // longer knows it.
        key = parent_->getChildKey(this);
        if (!parent_->children_->removeChild(this)) return false;
        parent_ = nullptr;
    }
    if (newParent == nullptr) return true;
    // An item without an old key goes through the new parent's addChild and its kind check. One
    // that had a key is inserted under that same key directly, and if it is taken there, the item
    // stays detached and belongs to the caller.
    if (key == -1) return newParent->addChild(this);
    if (!newParent->children_->insertChild(key, this)) return false;
    parent_ = newParent;
    return true;
}

Item* Item::createChild(uint32_t typeId, uint32_t domain)
{
    Item* item = installedFactory().create(typeId, domain);
    if (item == nullptr) return nullptr;
    if (!addChild(item)) {
        delete item;
        return nullptr;
    }
    return item;
}

Item* Item::createChildAt(uint32_t typeId, uint32_t domain, int32_t key)
{
    Item* item = installedFactory().create(typeId, domain);
    if (item == nullptr) return nullptr;
    // This does not go through addChild, so overrides that check the kind or redirect the child
    // have no say.
    if (!insertChildAt(key, item)) {
        delete item;
        return nullptr;
    }
    return item;
}

Item* Item::findFirstOfKind(uint32_t typeId, uint32_t domain) const
{
    std::deque<const Item*> queue{this};
    while (!queue.empty()) {
        const Item* item = queue.front();
        queue.pop_front();
        if (item != this && item->isKindOf(typeId, domain)) return const_cast<Item*>(item);
        // Children join the end of the queue, so nearer levels are tested before deeper ones. A
        // hidden root follows its item's visible children and counts as being on their level.
        for (uint32_t i = 0; i < item->getChildCount(); ++i) queue.push_back(item->getChildAt(i));
        if (const Item* hidden = item->hiddenRoot()) queue.push_back(hidden);
    }
    return nullptr;
}

uint64_t Item::readEntrySize(GP::Stream& stream)
{
    const uint64_t size = stream.readUInt64();
    // Domain, type and version are dropped; with the size that makes 8 + 4 + 4 + 4 = 20 bytes, one
    // kHeaderEntrySize.
    stream.readUInt32();
    stream.readUInt32();
    stream.readUInt32();
    return size;
}

uint64_t Item::remainingBytesOf(GP::Stream& stream)
{
    // No storage counts as 0 bytes left, so a check for any data fails. A negative answer becomes
    // the largest number, so such checks pass and the reads themselves must show the end.
    const int64_t left = stream.storage() != nullptr ? stream.storage()->remaining() : 0;
    return left < 0 ? std::numeric_limits<uint64_t>::max() : uint64_t(left);
}

} // namespace OV::SOUND
