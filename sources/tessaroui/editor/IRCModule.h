#pragma once
// The convolution effect's panel: the return stage and knobs of a send
// effect panel, the impulse's name, length, bits and channels, stepping to
// the folder's previous or next sample file, an impulse taken by dropping a
// sample file or a browser row on the panel (the impulse's full path shows
// as a hint on its name), the early and late pages of the size and filter
// knobs, the resampling and latency menus, the impulse's waveform under its
// volume envelope and a lamp of the impulse's status. UI thread only.

#include "engine/editing/EffectSlotHelpers.h"
#include "tessaroui/editor/LabelHoverHint.h"
#include "tessaroui/editor/SendEffectModule.h"

#include <cstdint>

class BParFX;
class ButtonMenuControlWrapper;
class IRWaveFormForm;

namespace OV::UIA {
struct Event;
struct KeyRecord;
}

class IRCModule : public SendEffectModule {
public:
    static constexpr int32_t kLatencyMenuId = 7;
    static constexpr int32_t kRateMenuId = 8;
    static constexpr int32_t kEarlySwitchId = 24;
    static constexpr int32_t kLateSwitchId = 25;
    static constexpr int32_t kPreviousImpulseId = 44;
    static constexpr int32_t kNextImpulseId = 47;
    static constexpr int32_t kNameLabelId = 31;
    static constexpr int32_t kLengthLabelId = 39;
    static constexpr int32_t kBitsLabelId = 45;
    static constexpr int32_t kChannelLabelId = 80;
    static constexpr int32_t kDropHintId = 54;
    static constexpr int32_t kStatusLabelId = 1;
    static constexpr int32_t kUnusedLabelId = 2;
    static constexpr int32_t kWaveformPaneId = 66;
    static constexpr int32_t kAutoGainSwitchId = 21;
    static constexpr int32_t kPreDelayKnobId = 14;
    static constexpr int32_t kSizeKnobId = 30;
    static constexpr int32_t kLowPassKnobId = 12;
    static constexpr int32_t kHighPassKnobId = 3;
    static constexpr int32_t kEnvelopeSwitchId = 36;
    static constexpr int32_t kReverseSwitchId = 51;
    static constexpr uint32_t kLoadedLampColour = 0xFF40C040;
    static constexpr uint32_t kFailedLampColour = 0xFFE04040;
    // The S.Rate menu's "preserve length" and the Latency menu's "disable
    // compensation" entries.
    static constexpr int32_t kPreserveLengthValue = 9;
    static constexpr int32_t kDisableCompensationValue = -2;

    IRCModule();

    void initialize() override;
    void RefreshFromEngine() override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;
    bool onEvent(int32_t event, void* record, intptr_t extra) override;

    // Binds the size and filter knobs to the early (403..405) or late
    // (406..408) reflection parameters.
    void ShowReflectionPage(bool early);
    bool IsEarlyPage() const { return earlyPage_; }
    // Null until the pane's host is attached.
    IRWaveFormForm* GetWaveformPane();

private:
    void refreshImpulseInfo();
    // Label 1: hidden without a response, green with one, red for a file
    // the last build could not use.
    void refreshStatusLamp();
    void rebuildRateMenu();
    void rebuildLatencyMenu();
    void updateMenuChecks();
    void onRateChoice();
    void onLatencyChoice();
    void stepImpulse(bool next);
    // The first sample file of a dropped file list, or else the first sample
    // row dragged from the browser's lists; empty for none.
    BPath droppedImpulse(const OV::UIA::Event& drag) const;
    // The impulse's full path as a hint once the pointer rests on its name.
    void followPointer(int32_t event, const void* record);
    void showNameHint();
    // '+' and '-' zoom the waveform while the pointer rests on it.
    bool zoomPane(const OV::UIA::KeyRecord& key);
    void hideNameHint();

    bool earlyPage_ = false;
    IRWaveFormForm* pane_ = nullptr;
    ImpulseStatus shownStatus_ = ImpulseStatus::kNone;
    bool pointerOverPane_ = false;
    LabelHoverHint nameHint_;
};

void RegisterConvolutionPanelType();
