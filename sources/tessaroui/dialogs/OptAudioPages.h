#pragma once
// The Audio and MIDI pages of the "Options" dialog: the audio host's own
// sound-card and MIDI forms inside the page, on the context's interface.
// Shown, either page asks the front end to take the device's sample rate
// again after the dialog. UI thread only.

#include "tessaroui/dialogs/OptSubForm.h"

class OptAudioForm : public OptSubForm {
public:
    static constexpr const char* kTypeName = "OptAudioForm";
    static constexpr int32_t kFormId = 50;

    void initialize() override;
};

class OptMIDIForm : public OptSubForm {
public:
    static constexpr const char* kTypeName = "OptMIDIForm";
    static constexpr int32_t kFormId = 5;
    // The embedded control, and the host's port list inside its form.
    static constexpr int32_t kEmbeddedId = 1;
    static constexpr int32_t kPortListId = 1;

    void initialize() override;
};
