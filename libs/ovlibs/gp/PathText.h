#pragma once
// Path texts: strict conversion between UTF-8 and UTF-16 (unlike the lenient
// text conversions, input that is not valid Unicode raises std::system_error),
// and the folder of a path text.

#include <string>

namespace OV::GP {

std::u16string utf8ToWidePath(const std::string& text);
std::string widePathToUtf8(const std::u16string& text);

// The folder holding what the text names, with its closing "/" ("/a/b/" and
// "/a/b.txt" both give "/a/"); a text without "/" is returned as it is.
std::string parentFolderText(const std::string& text);

} // namespace OV::GP
