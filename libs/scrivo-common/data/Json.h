#pragma once
// The JSON form of data objects and the versioned envelope a document
// travels in ("formatVersion", "type" {"name", "version"}, "value"). Reading
// refuses numbers that do not fit their field and values nested deeper than
// kMaxJsonDepth, so neither a document nor a binary payload can exhaust the
// stack.

#include "scrivo-common/data/Object.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ov::scrivo::data {

inline constexpr int kMaxJsonDepth = 256;

struct VersionedObject {
    std::shared_ptr<Object> object;
    std::string typeName;
    uint64_t typeVersion = 0;
};

nlohmann::json toJson(const Object& object);
// Fills the object in place; a null value leaves it as it is. Scalars are
// stored as read, without their traits or signals.
void assignFromJson(Object& object, const nlohmann::json& value);
std::shared_ptr<Object> fromJson(const std::shared_ptr<const Type>& type, const nlohmann::json& value);
VersionedObject readVersionedJson(const std::shared_ptr<const Type>& type, const nlohmann::json& document);

// Strict parsing, with the depth bounded before values are built.
nlohmann::json parseJsonText(std::string_view text);
nlohmann::json parseMessagePack(const std::vector<uint8_t>& bytes);

} // namespace ov::scrivo::data
