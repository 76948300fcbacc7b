#pragma once
// The byte range between a selection's two ends, shared by the edits.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace OV::VUX::DETAIL {

struct TextSelection {
    int32_t from;
    int32_t length;

    static TextSelection between(int32_t anchor, int32_t end) { return {std::min(anchor, end), std::abs(end - anchor)}; }
    std::string of(const std::string& text) const
    {
        return text.substr(static_cast<size_t>(from), static_cast<size_t>(length));
    }
    void eraseFrom(std::string& text) const { text.erase(static_cast<size_t>(from), static_cast<size_t>(length)); }
};

// Puts the selected bytes on the clipboard as text.
void copyToClipboard(const std::string& text, TextSelection selection);

} // namespace OV::VUX::DETAIL
