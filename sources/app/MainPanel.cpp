/*
 * Ties the controls of one form to the parameters of a single engine program and carries values
 * both ways. A change notice enters at onControlEvent, which finds the handler by control id and
 * writes the new value into the engine. In the other direction each tick runs RefreshFromEngine,
 * which reads the engine and sets the controls that show something else. BindControls has to come
 * first, since it gives the controls their parameters and makes the panel their listener. The
 * shown name, program and zone count are remembered so that an unchanged instrument causes no
 * redrawing.
 */
#include "app/MainPanel.h"

#include "engine/core/BEngine.h"
#include "engine/parameters/ParameterAddress.h"
#include "engine/patch/BProgram.h"
#include "engine/processing/BEventStage.h"
#include "tessaroui/frontend/TessaroFormManager.h"
#include "tessaroui/widgets/BasicValueEdit.h"
#include "tessaroui/widgets/ComboFader.h"
#include "tessaroui/widgets/ComboFaderSubForm.h"
#include "tessaroui/widgets/ComboKnob.h"
#include "tessaroui/widgets/KnobEventInfo.h"
#include "tessaroui/widgets/LevelMeter2.h"
#include "tessaroui/widgets/ValueEditEventInfo.h"
#include "tessaroui/widgets/ZoneMap.h"
#include "vux/core/src/controls/AlphaNumericalValue.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/controls/ValueEditControl.h"

#include <algorithm>
#include <cmath>

namespace {

// One row joins a control id to its engine parameter and its label. Binding, refreshing and the
// dispatch of notices all walk the same table, so a knob added as a row is handled in all three.
struct MainPanelKnob {
    int32_t controlId;
    int32_t parameterId;
    const char* name;
};

// The instrument's amplifier.
constexpr MainPanelKnob kMainPanelKnobs[] = {
    {MainPanel::kVolumeKnobId, 411, "Volume"},
    {MainPanel::kPanKnobId, 412, "Pan"},
    {MainPanel::kTuneKnobId, MainPanel::kTuneParameter, "Tune"},
};

// The order matters: refreshMeters uses the index as the output channel, so the left meter shows
// channel 0 and the right one channel 1.
constexpr int32_t kMainPanelMeters[] = {MainPanel::kLeftMeterId, MainPanel::kRightMeterId};

// The tune's plain value is in octaves.
constexpr float kMainPanelSemitonesPerOctave = 12.0f;
// Semitones either way, so the edit field reaches from -3 to 3 octaves in the parameter's plain
// value.
constexpr int32_t kMainPanelTuneRange = 36;
// The width centres the overlay on its knob and the height lifts it above the knob's top edge.
constexpr OV::UIA::Size kMainPanelOverlayMinimum{56, 22};

// Null means the id is no knob of the table, and onControlEvent then goes on to the fader and the
// tune field.
const MainPanelKnob* mainPanelKnob(int32_t controlId)
{
    for (const MainPanelKnob& knob : kMainPanelKnobs)
        if (knob.controlId == controlId) return &knob;
    return nullptr;
}

// The zone map calls this with the context it was given, so that context must be a MainPanel
// pointer, as BindControls sets it.
BEngine* mainPanelEngine(void* panel) { return static_cast<MainPanel*>(panel)->GetEngine(); }

int32_t mainPanelSlot(void* panel) { return static_cast<MainPanel*>(panel)->GetProgramIndex(); }

float mainPanelNormalised(BEngine& engine, int32_t program, int32_t parameterId)
{
    BParameterCell cell;
    engine.GetEngineParameter(&cell, program, parameterId, kValueNormalized, -1, -1, -1);
    return cell.GetFloat();
}

// Uses the same program, parameter and value kind as mainPanelNormalised, so the next refresh
// compares like with like.
void mainPanelSetNormalised(BEngine& engine, int32_t program, int32_t parameterId, float value)
{
    BParameterCell cell;
    cell.SetFloat(value);
    engine.SetEngineParameter(program, parameterId, kValueNormalized, &cell, -1, -1, -1, true, false, true, false);
}

} // namespace

// Controls are looked up by id and checked by type, and one that is missing or of another type is
// passed over, so a form may leave some of them out.
void MainPanel::BindControls()
{
    for (const MainPanelKnob& entry : kMainPanelKnobs) {
        auto* knob = dynamic_cast<ComboKnob*>(findControl(entry.controlId));
        if (knob == nullptr) continue;
        knob->owner = this;
        knob->SetName(entry.name);
        knob->SetParameter(entry.parameterId, true);
        knob->addListener(this);
    }
    if (auto* fader = dynamic_cast<ComboFader*>(findControl(kSlotVolumeFaderId))) {
        fader->owner = this;
        fader->SetParameter(kSlotVolumeParameter, true);
        fader->addListener(this);
        // The bar follows the handle from the start, with or without an instrument.
        fader->SetValue(fader->GetValue());
    }
    if (auto* tune = dynamic_cast<BasicValueEdit*>(findControl(kTuneEditId))) {
        tune->SetRange("Tune", -kMainPanelTuneRange, kMainPanelTuneRange, 1);
        tune->addListener(this);
    }
    for (const int32_t id : kMainPanelMeters)
        if (auto* meter = dynamic_cast<LevelMeter2*>(findControl(id))) meter->vertical = 1;
    // The audio thread reports the held notes of the selected instrument: the one shown.
    if (BEngine* engine = GetEngine()) engine->GetEventStage().SetSelectedInstrument(GetProgramIndex());
    // The context and both callbacks are in place before the map is invalidated, so its next
    // drawing can ask for the engine and slot.
    if (auto* map = dynamic_cast<ZoneMap*>(findControl(kZoneMapId))) {
        map->engineContext = this;
        map->getEngine = &mainPanelEngine;
        map->getSlot = &mainPanelSlot;
        map->invalidate(OV::VUX::Control::kAllDirty);
    }
    // Shows the engine's values at once instead of waiting for the first tick.
    RefreshFromEngine();
}

// Maps decibels linearly onto 0 to 1. A peak of 1.0 is 0 dB and gives 1; 0.1 is -20 dB and gives
// 40 / 60, about 0.67; 0.001 is -60 dB and gives 0. Louder peaks are held at 1.
float MainPanel::MeterShare(float peak)
{
    // Silence and what is not a number show nothing.
    if (!(peak > 0.0f)) return 0.0f;
    const float db = 20.0f * std::log10(peak);
    return std::clamp((db + kMeterRangeDb) / kMeterRangeDb, 0.0f, 1.0f);
}

void MainPanel::refreshInstrument()
{
    BEngine* engine = GetEngine();
    const BProgram* program = engine != nullptr ? engine->GetProgram(GetProgramIndex()) : nullptr;
    // -1 stands for no program, which keeps it apart from a program that has no zones.
    const int32_t zoneCount = program != nullptr ? program->GetZoneCount() : -1;
    // Another instrument or other zones: the map draws them afresh.
    if (program != shownProgram_ || zoneCount != shownZoneCount_) {
        if (OV::VUX::Control* map = findControl(kZoneMapId)) map->invalidate(OV::VUX::Control::kAllDirty);
        // The pointer is kept for comparison and never followed, so it does not matter here if the
        // program has since gone.
        shownProgram_ = program;
        shownZoneCount_ = zoneCount;
    }
    const std::string name = program != nullptr ? program->name : std::string("No instrument");
    if (name == shownName_) return;
    auto* label = dynamic_cast<OV::VUX::LabelControl*>(findControl(kNameLabelId));
    if (label == nullptr) return;
    label->setText(name);
    // Remembered only once the label has taken the name; without a label the next tick tries
    // again.
    shownName_ = name;
}

void MainPanel::refreshMeters()
{
    BEngine* engine = GetEngine();
    if (engine == nullptr) return;
    for (int32_t channel = 0; channel < int32_t(std::size(kMainPanelMeters)); ++channel) {
        auto* meter = dynamic_cast<LevelMeter2*>(findControl(kMainPanelMeters[channel]));
        // Taken before the meter is checked, so a channel's peak is consumed on each pass even
        // when the form has no meter for it.
        const float peak = engine->GetOutputPeaks().Take(channel);
        if (meter == nullptr) continue;
        meter->target = MeterShare(peak);
        // A peak of exactly 1.0 fills the meter without marking an overload; each peak above it
        // starts the hold again from its full length.
        if (peak > 1.0f) meter->overloadTicks = meter->overloadHold;
    }
}

void MainPanel::RefreshFromEngine()
{
    // Comes before the checks below because the name and the map must also follow when the engine
    // or the program is missing.
    refreshInstrument();
    BEngine* engine = GetEngine();
    if (engine == nullptr) return;
    const int32_t program = GetProgramIndex();
    if (engine->GetProgram(program) == nullptr) return;
    for (const MainPanelKnob& entry : kMainPanelKnobs) {
        auto* knob = dynamic_cast<ComboKnob*>(findControl(entry.controlId));
        const float value = mainPanelNormalised(*engine, program, entry.parameterId);
        // A knob that already stands at the engine's value is left alone, so a tick without
        // changes sets nothing.
        if (knob != nullptr && knob->GetValue() != value) knob->SetValue(value);
    }
    if (auto* fader = dynamic_cast<ComboFader*>(findControl(kSlotVolumeFaderId))) {
        const float value = mainPanelNormalised(*engine, program, kSlotVolumeParameter);
        if (fader->GetValue() != value) fader->SetValue(value);
    }
    // The value is set through the edit control inside the sub form, so both have to exist before
    // the field can be refreshed.
    auto* tune = dynamic_cast<BasicValueEdit*>(findControl(kTuneEditId));
    // What the user is typing stays.
    if (tune != nullptr && tune->subForm != nullptr && tune->subForm->valueEdit != nullptr &&
        !tune->subForm->isLocked()) {
        BParameterCell cell;
        engine->GetEngineParameter(&cell, program, kTuneParameter, kValuePlain, -1, -1, -1);
        // Rounds to the nearest whole semitone: 0.5 octaves gives 6, and 0.58 octaves is 6.96 and
        // gives 7. The knob can stand between two semitones, the field cannot.
        const auto semitones = int32_t(std::lround(cell.GetFloat() * kMainPanelSemitonesPerOctave));
        if (int32_t(std::lround(tune->GetValue())) != semitones)
            tune->subForm->valueEdit->setValue(OV::VUX::AlphaNumericalValue::fromInt(semitones), false, 0, nullptr,
                                               true);
    }
}

bool MainPanel::onEvent(int32_t event, void* record, intptr_t extra)
{
    // The counter is raised before it is tested, so the meters first move on the second tick. When
    // it wraps from its highest, odd value to 0, odd and even still alternate.
    if (event == OV::VUX::ToolkitEvent::kTick) {
        RefreshFromEngine();
        // The meters move every second tick: they see every peak taken.
        if ((++ticks_ & 1) == 0) refreshMeters();
    }
    // A tick is passed on to the base class as well; handling it here does not use it up.
    return Module::onEvent(event, record, extra);
}

void MainPanel::showKnobOverlay(int32_t controlId, int32_t parameterId, bool released)
{
    TessaroFormManager* manager = GetFormManager();
    OV::VUX::Control* knob = findControl(controlId);
    if (manager == nullptr || knob == nullptr) return;
    if (released) {
        manager->HideValueOverlay();
        return;
    }
    // The overlay is centred over the knob: with left 100 and width 40, x is 100 + 20 - 28 = 92
    // before the conversion. The height is taken off afterwards, in the container's coordinates.
    const OV::GP::Rect& rect = knob->getRect();
    OV::GP::Point point{rect.left + rect.width() / 2 - kMainPanelOverlayMinimum.width / 2, rect.top};
    formPointToContainer(point);
    point.y -= kMainPanelOverlayMinimum.height;
    // The text is asked for by parameter, not taken from the knob; onKnobEvent has already written
    // the new value by then.
    const std::string text = ComboFaderSubFormBase::ValueOverlayText(*this, parameterId);
    manager->ShowValueOverlay(point, kMainPanelOverlayMinimum, text.c_str());
}

// Relies on onControlEvent having found an engine and a program, and does not check them again.
bool MainPanel::onKnobEvent(int32_t controlId, int32_t parameterId, void* data)
{
    // A right click reports as a change too; only a turn carries a value.
    const auto* info = static_cast<const KnobEventInfo*>(data);
    if (info != nullptr && info->kind != KnobEventInfo::kValueChanged) return false;
    BEngine* engine = GetEngine();
    auto* knob = static_cast<ComboKnob*>(findControl(controlId));
    mainPanelSetNormalised(*engine, GetProgramIndex(), parameterId, knob->GetValue());
    // A notice without a record counts as a release, so no overlay is put up that might never get
    // a release to hide it.
    showKnobOverlay(controlId, parameterId, info == nullptr || info->released != 0);
    return true;
}

bool MainPanel::onFaderEvent(void* data)
{
    auto* fader = static_cast<ComboFader*>(findControl(kSlotVolumeFaderId));
    const auto* info = static_cast<const FaderEventInfo*>(data);
    // A record naming another sender is not this fader's and is left unhandled; a notice without a
    // record is accepted.
    if (fader == nullptr || (info != nullptr && info->sender != fader)) return false;
    mainPanelSetNormalised(*GetEngine(), GetProgramIndex(), kSlotVolumeParameter, fader->GetValue());
    return true;
}

bool MainPanel::onTuneEdited()
{
    auto* tune = dynamic_cast<BasicValueEdit*>(findControl(kTuneEditId));
    if (tune == nullptr) return false;
    BParameterCell cell;
    // Semitones back to octaves: 7 is written as about 0.583. The tune knob shows the same
    // parameter, so it follows at the next refresh.
    cell.SetFloat(float(tune->GetValue()) / kMainPanelSemitonesPerOctave);
    GetEngine()->SetEngineParameter(GetProgramIndex(), kTuneParameter, kValuePlain, &cell, -1, -1, -1, true, false,
                                    true, false);
    return true;
}

// True means the notice was handled here. The engine and program are checked once for all three
// handlers, which use the engine without a test of their own.
bool MainPanel::onControlEvent(int32_t controlId, int32_t code, void* data)
{
    if (code != OV::VUX::ControlNotice::kValueChanged || GetEngine() == nullptr ||
        GetEngine()->GetProgram(GetProgramIndex()) == nullptr)
        return false;
    if (const MainPanelKnob* entry = mainPanelKnob(controlId)) return onKnobEvent(controlId, entry->parameterId, data);
    if (controlId == kSlotVolumeFaderId) return onFaderEvent(data);
    if (controlId == kTuneEditId) return onTuneEdited();
    return false;
}
