#pragma once
// Case-insensitive order of two UTF-8 texts, code point by code point; the
// lists sort by it and the tree inserts sorted nodes by it. A byte that is no
// UTF-8 (a name may hold any) orders as U+FFFD.

#include <string_view>

namespace OV::VUX {

// -1, 0 or 1; texts that differ only in letter case compare 0.
int compareTextNoCase(std::string_view a, std::string_view b);

// The object box's order: upper-cased code points unless caseSensitive, a
// text that ends first is less; bytes that are no UTF-8 raise
// std::out_of_range, for a name that cannot be read cannot be ranked.
int compareUtf8Text(std::string_view a, std::string_view b, bool caseSensitive);

} // namespace OV::VUX
