/*
 * Builds structure types from named fields and lets them create their objects. Fields keep their
 * declared order and can be found by position or by name; position() translates a name into the
 * number that field() takes. A trait may be given at construction or attached once later through
 * setTrait, which checks that its initial object belongs to this very type.
 */
#include "scrivo-common/data/Struct.h"

#include "scrivo-common/data/Identifier.h"
#include "scrivo-common/data/StructObject.h"

#include <fmt/format.h>

#include <stdexcept>

namespace ov::scrivo::data {

StructField::StructField(std::string name, const std::shared_ptr<const Type>& type, int32_t kind)
    : name_(std::move(name)), type_(type), kind_(kind)
{
    // The checks read name_, as the parameter has been moved from.
    if (!traits::followsIdentifierRule(name_, int32_t(traits::IdentifierMode::Identifier)))
        throw std::runtime_error("invalid name, expected identifier");
    if (type == nullptr)
        throw std::runtime_error("null type");
    // A count of 1 means the passed pointer is the type's sole owner; a field is accepted only if
    // something else owns the type as well.
    if (type.use_count() == 1)
        throw std::runtime_error(fmt::format("invalid type of field {}, expected variable, got temporary", name_));
}

Struct::Struct(TypeInfo info, std::vector<StructField> fields, std::shared_ptr<const StructTrait> trait)
    : Type(TypeTag::Struct, std::move(info)), trait_(std::move(trait))
{
    for (StructField& field : fields) {
        // Copied before the move, because the message for a refused duplicate still needs the
        // name.
        std::string name = field.name();
        if (!fields_.push_back(std::move(field)).second)
            throw std::runtime_error(fmt::format("invalid name, expected unused identifier, got {}", name));
    }
}

std::shared_ptr<Object> Struct::createObject() const
{
    auto object = std::make_shared<StructObject>(std::static_pointer_cast<const Struct>(shared_from_this()));
    // Runs after make_shared, when shared_from_this already works on the object.
    object->reset();
    return object;
}

void Struct::setTrait(std::shared_ptr<const StructTrait> trait)
{
    if (trait_ != nullptr)
        throw std::runtime_error("trait already defined");
    // A null trait leaves the slot open for a later call, but once a trait is set even null
    // throws.
    if (trait == nullptr)
        return;
    const std::shared_ptr<const Type> self = shared_from_this();
    const std::shared_ptr<Object> initial = trait->initial();
    if (initial == nullptr)
        throw std::runtime_error(fmt::format("invalid trait of {}, expected an initial object", describeType(*this)));
    // Pointer identity decides: an initial object of another Struct with the same fields is
    // refused. trait_ is assigned last, so a failed call leaves the type as it was.
    if (initial->type() != self)
        throw std::runtime_error(invalidTypeMessage(*this, *initial->type()));
    trait_ = std::move(trait);
}

const StructField& Struct::field(uint64_t position) const
{
    if (position >= fields_.size())
        throw std::runtime_error(invalidIndexMessage(fields_.size(), position));
    return fields_[position];
}

std::optional<uint64_t> Struct::position(const std::string& name) const
{
    const auto& byName = fields_.get<ByName>();
    const auto found = byName.find(name);
    if (found == byName.end())
        return std::nullopt;
    // Projects the name match onto the ordered index and measures its distance from the start, so
    // the third declared field gives 2.
    return uint64_t(fields_.project<0>(found) - fields_.begin());
}

} // namespace ov::scrivo::data
