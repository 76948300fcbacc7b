#pragma once
// Four-part versions with "0.0.0.0" as unset, and version windows whose unset
// bounds leave that side open.

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

namespace OV::VT3 {

class Version {
public:
    Version() = default;
    Version(uint32_t major, uint32_t minor, uint32_t patch, uint32_t build = 0, bool fourParts = false)
        : majorPart(major), minorPart(minor), patchPart(patch), buildPart(build), fourParts(fourParts)
    {
    }

    // Numbers joined by ".", "-", "_", "/" or blanks, then an optional "(R n)"
    // or "(C n)" part; reads as far as it can and never fails: text without a
    // leading number is unset.
    static Version parse(std::string_view text);
    // The first `parts` (1 to 4) parts joined by ".".
    std::string toString(int parts = 4) const;
    bool isUnset() const { return majorPart == 0 && minorPart == 0 && patchPart == 0 && buildPart == 0; }

    // As four parts, a missing fourth part being 0, so that equality is
    // transitive and versions can key ordered maps.
    friend auto operator<=>(const Version& a, const Version& b)
    {
        return std::tie(a.majorPart, a.minorPart, a.patchPart, a.buildPart) <=>
               std::tie(b.majorPart, b.minorPart, b.patchPart, b.buildPart);
    }
    friend bool operator==(const Version& a, const Version& b) { return (a <=> b) == 0; }

    uint32_t majorPart = 0;
    uint32_t minorPart = 0;
    uint32_t patchPart = 0;
    uint32_t buildPart = 0;
    bool fourParts = false; // the text gave a fourth part
};

struct VersionRange {
    Version min;
    Version max;

    // Ordered by minimum, then maximum: windows key ordered maps.
    friend auto operator<=>(const VersionRange& a, const VersionRange& b) = default;

    bool isUnbounded() const { return min.isUnset() && max.isUnset(); }
    // Within both set bounds.
    bool contains(const Version& version) const;
    // False, and unbounded afterwards, when both bounds are set and inverted.
    bool normalize();
    // The bound setters keep the window in order: a crossing bound drags the
    // other one with it.
    void setMin(const Version& version);
    void setMax(const Version& version);
};

} // namespace OV::VT3
