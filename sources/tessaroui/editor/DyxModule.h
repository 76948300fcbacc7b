#pragma once
// The morph filter's group panel: the frame and knobs of its layout, the
// choice of morph map, the filter's magnitude curve and the morph
// arrangement, both read from the engine's one shared morph display on the
// tick, and the button to the instrument's morph map editor. UI thread only.

#include "tessaroui/editor/EffectControlsModule.h"

#include <cstdint>
#include <vector>

class DyxZoneArrangement;
class GraphDisplay;
struct EffectControlsLayout;

class DyxModule : public EffectControlsModule {
public:
    static constexpr int32_t kCurveId = 18;
    static constexpr int32_t kMorphMapMenuId = 19;
    static constexpr int32_t kArrangementId = 20;
    static constexpr int32_t kLinearPhaseSwitchId = 21;
    static constexpr int32_t kEditMorphMapId = 23;
    static constexpr int32_t kNoMorphMap = -1;
    static constexpr int32_t kResponseBins = 769;

    // The response bin a point of a curve of pointCount points shows. From
    // 770 to 1538 points one bin repeats at every (n / (n - 769))-th point;
    // other counts spread the bins evenly, so no width loses the curve.
    static int32_t CurveBin(int32_t point, int32_t pointCount);
    // A magnitude's height: 0 dB at the middle, +-30 dB at the edges.
    static float CurveHeight(double magnitude);

    using EffectControlsModule::EffectControlsModule;

    void initialize() override;
    void RefreshFromEngine() override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;
    bool onEvent(int32_t event, void* record, intptr_t extra) override;

    // The curve from the display's magnitudes; kept when the display is busy.
    void RefreshDisplay();

private:
    // One try to have the engine's display follow this panel's effect.
    void retargetDisplay();
    void fillMorphMapMenu();
    void refreshArrangement();

    GraphDisplay* curve_ = nullptr;
    DyxZoneArrangement* arrangement_ = nullptr;
    std::vector<double> magnitudes_;
    // Set until the engine took this panel's address for its display.
    bool retargetPending_ = false;
};

EffectControlsModule* MakeMorphFilterPanel(const EffectControlsLayout& layout, bool instrumentLevel);
