#pragma once
// The trait of String types that hold identifiers: blanks around the text are
// removed, and what remains must follow the mode's rule.

#include "scrivo-common/data/ObjectCounterRegistry.h"
#include "scrivo-common/data/Scalar.h"

#include <string_view>

namespace ov::scrivo::data::traits {

enum class IdentifierMode : int32_t {
    // A letter or underscore first, then letters, digits and underscores.
    Identifier = 0,
    // As Identifier, lowercase letters only.
    LowercaseIdentifier = 1,
    // Letters, digits and underscores in any order; so is every other mode.
    WordCharacters = 2,
};

// Whether the text, as it is, follows the mode's rule (never empty).
bool followsIdentifierRule(std::string_view text, int32_t mode);

class Identifier final : public ScalarTrait<StringScalar> {
public:
    explicit Identifier(IdentifierMode mode) : mode_(static_cast<int32_t>(mode)) {}

    std::optional<std::string> initial() const override { return std::string("id"); }
    std::optional<std::string> minimum() const override { return std::nullopt; }
    std::optional<std::string> maximum() const override { return std::nullopt; }
    std::string clamp(std::string value) const override { return value; }
    std::optional<std::string> validate(std::string value) const override;
    std::string describe() const override;
    std::string toString(std::string value) const override { return value; }
    std::optional<std::string> fromString(const std::string& text) const override { return text; }

    int32_t mode() const { return mode_; }

private:
    int32_t mode_;
    LiveCount<Identifier> count_;
};

} // namespace ov::scrivo::data::traits
