#pragma once
// At most one value, of one of the variant type's alternatives.

#include "scrivo-common/data/Attachment.h"
#include "scrivo-common/data/Signal.h"
#include "scrivo-common/data/Variant.h"

#include <functional>
#include <map>
#include <optional>

namespace ov::scrivo::data {

class VariantObject final : public Object {
public:
    static constexpr TypeTag kTag = TypeTag::Variant;
    using Handlers = std::map<std::shared_ptr<const Type>, std::function<void(std::shared_ptr<Object>)>>;

    // "null type" without type; holds nothing.
    explicit VariantObject(std::shared_ptr<const Variant> type);

    std::shared_ptr<const Type> type() const override { return type_; }
    std::shared_ptr<Object> clone() const override;
    void reset() override { setValue(nullptr); }
    bool isDefault() const override { return value_ == nullptr; }
    bool equals(const Object& other) const override;
    // The value's type name; empty without value.
    std::string toString() const override;
    // Holding any value counts: a variant holding an empty vector can still
    // be above the holder it is put into.
    bool isLeaf() const override { return value_ == nullptr; }
    bool check(const std::shared_ptr<Object>&) override { return true; }

    const std::shared_ptr<Object>& value() const { return value_; }
    // Empty clears; the object must be of an alternative type itself. A held
    // object is copied in; the previous value is detached.
    void setValue(const std::shared_ptr<Object>& object);
    std::optional<uint64_t> alternativeIndex() const;
    // Calls the handler of the value's type (the empty type when it holds nothing).
    void visit(Handlers handlers) const;

    Signal<> changed;

private:
    std::shared_ptr<const Variant> type_;
    std::shared_ptr<Object> value_;
    LiveCount<VariantObject> count_;
};

// "null object" for none, "invalid type, expected Variant, got {}" for another kind.
inline std::shared_ptr<VariantObject> asVariant(const std::shared_ptr<Object>& object)
{
    return checkedCast<VariantObject>(object);
}

} // namespace ov::scrivo::data
