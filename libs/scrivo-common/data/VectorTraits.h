/*
 * Supplies the numbers a vector type works with, plus a hook that can judge a change below the
 * vector. The traits here hold plain numbers set at construction and enforce nothing themselves:
 * VectorObject asks for the limits through its type when it grows, shrinks or resets.
 */
#pragma once
// Traits of vector types: the initial, smallest and largest number of elements.

#include "scrivo-common/data/ObjectCounterRegistry.h"

#include <cstdint>
#include <memory>

namespace ov::scrivo::data {

// Declared, not included: VectorObject.h includes Vector.h, which includes this header, so an
// include here would be circular.
class Object;
class VectorObject;

class VectorTrait : public std::enable_shared_from_this<VectorTrait> {
public:
    virtual ~VectorTrait() = default;
    virtual uint64_t initialSize() const = 0;
    virtual uint64_t minSize() const = 0;
    virtual uint64_t maxSize() const = 0;
    // As Object::check, for a change below the vector.
    virtual bool check(VectorObject& vector, const std::shared_ptr<Object>& changed) const = 0;
};

// Starts empty and may shrink to empty again; a maximum of 0 refuses even the first append.
class MaxVectorSize final : public VectorTrait {
public:
    explicit MaxVectorSize(uint64_t maximum) : maximum_(maximum) {}
    uint64_t initialSize() const override { return 0; }
    uint64_t minSize() const override { return 0; }
    uint64_t maxSize() const override { return maximum_; }
    bool check(VectorObject&, const std::shared_ptr<Object>&) const override { return true; }

private:
    uint64_t maximum_;
    LiveCount<MaxVectorSize> count_;
};

// Starts at its minimum size.
class MinMaxVectorSize final : public VectorTrait {
public:
    MinMaxVectorSize(uint64_t minimum, uint64_t maximum);
    uint64_t initialSize() const override { return minimum_; }
    uint64_t minSize() const override { return minimum_; }
    uint64_t maxSize() const override { return maximum_; }
    bool check(VectorObject&, const std::shared_ptr<Object>&) const override { return true; }

private:
    uint64_t minimum_;
    uint64_t maximum_;
    LiveCount<MinMaxVectorSize> count_;
};

} // namespace ov::scrivo::data
