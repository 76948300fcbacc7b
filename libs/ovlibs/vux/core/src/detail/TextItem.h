#pragma once
// A text with its font, alignments and the marker an elided line carries.
// The colours are the font's. Without a font nothing is drawn.

#include "platform/Rect.h"
#include "vux/resource/FontManager.h"
#include "vux/resource/ResourceRef.h"

#include <cstdint>
#include <string>

namespace OV::GP {
class Stream;
}
namespace OV::UIA {
class Picture;
}

namespace OV::VUX::DETAIL {

class TextItem {
public:
    enum Alignment : int32_t { kStart = 0, kCentre = 1, kEnd = 2 };

    TextItem() = default;
    TextItem(const TextItem&) = delete;
    TextItem& operator=(const TextItem&) = delete;
    virtual ~TextItem() { font_.release(); }

    // The font is only named here; it resolves when the owner is attached.
    // The text arrives as UTF-8 with "\\n" turned into line feeds.
    virtual bool load(GP::Stream& stream);
    virtual bool save(GP::Stream& stream) const;

    // The font that measures the text, and the one that draws it and
    // measures the elision.
    virtual Font* getFont() const { return font_.get(); }
    virtual Font* getDrawFontRef() const { return font_.get(); }

    // Answers whether the id changed; resolved at once when a manager is given.
    bool setFontId(uint32_t id, FontManager* manager)
    {
        const bool changed = id != font_.id();
        font_.set(id, manager);
        return changed;
    }
    void resolveFont(FontManager* manager) { font_.resolve(manager); }
    void releaseFont() { font_.release(); }
    uint32_t fontId() const { return font_.id(); }

    bool setText(const std::string& text);
    bool setSecondText(const std::string& text);
    bool setHorizontalAlignment(int32_t alignment);
    bool setVerticalAlignment(int32_t alignment);
    // A mode of TextElision; it applies while a second text is set.
    bool setElisionMode(int32_t mode);
    // Takes the other's font id without counting it as a change.
    bool copyFrom(const TextItem& other);

    const std::string& text() const { return text_; }
    int32_t lineCount() const { return lineCount_; }
    const std::string& secondText() const { return secondText_; }
    bool elides() const { return elide_; }
    int32_t horizontalAlignment() const { return horizontalAlignment_; }
    int32_t verticalAlignment() const { return verticalAlignment_; }
    int32_t elisionMode() const { return elisionMode_; }

    // The override, when given, is drawn instead of the text as one line.
    void draw(UIA::Picture& picture, const GP::Rect& rect, const std::string* override, bool highlighted) const;
    // The line shortened to the width by the elision mode, with the second
    // text as the marker; unchanged without a draw font.
    std::string elide(const std::string& line, int32_t width) const;

private:
    ResourceRef<Font, FontManager> font_;
    int32_t horizontalAlignment_ = kStart;
    int32_t verticalAlignment_ = kStart;
    std::string text_;
    int32_t lineCount_ = 0;
    std::string secondText_;
    bool elide_ = false;
    int32_t elisionMode_ = 0;
};

} // namespace OV::VUX::DETAIL
