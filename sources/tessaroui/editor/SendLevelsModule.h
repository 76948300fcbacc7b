#pragma once
// The send-levels effect's panel: its knobs are not fixed but follow the
// destinations that exist at each refresh (in a group the buses whose chain
// takes side-chain input, then the insert chain's side chain, then the
// instrument's occupied send-effect slots), each titled after its
// destination and metered. Form 12 has four knob places, form 97 eight;
// destinations beyond them get no knob. UI thread only.

#include "tessaroui/editor/EffectBaseModule.h"
#include "tessaroui/editor/EffectMeterSubscription.h"

#include <cstdint>

class ComboKnob;
class LevelMeter2;

class SendLevelsModule : public EffectBaseModule {
public:
    static constexpr int32_t kPlaces = 8;
    static constexpr int32_t kKnobIds[kPlaces] = {1, 2, 3, 4, 14, 13, 12, 8};
    static constexpr int32_t kLabelIds[kPlaces] = {18, 17, 19, 15, 20, 24, 21, 23};
    static constexpr int32_t kFirstMeterId = 200;
    static constexpr int32_t kFirstSendLevel = 287;
    static constexpr int32_t kFirstBusSideChainLevel = 304;
    static constexpr int32_t kInsertSideChainLevel = 320;

    explicit SendLevelsModule(bool instrumentLevel);
    ~SendLevelsModule() override;

    void initialize() override;
    void RefreshFromEngine() override;
    bool onEvent(int32_t event, void* record, intptr_t extra) override;

    // The destination parameter of a knob place, 0 while it is hidden.
    int32_t GetPlaceParameter(int32_t place) const;
    // Which of the 25 meters shows a destination parameter.
    static int32_t MeterIndexOf(int32_t parameter);

private:
    struct Place {
        ComboKnob* knob = nullptr;
        LevelMeter2* meter = nullptr;
        OV::VUX::Control* label = nullptr;
    };
    // Binds the next free place to a destination; false when none is left.
    bool assign(int32_t& next, int32_t parameter, const char* title);
    void showPlace(const Place& place, bool shown);
    void updateModSwitch(bool anyDestination);
    void updateMeters();

    Place places_[kPlaces];
    int32_t placeCount_ = 0;
    EffectMeterSubscription meter_;
};

void RegisterSendLevelsPanelTypes();
