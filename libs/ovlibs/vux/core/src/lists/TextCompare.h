#pragma once
// Case-insensitive order of two UTF-8 texts, code point by code point; the
// lists sort by it and the tree inserts sorted nodes by it. A byte that is no
// UTF-8 (a name may hold any) orders as U+FFFD.

#include <string_view>

namespace OV::VUX {

// -1, 0 or 1; texts that differ only in letter case compare 0.
int compareTextNoCase(std::string_view a, std::string_view b);

// The order of names in the object box and the panels' lists: code point by
// code point, upper-cased (the Unicode tables) unless caseSensitive; a text
// that ends first is less. A byte that starts no valid sequence (a name may
// hold any) ranks by its value after every code point, so sorting by it
// never throws and keeps a strict order.
int CompareUtf8(std::string_view a, std::string_view b, bool caseSensitive);

} // namespace OV::VUX
