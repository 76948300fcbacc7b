#include "scrivo-common/data/VariantObject.h"

#include "scrivo-common/data/Attachment.h"

#include <fmt/format.h>

#include <stdexcept>

namespace ov::scrivo::data {

std::shared_ptr<Object> Variant::createObject() const
{
    return std::make_shared<VariantObject>(std::static_pointer_cast<const Variant>(shared_from_this()));
}

void Variant::declare(const std::vector<std::shared_ptr<const Type>>& alternatives)
{
    if (!alternatives_.empty())
        throw std::runtime_error("type already declared");
    alternatives_.append(alternatives);
}

VariantObject::VariantObject(std::shared_ptr<const Variant> type) : type_(std::move(type))
{
    if (type_ == nullptr)
        throw std::runtime_error("null type");
}

std::shared_ptr<Object> VariantObject::clone() const
{
    auto copy = std::make_shared<VariantObject>(type_);
    if (value_ != nullptr)
        copy->value_ = attachClone(*value_, *copy);
    return copy;
}

bool VariantObject::equals(const Object& other) const
{
    if (other.type() != type_)
        return false;
    const std::shared_ptr<Object>& theirs = static_cast<const VariantObject&>(other).value_;
    if (value_ == nullptr || theirs == nullptr)
        return value_ == theirs;
    return value_->equals(*theirs);
}

std::string VariantObject::toString() const
{
    return value_ != nullptr ? value_->type()->name() : std::string();
}

void VariantObject::setValue(const std::shared_ptr<Object>& object)
{
    if (object == nullptr) {
        if (value_ == nullptr)
            return;
        detach(*value_);
        value_.reset();
        changed();
        return;
    }
    const std::shared_ptr<const Type> objectType = object->type();
    if (!type_->alternatives().contains(*objectType)) {
        std::string names;
        for (size_t i = 0; i < type_->alternatives().count(); ++i)
            if (const std::shared_ptr<const Type> alternative = type_->alternatives().at(i)) {
                if (!names.empty())
                    names += '|';
                names += describeType(*alternative);
            }
        throw std::runtime_error(fmt::format("invalid type, expected {}{{{}}}, got {}", describeType(*type_), names,
                                             describeType(*objectType)));
    }
    if (object == value_)
        return;
    std::shared_ptr<Object> previous = value_;
    std::shared_ptr<Object> attached;
    try {
        value_ = object;
        attached = adoptOrClone(object, *this);
        value_ = attached;
        changed();
    } catch (const std::exception&) {
        // A value that did not stand must not name this variant as its holder.
        if (attached != nullptr)
            detach(*attached);
        value_ = std::move(previous);
        throw;
    }
    if (previous != nullptr)
        detach(*previous);
}

std::optional<uint64_t> VariantObject::alternativeIndex() const
{
    if (value_ == nullptr)
        return std::nullopt;
    return type_->alternatives().indexOf(*value_->type());
}

void VariantObject::visit(Handlers handlers) const
{
    const auto found = handlers.find(value_ != nullptr ? value_->type() : nullptr);
    if (found != handlers.end())
        found->second(value_);
}

} // namespace ov::scrivo::data
