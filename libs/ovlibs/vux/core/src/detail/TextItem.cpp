#include "vux/core/src/detail/TextItem.h"

#include "gp/ResourceTextCatalogue.h"
#include "uia/Picture.h"
#include "vux/core/src/detail/RecordIO.h"
#include "vux/core/src/detail/TextElision.h"

#include <algorithm>
#include <vector>

namespace OV::VUX::DETAIL {

namespace text_item_detail {

int32_t countLines(const std::string& text)
{
    return text.empty() ? 0 : 1 + static_cast<int32_t>(std::count(text.begin(), text.end(), '\n'));
}

std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    lines.push_back(text.substr(start));
    return lines;
}

int32_t alignedOffset(int32_t alignment, int32_t room, int32_t extent)
{
    switch (alignment) {
    case TextItem::kCentre: return (room - extent) / 2;
    case TextItem::kEnd: return room - extent;
    default: return 0;
    }
}

constexpr uint32_t kTextItemRecordVersion = 2;

// Resources write a line break as a backslash and an "n".
std::string withLineFeeds(const std::string& text)
{
    std::string lines;
    lines.reserve(text.size());
    for (size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '\\' && at + 1 < text.size() && text[at + 1] == 'n') {
            lines += '\n';
            ++at;
        } else {
            lines += text[at];
        }
    }
    return lines;
}

} // namespace text_item_detail

bool TextItem::load(GP::Stream& stream)
{
    const uint32_t version = stream.readUInt32();
    if (!stream.isGood()) return false;
    checkRecordVersion(version, text_item_detail::kTextItemRecordVersion, "libs/ovlibs/vux/core/src/detail/TextItem",
                       __LINE__, "Invalid Text Item resource version!");
    const uint32_t fontId = readReference(stream);
    const uint32_t horizontal = stream.readUInt32();
    const uint32_t vertical = stream.readUInt32();
    // Older layouts hold Windows-1252 text.
    std::string text = readRecordText(stream, version >= 2 ? GP::kRawUTF8 : GP::kWindows1252Alt);
    if (!stream.isGood()) return false;
    if (fontId != font_.id()) {
        font_.release();
        font_.setId(fontId);
    }
    horizontalAlignment_ = static_cast<int32_t>(horizontal);
    verticalAlignment_ = static_cast<int32_t>(vertical);
    // Resources hold the English text; the catalogue gives the one shown.
    setText(text_item_detail::withLineFeeds(GP::ResourceTextCatalogue(text)));
    return true;
}

bool TextItem::save(GP::Stream& stream) const
{
    stream.writeUInt32(text_item_detail::kTextItemRecordVersion);
    writeReference(stream, font_.id());
    stream.writeUInt32(static_cast<uint32_t>(horizontalAlignment_));
    stream.writeUInt32(static_cast<uint32_t>(verticalAlignment_));
    stream.writeString(text_);
    return stream.isGood();
}

bool TextItem::setText(const std::string& text)
{
    if (text == text_) return false;
    text_ = text;
    lineCount_ = text_item_detail::countLines(text_);
    return true;
}

bool TextItem::setSecondText(const std::string& text)
{
    if (text.empty()) {
        if (!elide_) return false;
        elide_ = false;
        secondText_.clear();
        return true;
    }
    const bool changed = !elide_ || text != secondText_;
    elide_ = true;
    secondText_ = text;
    return changed;
}

bool TextItem::setHorizontalAlignment(int32_t alignment)
{
    if (alignment == horizontalAlignment_) return false;
    horizontalAlignment_ = alignment;
    return true;
}

bool TextItem::setVerticalAlignment(int32_t alignment)
{
    if (alignment == verticalAlignment_) return false;
    verticalAlignment_ = alignment;
    return true;
}

bool TextItem::setElisionMode(int32_t mode)
{
    if (mode == elisionMode_) return false;
    elisionMode_ = mode;
    return true;
}

bool TextItem::copyFrom(const TextItem& other)
{
    if (other.font_.id() != font_.id()) {
        font_.release();
        font_.setId(other.font_.id());
    }
    bool changed = setHorizontalAlignment(other.horizontalAlignment_);
    changed |= setVerticalAlignment(other.verticalAlignment_);
    changed |= setText(other.text_);
    changed |= setSecondText(other.secondText_);
    changed |= setElisionMode(other.elisionMode_);
    return changed;
}

std::string TextItem::elide(const std::string& line, int32_t width) const
{
    const Font* font = getDrawFontRef();
    if (font == nullptr) return line;
    return TextElision(*font, secondText_).elide(elisionMode_, line, width);
}

void TextItem::draw(UIA::Picture& picture, const GP::Rect& rect, const std::string* override, bool highlighted) const
{
    const Font* font = getDrawFontRef();
    if (font == nullptr || (override == nullptr && text_.empty())) return;
    const std::vector<std::string> lines =
        override != nullptr ? std::vector<std::string>{*override} : text_item_detail::splitLines(text_);
    const int32_t lineHeight = font->getLineHeight();
    const int32_t top = rect.top + text_item_detail::alignedOffset(verticalAlignment_, rect.height(),
                                                                   lineHeight * static_cast<int32_t>(lines.size()));
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string line = elide_ ? elide(lines[i], rect.width()) : lines[i];
        const int32_t x = rect.left + text_item_detail::alignedOffset(horizontalAlignment_, rect.width(),
                                                                      font->getTextWidth(line));
        const int32_t y = top + lineHeight * static_cast<int32_t>(i);
        if (highlighted)
            font->drawHighlightedText(picture, x, y, rect.right - x, rect.bottom - y, line);
        else
            font->drawText(picture, x, y, rect.right - x, rect.bottom - y, line);
    }
}

} // namespace OV::VUX::DETAIL
