#pragma once
// The amplifier of the instrument's selected bus (form 219): its volume and
// pan knobs and the menu of where the bus plays out. It follows the bus the
// bus section selects. UI thread only.

#include "tessaroui/editor/InstEditModule.h"

#include <cstdint>

class ButtonMenuControlWrapper;

class InstBusAmpModule : public InstEditModule {
public:
    static constexpr const char* kTypeName = "InstBusAmpModule";
    static constexpr int32_t kFormId = 219;
    static constexpr int32_t kVolumeKnobId = 2;
    static constexpr int32_t kPanKnobId = 3;
    static constexpr int32_t kOutputMenuId = 17;

    void initialize() override;
    bool ShowsModulationIndicators() const override { return true; }
    void RefreshFromEngine() override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;
    // Instrument level: the bus, never a group.
    int32_t GetGroupIndex() const override { return -1; }

private:
    ButtonMenuControlWrapper* outputMenu_ = nullptr;
};
