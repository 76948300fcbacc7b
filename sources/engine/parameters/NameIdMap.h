#pragma once
// An ordered map from a constant NUL-terminated name to an id. Names compare
// by their bytes as unsigned values, a prefix first; the comparison is
// transparent, so a lookup by std::string_view copies nothing.

#include <cstdint>
#include <map>
#include <string_view>

struct NameTextLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return a < b; }
};
using NameIdMap = std::map<const char*, int32_t, NameTextLess>;
