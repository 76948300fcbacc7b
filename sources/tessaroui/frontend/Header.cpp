/*
 * Runs the header bar by finding its controls once, turning mouse input into requests to the form
 * manager, and showing whichever strip fits the current view. A click on the minimize button does
 * not swap the strips here: it asks the manager for the mini or full view, and SetMiniMode does
 * the swap. UpdateLogos and LayoutStrips work on the same control pointers. A pointer may be null
 * when the form lacks the control, so the code tests it before use.
 */
#include "tessaroui/frontend/Header.h"

#include "engine/face/BEngineOperations.h"
#include "engine/face/BHostTransport.h"
#include "tessaroui/frontend/HeaderControls.h"
#include "tessaroui/frontend/TessaroFormManager.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/containers/SubFormControl.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/controls/SwitchControl.h"

void Header::initialize()
{
    // A repeated call must stop here, or the button would get this listener a second time.
    if (isInitialised()) return;
    Module::initialize();
    // The cast yields null when the id is absent or names a control of another type.
    fullStrip_ = dynamic_cast<OV::VUX::SubFormControl*>(findControl(kFullStripId));
    miniStrip_ = dynamic_cast<OV::VUX::SubFormControl*>(findControl(kMiniStripId));
    getControlAs(makerLogo_, kMakerLogoId);
    getControlAs(productLogo_, kProductLogoId);
    getControlAs(smallLabel_, kSmallLabelId);
    getControlAs(minimizeButton_, kMinimizeButtonId);
    if (smallLabel_ != nullptr) smallLabel_->setVisible(false);
    if (minimizeButton_ != nullptr) minimizeButton_->addListener(this);
    // Starts in the full view, so the mini strip neither shows nor takes input until
    // SetMiniMode(true).
    if (miniStrip_ != nullptr) {
        miniStrip_->setVisible(false);
        miniStrip_->setEnabled(false);
    }
}

bool Header::onEvent(int32_t event, void* record, intptr_t extra)
{
    if (event == OV::UIA::WindowEvent::kMouseButton && record != nullptr) {
        const auto* mouse = static_cast<const OV::UIA::MouseButtonRecord*>(record);
        const bool press = mouse->click == OV::UIA::kButtonDown || mouse->click == OV::UIA::kDoubleClick;
        // Left and top inclusive, right and bottom exclusive: an empty logo never hits.
        const auto hits = [&](const OV::VUX::SwitchControl* logo) {
            if (logo == nullptr) return false;
            const OV::GP::Rect& rect = logo->getRect();
            return mouse->x >= rect.left && mouse->x < rect.right && mouse->y >= rect.top && mouse->y < rect.bottom;
        };
        // The second press of a double click counts too, as it arrives as kDoubleClick instead of
        // kButtonDown.
        if (press && mouse->button == OV::UIA::kLeftButton && (hits(makerLogo_) || hits(productLogo_)))
            if (TessaroFormManager* manager = GetFormManager()) {
                OV::UIA::CommandRecord about;
                about.command = TessaroFormManager::kAboutCommand;
                manager->handleEvent(OV::UIA::WindowEvent::kCommand, &about);
            }
    }
    // The base class gets every event, including a press that has just sent the about command.
    return Module::onEvent(event, record, extra);
}

// Returns true only for a completed click on the minimize button; every other notice returns
// false.
bool Header::onControlEvent(int32_t controlId, int32_t code, void* data)
{
    if (code == OV::VUX::ControlNotice::kGestureBegan || code == OV::VUX::ControlNotice::kGestureEnded) return false;
    if (controlId != kMinimizeButtonId || minimizeButton_ == nullptr || data == nullptr) return false;
    // The switch has toggled by the time the release over it arrives.
    const auto* trigger = static_cast<const OV::VUX::NoticeTrigger*>(data);
    if (trigger->code != OV::UIA::WindowEvent::kMouseButton || trigger->event == nullptr) return false;
    if (static_cast<const OV::UIA::MouseButtonRecord*>(trigger->event)->click != OV::UIA::kButtonUp) return false;
    // State 0 means mini and any other state full, the same coding SetMiniMode writes back.
    const bool mini = minimizeButton_->getState() == 0;
    // The mini view shows one instrument: an occupied slot, when there is one.
    if (mini)
        if (BEngineOperations* engine = GetEngine()) engine->HostTransport().SelectAdjacentSlot(0);
    if (TessaroFormManager* manager = GetFormManager()) manager->SetMiniView(mini);
    return true;
}

void Header::SetMiniMode(bool mini)
{
    if (miniStrip_ != nullptr) {
        miniStrip_->setVisible(mini);
        miniStrip_->setEnabled(mini);
        HeaderControls::SetSuspended(miniStrip_, !mini);
    }
    if (fullStrip_ != nullptr) {
        fullStrip_->setVisible(!mini);
        fullStrip_->setEnabled(!mini);
        HeaderControls::SetSuspended(fullStrip_, mini);
    }
    // Keeps the button in step when the mode is set by something other than a click on it.
    if (minimizeButton_ != nullptr) minimizeButton_->setState(mini ? 0 : 1);
}

void Header::UpdateLogos(bool compact)
{
    const TessaroFormManager* manager = GetFormManager();
    // The mini view forces the compact look even when the caller passes false.
    compact = compact || (manager != nullptr && manager->IsMiniView());
    if (productLogo_ != nullptr) productLogo_->setPictureId(compact ? kCompactLogoPicture : kFullLogoPicture);
    if (smallLabel_ != nullptr) {
        OV::GP::Rect rect = smallLabel_->getRect();
        const int32_t width = rect.width();
        // Only the position changes: a label 60 wide spans 40 to 100 when compact, 145 to 205
        // otherwise.
        rect.left = compact ? 40 : 145;
        rect.right = rect.left + width;
        smallLabel_->setRect(rect);
    }
}

void Header::LayoutStrips(int32_t x, int32_t extraWidth)
{
    // From the strip's resource width: its form grows with the control, and
    // its current width would add the extra width again at every layout.
    const int32_t resourceWidth = HeaderControls::GetResourceWidth(fullStrip_);
    // Without a known resource width neither strip is touched, the mini one included.
    if (resourceWidth <= 0) return;
    // With a resource width of 900 and 100 extra, both strips become 1000 wide, however often this
    // runs.
    const int32_t width = resourceWidth + extraWidth;
    for (OV::VUX::SubFormControl* strip : {fullStrip_, miniStrip_}) {
        if (strip == nullptr) continue;
        const OV::GP::Rect& rect = strip->getRect();
        if (rect.width() != width) strip->setRect({rect.left, rect.top, rect.left + width, rect.bottom});
        const int32_t height = strip->getRect().height();
        // The size is read back after the resize, so the move keeps whatever size the strip now
        // has.
        strip->setRect({x, 3, x + strip->getRect().width(), 3 + height});
    }
}
