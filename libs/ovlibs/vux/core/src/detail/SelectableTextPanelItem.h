#pragma once
// A text panel with a selected and a disabled look: a font and a colour for
// each state, the colour filled under the text or over it. Between beginDraw
// and endDraw the owner draws the panel with stateFrame() and the text.

#include "vux/core/src/detail/TextPanelItem.h"

namespace OV::VUX::DETAIL {

class SelectableTextPanelItem : public TextPanelItem {
public:
    static constexpr uint32_t kDefaultHighlightColour = 0xFFFFFFFF;
    static constexpr uint32_t kDefaultDisabledColour = 0xFF7D7D7D;

    ~SelectableTextPanelItem() override;

    // The text panel's record, then its own; version 0 of its own ends there.
    bool load(GP::Stream& stream) override;
    bool save(GP::Stream& stream) const override;
    // Older list records carry a plain text panel: the states take no colours then.
    bool loadTextPanel(GP::Stream& stream) { return TextPanelItem::load(stream); }

    // The state's font while it is resolved, else the item's own.
    Font* getFont() const override;
    Font* getDrawFontRef() const override { return getFont(); }

    void beginDraw(UIA::Picture& picture, const GP::Rect& rect, bool highlighted, bool disabled);
    void endDraw(UIA::Picture& picture, const GP::Rect& rect);
    // One cell: the state's fill or frame, the text inside the insets, the
    // state's overlay. The caller clips the picture to what is painted.
    void drawCell(UIA::Picture& picture, const GP::Rect& rect, const std::string& text, bool highlighted,
                  bool disabled);

    void setHighlightFontId(uint32_t id, FontManager* manager) { highlightFont_.set(id, manager); }
    void setDisabledFontId(uint32_t id, FontManager* manager) { disabledFont_.set(id, manager); }
    void resolveStateFonts(FontManager* manager);
    void releaseStateFonts();
    void setHighlightColour(uint32_t colour) { highlightColour_ = colour; }
    void setDisabledColour(uint32_t colour) { disabledColour_ = colour; }
    void setHighlightOnTop(bool onTop) { highlightOnTop_ = onTop ? 1 : 0; }
    void setDisabledOnTop(bool onTop) { disabledOnTop_ = onTop ? 1 : 0; }

    uint32_t highlightFontId() const { return highlightFont_.id(); }
    uint32_t disabledFontId() const { return disabledFont_.id(); }
    uint32_t highlightColour() const { return highlightColour_; }
    uint32_t disabledColour() const { return disabledColour_; }
    bool highlightOnTop() const { return highlightOnTop_ != 0; }
    bool disabledOnTop() const { return disabledOnTop_ != 0; }
    int32_t stateFrame() const { return stateFrame_; }

private:
    uint32_t pictureFrames() const;

    ResourceRef<Font, FontManager> highlightFont_;
    ResourceRef<Font, FontManager> disabledFont_;
    uint32_t highlightColour_ = kDefaultHighlightColour;
    uint32_t disabledColour_ = kDefaultDisabledColour;
    uint8_t highlightOnTop_ = 0;
    uint8_t disabledOnTop_ = 0;
    uint8_t disabled_ = 0;
    uint8_t highlighted_ = 0;
    int32_t stateFrame_ = 0;
    int32_t savedFillMode_ = 1;
};

} // namespace OV::VUX::DETAIL
