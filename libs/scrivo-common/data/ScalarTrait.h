#pragma once
// What a scalar type's values may be: the initial value, the range or rule a
// value must obey, and the value as text. Immutable once built.

#include <memory>
#include <optional>
#include <string>

namespace ov::scrivo::data {

template <class T, int32_t N>
class Scalar;

template <class S>
struct ScalarValue;
template <class T, int32_t N>
struct ScalarValue<Scalar<T, N>> {
    using type = T;
};

template <class S>
class ScalarTrait : public std::enable_shared_from_this<ScalarTrait<S>> {
public:
    using Value = typename ScalarValue<S>::type;
    virtual ~ScalarTrait() = default;
    virtual std::optional<Value> initial() const = 0;
    virtual std::optional<Value> minimum() const = 0;
    virtual std::optional<Value> maximum() const = 0;
    virtual Value clamp(Value value) const = 0;
    // The value to store, or nothing when the value is not allowed.
    virtual std::optional<Value> validate(Value value) const = 0;
    // The condition as messages show it.
    virtual std::string describe() const = 0;
    virtual std::string toString(Value value) const = 0;
    virtual std::optional<Value> fromString(const std::string& text) const = 0;
};

} // namespace ov::scrivo::data
