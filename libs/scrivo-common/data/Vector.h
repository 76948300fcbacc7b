#pragma once
// Vector types: an ordered list of objects of one element type, which the
// vector type owns.

#include "scrivo-common/data/ObjectCounterRegistry.h"
#include "scrivo-common/data/Type.h"
#include "scrivo-common/data/VectorTraits.h"

namespace ov::scrivo::data {

class Vector final : public Type {
public:
    // "null type" without element type.
    Vector(TypeInfo info, std::shared_ptr<const Type> elementType, std::shared_ptr<const VectorTrait> trait = {});

    // Holds the trait's initial number of elements.
    std::shared_ptr<Object> createObject() const override;
    const std::shared_ptr<const Type>& elementType() const { return elementType_; }
    const std::shared_ptr<const VectorTrait>& trait() const { return trait_; }

    uint64_t initialSize() const { return trait_ ? trait_->initialSize() : 0; }
    uint64_t minSize() const { return trait_ ? trait_->minSize() : 0; }
    uint64_t maxSize() const { return trait_ ? trait_->maxSize() : UINT64_MAX; }

private:
    std::shared_ptr<const Type> elementType_;
    std::shared_ptr<const VectorTrait> trait_;
    LiveCount<Vector> count_;
};

} // namespace ov::scrivo::data
