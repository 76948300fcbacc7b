/*
 * Implements scalar values and how their types create them. Changes through setValue, which
 * createObject and reset also use, are stored first, then checked upward, then announced, with a
 * rollback on failure. check works on the stored value and may replace it, so that order matters.
 * clone bypasses the sequence and copies the value directly.
 */
#include "scrivo-common/data/ScalarObject.h"

#include "scrivo-common/data/Attachment.h"

#include <fmt/format.h>

#include <cmath>
#include <stdexcept>
#include <utility>

namespace ov::scrivo::data {

namespace {

// A NaN equals only a NaN, so that a Real holding one can still change.
template <class T>
bool sameValue(const T& a, const T& b)
{
    // Since 0.0 == -0.0, setting one over the other counts as no change.
    if constexpr (std::is_floating_point_v<T>)
        return (std::isnan(a) && std::isnan(b)) || a == b;
    else
        return a == b;
}

} // namespace

template <class T, int32_t N>
std::shared_ptr<Object> Scalar<T, N>::createObject() const
{
    auto object = std::make_shared<ScalarObject<T, N>>(std::static_pointer_cast<const Scalar>(shared_from_this()));
    // Going through setValue puts the initial value under the trait's own validation, so creation
    // throws if it is refused. An initial value equal to T{} returns early and is not validated.
    if (trait_ != nullptr)
        if (std::optional<T> initial = trait_->initial())
            object->setValue(std::move(*initial));
    return object;
}

template <class T, int32_t N>
ScalarObject<T, N>::ScalarObject(std::shared_ptr<const ScalarType> type) : type_(std::move(type))
{
    if (type_ == nullptr)
        throw std::runtime_error("null type");
}

template <class T, int32_t N>
std::shared_ptr<Object> ScalarObject<T, N>::clone() const
{
    auto copy = std::make_shared<ScalarObject>(type_);
    copy->value_ = value_;
    return copy;
}

template <class T, int32_t N>
void ScalarObject<T, N>::reset()
{
    // With a trait that has no initial value, reset changes nothing and isDefault is false for
    // every value.
    if (type_->trait() == nullptr)
        setValue(T{});
    else if (std::optional<T> initial = type_->trait()->initial())
        setValue(std::move(*initial));
}

template <class T, int32_t N>
bool ScalarObject<T, N>::isDefault() const
{
    if (type_->trait() == nullptr)
        return sameValue(value_, T{});
    const std::optional<T> initial = type_->trait()->initial();
    return initial.has_value() && sameValue(*initial, value_);
}

template <class T, int32_t N>
bool ScalarObject<T, N>::equals(const Object& other) const
{
    // Types are compared by identity, not by content. The same type object also implies the same
    // ScalarObject class, which the cast below depends on.
    if (other.type() != type_)
        return false;
    return sameValue(static_cast<const ScalarObject&>(other).value_, value_);
}

template <class T, int32_t N>
std::string ScalarObject<T, N>::toString() const
{
    return type_->trait() != nullptr ? type_->trait()->toString(value_) : fmt::format("{}", value_);
}

template <class T, int32_t N>
bool ScalarObject<T, N>::check(const std::shared_ptr<Object>&)
{
    const std::shared_ptr<const typename ScalarType::Trait>& trait = type_->trait();
    if (trait == nullptr)
        return true;
    std::optional<T> valid = trait->validate(value_);
    if (!valid)
        throw std::runtime_error(fmt::format("can't set value, expected {}, condition {}, got {}", describeType(*type_),
                                             trait->describe(), value_));
    // Stores what validate returned: if it turns 12 into 10, the object holds 10 from here on,
    // before its holders are checked and callbacks run.
    value_ = std::move(*valid);
    return true;
}

template <class T, int32_t N>
void ScalarObject<T, N>::setValue(T value)
{
    if (sameValue(value, value_))
        return;
    // The new value must be in place before checkUpward, because check reads value_ and not an
    // argument.
    T previous = std::exchange(value_, std::move(value));
    try {
        checkUpward(shared_from_this());
        // Fired inside the try, so a callback that throws a std::exception undoes the change too.
        // Callbacks that ran before it have already seen the new value and get no second signal.
        changed();
    } catch (const std::exception&) {
        value_ = std::move(previous);
        throw;
    }
}

// The headers declare these instantiations extern and the member definitions are only here, so a
// further scalar kind needs its pair of lines in this list.
template class Scalar<bool, 4>;
template class Scalar<long long, 5>;
template class Scalar<double, 6>;
template class Scalar<std::string, 7>;
template class ScalarObject<bool, 4>;
template class ScalarObject<long long, 5>;
template class ScalarObject<double, 6>;
template class ScalarObject<std::string, 7>;

} // namespace ov::scrivo::data
