#pragma once
// Shortening one line of text to a width, with a marker (such as "...")
// where text was taken out: at the end, at the start, in the middle, or
// between the first and last components of a path, whose well-known system
// folders may first become their names in square brackets. Widths are the
// draw font's; a line that fits comes back unchanged. UI thread only.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace OV::VUX {

class Font;

// Folder path (without a trailing separator) to the placeholder shown for it.
using FolderPlaceholders = std::map<std::string, std::string>;

// Enters the folder as its name in square brackets, replacing an earlier
// entry; a path without any separator is left out.
void addFolderPlaceholder(FolderPlaceholders& table, const std::string& folder);
// The process's table, filled from the system's folders on first use.
const FolderPlaceholders& systemFolderPlaceholders();

namespace DETAIL {

class TextElision {
public:
    // Every other mode elides at the end.
    enum Mode : int32_t {
        kEnd = 0,
        kStart = 1,
        kPath = 2,
        kPathWithPlaceholders = 3,
        kPathTrimmed = 4,
        kPathTrimmedWithPlaceholders = 5,
        kMiddle = 6,
    };

    // Null placeholders: the system's table, for the modes that use one.
    TextElision(const Font& font, std::string_view marker, const FolderPlaceholders* placeholders = nullptr)
        : font_(font), marker_(marker), placeholders_(placeholders)
    {
    }

    std::string elide(int32_t mode, std::string_view text, int32_t width) const;
    std::string elideEnd(std::string_view text, int32_t width) const;
    std::string elideStart(std::string_view text, int32_t width) const;
    std::string elideMiddle(std::string_view text, int32_t width) const;
    std::string elidePath(int32_t mode, std::string_view text, int32_t width) const;

private:
    int32_t widthOf(std::string_view text) const;
    size_t positionAt(std::string_view text, int32_t x) const;
    bool fits(const std::string& text, int32_t width) const { return widthOf(text) <= width; }
    std::string withPlaceholder(std::string_view path) const;

    const Font& font_;
    std::string_view marker_;
    const FolderPlaceholders* placeholders_;
};

// The code point starts of a text and its end, to step by whole characters.
class CodePointSteps {
public:
    explicit CodePointSteps(std::string_view text);
    bool isStart(size_t position) const { return position == 0; }
    bool isEnd(size_t position) const { return position == starts_.back(); }
    size_t next(size_t position) const;
    size_t previous(size_t position) const;

private:
    std::vector<size_t> starts_;
};

} // namespace DETAIL
} // namespace OV::VUX
