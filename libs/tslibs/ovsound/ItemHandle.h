#pragma once
// Handles: plain, non-owning references to items that outside code passes by
// value. A handle never keeps an item alive; it is valid while the tree holds
// the item. A typed handle is empty unless its item is of the handle's kind.

#include "tslibs/ovsound/Item.h"

namespace OV::SOUND {

class ItemHandle {
public:
    ItemHandle() = default;
    explicit ItemHandle(Item* item) : item_(item) {}
    virtual ~ItemHandle() = default;

    bool isValid() const { return item_ != nullptr; }
    Item* get() const { return item_; }
    Item* operator->() const { return item_; }

protected:
    Item* item_ = nullptr;
};

class HItem : public ItemHandle {
public:
    HItem() = default;
    explicit HItem(Item* item) : ItemHandle(item) {}
};

// The domain of an item class: the library's unless the class names its own.
template <class T>
constexpr uint32_t itemDomainOf()
{
    if constexpr (requires { T::kItemDomain; })
        return T::kItemDomain;
    else
        return kDomain;
}

template <class T>
class TypedHandle : public HItem {
public:
    TypedHandle() = default;
    // The kind test decides; the cast also guards a generic item that only
    // claims the kind through its first level.
    explicit TypedHandle(Item* item)
        : HItem(item != nullptr && item->isKindOf(T::kType, itemDomainOf<T>()) ? dynamic_cast<T*>(item) : nullptr)
    {
    }

    T* get() const { return static_cast<T*>(item_); }
    T* operator->() const { return get(); }
};

class SubtreeItem;
using HSubtreeItem = TypedHandle<SubtreeItem>;

} // namespace OV::SOUND
