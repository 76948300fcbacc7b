/*
 * Connects the master panel's controls with the engine's transport and the application settings. A
 * user's change arrives in onControlEvent, is converted to a gain, ratio, tempo or note and
 * written out, after which RefreshFromEngine reads the values back where other controls show them
 * too. Ticks carry the other direction, following the play state, the beat and the tempo. The
 * conversions in the two directions are inverses and have to be changed together. A control absent
 * from the form leaves its pointer null, so uses are guarded.
 */
#include "tessaroui/frontend/MasterModule.h"

#include "engine/face/BEngineOperations.h"
#include "engine/face/BHostTransport.h"
#include "formats/files/BAppSettings.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/containers/SubFormControl.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/controls/SelectorControl.h"
#include "vux/core/src/controls/SwitchControl.h"
#include "vux/core/src/controls/TextEditControl.h"
#include "vux/core/src/controls/ValueEditControl.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

uint32_t steadyMilliseconds()
{
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// One clock for all panels, not one for each.
MasterModule::MillisecondClock masterClock = &steadyMilliseconds;

// The panel's decibels: 6 per doubling.
double masterLevelOf(double gain)
{
    // A gain of 2 gives 6, 1 gives 0 and 0.5 gives -6. Zero has no logarithm, so it gets a value
    // far below the -36 to which callers clamp.
    return gain > 0.0 ? 6.0 * std::log2(gain) : -1000.0;
}

// The leading number of a typed text; 0 when it has none.
double masterLeadingNumber(const std::string& text)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    const double value = std::strtod(begin, &end);
    // Text after the number is ignored, so "442 Hz" gives 442. Typed infinities and NaN also count
    // as 0, which keeps them out of the clamps and the engine.
    return end == begin || !std::isfinite(value) ? 0.0 : value;
}

std::string masterFormat(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

// A gain as the settings keep it: 600 steps an octave around 3600.
int32_t masterSettingLevel(double gain)
{
    // A gain of 1 is kept as 3600, 2 as 4200 and 0.5 as 3000. The tiny lower bound keeps the
    // logarithm finite for a gain of 0.
    return static_cast<int32_t>(std::lround(3600.0 + 600.0 * std::log2(std::max(gain, 1e-30))));
}

double masterEditMaximum(const OV::VUX::ValueEditControl* edit)
{
    // Callers divide by this, so a missing edit or a maximum that isn't positive yields 1.
    const double maximum = edit != nullptr ? edit->maximum().getNumber() : 0.0;
    return maximum > 0.0 ? maximum : 1.0;
}

void masterSetEditValue(OV::VUX::ValueEditControl* edit, double value)
{
    if (edit == nullptr) return;
    OV::VUX::AlphaNumericalValue number;
    // The number has to match the edit's own type. An integer edit drops the fraction, so callers
    // that want rounding do it beforehand.
    if (edit->valueType() == OV::VUX::AlphaNumericalValue::kInt)
        number.setInt(static_cast<int32_t>(value));
    else
        number.setFloat(static_cast<float>(value));
    edit->setValue(number, false, 0, nullptr, true);
}

void masterShow(OV::VUX::Control* control, bool shown)
{
    if (control == nullptr) return;
    control->setVisible(shown);
    control->setEnabled(shown);
}

} // namespace

void MasterModule::SetMillisecondClock(MillisecondClock clock)
{
    // A null clock brings the steady clock back, so masterClock can be called without a check.
    masterClock = clock != nullptr ? clock : &steadyMilliseconds;
}

uint32_t MasterModule::NowMilliseconds()
{
    return masterClock();
}

MasterModule::MasterModule() : lastTap_(NowMilliseconds()) { usagePanel_ = 1; }

void MasterModule::initialize()
{
    // A second call would add this panel as a listener again.
    if (isInitialised()) return;
    Module::initialize();
    getControlAs(referenceNote_, kReferenceNote);
    getControlAs(referenceVolume_, kReferenceVolume);
    getControlAs(referenceSwitch_, kReferenceSwitch);
    getControlAs(tuneText_, kTuneText);
    getControlAs(tuneKnob_, kTuneKnob);
    getControlAs(volumeKnob_, kVolumeKnob);
    getControlAs(volumeText_, kVolumeText);
    getControlAs(metronomeVolume_, kMetronomeVolume);
    getControlAs(metronomeSwitch_, kMetronomeSwitch);
    getControlAs(beatLight_, kBeatLight);
    getControlAs(tempoEdit_, kTempoEdit);
    getControlAs(tapButton_, kTapButton);
    getControlAs(syncSwitch_, kSyncSwitch);
    getControlAs(playSwitch_, kPlaySwitch);
    getControlAs(rewindSwitch_, kRewindSwitch);
    getControlAs(syncLight_, kSyncLight);
    // The two lights are left out as they only display. The next and previous buttons are found by
    // id here because no member keeps them.
    for (const int32_t id : {kTapButton, kTempoEdit, kReferenceSwitch, kReferenceNext, kReferencePrevious, kTuneText,
                             kVolumeText, kMetronomeVolume, kReferenceVolume, kMetronomeSwitch, kTuneKnob,
                             kReferenceNote, kVolumeKnob, kSyncSwitch, kRewindSwitch, kPlaySwitch})
        if (OV::VUX::Control* control = findControl(id)) control->addListener(this);
    if (referenceSwitch_ != nullptr) referenceSwitch_->setOnTextHighlight(true);
    if (metronomeSwitch_ != nullptr) metronomeSwitch_->setOnTextHighlight(true);
    if (tuneKnob_ != nullptr) {
        // The middle of the knob is a ratio of 1, which is 440 Hz. The volume knob's middle is
        // likewise a gain of 1, or 0 dB.
        tuneKnob_->setDefaultValue(0.5f);
        tuneKnob_->setSteps(2400);
        tuneKnob_->setFineFactor(0.01f);
    }
    if (volumeKnob_ != nullptr) volumeKnob_->setDefaultValue(0.5f);
    RefreshFromEngine();
}

void MasterModule::RefreshFromEngine()
{
    BEngineOperations* engine = GetEngine();
    if (engine == nullptr) return;
    BHostTransport& transport = engine->HostTransport();
    const BAppSettings& settings = BAppSettings::Get();
    masterSetEditValue(referenceNote_, settings.refTone);
    if (referenceSwitch_ != nullptr) referenceSwitch_->setState(transport.IsReferenceToneOn() ? 1 : 0);
    // The range from -36 to 36 dB is spread over the edit's span. With a maximum of 100, a gain of
    // 1 is 0 dB, or 36/72 of the way, and shows as 50.
    masterSetEditValue(referenceVolume_,
                       std::trunc(masterEditMaximum(referenceVolume_) *
                                  std::clamp((masterLevelOf(settings.GetReferenceToneGain()) + 36.0) / 72.0, 0.0, 1.0)));
    const double tune = transport.GetMasterTune();
    // The knob covers two semitones either way: 440 Hz gives 0.5, and kHighestTune, a ratio of
    // 2^(1/6), gives 3 * 1/6 + 0.5 = 1.
    if (tuneKnob_ != nullptr) tuneKnob_->setValue(static_cast<float>(std::clamp(3.0 * std::log2(tune) + 0.5, 0.0, 1.0)));
    const double level = std::clamp(masterLevelOf(transport.GetMasterVolume()), -36.0, 36.0);
    if (volumeKnob_ != nullptr) volumeKnob_->setValue(static_cast<float>((level + 36.0) / 72.0));
    if (volumeText_ != nullptr) volumeText_->setText(masterFormat(level));
    if (tuneText_ != nullptr) tuneText_->setText(masterFormat(440.0 * tune));
    if (metronomeSwitch_ != nullptr) metronomeSwitch_->setState(transport.IsMetronomeOn() ? 1 : 0);
    const double click = std::clamp((masterLevelOf(settings.GetMetronomeGain()) + 36.0) / 72.0, 0.0, 1.0);
    masterSetEditValue(metronomeVolume_, std::trunc(masterEditMaximum(metronomeVolume_) * click + 0.5));
    masterSetEditValue(tempoEdit_, transport.GetTempoBpm());
    // Under external sync the tempo isn't the user's to set, so tapping, typing and rewinding are
    // disabled and the sync light takes the place of the play switch.
    const bool synced = settings.syncToExtTempo;
    if (syncSwitch_ != nullptr) syncSwitch_->setState(synced ? 1 : 0);
    for (OV::VUX::Control* control : std::initializer_list<OV::VUX::Control*>{tapButton_, tempoEdit_, rewindSwitch_})
        if (control != nullptr) control->setEnabled(!synced);
    masterShow(playSwitch_, !synced);
    masterShow(syncLight_, synced);
}

void MasterModule::setTempo(float beatsPerMinute)
{
    BEngineOperations* engine = GetEngine();
    if (engine == nullptr) return;
    engine->HostTransport().SetMasterTempo(std::clamp(beatsPerMinute, 20.0f, 400.0f));
    engine->HostTransport().ChangeTransportTempo(beatsPerMinute);
}

float MasterModule::Tap(uint32_t now)
{
    // Unsigned subtraction keeps the interval right even when the millisecond counter wraps past
    // its 32 bits.
    const uint32_t elapsed = now - lastTap_;
    // Two taps in one millisecond give no interval: the tempo would be infinite.
    if (elapsed == 0) return 0.0f;
    lastTap_ = now;
    BEngineOperations* engine = GetEngine();
    if (elapsed >= kTapPause) {
        // A new count starts from the current tempo: at 120 all five intervals become 500. The
        // following taps then pull the average away step by step instead of jumping. The lower
        // bound of 1 prevents a division by zero.
        const float tempo = engine != nullptr ? std::max(engine->HostTransport().GetTempoBpm(), 1.0f) : 120.0f;
        tapIntervals_.fill(static_cast<int32_t>(60000.0f / tempo));
        return 0.0f;
    }
    // The newest interval sits at index 0 and the oldest falls off the end.
    std::copy_backward(tapIntervals_.begin(), tapIntervals_.end() - 1, tapIntervals_.end());
    tapIntervals_[0] = static_cast<int32_t>(elapsed);
    int64_t sum = 0;
    for (const int32_t interval : tapIntervals_) sum += interval;
    // Five intervals at 60000 ms a minute give 300000 / sum. Five of 500 make 120; after one tap
    // at 400 the sum is 2400 and the tempo 125.
    const float tempo = std::clamp(static_cast<float>(300000.0 / static_cast<double>(std::max<int64_t>(sum, 1))), 20.0f,
                                   400.0f);
    setTempo(tempo);
    return tempo;
}

bool MasterModule::hostHidden() const
{
    // A panel whose owner isn't a sub-form host counts as shown.
    const auto* host = dynamic_cast<const OV::VUX::SubFormControl*>(getOwner());
    return host != nullptr && !host->isVisible();
}

bool MasterModule::onControlEvent(int32_t controlId, int32_t code, void* data)
{
    if (code != OV::VUX::ControlNotice::kValueChanged) return false;
    BEngineOperations* engine = GetEngine();
    if (engine == nullptr) return false;
    BHostTransport& transport = engine->HostTransport();
    BAppSettings& settings = BAppSettings::Get();
    // Stays true where other controls show the same value, as the tune knob and its text do. Cases
    // that clear it leave the control as the user set it.
    bool refresh = true;
    switch (controlId) {
    case kTapButton:
        if (settings.syncToExtTempo) return false;
        Tap(NowMilliseconds());
        break;
    case kTempoEdit:
        if (settings.syncToExtTempo || tempoEdit_ == nullptr) return false;
        setTempo(static_cast<float>(tempoEdit_->value().getNumber()));
        break;
    case kReferenceSwitch:
        if (referenceSwitch_ != nullptr) transport.SetReferenceTone(referenceSwitch_->getState() != 0);
        refresh = false;
        break;
    case kReferenceNext:
    case kReferencePrevious:
    case kReferenceNote: {
        const int32_t note = referenceNote_ != nullptr ? referenceNote_->value().toInt() : settings.refTone;
        // The buttons step from the stored note and stop at the ends, so next at 120 stays at 120.
        // A typed note is clamped to the same range, and a missing edit keeps the stored one.
        settings.refTone = controlId == kReferenceNext       ? std::min(120, settings.refTone + 1)
                           : controlId == kReferencePrevious ? std::max(24, settings.refTone - 1)
                                                             : std::clamp(note, 24, 120);
        // A sounding tone moves to the new note.
        if (transport.IsReferenceToneOn()) transport.SetReferenceTone(true);
        break;
    }
    case kTuneText:
        if (tuneText_ == nullptr) return false;
        // The engine takes a ratio to 440 Hz, not a frequency, so 442 becomes about 1.0045. The
        // clamp keeps typed values within the knob's reach.
        transport.SetMasterTune(
            static_cast<float>(std::clamp(masterLeadingNumber(tuneText_->getText()), kLowestTune, kHighestTune) / 440.0));
        break;
    case kVolumeText:
        if (volumeText_ == nullptr) return false;
        // Undoes masterLevelOf: 6 dB gives a gain of 2, and a text without a number counts as 0
        // dB, a gain of 1.
        transport.SetMasterVolume(
            static_cast<float>(std::exp2(std::clamp(masterLeadingNumber(volumeText_->getText()), -36.0, 36.0) / 6.0)));
        break;
    case kMetronomeVolume:
        if (metronomeVolume_ == nullptr) return false;
        // The position maps to -6 to 6 octaves of gain, the same as -36 to 36 dB. Half way gives a
        // gain of 1, stored as 3600, and the top gives 64, stored as 7200.
        settings.metronomeVolume = masterSettingLevel(
            std::exp2(12.0 * metronomeVolume_->value().getNumber() / masterEditMaximum(metronomeVolume_) - 6.0));
        // The running metronome takes the new volume at once.
        if (transport.IsMetronomeOn()) transport.SetMetronome(true);
        refresh = false;
        break;
    case kReferenceVolume:
        if (referenceVolume_ == nullptr) return false;
        settings.refToneVolume = masterSettingLevel(std::exp2(
            (72.0 * referenceVolume_->value().getNumber() / masterEditMaximum(referenceVolume_) - 36.0) / 6.0));
        if (transport.IsReferenceToneOn()) transport.SetReferenceTone(true);
        refresh = false;
        break;
    case kMetronomeSwitch:
        if (metronomeSwitch_ != nullptr) transport.SetMetronome(metronomeSwitch_->getState() != 0);
        refresh = false;
        break;
    case kTuneKnob:
        if (tuneKnob_ == nullptr) return false;
        // Inverse of the position set in RefreshFromEngine: 0.5 gives 2^0 = 1, and 1 gives
        // 2^(1/6), about 493.88 Hz.
        transport.SetMasterTune(static_cast<float>(std::exp2(tuneKnob_->getValue() / 3.0 - 1.0 / 6.0)));
        break;
    case kVolumeKnob:
        if (volumeKnob_ == nullptr) return false;
        // The ends are gains of 1/64 and 64, which the refresh shows as -36 and 36 dB.
        transport.SetMasterVolume(static_cast<float>(std::exp2(12.0 * volumeKnob_->getValue() - 6.0)));
        break;
    case kSyncSwitch:
        // The setting is flipped rather than read from the switch, and the refresh then brings the
        // switch into line with it.
        transport.SetSyncToExternalTempo(!settings.syncToExtTempo);
        break;
    case kRewindSwitch:
    case kPlaySwitch:
        // A rewind passes false for playing. No refresh is needed, as the next tick sets the play
        // switch from the transport.
        transport.StartStopTransport(controlId == kPlaySwitch && playSwitch_ != nullptr && playSwitch_->getState() != 0,
                                     controlId == kRewindSwitch);
        refresh = false;
        break;
    default: return false;
    }
    if (refresh) RefreshFromEngine();
    return false;
}

bool MasterModule::onEvent(int32_t event, void* record, intptr_t extra)
{
    // A hidden panel takes the event as handled, so neither the tick work nor the base class runs.
    // Changes made meanwhile wait for a refresh.
    if (hostHidden()) return true;
    if (event == OV::VUX::ToolkitEvent::kTick)
        if (BEngineOperations* engine = GetEngine()) {
            BHostTransport& transport = engine->HostTransport();
            const bool playing = transport.IsTransportPlaying();
            if (BAppSettings::Get().syncToExtTempo) {
                if (syncLight_ != nullptr) syncLight_->setFrame(playing ? 1 : 6);
            } else if (playSwitch_ != nullptr && (playSwitch_->getState() != 0) != playing) {
                playSwitch_->setState(playing ? 1 : 0);
            }
            // The blink is consumed first, before the switch is looked at, so a beat that falls
            // while the metronome is off isn't left over to flash later. The light goes out at the
            // first tick without a new beat.
            const bool beat = transport.ConsumeMetronomeBlink() && metronomeSwitch_ != nullptr && metronomeSwitch_->getState() != 0;
            if (beatLight_ != nullptr && (beatLight_->getState() != 0) != beat) beatLight_->setState(beat ? 1 : 0);
            const float tempo = transport.GetTempoBpm();
            // An edit in a state other than 0 is left alone, so the tick doesn't overwrite it. The
            // tolerance ignores tiny float differences.
            if (tempoEdit_ != nullptr && tempoEdit_->state() == 0 &&
                std::fabs(tempoEdit_->value().getNumber() - tempo) > 1e-4)
                masterSetEditValue(tempoEdit_, tempo);
            if (engine->IsParameterChanged(-1, 411) || engine->IsParameterChanged(-1, 413)) RefreshFromEngine();
        }
    return Module::onEvent(event, record, extra);
}
