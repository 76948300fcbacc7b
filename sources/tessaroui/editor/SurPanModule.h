#pragma once
// The surround panner's panel: the position editor of its speakers and
// sources, the channel layout, mouse (link) mode and algorithm menus, the
// delay, air absorption and Doppler switches, its knobs, a level meter with
// speaker labels per output channel and the channel-mismatch lamp. It keeps
// a meter subscription for its effect while it lives. UI thread only.

#include "tessaroui/editor/EffectBaseModule.h"
#include "tessaroui/editor/EffectMeterSubscription.h"

#include <cstdint>

class ButtonMenuControlWrapper;
class LevelMeter2;
class SurroundEditor;

class SurPanModuleBase : public EffectBaseModule {
public:
    static constexpr int32_t kEditorId = 1;
    static constexpr int32_t kMismatchId = 2;
    static constexpr int32_t kLayoutMenuId = 19;
    static constexpr int32_t kMouseModeMenuId = 34;
    static constexpr int32_t kAlgorithmMenuId = 66;
    static constexpr int32_t kSizeKnobId = 25;
    static constexpr int32_t kChannelSlots = 16;
    static constexpr int32_t kMeterIds[kChannelSlots] = {10, 13, 17, 20, 100, 23, 31, 37, 38, 39, 40, 41, 42, 43, 44, 45};
    static constexpr int32_t kFirstLabelIds[kChannelSlots] = {48, 49, 51, 52, 53, 54, 55, 56,
                                                            57, 58, 59, 60, 61, 62, 63, 64};
    static constexpr int32_t kSecondLabelIds[kChannelSlots] = {69, 77, 78, 79, 80, 81, 82, 83,
                                                             84, 70, 71, 72, 73, 74, 75, 76};

    explicit SurPanModuleBase(bool instrumentLevel);
    ~SurPanModuleBase() override;

    void initialize() override;
    void RefreshFromEngine() override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;
    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    void UpdateAppearance() override;

    // The editor shows the engine's speakers, sources and size; a layout
    // just chosen places the sources anew and writes them.
    void UpdateSurroundEditor();
    const EffectMeterSubscription::Place& GetMeterPlace() const { return meter_.GetPlace(); }
    // "Options": the panner's options dialog, modal; the panel follows what it changed.
    void ShowOptions();

private:
    void followMeterPlace();
    void updateSpeakerLabels();
    void updateMeters();
    // The editor's rings where modulation moved the sources in the last block.
    void updateSourcePositions();
    void checkMenuEntry(ButtonMenuControlWrapper& menu, int32_t value);
    // A source's place written as 611 and 612, one undo step each.
    void writeSourcePosition(int32_t source, float x, float y);

    SurroundEditor* editor_ = nullptr;
    EffectMeterSubscription meter_;
};

void RegisterSurroundPannerPanelTypes();
