#include "scrivo-common/data/BlobObject.h"

#include <fmt/format.h>

#include <stdexcept>

namespace ov::scrivo::data {

std::shared_ptr<Object> Blob::createObject() const
{
    return std::make_shared<BlobObject>(std::static_pointer_cast<const Blob>(shared_from_this()));
}

BlobObject::BlobObject(std::shared_ptr<const Blob> type) : type_(std::move(type))
{
    if (type_ == nullptr)
        throw std::runtime_error("invalid type (null)");
}

std::shared_ptr<Object> BlobObject::clone() const
{
    auto copy = std::make_shared<BlobObject>(type_);
    copy->data_ = data_;
    return copy;
}

bool BlobObject::equals(const Object& other) const
{
    return other.type() == type_ && static_cast<const BlobObject&>(other).data_ == data_;
}

std::string BlobObject::toString() const
{
    return fmt::format("Blob, size {}", data_.size());
}

} // namespace ov::scrivo::data
