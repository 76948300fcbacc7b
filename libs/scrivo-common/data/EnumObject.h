#pragma once
// A choice among the value names of an Enum type, held as its position.

#include "scrivo-common/data/Enum.h"
#include "scrivo-common/data/Object.h"
#include "scrivo-common/data/Signal.h"

namespace ov::scrivo::data {

class EnumObject final : public Object {
public:
    static constexpr TypeTag kTag = TypeTag::Enum;

    // "invalid type (null)" without type; holds the type's initial position.
    explicit EnumObject(std::shared_ptr<const Enum> type);

    std::shared_ptr<const Type> type() const override { return type_; }
    std::shared_ptr<Object> clone() const override;
    // The type's initial position, unchecked.
    void reset() override;
    bool isDefault() const override { return int64_t(value_) == type_->initial(); }
    bool equals(const Object& other) const override;
    // The value name; the position itself when the type has no name for it.
    std::string toString() const override;
    bool isLeaf() const override { return true; }
    bool check(const std::shared_ptr<Object>&) override { return true; }

    uint32_t value() const { return value_; }
    // "invalid value, size {}, got {}" past the names; announces a change.
    void setValue(uint32_t position);

    Signal<> changed;

private:
    void store(uint32_t position);

    std::shared_ptr<const Enum> type_;
    uint32_t value_;
    LiveCount<EnumObject> count_;
};

} // namespace ov::scrivo::data
