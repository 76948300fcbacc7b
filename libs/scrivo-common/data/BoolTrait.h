#pragma once
// The trait of Bool types: an initial value and the two display texts.

#include "scrivo-common/data/ObjectCounterRegistry.h"
#include "scrivo-common/data/Scalar.h"

namespace ov::scrivo::data::traits {

class Bool final : public ScalarTrait<BoolScalar> {
public:
    explicit Bool(bool initial, std::string falseText = "No", std::string trueText = "Yes")
        : initial_(initial), falseText_(std::move(falseText)), trueText_(std::move(trueText))
    {
    }

    std::optional<bool> initial() const override { return initial_; }
    std::optional<bool> minimum() const override { return std::nullopt; }
    std::optional<bool> maximum() const override { return std::nullopt; }
    bool clamp(bool value) const override { return value; }
    std::optional<bool> validate(bool value) const override { return value; }
    std::string describe() const override { return {}; }
    std::string toString(bool value) const override { return value ? trueText_ : falseText_; }
    // Only "true" and "false"; the display texts are not input.
    std::optional<bool> fromString(const std::string& text) const override
    {
        if (text == "true")
            return true;
        if (text == "false")
            return false;
        return std::nullopt;
    }

private:
    bool initial_;
    std::string falseText_;
    std::string trueText_;
    LiveCount<Bool> count_;
};

} // namespace ov::scrivo::data::traits
