#pragma once
// The root of the data model's types: what an object of the authoring tool's
// data may hold. Types are built once by a schema, held by shared references
// and compared by identity, never by kind or name.

#include <cstdint>
#include <memory>
#include <string>

namespace ov::scrivo::data {

enum class TypeTag : int32_t {
    Ref = 0,
    Variant = 1,
    Uuid = 2,
    Enum = 3,
    Bool = 4,
    Int = 5,
    Real = 6,
    String = 7,
    Blob = 8,
    Struct = 9,
    Vector = 10,
    Map = 11,
};

struct TypeInfo {
    std::string name;
    uint64_t version = 0;
};

class Object;

class Type : public std::enable_shared_from_this<Type> {
public:
    Type(const Type&) = delete;
    Type& operator=(const Type&) = delete;
    virtual ~Type() = default;

    // A new default object of this type; std::bad_weak_ptr for a type not
    // held by a shared pointer.
    virtual std::shared_ptr<Object> createObject() const = 0;

    TypeTag tag() const { return tag_; }
    const std::string& name() const { return name_; }
    uint64_t version() const { return version_; }

protected:
    Type(TypeTag tag, TypeInfo info) : tag_(tag), name_(std::move(info.name)), version_(info.version) {}

private:
    TypeTag tag_;
    std::string name_;
    uint64_t version_;
};

// "Int" for 5; "invalid tag" outside 0..11.
const char* typeTagName(int32_t tag);
inline const char* typeTagName(TypeTag tag) { return typeTagName(static_cast<int32_t>(tag)); }
// The name, "unnamed" for an empty one.
std::string typeDisplayName(const Type& type);
// Cardinal'Int, unnamed'Struct; "null" for no type.
std::string describeType(const Type& type);
std::string describeType(const std::shared_ptr<const Type>& type);
std::string invalidTypeMessage(const Type& expected, const Type& got);
std::string invalidIndexMessage(uint64_t size, uint64_t index);

} // namespace ov::scrivo::data
