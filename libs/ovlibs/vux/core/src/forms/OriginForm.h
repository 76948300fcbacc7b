#pragma once
// The form a list control shows inside its rows. Its content lies at the
// creator's origin and is seen through the creator's viewport, scrolled by the
// creator's scroll offset; the three values stay the creator's and are read
// whenever they matter. Events and regions arrive in the creator's
// coordinates and are moved into the content's here.

#include "vux/core/src/forms/Form.h"

namespace OV::VUX::DETAIL {

class OriginForm : public Form {
public:
    OriginForm(const GP::Point* origin, const GP::Rect* viewport, const GP::Point* scrollOffset);

    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    UIA::Size getSize() const override;
    void setSize(UIA::Size size) override;
    void setViewSize(UIA::Size size) override;
    void setBaseSize(UIA::Size size) override;
    bool getOpaqueRegion(GP::Region& region) override;
    bool collectDirtyRegion(GP::Region& region) override;
    bool paint(UIA::Picture& picture, const GP::Region& region) override;
    Control* findMarkedControlAt(GP::Point point, int32_t* marker) override;
    void formPointToScreen(GP::Point& point) override;
    void formPointToWindow(GP::Point& point) override;
    void formRectToScreen(GP::Rect& rect) override;
    void formRectToWindow(GP::Rect& rect) override;

    // The part of the creator's coordinates the content shows in.
    GP::Rect visibleArea() const;

private:
    const GP::Point* origin_;
    const GP::Rect* viewport_;
    const GP::Point* scrollOffset_;
};

} // namespace OV::VUX::DETAIL
