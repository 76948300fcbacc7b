#pragma once
// The body of StructObject::readPath, which needs the vector objects.

#include "scrivo-common/data/VectorObject.h"

#include <type_traits>

namespace ov::scrivo::data {

template <class TypeClass, class Action>
void StructObject::readPath(const std::string& path, std::shared_ptr<TypeClass> expected, Action&& action)
{
    using Kind = std::remove_const_t<TypeClass>;
    const std::shared_ptr<Object> found = resolvePath(shared_from_this(), path);
    if (found == nullptr)
        return;
    const std::shared_ptr<const Type> foundType = found->type();
    if (foundType.get() != static_cast<const Type*>(expected.get()))
        throw std::runtime_error(fmt::format("path {}, type {}, invalid type, expected {}, got {}", path,
                                             foundType->name(), describeType(expected), describeType(foundType)));
    if constexpr (std::is_same_v<Kind, Enum>)
        action(std::static_pointer_cast<EnumObject>(found)->value());
    else if constexpr (std::is_same_v<Kind, Vector>)
        action(std::static_pointer_cast<VectorObject>(found)->elements());
    else {
        static_assert(std::is_same_v<Kind, BoolScalar> || std::is_same_v<Kind, IntScalar> ||
                          std::is_same_v<Kind, StringScalar>,
                      "Bool, Int, String, Enum and Vector are read by path");
        action(std::static_pointer_cast<typename Kind::ObjectClass>(found)->value());
    }
}

} // namespace ov::scrivo::data
