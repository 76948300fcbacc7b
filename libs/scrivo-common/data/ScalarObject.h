#pragma once
// A value of a scalar type. setValue checks the change from this object up to
// its root and announces it; a change that does not stand is taken back.

#include "scrivo-common/data/Object.h"
#include "scrivo-common/data/Scalar.h"
#include "scrivo-common/data/Signal.h"

namespace ov::scrivo::data {

template <class T, int32_t N>
class ScalarObject final : public Object {
public:
    using ScalarType = Scalar<T, N>;
    static constexpr TypeTag kTag = static_cast<TypeTag>(N);

    // "null type" without type; holds the kind's zero value.
    explicit ScalarObject(std::shared_ptr<const ScalarType> type);

    std::shared_ptr<const Type> type() const override { return type_; }
    const std::shared_ptr<const ScalarType>& scalarType() const { return type_; }
    std::shared_ptr<Object> clone() const override;
    void reset() override;
    bool isDefault() const override;
    bool equals(const Object& other) const override;
    std::string toString() const override;
    bool isLeaf() const override { return true; }
    // With a trait, the value must pass its validation, which may adjust it.
    bool check(const std::shared_ptr<Object>& changed) override;

    const T& value() const { return value_; }
    // The held value does nothing. Else it is stored, checked upward and
    // announced; when either throws, the previous value comes back silently
    // and the error goes on. std::bad_weak_ptr unless held by a shared pointer.
    void setValue(T value);
    // Stored as it is: no check, no signal (the JSON reader's way in).
    void storeUnchecked(T value) { value_ = std::move(value); }

    Signal<> changed;

private:
    std::shared_ptr<const ScalarType> type_;
    T value_{};
    LiveCount<ScalarObject> count_;
};

using BoolObject = ScalarObject<bool, 4>;
using IntObject = ScalarObject<long long, 5>;
using RealObject = ScalarObject<double, 6>;
using StringObject = ScalarObject<std::string, 7>;

extern template class ScalarObject<bool, 4>;
extern template class ScalarObject<long long, 5>;
extern template class ScalarObject<double, 6>;
extern template class ScalarObject<std::string, 7>;

} // namespace ov::scrivo::data
