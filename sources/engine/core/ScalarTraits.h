/*
 * Restricts a numeric scalar to a closed range fixed at construction. For a value outside it,
 * check refuses, which makes a setter fail, while clamp returns the nearer bound. Reading text
 * with parse does not apply the range; that is left to a later check.
 */
#pragma once
// The interval trait of the numeric scalar types: a minimum, a maximum and
// an optional initial value between them.

#include "engine/core/ScalarObjects.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>

namespace ov::scrivo::data::traits {

template <class S>
class Interval final : public ScalarTrait<S> {
public:
    using Value = typename ScalarTrait<S>::Value;
    static_assert(std::is_same_v<Value, double> || std::is_same_v<Value, long long>, "Int and Real only");

    // std::runtime_error unless minimum <= maximum and the initial value lies between.
    Interval(Value minimum, Value maximum, std::optional<Value> initial = {})
        : minimum_(minimum), maximum_(maximum), initial_(initial)
    {
        // The comparisons are negated as a whole so that a NaN bound or initial value, for which
        // each comparison is false, is refused too.
        if (!(minimum <= maximum) || (initial && !(minimum <= *initial && *initial <= maximum)))
            throw std::runtime_error(fmt::format("invalid interval {}..{}", minimum, maximum));
    }

    std::optional<Value> initialValue() const override { return initial_; }
    std::optional<Value> minValue() const override { return minimum_; }
    std::optional<Value> maxValue() const override { return maximum_; }
    // A NaN gives the maximum.
    Value clamp(const Value& value) const override
    {
        if constexpr (std::is_floating_point_v<Value>) {
            // A NaN is neither above the maximum nor below the minimum, so the last line would
            // hand it back unchanged.
            if (std::isnan(value))
                return maximum_;
        }
        return value > maximum_ ? maximum_ : value < minimum_ ? minimum_ : value;
    }
    std::optional<Value> check(const Value& value) const override
    {
        // Both ends belong to the range: 0..10 accepts 0 and 10. A NaN fails and is refused.
        if (minimum_ <= value && value <= maximum_)
            return value;
        return std::nullopt;
    }
    std::string describe() const override { return fmt::format("{}..{}", minimum_, maximum_); }
    std::string format(const Value& value) const override { return fmt::format("{}", value); }
    // The whole text must be the number.
    std::optional<Value> parse(const std::string& text) const override
    {
        Value value{};
        const char* end = text.data() + text.size();
        const auto [at, error] = std::from_chars(text.data(), end, value);
        // Conversion stops at the first character that does not fit, so "12x" leaves at before the
        // x and gives none. Leading spaces, a plus sign and numbers too large for the type give
        // none as well.
        if (error != std::errc() || at != end || text.empty())
            return std::nullopt;
        return value;
    }

private:
    Value minimum_;
    Value maximum_;
    std::optional<Value> initial_;
};

} // namespace ov::scrivo::data::traits
