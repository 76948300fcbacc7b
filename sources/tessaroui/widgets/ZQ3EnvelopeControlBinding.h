#pragma once
// What the multi-stage envelope's owner does for its editor: sets the editor
// up as the group's envelope panel has it, copies a group's envelope into it
// and writes each change the editor reports (stage values, stages added or
// deleted, the loop moved) back into the engine. The editor always works in
// milliseconds of a 120 BPM beat (500 ms); a tempo-synced envelope stores
// its times as counts of a note unit, which follows the editor's grid (4 / T
// beats for a grid of 1/T notes). UI thread only.

#include "vux/core/src/controls/ControlEvents.h"

#include <cstdint>

class BEngineOperations;
class ZQ3EnvelopeControl;

class ZQ3EnvelopeControlBinding : public OV::VUX::ControlListener {
public:
    static constexpr int32_t kFlags = 23;
    static constexpr int32_t kMinStages = 3;
    static constexpr int32_t kMaxStages = 32;
    static constexpr float kMinCurve = 0.05f;
    static constexpr float kMaxCurve = 0.999f;
    static constexpr uint32_t kRulerFontId = 1;

    ~ZQ3EnvelopeControlBinding() override;

    // The editor set up as the group's envelope panel has it: ruler, loop
    // markers and start point, later points moving along, 3 to 32 stages.
    static void Configure(ZQ3EnvelopeControl& control);
    // The editor configured and heard; the previous one let go.
    void Bind(ZQ3EnvelopeControl& control);
    void Unbind();
    // The envelope of modulator slot `slot` of the group; then Refresh.
    void SetEnvelope(BEngineOperations* engine, int32_t programIndex, int32_t groupIndex, int32_t slot);
    // The engine's envelope into the editor; false without it, or while the
    // editor is changing its stages.
    bool Refresh();
    // Tempo sync on (counting in the editor's grid unit) or off (the times
    // in milliseconds as the editor shows them); false without the envelope.
    bool SetTempoSync(bool on);
    bool IsTempoSynced() const { return synced_; }
    // A synced envelope's unit follows the editor's grid after a zoom; the
    // counts are rescaled so that every time stays as heard. True when it
    // rescaled.
    bool FollowGrid();
    // Beats of the editor's grid unit.
    static float GridUnit(const ZQ3EnvelopeControl& control);

    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;

private:
    bool writeBack();

    ZQ3EnvelopeControl* control_ = nullptr;
    BEngineOperations* engine_ = nullptr;
    int32_t programIndex_ = -1;
    int32_t groupIndex_ = -1;
    int32_t slot_ = -1;
    bool synced_ = false;
    float unit_ = 1.0f;
};
