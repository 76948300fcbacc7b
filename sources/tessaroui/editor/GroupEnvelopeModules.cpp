/*
 * Shows three kinds of group modulator on a shared base panel: two envelopes with a drawn curve,
 * and a follower with knobs alone. Control events go to the base class first, and what it leaves
 * is written to the engine as a parameter value. Refreshing runs the other way: the base
 * refreshes, the modulator's kind is checked, then the controls are reloaded. The curves are
 * rendered by a temporary engine envelope built from the current parameters, so drawing leaves the
 * playing envelope alone. They are redrawn on refresh and on ticks that find a changed parameter.
 */
#include "tessaroui/editor/GroupEnvelopeModules.h"

#include "engine/modulation/BEnvelopeAHDSR.h"
#include "engine/modulation/BEnvelopeDBD.h"
#include "engine/parblocks/BParInternalMod.h"
#include "tessaroui/widgets/ComboKnob.h"
#include "tessaroui/widgets/GraphDisplay.h"

#include "vux/core/src/controls/SwitchControl.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int32_t kEnvelopeAhdOnlyParameter = 681;
constexpr int32_t kEnvelopeEasyModeParameter = 680;
constexpr int32_t kEnvelopeCurveParameter = 433;
constexpr int32_t kEnvelopeBreakParameter = 442;
// The display's control rate per point: its times are in these ticks.
constexpr float kEnvelopeRatePerPoint = 100.0f;
// At points x 100 ticks per second, 2.125 ms cover 21.25% of the width. Three stages at full knob
// end at 63.75%, ahead of the release at 75%.
constexpr float kEnvelopeStageSpan = 2.125f;
// A full release spans 40% of the width but has the last quarter to draw in, so above a knob
// position of 0.625 its tail runs past the right edge.
constexpr float kEnvelopeReleaseSpan = 4.0f;

// The kind is tested before the envelope type, because the type number means something for
// envelopes alone. Null gives false, so callers can pass GetModulator() unchecked.
bool isEnvelopeOfType(const BParInternalMod* modulator, int32_t type)
{
    return modulator != nullptr && modulator->modulatorKind == BParInternalMod::kEnvelope &&
           modulator->env.envelopeType == type;
}

// A control that can't be attached is skipped, and the remaining knobs still get their units.
void bindEnvelopeKnobs(GroupIntModBaseModule& panel, std::initializer_list<std::pair<int32_t, const char*>> knobs)
{
    for (const auto& [id, unit] : knobs) {
        ComboKnob* knob = nullptr;
        if (panel.AttachControl(knob, id)) knob->SetUnitText(unit);
    }
}

void listenToEnvelopeSwitches(GroupIntModBaseModule& panel, std::initializer_list<int32_t> ids)
{
    for (const int32_t id : ids) {
        OV::VUX::SwitchControl* button = nullptr;
        panel.AttachControl(button, id);
    }
}

} // namespace

// Null-free input isn't needed here: the result depends on the arguments alone, so the curve can
// be computed without a panel or modulator.
std::vector<float> GroupAHDSRModule::Curve(int32_t points, float curve, float attack, float hold, float decay,
                                           float sustain, float release, bool ahdOnly)
{
    // The size is held at zero or above before the cast, since a negative count would turn into a
    // huge unsigned one. Zero or fewer points return an empty curve.
    std::vector<float> values(static_cast<size_t>(std::max(points, 0)));
    if (points <= 0) return values;
    // Without sustain and release the three stages may fill more of the width: 2.125 x 4/3 is
    // about 2.83 ms, or 28.3% each and 85% together.
    const float stretch = ahdOnly ? kEnvelopeStageSpan * 4.0f / 3.0f : kEnvelopeStageSpan;
    BEnvelopeAHDSRWithTargets<1> envelope;
    envelope.SetValue(float(points) * kEnvelopeRatePerPoint);
    envelope.SetParameters(curve, attack * stretch, hold * stretch, decay * stretch, sustain, release * kEnvelopeReleaseSpan);
    envelope.SetOneShot(ahdOnly ? 1 : 0);
    envelope.ClearRetrigger(0);
    // Three quarters of the points, rounded up: 200 points release at 150, and 10 points at 8.
    // One-shot mode gets no note-off.
    if (!ahdOnly) envelope.NoteOff((points * 3 + 3) / 4);
    envelope.Render(values.data(), points);
    for (float& v : values) v = std::clamp(v, 0.0f, 1.0f);
    return values;
}

void GroupAHDSRModule::initialize()
{
    if (isInitialised()) return;
    GroupIntModBaseModule::initialize();
    bindEnvelopeKnobs(*this, {{kAttackKnobId, "s"}, {kHoldKnobId, "s"}, {kDecayKnobId, "s"}, {kCurveKnobId, "q"},
                      {kSustainKnobId, "o"}, {kReleaseKnobId, "s"}});
    listenToEnvelopeSwitches(*this, {kRetriggerId, kAhdOnlyId});
    RefreshFromEngine();
}

void GroupAHDSRModule::RefreshFromEngine()
{
    if (!CanRefreshNow()) return;
    GroupIntModBaseModule::RefreshFromEngine();
    if (!isEnvelopeOfType(GetModulator(), 0)) return;
    // Sustain and release have no part in AHD-only mode, so their knobs are hidden while it is on.
    const bool full = ReadParameter(kEnvelopeAhdOnlyParameter, kValueNormalized).GetInt() == 0;
    ShowControl(kSustainKnobId, full);
    ShowControl(kReleaseKnobId, full);
    RefreshControls({kAttackKnobId, kHoldKnobId, kDecayKnobId, kCurveKnobId, kSustainKnobId, kReleaseKnobId,
                     kRetriggerId, kAhdOnlyId});
    RefreshDisplay();
}

void GroupAHDSRModule::RefreshDisplay()
{
    GraphDisplay* display = nullptr;
    if (!GetSwitchControl(display, kDisplayId) || !isEnvelopeOfType(GetModulator(), 0)) return;
    // The mode is read afresh because ticks call this directly, without passing through
    // RefreshFromEngine.
    const bool ahdOnly = ReadParameter(kEnvelopeAhdOnlyParameter, kValueNormalized).GetInt() != 0;
    DrawValues(*display, Curve(DisplayPoints(*display), Plain(kEnvelopeCurveParameter), Normalized(434), Normalized(435),
                               Normalized(436), Normalized(437), Normalized(438), ahdOnly));
}

bool GroupAHDSRModule::onControlEvent(int32_t controlId, int32_t code, void* data)
{
    if (GroupIntModBaseModule::onControlEvent(controlId, code, data)) return true;
    if (!WriteControlValue(controlId, code, data)) return false;
    // This switch changes which knobs are visible as well as the curve, so it needs the full
    // refresh. Other controls leave the redraw to the next tick.
    if (controlId == kAhdOnlyId) RefreshFromEngine();
    return true;
}

bool GroupAHDSRModule::onEvent(int32_t event, void* record, intptr_t extra)
{
    // The event test comes first, so parameters are compared on ticks alone. The event still goes
    // on to the base class afterwards.
    if (event == OV::VUX::ToolkitEvent::kTick && AnyParameterChanged({433, 434, 435, 436, 437, 438, kEnvelopeAhdOnlyParameter}))
        RefreshDisplay();
    return GroupIntModBaseModule::onEvent(event, record, extra);
}

std::vector<float> GroupDBDModule::Curve(int32_t points, float decay1, float breakLevel, float decay2)
{
    std::vector<float> values(static_cast<size_t>(std::max(points, 0)));
    if (points <= 0) return values;
    // Maps a knob position to a decay time exponentially, giving short decays finer steps: 0 gives
    // 0, 0.5 about 0.6 and 1 gives 5.
    const auto span = [](float n) { return (std::exp(4.0f * n) - 1.0f) / (std::exp(4.0f) - 1.0f) * 5.0f; };
    BEnvelopeDBDWithTargets<1> envelope;
    envelope.SetValue(float(points) * kEnvelopeRatePerPoint);
    envelope.SetParameters(span(decay1), breakLevel, span(decay2));
    envelope.ClearRetrigger(0);
    envelope.Render(values.data(), points);
    // The break level can be negative, so the lower limit is -1 here, matching the bipolar display
    // set up in initialize().
    for (float& v : values) v = std::clamp(v, -1.0f, 1.0f);
    return values;
}

void GroupDBDModule::initialize()
{
    if (isInitialised()) return;
    GroupIntModBaseModule::initialize();
    bindEnvelopeKnobs(*this, {{kDecay1KnobId, "s"}, {kBreakKnobId, "q"}, {kDecay2KnobId, "s"}});
    listenToEnvelopeSwitches(*this, {kRetriggerId, kEasyModeId});
    GraphDisplay* display = nullptr;
    if (GetSwitchControl(display, kDisplayId)) display->bipolar = true;
    RefreshFromEngine();
}

void GroupDBDModule::RefreshFromEngine()
{
    if (!CanRefreshNow()) return;
    GroupIntModBaseModule::RefreshFromEngine();
    if (!isEnvelopeOfType(GetModulator(), 2)) return;
    ShowControl(kBreakKnobId, ReadParameter(kEnvelopeEasyModeParameter, kValueNormalized).GetInt() == 0);
    RefreshControls({kDecay1KnobId, kDecay2KnobId, kBreakKnobId, kRetriggerId, kEasyModeId});
    RefreshDisplay();
}

void GroupDBDModule::RefreshDisplay()
{
    GraphDisplay* display = nullptr;
    if (!GetSwitchControl(display, kDisplayId) || !isEnvelopeOfType(GetModulator(), 2)) return;
    const bool easy = ReadParameter(kEnvelopeEasyModeParameter, kValueNormalized).GetInt() != 0;
    // Easy mode draws with a break level of 0, whatever the hidden break knob's parameter still
    // holds.
    DrawValues(*display, Curve(DisplayPoints(*display), Normalized(441), easy ? 0.0f : Plain(kEnvelopeBreakParameter),
                               Normalized(443)));
}

bool GroupDBDModule::onControlEvent(int32_t controlId, int32_t code, void* data)
{
    if (GroupIntModBaseModule::onControlEvent(controlId, code, data)) return true;
    if (!WriteControlValue(controlId, code, data)) return false;
    if (controlId == kEasyModeId) RefreshFromEngine();
    return true;
}

bool GroupDBDModule::onEvent(int32_t event, void* record, intptr_t extra)
{
    // The 442 in this list is kEnvelopeBreakParameter; the decays are 441 and 443, as read in
    // RefreshDisplay().
    if (event == OV::VUX::ToolkitEvent::kTick && AnyParameterChanged({441, 442, 443, kEnvelopeEasyModeParameter}))
        RefreshDisplay();
    return GroupIntModBaseModule::onEvent(event, record, extra);
}

GroupEnvFModule::GroupEnvFModule() : GroupIntModBaseModule("Envelope Follower")
{
    SetModulationSwitchShown(false);
}

void GroupEnvFModule::initialize()
{
    if (isInitialised()) return;
    GroupIntModBaseModule::initialize();
    bindEnvelopeKnobs(*this, {{2, "s"}, {3, "s"}, {14, "o"}, {18, "o"}});
    RefreshFromEngine();
}

void GroupEnvFModule::RefreshFromEngine()
{
    if (!CanRefreshNow()) return;
    GroupIntModBaseModule::RefreshFromEngine();
    const BParInternalMod* modulator = GetModulator();
    // The base part has been refreshed by now; the knobs are left as they are unless the modulator
    // is an envelope follower.
    if (modulator == nullptr || modulator->modulatorKind != BParInternalMod::kEnvelopeFollower) return;
    RefreshControls({2, 3, 14, 18});
}

bool GroupEnvFModule::onControlEvent(int32_t controlId, int32_t code, void* data)
{
    // The base class goes first, and an event it handles is not written as a parameter as well.
    return GroupIntModBaseModule::onControlEvent(controlId, code, data) || WriteControlValue(controlId, code, data);
}
