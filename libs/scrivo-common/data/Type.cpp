#include "scrivo-common/data/Type.h"

#include <fmt/format.h>

#include <iterator>

namespace ov::scrivo::data {

const char* typeTagName(int32_t tag)
{
    static constexpr const char* kNames[] = {"Ref",  "Variant", "Uuid", "Enum",   "Bool",   "Int",
                                             "Real", "String",  "Blob", "Struct", "Vector", "Map"};
    return tag >= 0 && tag < int32_t(std::size(kNames)) ? kNames[tag] : "invalid tag";
}

std::string typeDisplayName(const Type& type)
{
    return type.name().empty() ? std::string("unnamed") : type.name();
}

std::string describeType(const Type& type)
{
    return typeDisplayName(type) + "'" + typeTagName(type.tag());
}

std::string describeType(const std::shared_ptr<const Type>& type)
{
    return type != nullptr ? describeType(*type) : std::string("null");
}

std::string invalidTypeMessage(const Type& expected, const Type& got)
{
    return fmt::format("invalid type, expected {}, got {}", describeType(expected), describeType(got));
}

std::string invalidIndexMessage(uint64_t size, uint64_t index)
{
    return fmt::format("invalid index, size is {}, got {}", size, index);
}

} // namespace ov::scrivo::data
