#pragma once
// The settings dialog's main form: tabs on the left that switch the page
// shown in the stacked sub-form, and OK and Cancel. UI thread.

#include "abframework/ui/ImpHAFMidiForm.h"
#include "abframework/ui/ImpHAFRoutingForm.h"
#include "abframework/ui/ImpHAFSoundCardForm.h"
#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/forms/Form.h"

#include <cstdint>

namespace OV::VUX {
class StackedForm;
class StackedSubFormControl;
class SwitchControl;
} // namespace OV::VUX

namespace OV::AB {

class ImpHAFSetupDialog;
class InterfaceHAF;

class MainSetupForm : public VUX::Form, public VUX::ControlListener {
public:
    static constexpr int32_t kFormId = 5000;
    static constexpr int32_t kPagesId = 3;
    static constexpr int32_t kOkId = 4;
    static constexpr int32_t kCancelId = 5;
    static constexpr int32_t kAudioTabId = 100;
    static constexpr int32_t kRoutingTabId = 103;
    static constexpr int32_t kMidiTabId = 104;
    // Page flags: the tabs that stay disabled.
    static constexpr uint32_t kNoMidi = 1;
    static constexpr uint32_t kNoRouting = 8;

    MainSetupForm(ImpHAFSetupDialog& dialog, InterfaceHAF& host, uint32_t pageFlags);
    ~MainSetupForm() override;

    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    void initialize() override;
    void release() override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;

    // The page shown, its tab pressed. The MIDI and Routing pages share a
    // resource id, so pages go by object.
    void selectPage(VUX::Form& page);
    const VUX::Form* shownPage() const { return shownPage_; }
    ImpHAFSoundCardForm& audioPage() { return soundCard_; }
    ImpHAFRoutingForm& routingPage() { return routing_; }
    ImpHAFMidiForm& midiPage() { return midi_; }

private:
    VUX::SwitchControl* tabOf(const VUX::Form* page) const;

    ImpHAFSoundCardForm soundCard_;
    ImpHAFRoutingForm routing_;
    ImpHAFMidiForm midi_;
    VUX::SwitchControl* audioTab_ = nullptr;
    VUX::SwitchControl* routingTab_ = nullptr;
    VUX::SwitchControl* midiTab_ = nullptr;
    VUX::StackedSubFormControl* pagesHolder_ = nullptr;
    VUX::StackedForm* pages_ = nullptr;
    ImpHAFSetupDialog& dialog_;
    InterfaceHAF& host_;
    uint32_t pageFlags_ = 0;
    VUX::Form* shownPage_ = nullptr;
    bool registered_ = false;
};

} // namespace OV::AB
