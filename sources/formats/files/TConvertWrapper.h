#pragma once
// The interface of an item inside another sampler's file, which a path can stand
// for instead of its elements. The object is owned by the path; copying the path
// clones it.

#include <memory>

class TConvertWrapper {
public:
    virtual ~TConvertWrapper() = default;
    virtual std::unique_ptr<TConvertWrapper> Clone() const = 0;
    // True when the item lists further items.
    virtual bool IsFolder() const = 0;
    // True when both stand for the same item.
    virtual bool IsEqual(const TConvertWrapper& other, bool ignoreCase) const = 0;
};
