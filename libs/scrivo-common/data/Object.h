#pragma once
// The root of the data objects. An object is held by shared pointers; a held
// object links weakly to its holder (parent), which only the attachment
// functions write. Every change is checked from the object up to its root.

#include "scrivo-common/data/ObjectCounterRegistry.h"
#include "scrivo-common/data/Type.h"

#include <memory>
#include <string>

namespace ov::scrivo::data {

class Object : public std::enable_shared_from_this<Object> {
public:
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object() = default;

    virtual std::shared_ptr<const Type> type() const = 0;
    // A deep copy without parent; fires nothing.
    virtual std::shared_ptr<Object> clone() const = 0;
    virtual void reset() = 0;
    virtual bool isDefault() const = 0;
    // Same type object and an equal value.
    virtual bool equals(const Object& other) const = 0;
    virtual std::string toString() const = 0;
    // Holds no contained object.
    virtual bool isLeaf() const = 0;
    // Whether the change of `changed` (this object or one below it) may
    // stand: throws when it may not; false ends the walk to the holders.
    virtual bool check(const std::shared_ptr<Object>& changed) = 0;

    // The holder; empty for a root or once the holder is gone.
    std::shared_ptr<Object> parent() const { return parent_.lock(); }

protected:
    Object() = default;

private:
    friend void setParent(Object& object, const std::shared_ptr<Object>& holder);
    std::weak_ptr<Object> parent_;
    LiveCount<Object> count_;
};

} // namespace ov::scrivo::data
