#pragma once
// The field values of a structure type: present fields only, each attached to
// the structure. Typed getters find or create a field's value by name, and
// readPath hands a value found by path to an action when it is of one exact
// schema type.

#include "scrivo-common/data/Attachment.h"
#include "scrivo-common/data/BlobObject.h"
#include "scrivo-common/data/EnumObject.h"
#include "scrivo-common/data/Paths.h"
#include "scrivo-common/data/ScalarObject.h"
#include "scrivo-common/data/Struct.h"
#include "scrivo-common/data/Vector.h"

#include <fmt/format.h>

#include <map>

namespace ov::scrivo::data {

class VectorObject;

class StructObject final : public Object {
public:
    static constexpr TypeTag kTag = TypeTag::Struct;

    // "null type" without type; every field absent until reset.
    explicit StructObject(std::shared_ptr<const Struct> type);

    std::shared_ptr<const Type> type() const override { return type_; }
    const std::shared_ptr<const Struct>& structType() const { return type_; }
    std::shared_ptr<Object> clone() const override;
    void reset() override;
    bool isDefault() const override;
    bool equals(const Object& other) const override;
    std::string toString() const override { return {}; }
    bool isLeaf() const override { return values_.empty(); }
    // The structure trait's check; true without one.
    bool check(const std::shared_ptr<Object>& changed) override;

    // The present value or empty; never creates one.
    std::shared_ptr<Object> find(uint64_t position) const;
    // "invalid name, expected existing, got {}" for a name the type lacks.
    std::shared_ptr<Object> find(const std::string& name) const;
    // The present value, else a new default one stored.
    std::shared_ptr<Object> get(uint64_t position);
    std::shared_ptr<Object> get(const std::string& name);
    // Attaches the object (a copy when it is held elsewhere) and detaches the
    // value it replaces; an empty pointer resets the field.
    void set(uint64_t position, const std::shared_ptr<Object>& object);
    void resetField(uint64_t position);

    // Creating getters: "invalid type, expected {}, got {}" for another kind.
    std::shared_ptr<RealObject> getReal(const std::string& name) { return checkedCast<RealObject>(get(name)); }
    std::shared_ptr<StringObject> getString(const std::string& name) { return checkedCast<StringObject>(get(name)); }
    std::shared_ptr<IntObject> getInt(const std::string& name) { return checkedCast<IntObject>(get(name)); }
    std::shared_ptr<BoolObject> getBool(const std::string& name) { return checkedCast<BoolObject>(get(name)); }
    std::shared_ptr<EnumObject> getEnum(const std::string& name) { return checkedCast<EnumObject>(get(name)); }
    std::shared_ptr<BlobObject> getBlob(const std::string& name) { return checkedCast<BlobObject>(get(name)); }
    std::shared_ptr<VectorObject> getVector(const std::string& name);
    // Non-creating getters: empty for an absent value or another kind.
    std::shared_ptr<BoolObject> findBool(const std::string& name) const { return objectCast<BoolObject>(find(name)); }
    std::shared_ptr<IntObject> findInt(const std::string& name) const { return objectCast<IntObject>(find(name)); }
    std::shared_ptr<RealObject> findReal(const std::string& name) const { return objectCast<RealObject>(find(name)); }
    std::shared_ptr<StringObject> findString(const std::string& name) const
    {
        return objectCast<StringObject>(find(name));
    }
    std::shared_ptr<BlobObject> findBlob(const std::string& name) const { return objectCast<BlobObject>(find(name)); }
    std::shared_ptr<EnumObject> findEnum(const std::string& name) const { return objectCast<EnumObject>(find(name)); }
    std::shared_ptr<VectorObject> findVector(const std::string& name) const;

    // Resolves the path below this structure; nothing found calls nothing. The
    // object found must be of the expected type object itself, else "path {},
    // type {}, invalid type, expected {}, got {}". The action gets the value:
    // bool, long long, string, the enum position, or a vector's elements.
    template <class TypeClass, class Action>
    void readPath(const std::string& path, std::shared_ptr<TypeClass> expected, Action&& action);
    // readPath for each (path, type, action) in the order written; the first
    // error ends the list.
    template <class Path, class TypeClass, class Action, class... Rest>
    void readPaths(const Path& path, std::shared_ptr<TypeClass> expected, Action&& action, Rest&&... rest)
    {
        readPath(std::string(path), std::move(expected), action);
        if constexpr (sizeof...(Rest) > 0)
            readPaths(std::forward<Rest>(rest)...);
    }

private:
    void requirePosition(uint64_t position) const;
    std::shared_ptr<const Type> fieldType(uint64_t position) const;

    std::shared_ptr<const Struct> type_;
    std::map<uint64_t, std::shared_ptr<Object>> values_;
    LiveCount<StructObject> count_;
};

// "null object" for none, "invalid type, expected Struct, got {}" for another kind.
inline std::shared_ptr<StructObject> asStruct(const std::shared_ptr<Object>& object)
{
    return checkedCast<StructObject>(object);
}

} // namespace ov::scrivo::data

#include "scrivo-common/data/StructPathReading.h"
