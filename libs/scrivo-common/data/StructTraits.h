#pragma once
// Traits of structure types: an initial object the structures start from, and
// a range kept between three Int fields.

#include "scrivo-common/data/ObjectCounterRegistry.h"
#include "scrivo-common/data/Scalar.h"

#include <memory>
#include <optional>
#include <string>

namespace ov::scrivo::data {

class Object;
class StructObject;

class StructTrait : public std::enable_shared_from_this<StructTrait> {
public:
    virtual ~StructTrait() = default;
    // The prototype of new structures; null for none.
    virtual std::shared_ptr<Object> initial() const = 0;
    // As Object::check, for a change below the structure.
    virtual bool check(StructObject& structure, const std::shared_ptr<Object>& changed) const = 0;
};

template <class S>
class StructRange;

// min <= value <= max over Int fields; the value field is optional. A change
// of one of them that keeps the order ends the upward walk here.
template <>
class StructRange<IntScalar> final : public StructTrait {
public:
    StructRange(std::string minField, std::string maxField) : StructRange(std::nullopt, std::move(minField), std::move(maxField)) {}
    StructRange(std::optional<std::string> valueField, std::string minField, std::string maxField)
        : valueField_(std::move(valueField)), minField_(std::move(minField)), maxField_(std::move(maxField))
    {
    }

    std::shared_ptr<Object> initial() const override { return nullptr; }
    bool check(StructObject& structure, const std::shared_ptr<Object>& changed) const override;

    const std::optional<std::string>& valueField() const { return valueField_; }
    const std::string& minField() const { return minField_; }
    const std::string& maxField() const { return maxField_; }

private:
    std::optional<std::string> valueField_;
    std::string minField_;
    std::string maxField_;
    LiveCount<StructRange> count_;
};

// The prototype is held weakly: the schema that made it owns it.
class StructInitialTrait final : public StructTrait {
public:
    // "initial must not be null" for none.
    explicit StructInitialTrait(const std::shared_ptr<Object>& initialObject);

    std::shared_ptr<Object> initial() const override { return initialObject_.lock(); }
    bool check(StructObject&, const std::shared_ptr<Object>&) const override { return true; }

private:
    std::weak_ptr<Object> initialObject_;
    LiveCount<StructInitialTrait> count_;
};

} // namespace ov::scrivo::data
