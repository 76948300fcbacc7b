#pragma once
// The amplifier of the edited group (form 14): volume and pan knobs, the
// group's output menu, phase invert and left/right swap, and the
// instrument's switches for the amplifier's modulation rows and the channel
// routing. Solo and mute stay hidden. UI thread only.

#include "tessaroui/editor/InstEditModule.h"

#include <cstdint>

class BProgram;
class ButtonMenuControlWrapper;

class GroupAmpModule : public InstEditModule {
public:
    static constexpr const char* kTypeName = "GroupAmpModule";
    static constexpr int32_t kFormId = 14;
    static constexpr int32_t kVolumeKnobId = 2;
    static constexpr int32_t kPanKnobId = 3;
    static constexpr int32_t kMuteSwitchId = 4;
    static constexpr int32_t kSoloSwitchId = 5;
    static constexpr int32_t kModSwitchId = 9;
    static constexpr int32_t kOutputMenuId = 17;
    static constexpr int32_t kChannelRoutingSwitchId = 21;
    static constexpr int32_t kPhaseInvertSwitchId = 22;
    static constexpr int32_t kSwapSwitchId = 23;
    static constexpr int32_t kOutputParameter = 484;

    void initialize() override;
    bool ShowsModulationIndicators() const override { return true; }
    void RefreshFromEngine() override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;
    // The tick refreshes the panel when the output changed elsewhere.
    bool onEvent(int32_t event, void* record, intptr_t extra) override;

private:
    void refreshOutputMenu();
    // Stores one of the instrument's view switches and tells every panel of it.
    void setViewFlag(uint8_t BProgram::*flag, int32_t switchId);
    void notifyProgram();

    ButtonMenuControlWrapper* outputMenu_ = nullptr;
};
