#pragma once
// The editor panel of the selected group's source: the playback mode, tune,
// tracking, release trigger, reverse, MIDI channel, and on the machines' form
// the controls of the chosen machine. Form 13 serves the sampler and DFD,
// form 27 the machines; the edit view swaps them as the mode changes.
// UI thread only.

#include "tessaroui/editor/InstEditModule.h"

#include <cstdint>

class ButtonMenuControlWrapper;
class ComboKnob;

namespace OV::VUX {
class SwitchControl;
}

class GroupSourceModule : public InstEditModule {
public:
    static constexpr const char* kTypeName = "GroupSourceModule";
    static constexpr int32_t kCompactForm = 13;
    static constexpr int32_t kMachineForm = 27;
    static constexpr int32_t kTuneKnobId = 2;
    static constexpr int32_t kModeMenuId = 16;
    static constexpr int32_t kReverseSwitchId = 50;
    static constexpr int32_t kParameterSwitchId = 36;
    static constexpr int32_t kPresetMenuId = 15;
    static constexpr int32_t kMidiMenuId = 25;
    static constexpr int32_t kReleaseTimeEditId = 60;
    static constexpr const char* kPurgedRefusal = "this group contains purged samples. Playback mode cannot be changed";

    GroupSourceModule();
    void initialize() override;
    bool ShowsModulationIndicators() const override { return true; }
    void RefreshFromEngine() override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;
    int32_t GetPresetType() override;

    // The parameter switch 36 writes in the current mode, 0 while hidden.
    int32_t GetParameterSwitchTarget() const { return parameterSwitchTarget_; }

private:
    bool isMachineForm() const { return getResourceId() == kMachineForm; }
    void fillMenus();
    void arrangeMachineControls(int32_t mode);
    void refreshSpeedKnob();
    void showControl(int32_t id, bool shown);
    int32_t readInt(int32_t parameterId);
    void notifyOwnInstrument(bool includeSelf);
    bool onMenuOpening(int32_t controlId);
    void onModeChosen(ButtonMenuControlWrapper& menu);

    int32_t parameterSwitchTarget_ = 0;
};
