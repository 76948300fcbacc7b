/*
 * Walks a slash-separated path from an object down to one below it, a segment per step. splitPath
 * cuts off the first segment, resolvePath picks the child by the object's type tag and recurses
 * with the rest. Anything that cannot be followed ends in an empty pointer, except a malformed
 * vector segment, which throws.
 */
#include "scrivo-common/data/Paths.h"

#include "scrivo-common/data/StructObject.h"
#include "scrivo-common/data/VariantObject.h"
#include "scrivo-common/data/VectorObject.h"

#include <limits>
#include <stdexcept>

namespace ov::scrivo::data {

namespace {

// A vector segment reads as std::stoul reads it into 32 bits: blanks and a
// sign first, digits up to the first other character.
uint32_t elementPosition(const std::string& segment)
{
    const unsigned long long number = std::stoull(segment);
    // stoull accepts "-1" and wraps it to 2^64 - 1. Undoing the wrap gives magnitude 1, which
    // passes the 32-bit limit, and the cast returns 4294967295. In "7-3" the sign follows a digit,
    // so it does not count.
    const bool negative = segment.find('-') < segment.find_first_of("0123456789");
    const unsigned long long magnitude = negative ? 0ull - number : number;
    if (magnitude > std::numeric_limits<uint32_t>::max())
        throw std::out_of_range("stoul argument out of range");
    return uint32_t(number);
}

} // namespace

std::pair<std::string, std::string> splitPath(const std::string& path)
{
    if (path.empty() || path[0] != '/')
        return {};
    const size_t next = path.find('/', 1);
    if (next == 1)
        return {};
    if (next == std::string::npos)
        return {path.substr(1), std::string()};
    // The rest keeps its slash, ready for the next call: "/groups/0" gives "groups" and "/0".
    // "/groups/" leaves "/", whose segment is empty, so a trailing slash finds nothing.
    return {path.substr(1, next - 1), path.substr(next)};
}

std::shared_ptr<Object> resolvePath(const std::shared_ptr<Object>& object, const std::string& path)
{
    if (object == nullptr)
        return nullptr;
    const auto [segment, rest] = splitPath(path);
    if (segment.empty())
        return nullptr;
    std::shared_ptr<Object> next;
    switch (object->type()->tag()) {
    // The whole path goes on, since a variant uses up no segment.
    case TypeTag::Variant: return resolvePath(static_cast<VariantObject&>(*object).value(), path);
    case TypeTag::Struct: {
        const auto& structure = static_cast<StructObject&>(*object);
        const std::optional<uint64_t> position = structure.structType()->position(segment);
        if (!position)
            return nullptr;
        next = structure.find(*position);
        break;
    }
    case TypeTag::Vector: {
        const auto& vector = static_cast<VectorObject&>(*object);
        const uint32_t position = elementPosition(segment);
        if (position >= vector.size())
            return nullptr;
        next = vector.at(position);
        break;
    }
    default: return nullptr;
    }
    // A variant reached by the last segment is returned itself, not its value.
    if (rest.empty() || next == nullptr)
        return next;
    return resolvePath(next, rest);
}

} // namespace ov::scrivo::data
