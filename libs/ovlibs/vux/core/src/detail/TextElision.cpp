#include "vux/core/src/detail/TextElision.h"

#include "gp/KnownFolders.h"
#include "gp/TextEncoding.h"
#include "vux/resource/Font.h"

#include <fmt/format.h>

#include <algorithm>

namespace OV::VUX {

namespace {

constexpr char kSeparator = '/';
// A grown path closer than this to the width is taken as it is.
constexpr int32_t kPathSlack = 10;

} // namespace

void addFolderPlaceholder(FolderPlaceholders& table, const std::string& folder)
{
    std::string path = folder;
    if (!path.empty() && path.back() == kSeparator) path.pop_back();
    const size_t last = path.rfind(kSeparator);
    if (last == std::string::npos) return;
    table[path] = fmt::format("[{}]", path.substr(last + 1));
}

const FolderPlaceholders& systemFolderPlaceholders()
{
    static const FolderPlaceholders table = [] {
        FolderPlaceholders filled;
        for (const GP::KnownFolderId id :
             {GP::KnownFolderId::kProgramFiles, GP::KnownFolderId::kCommonProgramFiles,
              GP::KnownFolderId::kCommonDocuments, GP::KnownFolderId::kProfile, GP::KnownFolderId::kDocuments,
              GP::KnownFolderId::kMusic, GP::KnownFolderId::kPictures}) {
            std::string folder;
            if (GP::findKnownFolder(id, folder)) addFolderPlaceholder(filled, folder);
        }
        return filled;
    }();
    return table;
}

namespace DETAIL {

CodePointSteps::CodePointSteps(std::string_view text)
{
    starts_.reserve(text.size() + 1);
    for (size_t pos = 0; pos < text.size();) {
        starts_.push_back(pos);
        GP::decodeUTF8OrReplacement(text, pos);
    }
    starts_.push_back(text.size());
}

size_t CodePointSteps::next(size_t position) const
{
    const auto at = std::upper_bound(starts_.begin(), starts_.end(), position);
    return at == starts_.end() ? starts_.back() : *at;
}

size_t CodePointSteps::previous(size_t position) const
{
    const auto at = std::lower_bound(starts_.begin(), starts_.end(), position);
    return at == starts_.begin() ? 0 : *(at - 1);
}

int32_t TextElision::widthOf(std::string_view text) const
{
    return font_.getTextWidth(text);
}

size_t TextElision::positionAt(std::string_view text, int32_t x) const
{
    return static_cast<size_t>(std::clamp(font_.findPositionAtX(text, x, true), 0, static_cast<int32_t>(text.size())));
}

std::string TextElision::elide(int32_t mode, std::string_view text, int32_t width) const
{
    switch (mode) {
    case kStart: return elideStart(text, width);
    case kPath:
    case kPathWithPlaceholders:
    case kPathTrimmed:
    case kPathTrimmedWithPlaceholders: return elidePath(mode, text, width);
    case kMiddle: return elideMiddle(text, width);
    default: return elideEnd(text, width);
    }
}

std::string TextElision::elideEnd(std::string_view text, int32_t width) const
{
    if (widthOf(text) <= width) return std::string(text);
    const int32_t markerWidth = widthOf(marker_);
    const CodePointSteps steps(text);
    size_t p = positionAt(text, markerWidth > width ? width : width - markerWidth);
    const auto build = [&](size_t end) { return std::string(text.substr(0, end)).append(marker_); };
    std::string candidate = build(p);
    if (!steps.isStart(p) && !fits(candidate, width)) {
        while (!steps.isStart(p)) {
            p = steps.previous(p);
            candidate = build(p);
            if (fits(candidate, width)) return candidate;
        }
        // Even the marker alone is what a line with no room shows.
        return std::string(marker_);
    }
    while (!steps.isEnd(p)) {
        const size_t longer = steps.next(p);
        std::string grown = build(longer);
        if (!fits(grown, width)) break;
        p = longer;
        candidate = std::move(grown);
    }
    return candidate;
}

std::string TextElision::elideStart(std::string_view text, int32_t width) const
{
    const int32_t textWidth = widthOf(text);
    if (textWidth <= width) return std::string(text);
    const int32_t markerWidth = widthOf(marker_);
    const bool withMarker = markerWidth <= width;
    const CodePointSteps steps(text);
    size_t p = positionAt(text, std::max(0, textWidth - width - (withMarker ? markerWidth : 0)));
    if (!withMarker) {
        // The dropped pixels end inside a character: that one goes too.
        while (!steps.isEnd(p) && widthOf(text.substr(p)) > width) p = steps.next(p);
        return std::string(text.substr(p));
    }
    const auto build = [&](size_t start) { return std::string(marker_).append(text.substr(start)); };
    std::string candidate = build(p);
    if (!steps.isEnd(p) && !fits(candidate, width)) {
        while (!steps.isEnd(p)) {
            p = steps.next(p);
            candidate = build(p);
            if (fits(candidate, width)) return candidate;
        }
        return candidate;
    }
    while (!steps.isStart(p)) {
        const size_t longer = steps.previous(p);
        std::string grown = build(longer);
        if (!fits(grown, width)) break;
        p = longer;
        candidate = std::move(grown);
    }
    return candidate;
}

std::string TextElision::elideMiddle(std::string_view text, int32_t width) const
{
    const int32_t textWidth = widthOf(text);
    if (textWidth <= width) return std::string(text);
    const int32_t markerWidth = widthOf(marker_);
    if (markerWidth > width) return elideEnd(text, width);
    const CodePointSteps steps(text);
    // No room for a prefix keeps none (a position at 0 would be the text's end).
    const int32_t prefixRoom = (width - markerWidth) / 2;
    const size_t a = prefixRoom > 0 ? positionAt(text, prefixRoom) : 0;
    size_t b = std::max(a, positionAt(text, std::max(0, textWidth - (width + markerWidth) / 2)));
    const auto build = [&](size_t suffix) {
        return std::string(text.substr(0, a)).append(marker_).append(text.substr(suffix));
    };
    std::string candidate = build(b);
    if (!steps.isEnd(b) && !fits(candidate, width)) {
        while (!steps.isEnd(b)) {
            b = steps.next(b);
            candidate = build(b);
            if (fits(candidate, width)) return candidate;
        }
        return candidate;
    }
    while (b > a && !steps.isStart(b)) {
        const size_t longer = steps.previous(b);
        std::string grown = build(longer);
        if (!fits(grown, width)) break;
        b = longer;
        candidate = std::move(grown);
    }
    return candidate;
}

std::string TextElision::withPlaceholder(std::string_view path) const
{
    const FolderPlaceholders& table = placeholders_ != nullptr ? *placeholders_ : systemFolderPlaceholders();
    std::string working(path);
    for (const auto& [folder, placeholder] : table) {
        if (std::string_view(folder) > path) break;
        // A folder stands for whole components only: "/home/ann" is not in "/home/anna".
        const bool inside =
            path.substr(0, folder.size()) == folder && (path.size() == folder.size() || path[folder.size()] == kSeparator);
        if (inside) working = placeholder + std::string(path.substr(folder.size()));
    }
    return working;
}

std::string TextElision::elidePath(int32_t mode, std::string_view text, int32_t width) const
{
    const bool placeholders = mode == kPathWithPlaceholders || mode == kPathTrimmedWithPlaceholders;
    const bool trimmed = mode == kPathTrimmed || mode == kPathTrimmedWithPlaceholders;
    std::string working = placeholders ? withPlaceholder(text) : std::string(text);
    if (trimmed && !working.empty() && working.back() == kSeparator) working.pop_back();
    if (fits(working, width)) return working;
    if (widthOf(marker_) > width) return elideStart(working, width);
    size_t s = working.find(kSeparator);
    size_t t = working.rfind(kSeparator);
    if (s == t) return elideStart(working, width);
    if (t + 1 == working.size()) {
        t = working.rfind(kSeparator, t - 1);
        if (s == t) return elideStart(working, width);
    }
    const auto build = [&] {
        return working.substr(0, s + 1).append(marker_).append(std::string_view(working).substr(t));
    };
    std::string candidate = build();
    if (!fits(candidate, width)) return elideStart(working, width);
    // Grown a component at a time, the file's side first, while well short of the width.
    for (bool trailing = true; widthOf(candidate) < width - kPathSlack; trailing = !trailing) {
        const size_t moved = trailing ? working.rfind(kSeparator, t - 1) : working.find(kSeparator, s + 1);
        if (moved == std::string::npos || (trailing ? moved <= s : moved >= t)) return candidate;
        (trailing ? t : s) = moved;
        std::string grown = build();
        if (!fits(grown, width)) return candidate;
        candidate = std::move(grown);
    }
    return candidate;
}

} // namespace DETAIL
} // namespace OV::VUX
