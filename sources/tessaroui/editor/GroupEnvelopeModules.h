#pragma once
// The envelope panels of a group's modulators on the modulator frame: the
// AHDSR (form 166) and DBD (form 168) with the curve their knobs give, drawn
// by the engine's own envelope, and the envelope follower (form 169). UI
// thread only.

#include "tessaroui/editor/GroupIntModBaseModule.h"

#include <cstdint>
#include <vector>

class GroupAHDSRModule : public GroupIntModBaseModule {
public:
    static constexpr const char* kTypeName = "GroupAHDSRModule";
    static constexpr int32_t kFormId = 166;
    static constexpr int32_t kAttackKnobId = 2;
    static constexpr int32_t kHoldKnobId = 3;
    static constexpr int32_t kDecayKnobId = 12;
    static constexpr int32_t kDisplayId = 19;
    static constexpr int32_t kCurveKnobId = 20;
    static constexpr int32_t kRetriggerId = 21;
    static constexpr int32_t kAhdOnlyId = 22;
    static constexpr int32_t kSustainKnobId = 26;
    static constexpr int32_t kReleaseKnobId = 34;

    GroupAHDSRModule() : GroupIntModBaseModule("AHDSR Envelope") {}
    void initialize() override;
    bool ShowsModulationIndicators() const override { return true; }
    void RefreshFromEngine() override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;
    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    void RefreshDisplay();
    // The curve of these settings over `points` values: attack, hold and
    // decay as knob positions (2.125 ms each at a rate of points x 100, 4/3
    // more for AHD only), sustain 0..1, release 0..1 (4 ms), released at 75%
    // unless AHD only.
    static std::vector<float> Curve(int32_t points, float curve, float attack, float hold, float decay, float sustain,
                                    float release, bool ahdOnly);
};

class GroupDBDModule : public GroupIntModBaseModule {
public:
    static constexpr const char* kTypeName = "GroupDBDModule";
    static constexpr int32_t kFormId = 168;
    static constexpr int32_t kDecay1KnobId = 2;
    static constexpr int32_t kBreakKnobId = 3;
    static constexpr int32_t kDecay2KnobId = 14;
    static constexpr int32_t kDisplayId = 18;
    static constexpr int32_t kRetriggerId = 21;
    static constexpr int32_t kEasyModeId = 22;

    GroupDBDModule() : GroupIntModBaseModule("DBD Envelope") {}
    void initialize() override;
    bool ShowsModulationIndicators() const override { return true; }
    void RefreshFromEngine() override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;
    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    void RefreshDisplay();
    // Decays as knob positions, the break level as its plain value.
    static std::vector<float> Curve(int32_t points, float decay1, float breakLevel, float decay2);
};

class GroupEnvFModule : public GroupIntModBaseModule {
public:
    static constexpr const char* kTypeName = "GroupEnvFModule";
    static constexpr int32_t kFormId = 169;

    GroupEnvFModule();
    void initialize() override;
    void RefreshFromEngine() override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;
};
