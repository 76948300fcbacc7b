/*
 * Refreshes the LFO panels and draws a preview of the wave their settings give. A refresh, or a
 * tick with a changed parameter, leads to RefreshDisplay, which gathers the settings, has Waveform
 * render them with a temporary engine LFO and passes the values to the display. The mixed-shape
 * panel reuses this path and adds its levels by overriding ReadLevels. Control events go to the
 * modulator frame first, and only what it leaves is handled here.
 */
#include "tessaroui/editor/GroupLFOModule.h"

#include "engine/modulation/BLfoWaveforms.h"
#include "engine/parblocks/BParInternalMod.h"
#include "tessaroui/widgets/ButtonMenuControlWrapper.h"
#include "tessaroui/widgets/ComboKnob.h"
#include "tessaroui/widgets/GraphDisplay.h"
#include "tessaroui/widgets/ModuleNotification.h"

#include "vux/core/src/controls/SwitchControl.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Preview samples per second: 300 points cover 3 seconds.
constexpr float kLfoDisplayRate = 100.0f;
// The first of five consecutive ids, 451 to 455, in the order of Settings::levels; 453 is the
// triangle's level.
constexpr int32_t kLfoFirstLevelParameter = 451;
constexpr int32_t kLfoNormalizeParameter = 673;

// Pairs a menu text with its shape number, which becomes the item's id. Position can't stand in
// for the number: triangle comes before rectangle in the menu but is shape 2 to its 1.
struct LfoShapeEntry {
    const char* label;
    int32_t shape;
};
// In the menu's order; the single shapes first.
constexpr LfoShapeEntry kLfoShapes[] = {{"sine", 0},  {"triangle", 2}, {"rectangle", 1},    {"sawtooth", 3},
                                  {"random", 4}, {"multi", 5},   {"multi digital", 6}};

// Waveform downcasts the result by shape number with no run-time check, so a change here has to be
// matched in HasPulseWidth and in the tests for shape 4 and for 5 and up. An unknown shape gives
// null.
std::unique_ptr<BLfoBase> makeDisplayLfo(int32_t shape)
{
    switch (shape) {
    case 0: return std::make_unique<BLfoSineWithTargets<1>>();
    case 1: return std::make_unique<BLfoRectangleWithTargets<1>>();
    case 2: return std::make_unique<BLfoTriangleWithTargets<1>>();
    case 3: return std::make_unique<BLfoSawToothWithTargets<1>>();
    case 4: return std::make_unique<BLfoChaoticWithTargets<1>>();
    case 5: return std::make_unique<BLfoMultiWithTargets<1>>();
    case 6: return std::make_unique<BLfoMultiDigitalWithTargets<1>>();
    default: return nullptr;
    }
}

bool isLfoModulator(const BParInternalMod* modulator)
{
    return modulator != nullptr && modulator->modulatorKind == BParInternalMod::kLFO;
}

} // namespace

std::vector<float> GroupLFOModule::Waveform(int32_t points, const Settings& settings)
{
    // Starts as zeros, so an unknown shape draws a flat line; zero or negative points give an
    // empty vector.
    std::vector<float> values(static_cast<size_t>(std::max(points, 0)));
    std::unique_ptr<BLfoBase> lfo = makeDisplayLfo(settings.shape);
    if (points <= 0 || lfo == nullptr) return values;
    lfo->SetValue(kLfoDisplayRate);
    const float n = settings.frequency;
    // The knob at 0.5 gives 0.6^4 + 0.2, about 0.33 Hz, and at 1 about 2.27 Hz. The added 0.2
    // keeps the wave moving at 0.
    lfo->SetFrequency(std::pow(1.2f * n, 4.0f) + 0.2f);
    // Only these shapes have the pulse width base class that the cast needs. The clamp keeps the
    // pulse from vanishing at either end.
    if (HasPulseWidth(settings.shape))
        static_cast<BLfoBasePW&>(*lfo).SetPulseWidth(std::clamp(settings.pulseWidth, 0.05f, 0.95f));
    // A fade of no samples is no fade: the waveform starts at full level.
    const float fadeSamples = std::floor(settings.fadeIn * settings.fadeIn * 10.0f * kLfoDisplayRate);
    // Turns samples back into milliseconds: a knob at 0.5 gives 250 samples, so 2500 ms. At 0.03
    // the floor leaves 0 samples and no fade.
    lfo->SetFadeIn(fadeSamples >= 1.0f ? fadeSamples * 1000.0f / kLfoDisplayRate : 0.0f);
    lfo->SetStartPhase(settings.phase);
    // Only 5 and 6 get here, since makeDisplayLfo gives null above them, so the cast to the multi
    // base holds. The levels are ordered by shape number and must be rearranged: saw, levels[3],
    // becomes the second weight.
    if (settings.shape >= 5) {
        // The engine's weights: sine, saw, triangle, rectangle, random.
        const float weights[BLfoMultiBase::kWeightCount] = {settings.levels[0], settings.levels[3], settings.levels[2],
                                                            settings.levels[1], settings.levels[4]};
        auto& multi = static_cast<BLfoMultiBase&>(*lfo);
        multi.SetWeights(weights, settings.normalize);
        // With a fixed seed the random part comes out the same at each drawing; otherwise the
        // curve would change with every redraw.
        multi.SetSeed(1);
    }
    if (settings.shape == 4) static_cast<BLfoChaotic&>(*lfo).SetSeed(1);
    lfo->ClearRetrigger(0);
    lfo->Render(values.data(), points);
    // A clamp alone would let a NaN through, so values that aren't finite become 0 first.
    for (float& v : values) v = std::isfinite(v) ? std::clamp(v, -1.0f, 1.0f) : 0.0f;
    return values;
}

void GroupLFOModule::fillShapeMenu()
{
    ButtonMenuControlWrapper* menu = nullptr;
    if (!GetSwitchControl(menu, kShapeMenuId)) return;
    OV::VUX::PopupMenu& popup = menu->GetPopupMenu();
    popup.clear();
    for (const LfoShapeEntry& entry : kLfoShapes) popup.addItem(entry.label, entry.label, entry.shape);
    menu->SetCaptionFollowsSelection(true);
}

void GroupLFOModule::initialize()
{
    if (isInitialised()) return;
    GroupIntModBaseModule::initialize();
    GraphDisplay* display = nullptr;
    // The wave runs from -1 to 1, so the display has to take negative values.
    if (GetSwitchControl(display, kDisplayId)) display->bipolar = true;
    for (const auto& [id, unit] : {std::pair{kFrequencyKnobId, "p"}, std::pair{kPulseWidthKnobId, "q"},
                                   std::pair{kFadeInKnobId, "s"}, std::pair{kPhaseKnobId, "O"}}) {
        ComboKnob* knob = nullptr;
        if (AttachControl(knob, id)) knob->SetUnitText(unit);
    }
    OV::VUX::SwitchControl* button = nullptr;
    AttachControl(button, kRetriggerId);
    ButtonMenuControlWrapper* menu = nullptr;
    AttachControl(menu, kShapeMenuId);
    // Filled before the refresh, so the menu has its entries when it is given the current shape.
    fillShapeMenu();
    RefreshFromEngine();
}

void GroupLFOModule::RefreshFromEngine()
{
    if (!CanRefreshNow()) return;
    GroupIntModBaseModule::RefreshFromEngine();
    const BParInternalMod* modulator = GetModulator();
    // The frame's part is refreshed by now; the lfo fields are read only for a modulator of that
    // kind.
    if (!isLfoModulator(modulator)) return;
    RefreshControls({kFrequencyKnobId, kFadeInKnobId});
    // A new shape can bring or remove the knob, so its visibility is settled at each refresh
    // before its value is read.
    const bool pulseWidth = HasPulseWidth(modulator->lfo.waveform);
    ShowControl(kPulseWidthKnobId, pulseWidth);
    if (pulseWidth) RefreshControls({kPulseWidthKnobId});
    RefreshControls({kRetriggerId, kShapeMenuId, kPhaseKnobId});
    RefreshDisplay();
}

void GroupLFOModule::RefreshDisplay()
{
    GraphDisplay* display = nullptr;
    const BParInternalMod* modulator = GetModulator();
    if (!GetSwitchControl(display, kDisplayId) || !isLfoModulator(modulator)) return;
    Settings settings;
    settings.shape = modulator->lfo.waveform;
    // Waveform bends frequency and fade-in itself and so needs their knob positions; pulse width
    // and phase are used as plain values.
    settings.frequency = Normalized(464);
    settings.fadeIn = Normalized(449);
    settings.pulseWidth = Plain(465);
    settings.phase = Plain(450);
    ReadLevels(settings);
    DrawValues(*display, Waveform(DisplayPoints(*display), settings));
}

bool GroupLFOModule::onControlEvent(int32_t controlId, int32_t code, void* data)
{
    if (GroupIntModBaseModule::onControlEvent(controlId, code, data)) return true;
    if (code != OV::VUX::ControlNotice::kValueChanged) return false;
    if (controlId == kRetriggerId) {
        // Retrigger decides how the voices' modulators are built: written
        // with every instrument's processing held.
        BEngineOperations* engine = GetEngine();
        auto* button = dynamic_cast<OV::VUX::SwitchControl*>(findControl(controlId));
        if (engine == nullptr || button == nullptr) return true;
        // Each suspend needs its resume. The null tests stand before the pair, so no return can
        // fall between them.
        engine->SuspendProgram(-1);
        OnSwitchControlEvent(*button);
        engine->ResumeProgram(-1);
        return true;
    }
    if (!WriteControlValue(controlId, code, data)) return false;
    // The shape is already written, so whoever gets the notice reads the new one.
    if (controlId == kShapeMenuId) {
        // The edit view swaps the panel when the shape moved between the
        // single and the mixed ones.
        const ModuleNotification entry{GetProgramIndex(), 0};
        NotifyFormManager(&entry, true);
    }
    return true;
}

bool GroupLFOModule::onEvent(int32_t event, void* record, intptr_t extra)
{
    // Polling lets the curve follow parameter changes that didn't come through this panel's
    // controls.
    if (event == OV::VUX::ToolkitEvent::kTick &&
        AnyParameterChanged({449, 450, 451, 452, 453, 454, 455, 464, 465, kShapeParameter}))
        RefreshDisplay();
    return GroupIntModBaseModule::onEvent(event, record, extra);
}

void GroupLFOMultiModule::initialize()
{
    if (isInitialised()) return;
    // These controls are attached before the base runs, because its initialize ends in the virtual
    // RefreshFromEngine, which already refreshes the level knobs here.
    for (const int32_t id : kLevelKnobIds) {
        ComboKnob* knob = nullptr;
        if (AttachControl(knob, id)) knob->SetUnitText("q");
    }
    OV::VUX::SwitchControl* button = nullptr;
    AttachControl(button, kNormalizeId);
    GroupLFOModule::initialize();
}

void GroupLFOMultiModule::RefreshFromEngine()
{
    if (!CanRefreshNow()) return;
    GroupLFOModule::RefreshFromEngine();
    // The base method returns early for another kind of modulator without telling its caller, so
    // the test is made again.
    if (!isLfoModulator(GetModulator())) return;
    for (const int32_t id : kLevelKnobIds) RefreshControls({id});
    RefreshControls({kNormalizeId});
}

void GroupLFOMultiModule::ReadLevels(Settings& settings)
{
    for (int32_t i = 0; i < 5; ++i) settings.levels[i] = Plain(kLfoFirstLevelParameter + i);
    settings.normalize = ReadParameter(kLfoNormalizeParameter, kValueNormalized).GetInt() != 0;
}

bool GroupLFOMultiModule::onControlEvent(int32_t controlId, int32_t code, void* data)
{
    if (!GroupLFOModule::onControlEvent(controlId, code, data)) return false;
    // The normalising parameter is not among the ids polled on ticks, so its switch redraws the
    // curve directly.
    if (controlId == kNormalizeId) RefreshDisplay();
    return true;
}
