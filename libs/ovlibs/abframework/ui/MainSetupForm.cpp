/*
 * Holds the three settings pages in one stacked form and turns tabs, buttons, keys and host events
 * into page switches or the end of the dialog. initialize() loads the pages, then wires the tabs,
 * shows the Audio page and only then starts to listen to the host. Page changes go through
 * selectPage(), which keeps the pressed tab, shownPage_ and the stack in step. OK, Cancel, Enter
 * and Escape only tell the dialog, which decides what is saved or set back.
 */
#include "abframework/ui/MainSetupForm.h"

#include "abframework/InterfaceHAF.h"
#include "abframework/ui/ImpHAFSetupDialog.h"
#include "abframework/ui/SetupFormControls.h"
#include "uia/KeyCodes.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/containers/StackedForm.h"
#include "vux/core/src/containers/StackedSubFormControl.h"
#include "vux/core/src/controls/SwitchControl.h"

namespace OV::AB {

// The dialog is still under construction here, since this form is one of its members. Keep the
// reference, but call nothing on it yet.
MainSetupForm::MainSetupForm(ImpHAFSetupDialog& dialog, InterfaceHAF& host, uint32_t pageFlags)
    : soundCard_(host), routing_(host), midi_(host, pageFlags), dialog_(dialog), host_(host), pageFlags_(pageFlags)
{
}

MainSetupForm::~MainSetupForm()
{
    if (registered_) host_.removeListener(this);
}

void MainSetupForm::initialize()
{
    if (isInitialised()) return;
    Form::initialize();
    // The pages get the manager the dialog gave this form, and get it before they are loaded from
    // their resources below.
    soundCard_.setResourceManager(getResourceManager());
    routing_.setResourceManager(getResourceManager());
    midi_.setResourceManager(getResourceManager());
    pagesHolder_ = requireSetupControl<VUX::StackedSubFormControl>(*this, kPagesId, VUX::StackedSubFormControl::getTypeName());
    pages_ = dynamic_cast<VUX::StackedForm*>(pagesHolder_->getSubForm());
    if (pages_ == nullptr) GP::reportFatalError(__FILE__, __LINE__, "The audio settings form holds no pages");
    // Stops at the first page that fails to load. Routing and MIDI load the same resource, so from
    // here on the pages are told apart by address, not by id.
    if (!pages_->appendFormFromResource(&soundCard_, ImpHAFSoundCardForm::kFormId, false) ||
        !pages_->appendFormFromResource(&routing_, ImpHAFRoutingForm::kFormId, false) ||
        !pages_->appendFormFromResource(&midi_, ImpHAFMidiForm::kFormId, false))
        GP::reportFatalError(__FILE__, __LINE__, "The audio settings pages are missing");

    const std::string switchType = VUX::SwitchControl::kTypeName;
    audioTab_ = requireSetupControl<VUX::SwitchControl>(*this, kAudioTabId, switchType);
    routingTab_ = requireSetupControl<VUX::SwitchControl>(*this, kRoutingTabId, switchType);
    midiTab_ = requireSetupControl<VUX::SwitchControl>(*this, kMidiTabId, switchType);
    audioTab_->addListener(this);
    // A tab ruled out by the page flags gets no listener, so it cannot lead to its page through
    // onControlEvent().
    if ((pageFlags_ & kNoRouting) != 0)
        disableSetupSwitch(*routingTab_);
    else
        routingTab_->addListener(this);
    if ((pageFlags_ & kNoMidi) != 0)
        disableSetupSwitch(*midiTab_);
    else
        midiTab_->addListener(this);
    requireSetupControl<VUX::SwitchControl>(*this, kOkId, switchType)->addListener(this);
    requireSetupControl<VUX::SwitchControl>(*this, kCancelId, switchType)->addListener(this);
    // The first selection: shownPage_ is still null, so there is no old tab to raise.
    selectPage(soundCard_);
    host_.addListener(this);
    registered_ = true;
}

void MainSetupForm::release()
{
    // The form leaves the host's listeners before the pages go, so no notification can switch to a
    // page already released.
    if (registered_) host_.removeListener(this);
    registered_ = false;
    soundCard_.release();
    routing_.release();
    midi_.release();
    Form::release();
}

// Null for a page that is none of the three, and for the null shownPage_ before the first
// selection; selectPage() checks for it.
VUX::SwitchControl* MainSetupForm::tabOf(const VUX::Form* page) const
{
    if (page == &soundCard_) return audioTab_;
    if (page == &routing_) return routingTab_;
    if (page == &midi_) return midiTab_;
    return nullptr;
}

void MainSetupForm::selectPage(VUX::Form& page)
{
    // Choosing the page already shown changes nothing, so callers such as onEvent() need not check
    // first.
    if (pages_ == nullptr || &page == shownPage_) return;
    if (VUX::SwitchControl* tab = tabOf(shownPage_)) tab->setPressed(false);
    if (VUX::SwitchControl* tab = tabOf(&page)) tab->setPressed(true);
    shownPage_ = &page;
    pages_->setFormActive(&page, true);
    // The stack swaps the pages without drawing the one now on top.
    pagesHolder_->invalidate(0);
}

bool MainSetupForm::onControlEvent(int32_t controlId, int32_t code, void* /*data*/)
{
    if (code != VUX::ControlNotice::kValueChanged) return false;
    switch (controlId) {
    case kOkId:
        dialog_.accept();
        return true;
    case kCancelId:
        dialog_.cancel();
        return true;
    case kAudioTabId:
        selectPage(soundCard_);
        return true;
    case kRoutingTabId:
        selectPage(routing_);
        return true;
    case kMidiTabId:
        selectPage(midi_);
        return true;
    default:
        return false;
    }
}

bool MainSetupForm::onEvent(int32_t event, void* record, intptr_t extra)
{
    if (event == AudioDeviceAdded || event == AudioDeviceRemoved || event == ConfigurationChanged) {
        // With routing ruled out by the flags, the tab must stay as initialize() left it; without
        // this check the next device event would show and enable it again.
        const bool routable = (pageFlags_ & kNoRouting) == 0;
        if (routable && event != AudioDeviceRemoved) {
            // Routing needs a device to route to.
            routingTab_->setVisible(!host_.hasNoDevice());
            routingTab_->setEnabled(!host_.hasNoDevice());
        } else if (host_.hasNoDevice()) {
            // Without a device only the Audio page has anything to show.
            selectPage(soundCard_);
        }
        return true;
    }
    // Enter is taken before the form sees it, so it means OK wherever the focus is. Escape goes to
    // the form first and cancels only if nothing there used it. The mask leaves just the key
    // itself to compare.
    if (event == UIA::WindowEvent::kKeyDown && record != nullptr) {
        const uint32_t key = static_cast<const UIA::KeyRecord*>(record)->key & UIA::kKeyPartMask;
        if (key == UIA::kKeyEnter) {
            dialog_.accept();
            return true;
        }
        // An open menu takes Escape for itself first: it closes only the menu.
        if (key == UIA::kKeyEsc) {
            if (!Form::onEvent(event, record, extra)) dialog_.cancel();
            return true;
        }
    }
    return Form::onEvent(event, record, extra);
}

} // namespace OV::AB
