#pragma once
// Linking objects to their holders, the rule that keeps trees free of cycles
// and of second holders, the upward check after every change, and the
// conversions of object handles to a kind.

#include "scrivo-common/data/Object.h"

#include <fmt/format.h>

#include <memory>
#include <stdexcept>

namespace ov::scrivo::data {

void setParent(Object& object, const std::shared_ptr<Object>& holder);
void detach(Object& object);
// The object's check, then each holder's, until one answers false or the root.
void checkUpward(const std::shared_ptr<Object>& changed);
// False when the object has a living holder, is the holder, or holds it.
bool canAdopt(const Object& object, const Object& holder);
// Links and checks; the old link comes back when that throws.
std::shared_ptr<Object> attach(std::shared_ptr<Object> object, Object& holder);
std::shared_ptr<Object> adoptOrClone(const std::shared_ptr<Object>& object, Object& holder);
std::shared_ptr<Object> attachClone(const Object& object, Object& holder);

// The object as class T (whose kTag names its kind), or empty; never throws.
template <class T>
std::shared_ptr<T> objectCast(const std::shared_ptr<Object>& object)
{
    if (object == nullptr || object->type()->tag() != T::kTag)
        return nullptr;
    return std::static_pointer_cast<T>(object);
}

// The object as class T; "invalid type, expected {}, got {}" for another kind.
template <class T>
std::shared_ptr<T> checkedCast(const std::shared_ptr<Object>& object)
{
    if (object == nullptr)
        throw std::runtime_error("null object");
    if (object->type()->tag() != T::kTag)
        throw std::runtime_error(
            fmt::format("invalid type, expected {}, got {}", typeTagName(T::kTag), describeType(object->type())));
    return std::static_pointer_cast<T>(object);
}

} // namespace ov::scrivo::data
