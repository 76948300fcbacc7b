#pragma once
// A control whose content is larger than its rectangle: the pane's host is the
// control's own rectangle, and the pane sees every event before the control.
// Subclasses answer the content size and draw their content before calling
// draw here. UI thread only.

#include "vux/core/src/controls/Control.h"
#include "vux/core/src/detail/ScrollablePane.h"

namespace OV::VUX {

class ScrollablePaneControl : public Control, public DETAIL::ScrollablePane {
public:
    ScrollablePaneControl() : ScrollablePane(&rect_) {}

    using Control::handleEvent;
    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    void attach(ControlParent* parent) override;
    void detach() override;
    void setRect(const GP::Rect& rect) override;
    // The Control record alone; subclasses that keep the pane's record nest it
    // through ScrollablePane::load and save.
    bool load(GP::Stream& stream) override { return Control::load(stream); }
    bool save(GP::Stream& stream) override { return Control::save(stream); }
    // Lays out, then paints the bars over the whole rectangle.
    void draw(UIA::Picture& picture) override;

    void captureMouse() override { Control::captureMouse(); }
    bool hasCapture() const override { return Control::hasCapture(); }
    void releaseMouse() override;
    void addTimer(int32_t timerId, int32_t skip) override { startTimer(timerId, skip); }
    void cancelTimer(int32_t timerId) override { Control::cancelTimer(timerId); }
    void invalidatePane() override { invalidate(0); }
    bool setPartPicture(DETAIL::PanelItem& item, uint32_t pictureId) override;
};

} // namespace OV::VUX
