#pragma once
// A form whose controls lie in a content area larger than what it shows: the
// content, as large as the form's base size, is seen through the pane's view
// and scrolled by the pane's offset. Events reach the pane first; pointer
// events over the view reach the controls in content coordinates. UI thread.

#include "vux/core/src/detail/ScrollablePane.h"
#include "vux/core/src/forms/Form.h"

namespace OV::VUX {

class ScrollableForm : public Form, public DETAIL::ScrollablePane {
public:
    ScrollableForm();

    using Form::addTimer;
    using Form::handleEvent;
    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    void setSize(UIA::Size size) override;
    // What the container gives the form to show itself in.
    void setViewSize(UIA::Size size) override;
    UIA::Size getSize() const override { return {viewRect.width(), viewRect.height()}; }
    void setBaseSize(UIA::Size size) override;
    void initialize() override;
    void release() override;
    // What the content covers where it shows; the bars are not counted.
    bool getOpaqueRegion(GP::Region& region) override;
    bool collectDirtyRegion(GP::Region& region) override;
    bool paint(UIA::Picture& picture, const GP::Region& region) override;
    Control* findMarkedControlAt(GP::Point point, int32_t* marker) override;
    void formPointToScreen(GP::Point& point) override;
    void formPointToWindow(GP::Point& point) override;
    void formRectToScreen(GP::Rect& rect) override;
    void formRectToWindow(GP::Rect& rect) override;
    void formPointToPopup(GP::Point& point) override;
    void formRectToPopup(GP::Rect& rect) override;

    void getContentSize(int32_t& width, int32_t& height) override;
    void captureMouse() override;
    bool hasCapture() const override { return paneHoldsMouse; }
    void releaseMouse() override;
    // The pane sees every tick the form gets: it needs no timer client.
    void addTimer(int32_t /*timerId*/, int32_t /*skip*/) override {}
    void cancelTimer(int32_t /*timerId*/) override {}
    void invalidatePane() override { invalidateAll(); }
    bool setPartPicture(DETAIL::PanelItem& item, uint32_t pictureId) override;

    const GP::Rect& getViewRect() const { return viewRect; }

private:
    GP::Rect viewRect{0, 0, 200, 150};
    bool paneHoldsMouse = false;
};

} // namespace OV::VUX
