#pragma once
// A stand-in form for control tests: it records what its controls ask of it
// and keeps a real timer list.

#include "vux/core/src/controls/Control.h"
#include "vux/core/src/forms/FormTimerList.h"
#include "vux/resource/FontManager.h"
#include "vux/resource/PictureManager.h"

#include <utility>
#include <vector>

namespace control_test {

class RecordingParent : public OV::VUX::ControlParent {
public:
    void setControlFocus(OV::VUX::Control* control, bool canFocus) override
    {
        focusRequests.emplace_back(control, canFocus);
    }
    OV::VUX::Control* getCaptureControl() const override { return capture; }
    void setCaptureControl(OV::VUX::Control* control) override
    {
        capture = control;
        captureLog.push_back(control);
    }
    void invalidateRegion(const OV::GP::Region& region) override { invalidated.unite(invalidated, region); }
    void invalidateRect(const OV::GP::Rect& rect) override { invalidated.unite(invalidated, OV::GP::Region(rect)); }
    void controlLayerChanged(OV::VUX::Control* control) override { layerChanges.push_back(control); }
    void bringControlToFront(OV::VUX::Control* control) override { frontRequests.push_back(control); }
    void controlEnabledChanged(OV::VUX::Control* control) override { enabledChanges.push_back(control); }
    void controlVisibilityChanged(OV::VUX::Control* control) override { visibilityChanges.push_back(control); }
    void controlMoved(OV::VUX::Control* control) override { moves.push_back(control); }
    void setCursorOwner(OV::VUX::Control* control, int32_t cursor) override { cursorOwner = {control, cursor}; }
    void clearHintControl() override { ++hintClears; }
    void addTimer(OV::UIA::EventTarget* target, int32_t timerId, int32_t skip) override
    {
        timers.add(target, timerId, skip);
    }
    void removeTimer(OV::UIA::EventTarget* target, int32_t timerId) override { timers.remove(target, timerId); }
    void formPointToWindow(OV::GP::Point& point) override
    {
        point.x += 100;
        point.y += 200;
    }

    OV::VUX::PictureManager* getPictureManager() const override { return pictures; }
    OV::VUX::FontManager* getFontManager() const override { return fonts; }

    // As a form deletes a control it owns: nothing of it stays behind.
    void deleteControl(OV::VUX::Control* control)
    {
        timers.removeTarget(control);
        if (capture == control) capture = nullptr;
        control->detach();
        delete control;
    }

    std::vector<std::pair<OV::VUX::Control*, bool>> focusRequests;
    OV::VUX::Control* capture = nullptr;
    std::vector<OV::VUX::Control*> captureLog;
    OV::GP::Region invalidated;
    std::vector<OV::VUX::Control*> layerChanges;
    std::vector<OV::VUX::Control*> frontRequests;
    std::vector<OV::VUX::Control*> enabledChanges;
    std::vector<OV::VUX::Control*> visibilityChanges;
    std::vector<OV::VUX::Control*> moves;
    std::pair<OV::VUX::Control*, int32_t> cursorOwner{nullptr, 0};
    int32_t hintClears = 0;
    OV::VUX::FormTimerList timers;
    OV::VUX::PictureManager* pictures = nullptr;
    OV::VUX::FontManager* fonts = nullptr;
};

// A control as a form holds it: attached, shown and enabled, with its fields
// open to the tests.
class TestControl : public OV::VUX::Control {
public:
    explicit TestControl(RecordingParent* parent = nullptr, OV::GP::Rect rect = {0, 0, 10, 10})
    {
        rect_ = rect;
        if (parent != nullptr) {
            attach(parent);
            enabled_ = true;
            visible_ = true;
        }
    }
    void setCanFocus(bool canFocus) { canFocus_ = canFocus; }
    void setHint(std::string hint) { hint_ = std::move(hint); }
    void setAnchors(int32_t anchors) { anchors_ = anchors; }
};

} // namespace control_test
