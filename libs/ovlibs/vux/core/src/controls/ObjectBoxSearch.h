#pragma once
// The object box's search: the typed text split into terms, the provider's
// objects that hold them, and the one of them to highlight. UI thread only.

#include "vux/core/src/controls/ObjectProvider.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace OV::VUX {

struct ObjectBoxSearchRules {
    bool caseSensitive = false;
    // A single term may also match inside a name, once it is this long.
    bool matchAnywhere = false;
    size_t minAnywhereLength = 2;
};

// A text wrapped in one pair of quotes is one term; otherwise terms part at
// spaces and a quoted phrase is one term with its spaces. Empty terms and an
// unclosed phrase are dropped.
std::vector<std::string> splitSearchTerms(const std::string& text);

// The objects that hold every term, in provider order (or by name when the
// provider is unsorted), and the position in `matches` of the best of them,
// -1 without one. Names that are no UTF-8 raise std::out_of_range.
void findObjectMatches(const ObjectProvider& provider, const std::vector<std::string>& terms,
                       const ObjectBoxSearchRules& rules, std::vector<int32_t>& matches, int32_t& currentMatch);

} // namespace OV::VUX
