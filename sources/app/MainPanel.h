#pragma once
// The rack's first panel until the slot headers take its place: the first
// instrument's name, its volume, pan and tune knobs, the rack slot's volume
// fader, the tune in semitones, the rack's output meters and the
// instrument's zone map with its playing notes. The
// controls write their parameters into the engine as they move; on every tick
// of the form the panel takes back what the engine holds. UI thread only.

#include "tessaroui/frontend/Module.h"

#include <cstdint>
#include <string>

class BProgram;

class MainPanel : public Module {
public:
    static constexpr int32_t kNameLabelId = 1;
    static constexpr int32_t kVolumeKnobId = 11;
    static constexpr int32_t kPanKnobId = 12;
    static constexpr int32_t kTuneKnobId = 13;
    static constexpr int32_t kSlotVolumeFaderId = 14;
    static constexpr int32_t kTuneEditId = 15;
    static constexpr int32_t kLeftMeterId = 21;
    static constexpr int32_t kRightMeterId = 22;
    static constexpr int32_t kZoneMapId = 30;

    static constexpr int32_t kSlotVolumeParameter = 422;
    static constexpr int32_t kTuneParameter = 413;
    // The meters span this many dB below full scale.
    static constexpr float kMeterRangeDb = 60.0f;

    // After the form's controls are loaded: the controls get their parameters.
    void BindControls();
    void RefreshFromEngine() override;
    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;
    int32_t GetProgramIndex() const override { return 0; }

    // A linear peak as the meters' share of their length.
    static float MeterShare(float peak);

private:
    void refreshInstrument();
    void refreshMeters();
    bool onKnobEvent(int32_t controlId, int32_t parameterId, void* data);
    bool onFaderEvent(void* data);
    bool onTuneEdited();
    // The knob's value next to it while it turns, gone on release.
    void showKnobOverlay(int32_t controlId, int32_t parameterId, bool released);

    std::string shownName_;
    const BProgram* shownProgram_ = nullptr;
    int32_t shownZoneCount_ = -1;
    uint32_t ticks_ = 0;
};
