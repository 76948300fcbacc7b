#pragma once
// Parts the form tests share: a container that keeps the focus as a form
// manager does and notes what its form asks of it, and a control that draws a
// colour, notes the events it gets and counts the pixels it is asked to paint.

#include "uia/Picture.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/controls/Control.h"
#include "vux/core/src/forms/Form.h"
#include "vux/core/src/forms/FormContainer.h"

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace form_test {

using OV::GP::Point;
using OV::GP::Rect;
using OV::GP::Region;
using OV::UIA::Picture;
using OV::VUX::Control;
using OV::VUX::Form;

inline int64_t areaOf(const Region& region)
{
    if (region.first() == nullptr) return int64_t{region.bounds().width()} * region.bounds().height();
    int64_t area = 0;
    for (const OV::GP::RegionNode* node = region.first(); node != nullptr; node = node->next)
        area += int64_t{node->rect.width()} * node->rect.height();
    return area;
}

class TestContainer : public OV::VUX::FormContainer {
public:
    void controlEnabledChanged(Control* /*control*/) override {}
    void controlVisibilityChanged(Control* /*control*/) override {}
    // As the window's form manager: the old focus hears that it lost it, the new one takes it.
    void setFocus(Control* control, Form* form, bool canFocus) override
    {
        focusRequests.push_back(control);
        if (!canFocus || control != focus) {
            if (focus != nullptr) form->handleEvent(OV::VUX::ToolkitEvent::kFocusChanged, nullptr);
            focus = nullptr;
        }
        if (canFocus && focus != control) {
            focus = control;
            control->setFocused(true);
        }
    }
    void setKeyboardControl(Control* control, bool takes) override { keyboard = takes ? control : nullptr; }
    void endKeyboardInput(Control* control, bool /*takes*/) override
    {
        keyboardEnds.push_back(control);
        keyboard = nullptr;
    }
    Control* getKeyboardControl() override { return keyboard; }
    void formContentChanged() override { ++contentChanges; }
    void formSizeChanged(Form* /*form*/) override { ++sizeChanges; }
    bool setCaptureForm(Form* form) override
    {
        if (captureForm == form) return false;
        captureForm = form;
        return true;
    }
    bool releaseCaptureForm() override
    {
        Form* form = captureForm;
        captureForm = nullptr;
        if (form != nullptr) form->releaseCapture();
        return form != nullptr;
    }
    void setCursorForm(Form* form, int32_t cursor) override
    {
        cursorForm = form;
        this->cursor = cursor;
    }
    void clearCursorForm() override
    {
        cursorForm = nullptr;
        ++cursorResets;
    }
    void showHint(Form* form, int32_t /*value*/) override { hintForm = form; }
    void hideHint() override { hintForm = nullptr; }
    bool formRectToContainer(Form* /*form*/, Rect& rect) override { return shift(rect); }
    bool formPointToContainer(Form* /*form*/, Point& point) override { return shift(point); }
    bool formRectToScreen(Form* /*form*/, Rect& rect) override { return shift(rect); }
    bool formRectToWindow(Form* /*form*/, Rect& rect) override { return shift(rect); }
    bool formPointToScreen(Form* /*form*/, Point& point) override { return shift(point); }
    bool formPointToWindow(Form* /*form*/, Point& point) override { return shift(point); }
    bool formPointToPopup(Form* /*form*/, Point& point) override { return shift(point); }
    bool formRectToPopup(Form* /*form*/, Rect& rect) override { return shift(rect); }
    Control* findMarkedControlAt(Point /*point*/, int32_t* /*marker*/) override { return nullptr; }
    Control* findControlByMarker(int32_t /*marker*/) override { return nullptr; }
    OV::VUX::WindowingFrame* getWindowingFrame() override { return nullptr; }

    // Where the form sits in the window.
    Point placement{1000, 2000};
    Control* focus = nullptr;
    std::vector<Control*> focusRequests;
    Control* keyboard = nullptr;
    std::vector<Control*> keyboardEnds;
    int32_t contentChanges = 0;
    int32_t sizeChanges = 0;
    Form* captureForm = nullptr;
    Form* cursorForm = nullptr;
    int32_t cursor = 0;
    int32_t cursorResets = 0;
    Form* hintForm = nullptr;

private:
    bool shift(Rect& rect) const
    {
        rect.left += placement.x;
        rect.right += placement.x;
        rect.top += placement.y;
        rect.bottom += placement.y;
        return true;
    }
    bool shift(Point& point) const
    {
        point.x += placement.x;
        point.y += placement.y;
        return true;
    }
};

// Opaque probes fill their rectangle; see-through ones draw only its outline.
class Probe : public Control {
public:
    Probe(std::string name, Rect rect, int32_t layer = kDefaultLayer, uint32_t colour = 0xFF2040C0,
          bool opaque = true)
        : name(std::move(name)), colour(colour)
    {
        rect_ = rect;
        layer_ = layer;
        transparent_ = !opaque;
    }

    bool onEvent(int32_t event, void* record, intptr_t extra) override
    {
        if (log != nullptr) log->push_back(name + ":" + std::to_string(event));
        const bool base = Control::onEvent(event, record, extra);
        if (event >= 1000 && event <= 1099 && record != nullptr) lastPoint = *static_cast<const Point*>(record);
        const bool answer = answers.contains(event) || base;
        // The action may delete this control.
        if (auto action = actions.find(event); action != actions.end()) std::function<void()>(action->second)();
        return answer;
    }

    bool paint(Picture& picture, const Region& region) override
    {
        paintedPixels += areaOf(region);
        return Control::paint(picture, region);
    }

    void draw(Picture& picture) override
    {
        if (transparent_)
            picture.drawRect(rect_.left, rect_.top, rect_.width(), rect_.height(), colour);
        else
            picture.fillRect(rect_.left, rect_.top, rect_.width(), rect_.height(), colour);
    }

    void setCanFocus(bool focusable) { canFocus_ = focusable; }
    void setHint(std::string text) { hint_ = std::move(text); }
    void setAnchors(int32_t anchors) { anchors_ = anchors; }

    std::string name;
    uint32_t colour;
    std::vector<std::string>* log = nullptr;
    std::set<int32_t> answers;
    std::map<int32_t, std::function<void()>> actions;
    Point lastPoint;
    int64_t paintedPixels = 0;
};

// Counts the background pixels it paints.
class ProbeForm : public Form {
public:
    void drawBackground(Picture& picture, const Rect& full, const Rect& clip) override
    {
        backgroundPixels += int64_t{clip.width()} * clip.height();
        Form::drawBackground(picture, full, clip);
    }
    int64_t backgroundPixels = 0;
};

} // namespace form_test
