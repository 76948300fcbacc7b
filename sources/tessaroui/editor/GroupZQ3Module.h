#pragma once
// The multi-stage envelope panel of a group's modulators (form 170) on the
// modulator frame: the breakpoint editor bound to the envelope, its mode
// (later points move along or keep their place), Retrigger, Tempo Sync, and
// the selected point's number, times (note fractions while synced), level
// and slope. UI thread only.

#include "tessaroui/editor/GroupIntModBaseModule.h"
#include "tessaroui/widgets/ZQ3EnvelopeControlBinding.h"

#include <cstdint>

class ZQ3EnvelopeControl;

class GroupZQ3Module : public GroupIntModBaseModule {
public:
    static constexpr const char* kTypeName = "GroupZQ3Module";
    static constexpr int32_t kFormId = 170;
    static constexpr int32_t kEditorId = 1;
    static constexpr int32_t kModeId = 5;
    static constexpr int32_t kTempoSyncId = 25;
    static constexpr int32_t kRetriggerId = 21;
    static constexpr int32_t kPointNumberId = 22;
    static constexpr int32_t kAbsoluteTimeId = 18;
    static constexpr int32_t kDeltaTimeId = 19;
    static constexpr int32_t kLevelId = 20;
    static constexpr int32_t kSlopeId = 23;

    GroupZQ3Module() : GroupIntModBaseModule("Flex Envelope") {}
    void initialize() override;
    void RefreshFromEngine() override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;
    ZQ3EnvelopeControl* GetEditor() const { return editor_; }
    // A synced time as the labels show it: the whole 1/T notes of
    // `milliseconds` at 500 ms a beat over T, reduced while both are even.
    static std::string NoteFraction(float milliseconds, float division);

private:
    // The selected point's number, time, time since the previous point,
    // level and slope; "-" without a selection.
    void refreshPointLabels();
    void onTempoSyncSwitch();

    ZQ3EnvelopeControl* editor_ = nullptr;
    ZQ3EnvelopeControlBinding binding_;
};
