/*
 * Builds struct objects from a struct type and checks changes inside them. The type's member list
 * fixes names and order, and an object holds a second list of the same length, so an index found
 * in one is used in the other. createObject and clone both fill a fresh object through setMember,
 * which also sets the parent links. A change below a struct is offered to the type's traits; the
 * Int range trait lets it pass, ends the walk or throws.
 */
#include "engine/core/StructObjects.h"

#include <fmt/format.h>

#include <stdexcept>

namespace ov::scrivo::data {

std::shared_ptr<StructType> StructType::Create(std::optional<std::string> name, std::vector<Member> members,
                                               std::vector<std::shared_ptr<StructTrait>> traits)
{
    return std::make_shared<StructType>(Token{}, std::move(name), std::move(members), std::move(traits));
}

StructType::StructType(Token, std::optional<std::string> name, std::vector<Member> members,
                       std::vector<std::shared_ptr<StructTrait>> traits)
    : Type(kStructTag, std::move(name)), members_(std::move(members)), traits_(std::move(traits))
{
}

std::shared_ptr<Object> StructType::createObject() const
{
    // shared_from_this needs the type to be held by a shared_ptr, which Create provides. The
    // object then keeps its type alive.
    auto object = std::make_shared<StructObject>(std::static_pointer_cast<const StructType>(shared_from_this()));
    for (const Member& member : members_)
        object->setMember(member.first, member.second != nullptr ? member.second->createObject() : nullptr);
    return object;
}

StructObject::StructObject(std::shared_ptr<const StructType> type) : type_(std::move(type))
{
    if (!type_)
        throw std::runtime_error("null type");
    // One null slot per type member, so that setMember can fill them by index.
    members_.resize(type_->members().size());
}

std::shared_ptr<Object> StructObject::clone() const
{
    // The type is shared while the members are cloned; setMember makes the copy, not this struct,
    // the parent of each clone.
    auto copy = std::make_shared<StructObject>(type_);
    for (size_t i = 0; i < members_.size(); ++i)
        copy->setMember(type_->members()[i].first, members_[i] != nullptr ? members_[i]->clone() : nullptr);
    return copy;
}

void StructObject::resetToDefault()
{
    for (const std::shared_ptr<Object>& member : members_)
        if (member != nullptr)
            member->resetToDefault();
}

bool StructObject::isDefault() const
{
    for (const std::shared_ptr<Object>& member : members_)
        if (member != nullptr && !member->isDefault())
            return false;
    return true;
}

bool StructObject::equals(const Object& other) const
{
    const auto* same = dynamic_cast<const StructObject*>(&other);
    // Types are compared by identity: two types created separately from equal members do not
    // match. The same type also means lists of equal length, which the loop below relies on.
    if (same == nullptr || same->type_ != type_)
        return false;
    for (size_t i = 0; i < members_.size(); ++i) {
        const Object* mine = members_[i].get();
        const Object* theirs = same->members_[i].get();
        // Two nulls are equal and a single null is a difference, so equals runs only when both
        // pointers are set.
        if ((mine == nullptr) != (theirs == nullptr) || (mine != nullptr && !mine->equals(*theirs)))
            return false;
    }
    return true;
}

bool StructObject::validateChange(Object& changed)
{
    for (const std::shared_ptr<StructTrait>& trait : type_->traits())
        if (trait != nullptr && !trait->validateChange(*this, changed))
            return false;
    return true;
}

std::shared_ptr<Object> StructObject::member(const std::string& name) const
{
    for (size_t i = 0; i < members_.size(); ++i)
        if (type_->members()[i].first == name)
            return members_[i];
    return nullptr;
}

bool StructObject::setMember(const std::string& name, std::shared_ptr<Object> object)
{
    for (size_t i = 0; i < members_.size(); ++i) {
        if (type_->members()[i].first != name)
            continue;
        // weak_from_this stays empty until a shared_ptr owns the struct, so members are set after
        // construction, not in the constructor.
        if (object != nullptr)
            object->parent = weak_from_this();
        members_[i] = std::move(object);
        return true;
    }
    return false;
}

bool StructRange<IntScalar>::validateChange(StructObject& object, Object& changed)
{
    const auto find = [&object](const std::string& name) {
        return std::dynamic_pointer_cast<IntObject>(object.member(name));
    };
    const std::shared_ptr<IntObject> value = value_ ? find(*value_) : nullptr;
    const std::shared_ptr<IntObject> minimum = find(minimum_);
    const std::shared_ptr<IntObject> maximum = find(maximum_);
    // A member that is absent or not an Int is null here and never matches the address of the
    // changed object.
    const auto is = [&changed](const std::shared_ptr<IntObject>& member) { return member.get() == &changed; };
    if (!is(value) && !is(minimum) && !is(maximum))
        return true;
    if (minimum == nullptr || maximum == nullptr)
        return true;
    const char* tag = TagName(kIntTag);
    // The bounds are compared first: 5 and 3 throw here whatever the value is, while 0 and 10 with
    // value 12 throw below.
    if (maximum->value() < minimum->value())
        throw std::runtime_error(fmt::format("invalid range'{}, expected {}<={}, got {},{}", tag, minimum_, maximum_,
                                             minimum->value(), maximum->value()));
    if (value != nullptr && (value->value() < minimum->value() || value->value() > maximum->value()))
        throw std::runtime_error(fmt::format("invalid range {}, expected {}<={}<={}, got {},{},{}", tag, minimum_,
                                             *value_, maximum_, minimum->value(), value->value(), maximum->value()));
    // The range is the struct's to keep: the walk ends here.
    return false;
}

} // namespace ov::scrivo::data
