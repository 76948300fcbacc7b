#pragma once
// "Audio and MIDI Settings" as far as it is built: the program's settings
// form with one list row per audio device of the host (its name and its
// driver's), a row chosen by a click or the keys, OK (Enter, a double click
// on a row) starting the chosen device and Cancel (Escape, the close box)
// leaving everything as it was. UI thread.

#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/forms/Form.h"
#include "vux/core/src/frames/Dialog.h"
#include "vux/resource/ResourceManager.h"

#include <vector>

namespace OV::HAF {
class AudioDevice;
}

namespace OV::VUX {
class ListControl2;
}

namespace OV::AB {

class InterfaceHAF;

class ImpHAFSetupDialog : public VUX::Dialog, public VUX::ControlListener {
public:
    static constexpr const char* kTitle = "Audio and MIDI Settings";
    // The form and the sets its texts and pictures come from.
    static constexpr int32_t kFormId = 103;
    static constexpr uint32_t kPictureSet = 1;
    static constexpr uint32_t kFontSet = 1;
    // The form's controls.
    static constexpr int32_t kNameCaptionId = 2;
    static constexpr int32_t kDriverCaptionId = 3;
    static constexpr int32_t kDeviceListId = 10;
    static constexpr int32_t kOkId = 4;
    static constexpr int32_t kCancelId = 5;

    explicit ImpHAFSetupDialog(InterfaceHAF& host, VUX::ManagerContainer* parent = nullptr);
    ~ImpHAFSetupDialog() override;

    // Shows the devices the host lists now and runs the dialog; the result.
    int32_t run();
    // -1 until the dialog ended, 1 by OK, 0 by Cancel.
    int32_t dialogResult() const { return result_; }

    // -1 for none.
    void selectRow(int32_t row);
    int32_t selectedRow() const;
    int32_t rowCount() const { return int32_t(devices_.size()); }
    // Starts the selected device and ends with 1; nothing without a selection.
    void accept();
    // Ends with 0, changing nothing.
    void cancel();

    bool onEvent(int32_t code, void* record, intptr_t extra) override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;

private:
    // Enter and Escape end the dialog before the list sees them.
    class SetupForm : public VUX::Form {
    public:
        explicit SetupForm(ImpHAFSetupDialog& dialog) : dialog_(dialog) {}
        bool onEvent(int32_t event, void* record, intptr_t extra) override;

    private:
        ImpHAFSetupDialog& dialog_;
    };

    // Loads the form once. A form that is missing or lacks a control of the
    // right kind is a fatal error: the program carries its forms.
    void prepare();
    // One row per device the host lists now, none selected.
    void fillList();

    InterfaceHAF& host_;
    // Before the form: its fonts and pictures outlive it.
    VUX::ResourceManager resources_;
    SetupForm form_{*this};
    VUX::ListControl2* list_ = nullptr;
    std::vector<HAF::AudioDevice*> devices_;
    int32_t result_ = -1;
};

} // namespace OV::AB
