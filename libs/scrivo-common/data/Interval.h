#pragma once
// The range trait of Int and Real types: minimum <= initial <= maximum.

#include "scrivo-common/data/ObjectCounterRegistry.h"
#include "scrivo-common/data/Scalar.h"

#include <boost/lexical_cast/try_lexical_convert.hpp>
#include <fmt/format.h>

#include <cmath>
#include <stdexcept>

namespace ov::scrivo::data::traits {

template <class S>
class Interval final : public ScalarTrait<S> {
public:
    using Value = typename ScalarTrait<S>::Value;
    static_assert(std::is_same_v<Value, double> || std::is_same_v<Value, long long>, "Int and Real only");

    Interval(Value initial, Value minimum, Value maximum) : initial_(initial), minimum_(minimum), maximum_(maximum)
    {
        if (minimum > maximum)
            throw std::runtime_error(fmt::format("invalid range, expected min<=max, got {},{}", minimum, maximum));
        // Written so that a NaN initial value fails too.
        if (initial < minimum || !(maximum >= initial))
            throw std::runtime_error(
                fmt::format("invalid initial, expected {}..{}, got {}", minimum, maximum, initial));
    }

    std::optional<Value> initial() const override { return initial_; }
    std::optional<Value> minimum() const override { return minimum_; }
    std::optional<Value> maximum() const override { return maximum_; }
    // A NaN gives the maximum.
    Value clamp(Value value) const override
    {
        if constexpr (std::is_floating_point_v<Value>)
            if (std::isnan(value))
                return maximum_;
        return value > maximum_ ? maximum_ : value < minimum_ ? minimum_ : value;
    }
    std::optional<Value> validate(Value value) const override
    {
        if (minimum_ <= value && value <= maximum_)
            return value;
        return std::nullopt;
    }
    std::string describe() const override { return fmt::format("{}..{}", minimum_, maximum_); }
    std::string toString(Value value) const override { return fmt::format("{}", value); }
    // The whole text must be the number; the range is validate's.
    std::optional<Value> fromString(const std::string& text) const override
    {
        Value value{};
        if (!boost::conversion::try_lexical_convert(text, value))
            return std::nullopt;
        return value;
    }

private:
    Value initial_;
    Value minimum_;
    Value maximum_;
    LiveCount<Interval> count_;
};

} // namespace ov::scrivo::data::traits
