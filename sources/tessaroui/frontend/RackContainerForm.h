#pragma once
// The rack's frame in the main window: it reports the size it would like to
// the form manager, which sizes the window from it, and follows the view
// mode and the minimised view. UI thread only.

#include "tessaroui/frontend/Module.h"
#include "uia/Geometry.h"

class RackContainerForm : public Module {
public:
    static constexpr const char* kTypeName = "RackContainerForm";

    void initialize() override;
    bool onControlEvent(int32_t, int32_t, void*) override { return false; }

    // The width for the whole page or the single-view slot, and the height of
    // the list beneath the bottom panels.
    OV::UIA::Size GetPreferredSize(bool singleSlot);
    void SetMinimisedView(bool minimised);
    void OnViewModeChanged();
    void UpdateLayout();
};
