/*
 * Makes vector objects and changes their contents, announcing changes as they happen. A vector
 * type builds an object and then resets it, which fills it with default elements up to the initial
 * size. New elements are tied to the vector through attach, attachClone or adoptOrClone; those
 * that go are announced and detached. The limits come from the type's trait, and the signal for a
 * single change fires just before the matching `modified` record.
 */
#include "scrivo-common/data/VectorObject.h"

#include "scrivo-common/data/Attachment.h"
#include "scrivo-common/data/StructObject.h"

#include <fmt/format.h>

#include <stdexcept>

namespace ov::scrivo::data {

Vector::Vector(TypeInfo info, std::shared_ptr<const Type> elementType, std::shared_ptr<const VectorTrait> trait)
    : Type(TypeTag::Vector, std::move(info)), elementType_(std::move(elementType)), trait_(std::move(trait))
{
    if (elementType_ == nullptr)
        throw std::runtime_error("null type");
}

std::shared_ptr<Object> Vector::createObject() const
{
    // Two steps are needed: attaching an element takes a holder owned by a shared_ptr, so the
    // initial elements cannot be made in the VectorObject constructor.
    auto object = std::make_shared<VectorObject>(std::static_pointer_cast<const Vector>(shared_from_this()));
    object->reset();
    return object;
}

VectorObject::VectorObject(std::shared_ptr<const Vector> type) : type_(std::move(type))
{
    if (type_ == nullptr)
        throw std::runtime_error("null type");
}

std::shared_ptr<Object> VectorObject::clone() const
{
    // The copy starts empty, not reset, so the initial elements do not end up in front of the
    // cloned ones.
    auto copy = std::make_shared<VectorObject>(type_);
    for (const std::shared_ptr<Object>& element : elements_)
        copy->elements_.push_back(attachClone(*element, *copy));
    return copy;
}

void VectorObject::reset()
{
    // Removals are announced while the list is still whole, so the indexes stay valid in
    // callbacks; the Reset record comes after the new elements are in.
    for (uint64_t i = 0; i < elements_.size(); ++i)
        announceRemoval(i);
    elements_.clear();
    growTo(type_->initialSize());
    modified(ModificationData{ModificationKind::Reset, 0, 0, nullptr});
}

bool VectorObject::isDefault() const
{
    if (elements_.size() != type_->initialSize())
        return false;
    for (const std::shared_ptr<Object>& element : elements_)
        if (!element->isDefault())
            return false;
    return true;
}

bool VectorObject::equals(const Object& other) const
{
    // Types compare by address, so an equal name is not enough. A match is also what makes the
    // static_cast below valid.
    if (other.type() != type_)
        return false;
    const Elements& theirs = static_cast<const VectorObject&>(other).elements_;
    if (theirs.size() != elements_.size())
        return false;
    for (size_t i = 0; i < elements_.size(); ++i)
        if (!elements_[i]->equals(*theirs[i]))
            return false;
    return true;
}

bool VectorObject::check(const std::shared_ptr<Object>& changed)
{
    return type_->trait() == nullptr || type_->trait()->check(*this, changed);
}

const std::shared_ptr<Object>& VectorObject::at(uint64_t position) const
{
    if (position >= elements_.size())
        throw std::runtime_error(invalidIndexMessage(elements_.size(), position));
    return elements_[position];
}

std::shared_ptr<StructObject> VectorObject::structAt(uint64_t position) const
{
    return asStruct(at(position));
}

void VectorObject::requireElementType(const Object& element) const
{
    if (element.type() != type_->elementType())
        throw std::runtime_error(invalidTypeMessage(*type_->elementType(), *element.type()));
}

void VectorObject::append(const std::shared_ptr<Object>& element)
{
    if (element == nullptr)
        throw std::runtime_error("null object");
    requireElementType(*element);
    // Without a trait maxSize is UINT64_MAX and sets no practical limit. The checks come before
    // adoption, so a refused element keeps its holder.
    if (type_->maxSize() < elements_.size() + 1)
        throw std::runtime_error(fmt::format("cannot insert element, max. size {} reached", type_->maxSize()));
    // May be a copy of the argument, so the record carries this object and not the one passed in.
    std::shared_ptr<Object> attached = adoptOrClone(element, *this);
    elements_.push_back(attached);
    const uint64_t position = elements_.size() - 1;
    inserted(position);
    modified(ModificationData{ModificationKind::Inserted, position, 1, std::move(attached)});
}

std::shared_ptr<Object> VectorObject::set(uint64_t position, const std::shared_ptr<Object>& element)
{
    if (position >= elements_.size())
        throw std::runtime_error(invalidIndexMessage(elements_.size(), position));
    if (element == nullptr)
        throw std::runtime_error("null object");
    requireElementType(*element);
    std::shared_ptr<Object> previous = elements_[position];
    // The old element is still attached here, so passing it again puts in a copy. Detaching it
    // first would let the same object back in while it is also returned as the previous one.
    elements_.replace(elements_.begin() + std::ptrdiff_t(position), adoptOrClone(element, *this));
    detach(*previous);
    replaced(position, previous);
    modified(ModificationData{ModificationKind::Replaced, position, 1, previous});
    return previous;
}

void VectorObject::resize(uint64_t size)
{
    const uint64_t old = elements_.size();
    if (size == old)
        return;
    if (size < old) {
        if (size < type_->minSize())
            throw std::runtime_error(
                fmt::format("requested vector size out of limits, min. size: {}", type_->minSize()));
        // Everything is announced before anything goes: callbacks see the whole vector.
        for (uint64_t i = size; i < old; ++i)
            announceRemoval(i);
        elements_.erase(elements_.begin() + std::ptrdiff_t(size), elements_.end());
        return;
    }
    growTo(size);
}

void VectorObject::announceRemoval(uint64_t position)
{
    const std::shared_ptr<Object> element = elements_[position];
    removed(position, element);
    modified(ModificationData{ModificationKind::Removed, position, 1, element});
    // Comes last so that callbacks still find the vector as the element's parent.
    detach(*element);
}

void VectorObject::growTo(uint64_t size)
{
    if (type_->maxSize() < size)
        throw std::runtime_error(fmt::format("requested vector size out of limits, max. size: {}", type_->maxSize()));
    // Starts at the present size: growing from 2 to 4 inserts at 2 and then at 3, and callbacks
    // see size 3, then 4.
    for (uint64_t position = elements_.size(); position < size; ++position) {
        std::shared_ptr<Object> element = attach(type_->elementType()->createObject(), *this);
        elements_.push_back(element);
        inserted(position);
        modified(ModificationData{ModificationKind::Inserted, position, 1, std::move(element)});
    }
}

} // namespace ov::scrivo::data
