#pragma once
// The interface of an item inside another sampler's file, which a path can stand
// for instead of its elements. The object is owned by the path; copying the path
// clones it. The converter bridge implements it and installs the factory that
// rebuilds an object from its persistent text.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class BPath;
struct TConvertDescriptor;

class TConvertWrapper {
public:
    using Factory = std::unique_ptr<TConvertWrapper> (*)(std::string_view textAfterHash);

    virtual ~TConvertWrapper() = default;
    virtual std::unique_ptr<TConvertWrapper> Clone() const = 0;
    // The item's description, for handing it to the converter; null when the
    // object carries none.
    virtual const TConvertDescriptor* GetDescriptor() const { return nullptr; }
    // True when the item lists further items.
    virtual bool IsFolder() const = 0;
    // True when both stand for the same item.
    virtual bool IsEqual(const TConvertWrapper& other, bool ignoreCase) const = 0;

    virtual void MakeAbsolute(const BPath& /*base*/) {}
    virtual void MakeRelative(const BPath& /*base*/) {}
    virtual void Normalize() {}
    // The file the item lies in, as text; null when there is none.
    virtual const char* GetSourceFilePath() const { return nullptr; }
    // The item's name as the user sees it (UTF-8).
    virtual std::string GetItemName() const { return {}; }
    // "#" followed by the object's own text; FromPersistentText reads it back.
    virtual std::string GetPersistentText() const { return "#"; }

    // An object from the text after "#"; null when no factory is installed or the
    // text does not parse.
    static std::unique_ptr<TConvertWrapper> FromPersistentText(std::string_view textAfterHash)
    {
        return factory_ != nullptr ? factory_(textAfterHash) : nullptr;
    }
    static void SetFactory(Factory factory) { factory_ = factory; }

private:
    static inline Factory factory_ = nullptr;
};
