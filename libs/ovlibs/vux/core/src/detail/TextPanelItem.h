/*
 * Draws the panel over the full rectangle first and then the text on top, in what the insets leave
 * of it. Loading or saving through a TextItem reference handles the combined record, because the
 * overrides here call both bases.
 */
#pragma once
// A background with a text inside its insets.

#include "vux/core/src/detail/PanelItem.h"
#include "vux/core/src/detail/TextItem.h"

namespace OV::VUX::DETAIL {

class TextPanelItem : public PanelItem, public TextItem {
public:
    // The panel's record, the text's record, then the four insets.
    bool load(GP::Stream& stream) override;
    bool save(GP::Stream& stream) const override;

    void setInsetLeft(int32_t inset) { insetLeft_ = inset; }
    void setInsetRight(int32_t inset) { insetRight_ = inset; }
    void setInsetTop(int32_t inset) { insetTop_ = inset; }
    void setInsetBottom(int32_t inset) { insetBottom_ = inset; }
    int32_t insetLeft() const { return insetLeft_; }
    int32_t insetRight() const { return insetRight_; }
    int32_t insetTop() const { return insetTop_; }
    int32_t insetBottom() const { return insetBottom_; }

    void draw(UIA::Picture& picture, const GP::Rect& rect, int32_t frame, const GP::Rect& clip,
              const std::string* override, bool highlighted) const
    {
        PanelItem::draw(picture, rect, frame, clip);
        const GP::Rect inner{rect.left + insetLeft_, rect.top + insetTop_, rect.right - insetRight_,
                             rect.bottom - insetBottom_};
        // Insets may exceed a small rectangle: a width of 1 with insets of 1 and 1 leaves -1, and
        // the text is skipped.
        if (inner.width() >= 0 && inner.height() >= 0) TextItem::draw(picture, inner, override, highlighted);
    }

private:
    // Records older than version 2 carry no insets, so a new item loaded from one keeps this
    // single pixel.
    int32_t insetLeft_ = 1;
    int32_t insetRight_ = 1;
    int32_t insetTop_ = 1;
    int32_t insetBottom_ = 1;
};

} // namespace OV::VUX::DETAIL
