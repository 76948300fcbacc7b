#pragma once
// The main window's form: the first instrument's volume, pan and tune knobs,
// which write their parameters into the engine as they turn and read them
// back on a refresh. UI thread only.

#include "tessaroui/frontend/Module.h"

#include <cstdint>

class MainPanel : public Module {
public:
    static constexpr int32_t kVolumeKnobId = 11;
    static constexpr int32_t kPanKnobId = 12;
    static constexpr int32_t kTuneKnobId = 13;

    // After the form's controls are loaded: the knobs get their parameters.
    void BindControls();
    void RefreshFromEngine() override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;
    int32_t GetProgramIndex() const override { return 0; }
};
