#pragma once
// Enumeration types: value names in order, a value being its position.

#include "scrivo-common/data/ObjectCounterRegistry.h"
#include "scrivo-common/data/Type.h"

#include <string>
#include <vector>

namespace ov::scrivo::data {

class Enum final : public Type {
public:
    // "invalid values" for an empty list; the initial position is the
    // object's to check.
    Enum(TypeInfo info, std::vector<std::string> values, int32_t initial = 0);

    std::shared_ptr<Object> createObject() const override;
    const std::vector<std::string>& values() const { return values_; }
    int32_t initial() const { return initial_; }
    size_t size() const { return values_.size(); }

private:
    std::vector<std::string> values_;
    int32_t initial_;
    LiveCount<Enum> count_;
};

} // namespace ov::scrivo::data
