#pragma once
// The master panel above the rack: master volume and tune as knobs and typed
// values, the tempo typed or tapped, the external sync and the transport, the
// metronome with its volume and beat light, and the reference tone with its
// note and volume. Values live in the engine and the settings; the panel
// converts them to positions and texts. UI thread only.

#include "tessaroui/panels/Module.h"

#include <array>
#include <cstdint>

namespace OV::VUX {
class LabelControl;
class SelectorControl;
class SubFormControl;
class SwitchControl;
class TextEditControl;
class ValueEditControl;
} // namespace OV::VUX

class MasterModule : public Module {
public:
    static constexpr const char* kTypeName = "MasterModule";
    static constexpr const char* kHostTypeName = "MasterModuleSubFormControl";
    static constexpr int32_t kFormId = 37;
    enum ControlId : int32_t {
        kTapButton = 1,
        kBeatLight = 2,
        kTempoEdit = 3,
        kReferenceSwitch = 4,
        kReferenceNext = 5,
        kReferencePrevious = 6,
        kSyncLight = 7,
        kTuneText = 8,
        kVolumeText = 9,
        kMetronomeVolume = 10,
        kReferenceVolume = 11,
        kMetronomeSwitch = 12,
        kTuneKnob = 13,
        kReferenceNote = 14,
        kVolumeKnob = 15,
        kSyncSwitch = 18,
        kRewindSwitch = 23,
        kPlaySwitch = 24,
    };
    static constexpr double kLowestTune = 391.99543598174927;
    static constexpr double kHighestTune = 493.8833012561241;
    // Taps further apart than this start the count again.
    static constexpr uint32_t kTapPause = 3500;

    // Milliseconds of a monotonic clock; tests put in their own.
    using MillisecondClock = uint32_t (*)();
    static void SetMillisecondClock(MillisecondClock clock);
    static uint32_t NowMilliseconds();

    MasterModule();

    void initialize() override;
    void RefreshFromEngine() override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;
    bool onEvent(int32_t event, void* record, intptr_t extra) override;

    // The tempo a tap at `now` gives, with the intervals it leaves; 0 when the
    // tap only starts a new count or is ignored (an interval of 0).
    float Tap(uint32_t now);
    const std::array<int32_t, 5>& GetTapIntervals() const { return tapIntervals_; }

private:
    bool hostHidden() const;
    void setTempo(float beatsPerMinute);

    std::array<int32_t, 5> tapIntervals_{500, 500, 500, 500, 500};
    uint32_t lastTap_ = 0;
    OV::VUX::ValueEditControl* referenceNote_ = nullptr;
    OV::VUX::ValueEditControl* referenceVolume_ = nullptr;
    OV::VUX::SwitchControl* referenceSwitch_ = nullptr;
    OV::VUX::TextEditControl* tuneText_ = nullptr;
    OV::VUX::SelectorControl* tuneKnob_ = nullptr;
    OV::VUX::SelectorControl* volumeKnob_ = nullptr;
    OV::VUX::TextEditControl* volumeText_ = nullptr;
    OV::VUX::ValueEditControl* metronomeVolume_ = nullptr;
    OV::VUX::SwitchControl* metronomeSwitch_ = nullptr;
    OV::VUX::SwitchControl* beatLight_ = nullptr;
    OV::VUX::ValueEditControl* tempoEdit_ = nullptr;
    OV::VUX::SwitchControl* tapButton_ = nullptr;
    OV::VUX::SwitchControl* syncSwitch_ = nullptr;
    OV::VUX::SwitchControl* playSwitch_ = nullptr;
    OV::VUX::SwitchControl* rewindSwitch_ = nullptr;
    OV::VUX::LabelControl* syncLight_ = nullptr;
};
