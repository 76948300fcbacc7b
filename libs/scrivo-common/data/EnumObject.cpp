#include "scrivo-common/data/EnumObject.h"

#include <fmt/format.h>

#include <stdexcept>

namespace ov::scrivo::data {

Enum::Enum(TypeInfo info, std::vector<std::string> values, int32_t initial)
    : Type(TypeTag::Enum, std::move(info)), values_(std::move(values)), initial_(initial)
{
    if (values_.empty())
        throw std::runtime_error("invalid values");
}

std::shared_ptr<Object> Enum::createObject() const
{
    return std::make_shared<EnumObject>(std::static_pointer_cast<const Enum>(shared_from_this()));
}

EnumObject::EnumObject(std::shared_ptr<const Enum> type) : type_(std::move(type))
{
    if (type_ == nullptr)
        throw std::runtime_error("invalid type (null)");
    value_ = uint32_t(type_->initial());
}

std::shared_ptr<Object> EnumObject::clone() const
{
    auto copy = std::make_shared<EnumObject>(type_);
    copy->value_ = value_;
    return copy;
}

void EnumObject::reset()
{
    store(uint32_t(type_->initial()));
}

bool EnumObject::equals(const Object& other) const
{
    return other.type() == type_ && static_cast<const EnumObject&>(other).value_ == value_;
}

std::string EnumObject::toString() const
{
    return value_ < type_->size() ? type_->values()[value_] : fmt::format("{}", value_);
}

void EnumObject::setValue(uint32_t position)
{
    if (position >= type_->size())
        throw std::runtime_error(fmt::format("invalid value, size {}, got {}", type_->size(), position));
    store(position);
}

void EnumObject::store(uint32_t position)
{
    if (position == value_)
        return;
    value_ = position;
    changed();
}

} // namespace ov::scrivo::data
