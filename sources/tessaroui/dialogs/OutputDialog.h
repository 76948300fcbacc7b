#pragma once
// What the output channel dialog edits: one output channel's name, width and
// the device output of each of its audio channels. Previous and next apply
// the shown channel before they move. An edit the engine cannot take (too
// few free channels) is refused whole: nothing of it is applied.

#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/forms/Form.h"
#include "vux/core/src/frames/Dialog.h"

#include <cstdint>
#include <string>

class BEngine;

namespace OV::VUX {
class ResourceManager;
}

class OutputDialogForm : public OV::VUX::Form, public OV::VUX::ControlListener {
public:
    static constexpr int32_t kNotConnected = 128;
    static constexpr int32_t kFormId = 175;
    static constexpr int32_t kNameId = 16;
    static constexpr int32_t kCountId = 60;
    static constexpr int32_t kListId = 27;
    static constexpr int32_t kPreviousId = 31;
    static constexpr int32_t kNextId = 33;
    // Assigns the selected row's channel to the chosen device output.
    static constexpr int32_t kAssignMenuId = 10000;

    explicit OutputDialogForm(BEngine& engine, int32_t deviceOutputs = 0)
        : engine_(engine), deviceOutputs_(deviceOutputs)
    {
    }

    void initialize() override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;
    // The list, the name and the count from the edit state.
    void ShowOutput();

    // Nothing for the current channel, an index above 127 or a channel
    // without audio channels.
    void LoadOutput(int32_t index);
    // False, with the engine unchanged and kNotEnoughChannels told, when the
    // count does not fit.
    bool ApplyOutput();
    // The count edit: added channels start not connected.
    void SetChannelCount(int32_t count);
    void SetTarget(int32_t channel, int32_t target);
    // Applies and moves to the nearest channel before or after; false when
    // there is none or the apply was refused.
    bool Step(bool next);

    // "01 -- not connected --", one line per channel.
    std::string ChannelLine(int32_t channel, int32_t deviceOutputs) const;

    int32_t output = -1;
    int32_t channelCount = 0;
    std::string name;
    int32_t targets[128] = {};

private:
    BEngine& engine_;
    int32_t deviceOutputs_;
};

class OutputDialog : public OV::VUX::Dialog, public OV::VUX::ControlListener {
public:
    static constexpr const char* kTitle = "Output Configuration";
    static constexpr int32_t kOkId = 29;
    static constexpr int32_t kCancelId = 30;

    OutputDialog(OV::VUX::ResourceManager* resources, BEngine& engine, int32_t output, int32_t deviceOutputs);
    ~OutputDialog() override;

    bool IsReady() const { return formLoaded_; }
    OutputDialogForm& form() { return form_; }
    // 1 OK, 2 Cancel, 0 before either.
    int32_t GetResult() const { return result_; }
    // OK applies and ends; an edit the engine refuses keeps the dialog open.
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;

private:
    OutputDialogForm form_;
    int32_t result_ = 0;
    bool formLoaded_ = false;
};
