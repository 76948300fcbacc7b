#pragma once
// The add-channels dialog, "Outputs": how many output channels, how wide,
// from which device output, and what to do with the existing ones; the
// request is kept inside the 128 audio channels. It only collects the
// settings; the output section creates the channels. UI thread.

#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/forms/Form.h"
#include "vux/core/src/frames/Dialog.h"

#include <cstdint>

class BEngine;

namespace OV::VUX {
class ResourceManager;
}

struct CreateOutputsSettings {
    int32_t quantity = 1;
    int32_t channels = 2;
    // A device output, or 128 for "-- not connected --".
    int32_t firstTarget = 128;
    bool deleteExisting = false;
    bool ascending = true;
    bool makeDefault = false;
};

// Lowers the quantity until the new channels fit beside the remaining ones
// (the regular channels count only while they are kept).
void FitToChannelLimit(BEngine& engine, CreateOutputsSettings& settings);

class CreateOutputsDialogForm : public OV::VUX::Form, public OV::VUX::ControlListener {
public:
    static constexpr int32_t kFormId = 68;
    static constexpr int32_t kQuantityId = 62;
    static constexpr int32_t kChannelsId = 61;
    static constexpr int32_t kTargetMenuId = 44;
    static constexpr int32_t kAscendingId = 42;
    static constexpr int32_t kDeleteExistingId = 45;
    static constexpr int32_t kMakeDefaultId = 40;

    CreateOutputsDialogForm(BEngine& engine, int32_t deviceOutputs) : engine_(engine), deviceOutputs_(deviceOutputs) {}

    void initialize() override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;
    void ShowSettings();

    CreateOutputsSettings settings;

private:
    BEngine& engine_;
    int32_t deviceOutputs_;
};

class CreateOutputsDialog : public OV::VUX::Dialog, public OV::VUX::ControlListener {
public:
    static constexpr const char* kTitle = "Outputs";
    static constexpr int32_t kOkId = 30;
    static constexpr int32_t kCancelId = 34;
    static constexpr int32_t kCreate = 0;
    static constexpr int32_t kDoNothing = 1;

    CreateOutputsDialog(OV::VUX::ResourceManager* resources, BEngine& engine, int32_t deviceOutputs);
    ~CreateOutputsDialog() override;

    bool IsReady() const { return formLoaded_; }
    CreateOutputsDialogForm& form() { return form_; }
    // kCreate or kDoNothing (also when the window is closed otherwise).
    int32_t GetResult() const { return result_; }
    const CreateOutputsSettings& GetSettings() const { return chosen_; }

    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;

private:
    CreateOutputsDialogForm form_;
    CreateOutputsSettings chosen_;
    int32_t result_ = kDoNothing;
    bool formLoaded_ = false;
};
