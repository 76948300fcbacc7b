#pragma once
// The LFO panels of a group's modulators on the modulator frame: the single
// shapes (form 172) and, derived from it, the mixed shapes "multi" and
// "multi digital" with the level of each shape (form 173). Both draw the
// waveform the knobs give with the engine's own LFO. Choosing a shape of the
// other kind makes the edit view swap the panel. UI thread only.

#include "tessaroui/editor/GroupIntModBaseModule.h"

#include <cstdint>
#include <vector>

class GroupLFOModule : public GroupIntModBaseModule {
public:
    static constexpr const char* kTypeName = "GroupLFOModule";
    static constexpr int32_t kFormId = 172;
    static constexpr int32_t kFrequencyKnobId = 2;
    static constexpr int32_t kFadeInKnobId = 3;
    static constexpr int32_t kPulseWidthKnobId = 14;
    static constexpr int32_t kShapeMenuId = 19;
    static constexpr int32_t kRetriggerId = 21;
    static constexpr int32_t kDisplayId = 22;
    static constexpr int32_t kPhaseKnobId = 25;
    static constexpr int32_t kShapeParameter = 667;

    // What the display draws from: the shape (parameter 667), the knob
    // positions of frequency and fade-in, and the plain pulse width, start
    // phase and, for the mixed shapes, the five levels and their normalising.
    struct Settings {
        int32_t shape = 0;
        float frequency = 0.5f;
        float fadeIn = 0.0f;
        float pulseWidth = 0.5f;
        float phase = 0.0f;
        float levels[5] = {};  // sine, rectangle, triangle, saw, random
        bool normalize = false;
    };

    GroupLFOModule() : GroupIntModBaseModule("LFO") {}
    void initialize() override;
    bool ShowsModulationIndicators() const override { return true; }
    void RefreshFromEngine() override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;
    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    void RefreshDisplay();
    // `points` values of the LFO at a rate of 100 per second: frequency
    // (1.2 n)^4 + 0.2 Hz, a fade-in of n^2 x 10 s (none at 0), -1..1.
    static std::vector<float> Waveform(int32_t points, const Settings& settings);
    // Shapes 1, 5 and 6 have a pulse width.
    static bool HasPulseWidth(int32_t shape) { return shape == 1 || shape == 5 || shape == 6; }

protected:
    virtual void ReadLevels(Settings&) {}

private:
    void fillShapeMenu();
};

class GroupLFOMultiModule : public GroupLFOModule {
public:
    static constexpr const char* kTypeName = "GroupLFOMultiModule";
    static constexpr int32_t kFormId = 173;
    static constexpr int32_t kNormalizeId = 23;
    // The level knobs of sine, rectangle, triangle, saw and random.
    static constexpr int32_t kLevelKnobIds[5] = {36, 20, 40, 26, 34};

    void initialize() override;
    void RefreshFromEngine() override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;

protected:
    void ReadLevels(Settings& settings) override;
};
