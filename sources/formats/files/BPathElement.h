#pragma once
// One element of a BPath: an interned UTF-8 name, a kind and an extra value.
// Equal names share one interned string, so names compare by pointer.

#include <cstdint>
#include <string>
#include <string_view>

namespace OV::GP {
class InternedString;
}

enum BPathElementKind : uint16_t {
    kPathRoot = 1,            // drive or volume; may have an empty name
    kPathFolder = 2,
    kPathParent = 3,          // a step to the parent folder
    kPathFile = 4,            // file name, only as the last element
    kPathLibrary = 5,         // library root, library number in the extra
    kPathFactory = 6,         // factory content root
    kPathEmpty = 7,
    kPathMonolith = 8,        // monolith file; the elements after it lie inside
    kPathContainer = 9,       // file container; the elements after it lie inside
    kPathLibraryCoded = 10,   // library root, number as binary-coded decimal in the extra
    kPathLibraryUnnumbered = 11,
};

class BPathElement {
public:
    // The interned empty name, kind 0, extra 0.
    BPathElement();
    BPathElement(std::string_view name, uint16_t kind, uint16_t extra = 0);

    // Interns the text (a null text is the empty name).
    void SetName(const char* name);
    void SetName(std::string_view name);
    const std::string& GetName() const;
    const char* GetNameC() const;
    const OV::GP::InternedString* GetInterned() const { return name_; }
    // The low 32 bits of the name's CityHash64.
    uint32_t GetNameHash() const;

    uint16_t GetKind() const { return kind_; }
    void SetKind(uint16_t kind) { kind_ = kind; }
    uint16_t GetExtra() const { return extra_; }
    void SetExtra(uint16_t extra) { extra_ = extra; }

    // The shared interned empty name.
    static const OV::GP::InternedString* EmptyName();

private:
    const OV::GP::InternedString* name_;
    uint16_t kind_ = 0;
    uint16_t extra_ = 0;
};
