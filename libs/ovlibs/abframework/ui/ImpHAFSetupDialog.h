#pragma once
// "Audio and MIDI Settings" as far as it is built: one row per audio device
// of the host, a row chosen by a click, Enter starting the chosen device and
// Escape leaving everything as it was. UI thread.

#include "vux/core/src/forms/Form.h"
#include "vux/core/src/frames/Dialog.h"

#include <vector>

namespace OV::HAF {
class AudioDevice;
}

namespace OV::AB {

class InterfaceHAF;

class ImpHAFSetupDialog : public VUX::Dialog {
public:
    static constexpr const char* kTitle = "Audio and MIDI Settings";
    static constexpr int32_t kRowWidth = 320;
    static constexpr int32_t kRowHeight = 24;
    static constexpr int32_t kRowGap = 4;
    static constexpr uint32_t kBackgroundColour = 0xFFE8E8E8;
    static constexpr uint32_t kRowColour = 0xFFB8B8B8;
    static constexpr uint32_t kSelectedRowColour = 0xFF3C64A0;

    explicit ImpHAFSetupDialog(InterfaceHAF& host, VUX::ManagerContainer* parent = nullptr);
    ~ImpHAFSetupDialog() override;

    // Shows the devices the host lists now and runs the dialog; the result.
    int32_t run();
    // -1 until the dialog ended, 1 by OK, 0 by Cancel.
    int32_t dialogResult() const { return result_; }

    // -1 for none.
    void selectRow(int32_t row);
    int32_t selectedRow() const { return selected_; }
    int32_t rowCount() const { return int32_t(devices_.size()); }
    // Starts the selected device and ends with 1; nothing without a selection.
    void accept();
    // Ends with 0, changing nothing.
    void cancel();

    bool onEvent(int32_t code, void* record, intptr_t extra) override;

private:
    class RowsForm : public VUX::Form {
    public:
        explicit RowsForm(ImpHAFSetupDialog& dialog) : dialog_(dialog) {}
        bool onEvent(int32_t event, void* record, intptr_t extra) override;

    private:
        ImpHAFSetupDialog& dialog_;
    };

    void buildRows();
    void paintRow(int32_t row);

    InterfaceHAF& host_;
    RowsForm form_{*this};
    std::vector<HAF::AudioDevice*> devices_;
    int32_t selected_ = -1;
    int32_t result_ = -1;
};

} // namespace OV::AB
