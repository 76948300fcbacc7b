#include "scrivo-common/data/StructObject.h"

#include "scrivo-common/data/VectorObject.h"

#include <stdexcept>

namespace ov::scrivo::data {

StructObject::StructObject(std::shared_ptr<const Struct> type) : type_(std::move(type))
{
    if (type_ == nullptr)
        throw std::runtime_error("null type");
}

std::shared_ptr<Object> StructObject::clone() const
{
    auto copy = std::make_shared<StructObject>(type_);
    for (const auto& [position, value] : values_)
        copy->values_.emplace(position, attachClone(*value, *copy));
    return copy;
}

void StructObject::reset()
{
    for (uint64_t position = 0; position < type_->fieldCount(); ++position)
        resetField(position);
}

bool StructObject::isDefault() const
{
    for (const auto& entry : values_)
        if (!entry.second->isDefault())
            return false;
    return true;
}

bool StructObject::equals(const Object& other) const
{
    if (other.type() != type_)
        return false;
    const auto& theirs = static_cast<const StructObject&>(other).values_;
    if (theirs.size() != values_.size())
        return false;
    for (auto mine = values_.begin(), their = theirs.begin(); mine != values_.end(); ++mine, ++their)
        if (mine->first != their->first || !mine->second->equals(*their->second))
            return false;
    return true;
}

bool StructObject::check(const std::shared_ptr<Object>& changed)
{
    return type_->trait() == nullptr || type_->trait()->check(*this, changed);
}

void StructObject::requirePosition(uint64_t position) const
{
    if (position >= type_->fieldCount())
        throw std::runtime_error(invalidIndexMessage(type_->fieldCount(), position));
}

std::shared_ptr<const Type> StructObject::fieldType(uint64_t position) const
{
    const StructField& field = type_->field(position);
    std::shared_ptr<const Type> type = field.type();
    if (type == nullptr)
        throw std::runtime_error(fmt::format("type of field {} expired", field.name()));
    return type;
}

std::shared_ptr<Object> StructObject::find(uint64_t position) const
{
    requirePosition(position);
    const auto found = values_.find(position);
    return found != values_.end() ? found->second : nullptr;
}

std::shared_ptr<Object> StructObject::find(const std::string& name) const
{
    const std::optional<uint64_t> position = type_->position(name);
    if (!position)
        throw std::runtime_error(fmt::format("invalid name, expected existing, got {}", name));
    return find(*position);
}

std::shared_ptr<Object> StructObject::get(uint64_t position)
{
    if (std::shared_ptr<Object> present = find(position))
        return present;
    set(position, fieldType(position)->createObject());
    return values_.at(position);
}

std::shared_ptr<Object> StructObject::get(const std::string& name)
{
    const std::optional<uint64_t> position = type_->position(name);
    if (!position)
        throw std::runtime_error(fmt::format("invalid name, expected existing, got {}", name));
    return get(*position);
}

void StructObject::set(uint64_t position, const std::shared_ptr<Object>& object)
{
    requirePosition(position);
    if (object == nullptr) {
        resetField(position);
        return;
    }
    const std::shared_ptr<const Type> type = fieldType(position);
    if (object->type() != type)
        throw std::runtime_error(invalidTypeMessage(*type, *object->type()));
    std::shared_ptr<Object> attached = adoptOrClone(object, *this);
    std::shared_ptr<Object>& slot = values_[position];
    // The value given up no longer names this structure as its holder.
    if (slot != nullptr)
        detach(*slot);
    slot = std::move(attached);
}

void StructObject::resetField(uint64_t position)
{
    requirePosition(position);
    const std::shared_ptr<Object> initial = type_->trait() != nullptr ? type_->trait()->initial() : nullptr;
    const auto prototype = std::static_pointer_cast<StructObject>(initial);
    const std::shared_ptr<Object> prototypeValue = prototype != nullptr ? prototype->find(position) : nullptr;
    const bool present = type_->field(position).kind() == StructField::kRequired || prototypeValue != nullptr;
    const auto found = values_.find(position);
    if (!present) {
        if (found != values_.end()) {
            detach(*found->second);
            values_.erase(found);
        }
        return;
    }
    if (found == values_.end())
        set(position, fieldType(position)->createObject());
    else
        found->second->reset();
    if (prototypeValue != nullptr)
        set(position, prototypeValue);
}

std::shared_ptr<VectorObject> StructObject::getVector(const std::string& name)
{
    return checkedCast<VectorObject>(get(name));
}

std::shared_ptr<VectorObject> StructObject::findVector(const std::string& name) const
{
    return objectCast<VectorObject>(find(name));
}

bool StructRange<IntScalar>::check(StructObject& structure, const std::shared_ptr<Object>& changed) const
{
    const std::shared_ptr<IntObject> value = valueField_ ? structure.findInt(*valueField_) : nullptr;
    const std::shared_ptr<IntObject> minimum = structure.findInt(minField_);
    const std::shared_ptr<IntObject> maximum = structure.findInt(maxField_);
    const auto is = [&changed](const std::shared_ptr<IntObject>& member) {
        return member != nullptr && member == changed;
    };
    if (!is(value) && !is(minimum) && !is(maximum))
        return true;
    if (minimum == nullptr || maximum == nullptr)
        return true;
    const char* kind = typeTagName(TypeTag::Int);
    if (maximum->value() < minimum->value())
        throw std::runtime_error(fmt::format("invalid range'{}, expected {}<={}, got {},{}", kind, minField_, maxField_,
                                             minimum->value(), maximum->value()));
    if (value != nullptr && (value->value() < minimum->value() || value->value() > maximum->value()))
        throw std::runtime_error(fmt::format("invalid range {}, expected {}<={}<={}, got {},{},{}", kind, minField_,
                                             *valueField_, maxField_, minimum->value(), value->value(),
                                             maximum->value()));
    return false;
}

StructInitialTrait::StructInitialTrait(const std::shared_ptr<Object>& initialObject) : initialObject_(initialObject)
{
    if (initialObject == nullptr)
        throw std::runtime_error("initial must not be null");
}

} // namespace ov::scrivo::data
