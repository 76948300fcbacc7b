#pragma once
// "Audio and MIDI Settings": the main form with its Audio and MIDI pages.
// Every change goes to the host at once; OK (and the close box) keep them by
// saving the host's settings, Cancel (and Escape) set back what was changed to
// what it was when the dialog opened and save nothing. UI thread.

#include "abframework/ui/MainSetupForm.h"
#include "abframework/ui/SetupDialogSnapshot.h"
#include "vux/core/src/frames/Dialog.h"
#include "vux/resource/ResourceManager.h"

#include <string>

namespace OV::AB {

class InterfaceHAF;

class ImpHAFSetupDialog : public VUX::Dialog {
public:
    static constexpr const char* kTitle = "Audio and MIDI Settings";
    // The sets the forms' texts and pictures come from.
    static constexpr uint32_t kPictureSet = 5000;
    static constexpr uint32_t kFontSet = 5000;

    explicit ImpHAFSetupDialog(InterfaceHAF& host, VUX::ManagerContainer* parent = nullptr,
                               uint32_t pageFlags = MainSetupForm::kNoRouting, std::string title = {});
    ~ImpHAFSetupDialog() override;

    // Runs the dialog, then saves the host's settings or sets back the
    // changes; the result.
    int32_t run();
    // -1 until a button ended the dialog, 1 by OK, 0 by Cancel.
    int32_t dialogResult() const { return result_; }
    MainSetupForm& mainForm() { return form_; }

    // End with 1 and with 0.
    void accept();
    void cancel();

    bool onEvent(int32_t code, void* record, intptr_t extra) override;

private:
    // Loads the forms once; a missing one is a fatal error: the program carries them.
    void prepare();

    InterfaceHAF& host_;
    std::string title_;
    // Before the form: its fonts and pictures outlive it.
    VUX::ResourceManager resources_;
    MainSetupForm form_;
    int32_t result_ = -1;
};

// Builds, runs and ends the dialog over `parent` (or none); an empty title is
// the dialog's own. The result as run() gives it.
int32_t showAudioMidiSettingsDialog(InterfaceHAF& host, VUX::ManagerContainer* parent, const std::string& title,
                                    uint32_t pageFlags);

} // namespace OV::AB
