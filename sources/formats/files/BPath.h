#pragma once
// The path type of the engine and its file layer: a short sequence of typed
// elements (root, folders, file name, steps into a monolith or a file container,
// library and factory placeholders), 16 of them inline, with a cached hash so that
// paths key the sample pool cheaply. Instead of elements a path may hold an item
// inside another sampler's file (TConvertWrapper).

#include "formats/files/BPathElement.h"
#include "formats/files/TConvertWrapper.h"

#include <boost/container/small_vector.hpp>

#include <cstdint>
#include <memory>

class BPoolString;

class BPath {
public:
    static constexpr size_t kInlineElements = 16;
    using ElementVector = boost::container::small_vector<BPathElement, kInlineElements>;

    // Path types (GetType).
    enum Type : int32_t {
        kTypeEmpty = 0,
        kTypePlain = 1,
        kTypeMonolith = 2,
        kTypeContainer = 3,
        kTypeConverter = 4,
        kTypeLibrary = 5,
        kTypeFactory = 6,
    };

    // Empty, with a valid hash of 0.
    BPath();
    BPath(const BPath& other);
    BPath(BPath&& other) noexcept;
    // One element named by the UTF-8 text: a folder with the flag, else a file
    // name. A null name gives an empty path.
    BPath(const char* name, bool folder);
    // The same for a name in the ANSI code page; a null or empty name gives an
    // empty path.
    BPath(const BPoolString& name, bool folder);
    // The elements from `first` to `last` (both included) of the source, clamped
    // to its elements; a converter object is cloned.
    BPath(const BPath& source, int32_t first, int32_t last);
    ~BPath();

    BPath& operator=(const BPath& other);
    BPath& operator=(BPath&& other) noexcept;

    // No elements, no converter object; the element storage stays.
    void Clear();
    bool IsEmpty() const { return elements_.empty() && converter_ == nullptr; }

    // 0 with a converter object.
    int32_t GetElementCount() const { return converter_ != nullptr ? 0 : static_cast<int32_t>(elements_.size()); }
    const BPathElement* GetElements() const { return elements_.data(); }
    // Null when out of range.
    const BPathElement* GetElement(int32_t index) const;
    // The interned name, or the shared empty text when out of range or for a
    // converter path.
    const std::string& GetElementName(int32_t index) const;
    // Appends an element (dropping a converter object).
    void AddElement(const BPathElement& element);
    void AddElement(std::string_view name, uint16_t kind, uint16_t extra = 0);
    // Changes the kind of an element in range; false otherwise.
    bool SetElementKind(int32_t index, uint16_t kind);

    // The item inside another sampler's file; setting one drops the elements.
    const TConvertWrapper* GetConverter() const { return converter_.get(); }
    void SetConverter(std::unique_ptr<TConvertWrapper> converter);

    // Sum (modulo 2^32) of the low 32 bits of CityHash64 of each element name;
    // computed on demand and cached.
    uint32_t GetHash() const;
    uint32_t ComputeHash() const;
    bool IsHashValid() const { return hashValid_; }
    // Clears the cached hash (not for converter paths); returns false.
    bool InvalidateHash();

    // Equal element counts, equal hashes and the same interned names; kinds and
    // converter objects take no part.
    bool operator==(const BPath& other) const;
    bool operator!=(const BPath& other) const { return !(*this == other); }
    // Kinds and extras equal too; names by pointer, or with the flag equal in
    // length and equal ignoring letter case. Converter paths compare their objects.
    bool IsEqual(const BPath& other, bool ignoreCase) const;

    int32_t GetType() const;
    bool IsFile() const;
    bool IsAbsolute() const;
    bool LastIsContainer() const;

private:
    void Changed() { hashValid_ = false; }

    mutable bool hashValid_ = true;
    mutable uint32_t hash_ = 0;
    ElementVector elements_;
    std::unique_ptr<TConvertWrapper> converter_;
};
