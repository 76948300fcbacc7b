#pragma once
// Struct types and their objects in the authoring tool's data model: named
// members, each an object of its member type whose parent is the struct, and
// struct traits that tie members together (StructRange: minimum <= value <=
// maximum over three Int members).

#include "engine/core/ScalarObjects.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ov::scrivo::data {

class StructObject;

class StructTrait {
public:
    virtual ~StructTrait() = default;
    // A struct has no value of its own to start from.
    virtual std::optional<std::string> initialValue() const { return std::nullopt; }
    // As Object::validateChange, for a change below `object`.
    virtual bool validateChange(StructObject& object, Object& changed) = 0;
};

class StructType final : public Type {
public:
    using Member = std::pair<std::string, std::shared_ptr<const Type>>;
    static std::shared_ptr<StructType> Create(std::optional<std::string> name, std::vector<Member> members,
                                              std::vector<std::shared_ptr<StructTrait>> traits = {});

    // Every member made through its type, in order, the struct its parent.
    std::shared_ptr<Object> createObject() const override;
    const std::vector<Member>& members() const { return members_; }
    const std::vector<std::shared_ptr<StructTrait>>& traits() const { return traits_; }

private:
    struct Token {};

public:
    StructType(Token, std::optional<std::string> name, std::vector<Member> members,
               std::vector<std::shared_ptr<StructTrait>> traits);

private:
    std::vector<Member> members_;
    std::vector<std::shared_ptr<StructTrait>> traits_;
};

class StructObject final : public Object {
public:
    explicit StructObject(std::shared_ptr<const StructType> type);

    std::shared_ptr<const Type> getType() const override { return type_; }
    std::shared_ptr<Object> clone() const override;
    void resetToDefault() override;
    bool isDefault() const override;
    bool equals(const Object& other) const override;
    std::string toString() const override { return {}; }
    bool isLeaf() const override { return false; }
    // Each of the type's traits in order; the first false ends the walk.
    bool validateChange(Object& changed) override;

    // The member of that name; null for none.
    std::shared_ptr<Object> member(const std::string& name) const;
    // Takes the object as the member of that name (created or replaced), as
    // its parent; false for a name the type has no member of.
    bool setMember(const std::string& name, std::shared_ptr<Object> object);

private:
    std::shared_ptr<const StructType> type_;
    std::vector<std::shared_ptr<Object>> members_;
};

template <class S> class StructRange;

// Minimum <= value <= maximum over three Int members named by the trait; the
// value member is optional. A change of one of them that breaks the order
// throws; a change of another member passes on to the struct's parent.
template <>
class StructRange<IntScalar> final : public StructTrait {
public:
    StructRange(std::optional<std::string> valueMember, std::string minimumMember, std::string maximumMember)
        : value_(std::move(valueMember)), minimum_(std::move(minimumMember)), maximum_(std::move(maximumMember))
    {
    }
    bool validateChange(StructObject& object, Object& changed) override;

private:
    std::optional<std::string> value_;
    std::string minimum_;
    std::string maximum_;
};

} // namespace ov::scrivo::data
