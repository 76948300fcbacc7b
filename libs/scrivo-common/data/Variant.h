#pragma once
// Variant types: an object of one of the alternative types, or nothing. The
// alternatives may be declared after construction, once, so that a schema can
// build a variant before the structures that contain it.

#include "scrivo-common/data/ObjectCounterRegistry.h"
#include "scrivo-common/data/VariantAlternatives.h"

namespace ov::scrivo::data {

class Variant final : public Type {
public:
    explicit Variant(TypeInfo info, const std::vector<std::shared_ptr<const Type>>& alternatives = {})
        : Type(TypeTag::Variant, std::move(info)), alternatives_(alternatives)
    {
    }

    std::shared_ptr<Object> createObject() const override;
    // "type already declared" when there are alternatives already.
    void declare(const std::vector<std::shared_ptr<const Type>>& alternatives);

    const VariantAlternatives& alternatives() const { return alternatives_; }
    std::shared_ptr<const Type> alternative(uint64_t position) const { return alternatives_.at(position); }

private:
    VariantAlternatives alternatives_;
    LiveCount<Variant> count_;
};

} // namespace ov::scrivo::data
