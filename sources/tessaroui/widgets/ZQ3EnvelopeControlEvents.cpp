// What presses, drags and releases do to the envelope editor's stages and view.

#include "tessaroui/widgets/ZQ3EnvelopeControl.h"

#include "uia/WindowEvents.h"
#include "vux/core/src/controls/ControlEvents.h"

#include <algorithm>
#include <cstdlib>

namespace zq3_envelope_events {

bool InsideRect(const OV::GP::Rect& r, int32_t x, int32_t y)
{
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

} // namespace zq3_envelope_events

using zq3_envelope_events::InsideRect;

void ZQ3EnvelopeControl::notify(int32_t code, int32_t event, const void* record)
{
    NoticeRecord notice{event, record, -1};
    notifyListeners(code, &notice, false);
}

bool ZQ3EnvelopeControl::onEvent(int32_t event, void* record, intptr_t extra)
{
    using namespace OV::UIA;
    if (event == OV::VUX::ToolkitEvent::kCaptureLost) {
        // The gesture's mode stays until the next release.
        if (!hasCapture())
            return Control::onEvent(event, record, extra);
        releaseMouse();
        return true;
    }
    if (event == WindowEvent::kMouseButton && record != nullptr)
        return onButton(*static_cast<const MouseButtonRecord*>(record));
    if (event == WindowEvent::kMouseMove && record != nullptr) {
        onMove(*static_cast<const MouseMoveRecord*>(record));
        return true;
    }
    return Control::onEvent(event, record, extra);
}

bool ZQ3EnvelopeControl::onButton(const OV::UIA::MouseButtonRecord& mouse)
{
    using namespace OV::UIA;
    if (mouse.click == kDoubleClick) {
        if (mouse.button != kLeftButton)
            return true;
        // Every stage into the visible width, from time 0.
        const float columns = float(std::max(innerRect_.width() - 1, 1));
        SetZoom(GetPointTime(int32_t(stages_.size())) / columns);
        SetScroll(0.0f);
        notify(kViewChanged, WindowEvent::kMouseButton, nullptr);
        return true;
    }
    if (mouse.click == kButtonUp) {
        if (dragMode_ != kNoDrag) {
            invalidate(0);
            releaseMouse();
            dragMode_ = kNoDrag;
        }
        return true;
    }
    if (mouse.click != kButtonDown || dragMode_ != kNoDrag)
        return true;

    const int32_t x = mouse.x;
    const int32_t y = mouse.y;
    if (InsideRect(rulerRect_, x, y)) {
        dragMode_ = mouse.button == kLeftButton ? kScrolling : kZooming;
        pressTime_ = TimeAtX(x, true);
    } else if (mouse.button == kRightButton) {
        if (InsideRect(innerRect_, x, y))
            onRightPress(mouse);
    } else if (const int32_t point = pointAt(x, y); point >= 0) {
        dragMode_ = kDraggingPoint;
        const bool start = point == int32_t(stages_.size());
        selectedStage_ = start ? point - 1 : point;
        timeLocked_ = start || stages_[size_t(point)].fixed != 0;
    } else if (const int32_t marker = (flags_ & kShowLoop) != 0 ? markerAt(x) : -1; marker >= 0) {
        dragMode_ = kDraggingMarker;
        draggedMarker_ = marker;
    } else if (const int32_t handle = handleAt(x); handle >= 0) {
        dragMode_ = kBendingCurve;
        selectedStage_ = handle;
    } else if (!stages_.empty()) {
        selectedStage_ = stageAtX(x, false);
    }
    if (dragMode_ != kNoDrag) {
        captureMouse();
        lastMouse_ = {x, y};
    }
    notify(kPressed, WindowEvent::kMouseButton, &mouse);
    invalidate(0);
    return true;
}

void ZQ3EnvelopeControl::onRightPress(const OV::UIA::MouseButtonRecord& mouse)
{
    const int32_t hit = pointAt(mouse.x, mouse.y);
    const auto count = int32_t(stages_.size());
    // The start point stands for the last stage.
    selectedStage_ = hit == count ? count - 1 : hit;
    if (!BeginUpdate())
        return;
    bool changed = false;
    if (hit < 0) {
        if (count < maxStages_ - 1) {
            selectedStage_ = insertStageAt(TimeAtX(mouse.x), LevelAtY(mouse.y));
            normaliseLoop();
            changed = true;
        }
    } else if (hit < count && deleteStageAt(hit)) {
        normaliseLoop();
        selectedStage_ = stageAtX(mouse.x, false);
        changed = true;
    }
    if (changed) {
        notify(kLoopChanged, OV::UIA::WindowEvent::kMouseButton, &mouse);
        notify(kStageCountChanged, OV::UIA::WindowEvent::kMouseButton, &mouse);
    }
    notify(OV::VUX::ControlNotice::kValueChanged, OV::UIA::WindowEvent::kMouseButton, &mouse);
    EndUpdate();
}

void ZQ3EnvelopeControl::onMove(const OV::UIA::MouseMoveRecord& mouse)
{
    using OV::UIA::WindowEvent::kMouseMove;
    const OV::GP::Point old = lastMouse_;
    lastMouse_ = {mouse.x, mouse.y};
    switch (dragMode_) {
    case kScrolling:
        SetScroll(scroll_ + float(old.x - mouse.x) * zoom_);
        notify(kViewChanged, kMouseMove, &mouse);
        break;
    case kZooming: {
        const int32_t before = XOfTime(pressTime_);
        SetZoom(zoom_ * float(mouse.x - old.x + 100) * 0.01f);
        // The time under the mouse stays where it was, then drifts a little
        // towards the middle.
        SetScroll(std::max(scroll_ + float(XOfTime(pressTime_) - before) * zoom_, 0.0f));
        const float centred = pressTime_ - float(innerRect_.width() / 2) * zoom_;
        SetScroll(std::max(scroll_ + (centred - scroll_) * 0.05f, 0.0f));
        notify(kViewChanged, kMouseMove, &mouse);
        break;
    }
    case kDraggingPoint:
        if (BeginUpdate()) {
            dragPoint(mouse.x, mouse.y);
            EndUpdate();
            notify(OV::VUX::ControlNotice::kValueChanged, kMouseMove, &mouse);
            invalidate(0);
        }
        break;
    case kDraggingMarker:
        dragMarker(mouse);
        break;
    case kBendingCurve:
        if (selectedStage_ >= 0 && selectedStage_ < int32_t(stages_.size())) {
            ZQ3Stage& stage = stages_[size_t(selectedStage_)];
            const float previous = stages_[size_t(selectedStage_ > 0 ? selectedStage_ - 1 : stages_.size() - 1)].level;
            const float h = float(old.y - mouse.y) * 0.01f;
            // Up bends a rising curve up and a falling one down alike.
            stage.curve = std::clamp(stage.level > previous ? stage.curve + h : stage.curve - h, curveMin_, curveMax_);
            notify(OV::VUX::ControlNotice::kValueChanged, kMouseMove, &mouse);
            invalidate(0);
        }
        break;
    default:
        break;
    }
}

void ZQ3EnvelopeControl::dragPoint(int32_t x, int32_t y)
{
    const auto count = int32_t(stages_.size());
    if (selectedStage_ < 0 || selectedStage_ >= count)
        return;
    const auto index = size_t(selectedStage_);
    ZQ3Stage& stage = stages_[index];
    stage.level = LevelAtY(y);
    const bool fixedEnd = (flags_ & kFixedEnds) != 0 && (selectedStage_ == 0 || selectedStage_ == count - 1);
    if (timeLocked_ || fixedEnd)
        return;
    // Left of the previous point the stage keeps 1 ms.
    const float v = std::max(TimeAtX(x) - GetPointTime(selectedStage_ - 1), 1.0f);
    if (moveFollowing_ != 0 || index + 1 >= stages_.size()) {
        stage.time = std::min(v, kMaxTime);
        return;
    }
    // The next point keeps its place: the next stage gives or takes the time.
    ZQ3Stage& next = stages_[index + 1];
    const float nextTime = std::clamp(next.time - (v - stage.time), 1.0f, kMaxTime);
    const float taken = next.time - nextTime;
    next.time = nextTime;
    stage.time = std::clamp(stage.time + taken, 1.0f, kMaxTime);
}

void ZQ3EnvelopeControl::dragMarker(const OV::UIA::MouseMoveRecord& mouse)
{
    if (stages_.empty())
        return;
    const int32_t g = stageAtX(mouse.x, true);
    const int32_t start = loopStart_;
    const int32_t end = loopEnd_;
    if (draggedMarker_ > loopStart_) {
        if (draggedMarker_ >= loopEnd_ && g != loopEnd_ && g > loopStart_)
            loopEnd_ = g;
    } else if (g != loopStart_ && g < loopEnd_) {
        loopStart_ = g;
    }
    const bool normalised = normaliseLoop();
    draggedMarker_ = g;
    if (normalised || start != loopStart_ || end != loopEnd_) {
        notify(kLoopChanged, OV::UIA::WindowEvent::kMouseMove, &mouse);
        invalidate(0);
    }
}
