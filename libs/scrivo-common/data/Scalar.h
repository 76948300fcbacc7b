#pragma once
// The scalar types: Bool, Int (signed 64-bit), Real and String, each with an
// optional trait.

#include "scrivo-common/data/ObjectCounterRegistry.h"
#include "scrivo-common/data/ScalarTrait.h"
#include "scrivo-common/data/Type.h"

#include <memory>
#include <string>

namespace ov::scrivo::data {

template <class T, int32_t N>
class ScalarObject;

template <class T, int32_t N>
class Scalar final : public Type {
public:
    using Value = T;
    using ObjectClass = ScalarObject<T, N>;
    using Trait = ScalarTrait<Scalar>;

    explicit Scalar(TypeInfo info, std::shared_ptr<const Trait> trait = {})
        : Type(static_cast<TypeTag>(N), std::move(info)), trait_(std::move(trait))
    {
    }

    // Holds the trait's initial value, or the kind's zero value.
    std::shared_ptr<Object> createObject() const override;
    const std::shared_ptr<const Trait>& trait() const { return trait_; }

private:
    std::shared_ptr<const Trait> trait_;
    LiveCount<Scalar> count_;
};

using BoolScalar = Scalar<bool, 4>;
using IntScalar = Scalar<long long, 5>;
using RealScalar = Scalar<double, 6>;
using StringScalar = Scalar<std::string, 7>;

extern template class Scalar<bool, 4>;
extern template class Scalar<long long, 5>;
extern template class Scalar<double, 6>;
extern template class Scalar<std::string, 7>;

} // namespace ov::scrivo::data
