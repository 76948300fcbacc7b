// get_engine_par, set_engine_par and get_engine_par_disp: a script's tag and
// address become an engine parameter access; the script sees 0..1 positions
// as integers 0..1000000. Changes that replace engine objects or rebuild a
// convolution leave the audio thread through the asynchronous queue, as
// load_ir_sample's file does.
#include "script/BScriptParser.h"

#include "engine/events/BEngineEvent.h"

#include "script/ScriptConstants.h"
#include "script/ScriptEffectTypes.h"
#include "script/ScriptHost.h"
#include "script/ScriptTree.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace scriptengineparameters {

using namespace ScriptKind;

// Engine parameter ids the built-ins treat apart.
constexpr int32_t kParVolume = 411;
constexpr int32_t kParPan = 412;
// StartEngineParameter swaps volume and pan for this id and the next when the address names a bus,
// so scripts use the plain volume and pan tags for buses too.
constexpr int32_t kParBusVolume = 418;
constexpr int32_t kParBusPan = 419;
constexpr int32_t kParFirstAuxLevel = 425;
constexpr int32_t kParLastAuxLevel = 428;
constexpr int32_t kParMidiChannel = 485;
constexpr int32_t kParReleaseTrigger = 492;
constexpr int32_t kParPostFxSlot = 499;
constexpr int32_t kParOutputChannel = 484;
constexpr int32_t kParSpeedUnit = 532;
constexpr int32_t kParFormMode = 539;
constexpr int32_t kParWavetableQuality = 540;
constexpr int32_t kParFirstStartCriterion = 544;
constexpr int32_t kParStartCriteriaSeqOnly = 553;
constexpr int32_t kParLastStartCriterion = 554;
constexpr int32_t kParEffectType = 557;
constexpr int32_t kParEffectSubtype = 558;
constexpr int32_t kParDistortionType = 561;
constexpr int32_t kParCompressorType = 563;
constexpr int32_t kParPulseSmooth = 565;
constexpr int32_t kParShapeType = 576;
constexpr int32_t kParCabinetType = 593;
constexpr int32_t kParSpiraleRateUnit = 615;
constexpr int32_t kParZephlanRateUnit = 619;
constexpr int32_t kParZephlanMode = 621;
constexpr int32_t kParZephlanScanMode = 622;
constexpr int32_t kParZephlanChord = 623;
constexpr int32_t kParCantiloMode = 626;
constexpr int32_t kParTorqHpfMode = 628;
constexpr int32_t kParTorqSatMode = 629;
constexpr int32_t kParTorqCharMode = 630;
constexpr int32_t kParTorqLinkMode = 631;
constexpr int32_t kParSendEffectType = 635;
constexpr int32_t kParChorusSpeedUnit = 638;
constexpr int32_t kParDelayTimeUnit = 641;
constexpr int32_t kParReverbType = 642;
constexpr int32_t kParEchoraType = 643;
constexpr int32_t kParEchoraTimeUnit = 648;
constexpr int32_t kParConvolutionReverse = 649;
constexpr int32_t kParConvolutionBoundary = 650;
constexpr int32_t kParModulatorType = 666;
constexpr int32_t kParModulatorSubtype = 667;
constexpr int32_t kParModulatorFrequencyUnit = 669;
constexpr int32_t kParLfoDelayUnit = 672;
constexpr int32_t kParFirstEnvelopeUnit = 674;
constexpr int32_t kParLastEnvelopeUnit = 679;
constexpr int32_t kParGlideUnit = 688;
// This id and the next lie in the continuous range, so FormOf calls them real, but the script sees
// whole steps. The getter and the setter each convert them by hand, and the two conversions must
// stay inverse to each other.
constexpr int32_t kParSpiraleNotches = 239;
constexpr int32_t kParZephlanPitch = 246;
// The attack curve to the release, then the second decay, break and third decay.
constexpr int32_t kParFirstEnvelopeTime = 433;
constexpr int32_t kParLastEnvelopeStage = 438;
constexpr int32_t kParFirstDecayOne = 441;
constexpr int32_t kParLastEnvelopeTime = 443;
// Writes to ids 402 to 408 go through the queue even from the init callback, unlike the other
// queued parameters.
constexpr int32_t kParFirstConvolutionSetting = 402;
constexpr int32_t kParLastConvolutionSetting = 408;
// Above this id the engine gives no display text.
constexpr int32_t kParLastDisplayedParameter = 477;

// Scripts number buses from 1024 to 1039, while the host's selectors run from 3 to 18. Output
// routing is the exception: there the script's bus number is stored as it stands.
constexpr int32_t kParBusOffset = 1024;
constexpr int32_t kParBusCount = 16;
constexpr int32_t kParMainBus = 2;
constexpr int32_t kParMainChainSelector = 20;
constexpr int32_t kParFirstBusSelector = 3;
constexpr double kParScale = 1000000.0;
constexpr int32_t kParLoadImpulseResponseCode = 657;

// The async commands of module types carry this in place of an integer flag.
constexpr double kParModuleTypeCommand = 2.0;

// The form decides two things: how a script's integer is scaled, and the flag that tells the host
// whether the number is a whole value or a 0..1 position.
enum class ValueForm { kReal, kInteger, kOnOff };

// The order of the tests matters. Ids 492 and 553 lie above the last displayed parameter, so they
// would come out as kInteger if the on/off test did not run first.
ValueForm FormOf(int32_t id)
{
    if (IsOnOffEngineParameter(id) || id == kParReleaseTrigger || id == kParStartCriteriaSeqOnly)
        return ValueForm::kOnOff;
    // Above the continuous parameters live the settings, types and units.
    if (id > kParLastDisplayedParameter && id != kParConvolutionBoundary)
        return ValueForm::kInteger;
    return ValueForm::kReal;
}

bool IsModuleType(int32_t id)
{
    return id == kParEffectType || id == kParEffectSubtype || id == kParSendEffectType || id == kParModulatorSubtype;
}

// Ids 439 and 440 fall in the gap between the two ranges, so negative values for them are not
// refused on this account.
bool IsEnvelopeTime(int32_t id)
{
    return (id >= kParFirstEnvelopeTime && id <= kParLastEnvelopeStage) || (id >= kParFirstDecayOne && id <= kParLastEnvelopeTime);
}

// These units take note values up to 22. The two rate units 615 and 619 are left out because
// SetEngineParameter stops them at 20.
bool IsNoteValueUnit(int32_t id)
{
    return id == kParSpeedUnit || (id >= kParChorusSpeedUnit && id <= kParDelayTimeUnit) || id == kParEchoraTimeUnit ||
           id == kParModulatorFrequencyUnit || id == kParLfoDelayUnit ||
           (id >= kParFirstEnvelopeUnit && id <= kParLastEnvelopeUnit) || id == kParGlideUnit;
}

// Note values a unit takes: 0 to `last` without the ones no unit shows.
bool IsAcceptedNoteValue(int32_t value, int32_t last)
{
    // With a last value of 22 this leaves 0, 5 to 10, 12, 13 and 15 to 22.
    return value >= 0 && value <= last && !(value >= 1 && value <= 4) && value != 11 && value != 14;
}

struct Bounded {
    int32_t id;
    // Unsigned so that one comparison checks both ends: a script's -1 becomes 4294967295 after the
    // cast and fails against any of the limits in the table.
    uint32_t last;
    const char* refusal;
};

// Integer settings accepted from 0 up to a last value.
constexpr Bounded kParBoundedSettings[] = {
    {kParFormMode, 13, "set_engine_par(): form type is not valid!"},
    {kParWavetableQuality, 3, "set_engine_par(): quality type is not valid!"},
    {kParDistortionType, 1, "set_engine_par(): distortion type is not valid!"},
    {kParShapeType, 2, "set_engine_par(): shaper type is not valid!"},
    {kParZephlanMode, 2, "set_engine_par(): mode is out of range!"},
    {kParZephlanScanMode, 2, "set_engine_par(): scan mode is out of range!"},
    {kParZephlanChord, 23, "set_engine_par(): chord is out of range!"},
    {kParCantiloMode, 3, "set_engine_par(): mode is out of range!"},
    {kParTorqHpfMode, 2, "set_engine_par(): detector HPF mode is out of range!"},
    {kParTorqSatMode, 2, "set_engine_par(): saturation mode is out of range!"},
    {kParTorqCharMode, 2, "set_engine_par(): character mode is out of range!"},
    {kParTorqLinkMode, 2, "set_engine_par(): channel link mode is out of range!"},
    {kParReverbType, 1, "set_engine_par(): reverb type is not valid!"},
    {kParEchoraType, 4, "set_engine_par(): delay type is not valid!"},
};

// The result points into the constant table, so it stays valid and nobody frees it. Null means the
// id has no entry, and SetEngineParameter then tries its other rules.
const Bounded* FindBounded(int32_t id)
{
    for (const Bounded& each : kParBoundedSettings)
        if (each.id == id)
            return &each;
    return nullptr;
}

// Rounds to the nearest millionth, with halves going up: 0.25 gives 250000. There is no clamp, so
// a position above 1 gives more than 1000000.
int32_t Normalised(double x)
{
    return static_cast<int32_t>(std::floor(x * kParScale + 0.5));
}

} // namespace scriptengineparameters

using namespace scriptengineparameters;

// The caller fills group, slot and generic first; this adds the id and may rewrite generic. An
// unknown tag fails without a warning, while a forbidden one warns under the built-in's name. Only
// the getters pass true for readsMidiChannel, so the MIDI channel can still be set.
bool BScriptParser::StartEngineParameter(int32_t tag, const char* name, bool readsMidiChannel,
                                         ScriptHost::EngineParAddress& at)
{
    const std::optional<int32_t> id = LookupEngineParId(tag);
    if (!id.has_value())
        return false;
    // The aux levels belong to the multi; the MIDI channel to the slot.
    if ((*id >= kParFirstAuxLevel && *id <= kParLastAuxLevel) || (readsMidiChannel && *id == kParMidiChannel)) {
        char warning[96];
        std::snprintf(warning, sizeof warning, "%s not allowed with this parameter", name);
        ReportRuntimeWarning(warning);
        return false;
    }
    at.id = *id;
    // Buses and the main chain exist only at instrument level, which a negative group stands for.
    // With a real group, generic keeps the script's number.
    if (at.group < 0) {
        if (at.generic >= kParBusOffset && at.generic < kParBusOffset + kParBusCount) {
            // Script bus 1029 becomes selector 8, since 1029 - 1024 + 3 = 8. Later code compares
            // against selectors, so this has to happen before any test on generic.
            at.generic = at.generic - kParBusOffset + kParFirstBusSelector;
            at.id = at.id == kParVolume ? kParBusVolume : at.id == kParPan ? kParBusPan : at.id;
        } else if (at.generic == kParMainBus) {
            at.generic = kParMainChainSelector;
        }
    }
    return true;
}

// Only the upper end is tested. A negative group passes on purpose, because it addresses the
// instrument and not a group.
bool BScriptParser::EngineParameterGroupExists(int32_t group, const char* name)
{
    if (group < Host().GetScriptGroupCount(ownerSlot_))
        return true;
    char warning[96];
    std::snprintf(warning, sizeof warning, "%s: non-existent group!", name);
    ReportRuntimeWarning(warning);
    return false;
}

// Arguments are tag, group, slot and generic. A refusal returns 0, which a script cannot tell from
// a real value of 0 except by the warning.
int32_t BScriptParser::GetEngineParameter(const int32_t* a)
{
    ScriptHost::EngineParAddress at;
    at.group = a[1];
    at.slot = a[2];
    at.generic = a[3];
    if (!StartEngineParameter(a[0], "get_engine_par()", true, at))
        return 0;
    // The release trigger and the modulator type can be read even if the support list excludes
    // them. SetEngineParameter makes no such exception.
    if (IsUnsupportedEngineParameter(at.id) && at.id != kParReleaseTrigger && at.id != kParModulatorType) {
        ReportRuntimeWarning("get_engine_par(): parameter tag not supported!");
        return 0;
    }
    if (!EngineParameterGroupExists(at.group, "get_engine_par()"))
        return 0;
    const ValueForm form = FormOf(at.id);
    // The flag must match the form, because the switch below reads the result either as a whole
    // number or as a position.
    const double x = Host().GetScriptEngineParameter(ownerSlot_, at, form != ValueForm::kReal);
    switch (form) {
    case ValueForm::kOnOff:
        return x != 0.0 ? 1 : 0;
    case ValueForm::kInteger: {
        const int32_t value = static_cast<int32_t>(x);
        // The host's effect and filter numbers differ from the script's constants, so these ids go
        // through a translation; other integer settings are returned as they are.
        if (at.id == kParEffectType || at.id == kParSendEffectType)
            return EffectKindToScriptValue(value);
        if (at.id == kParEffectSubtype)
            return FilterKindToScriptValue(value);
        return value;
    }
    case ValueForm::kReal:
        break;
    }
    // Undoes the setter's tenths. Seven notches are stored as 0.5, and 0.5 * 11 + 2 = 7.5 floors
    // to 7. A position of 1.0 gives 13, which the outer clamp brings back to 12.
    if (at.id == kParSpiraleNotches)
        return std::clamp(static_cast<int32_t>(std::floor(std::clamp(x, 0.0, 1.0) * 11.0 + 2.0)), 2, 12);
    // Multiplying by 97 and not 96 keeps the floor from falling a step short: pitch 48 is stored
    // as about 0.5, giving 48.5 and then 48. The top position gives 97 and is clamped to 96.
    if (at.id == kParZephlanPitch)
        return std::clamp(static_cast<int32_t>(std::floor(x * 97.0)), 0, 96);
    return Normalised(x);
}

void BScriptParser::GetEngineParameterText(const int32_t* a, char* out, size_t size)
{
    // Cleared before any check, so a refused call leaves an empty string and not the buffer's old
    // content.
    if (size > 0)
        out[0] = '\0';
    ScriptHost::EngineParAddress at;
    at.group = a[1];
    at.slot = a[2];
    at.generic = a[3];
    if (!StartEngineParameter(a[0], "get_engine_par_disp()", true, at))
        return;
    // Looks the tag up again to judge the id as the script gave it, before any swap for a bus.
    if (LookupEngineParId(a[0]).value_or(0) > kParLastDisplayedParameter) {
        ReportRuntimeWarning("get_engine_par_disp() not allowed with this parameter");
        return;
    }
    if (!EngineParameterGroupExists(at.group, "get_engine_par_disp()"))
        return;
    // An empty text counts as a failure here, so once the checks are passed the script gets either
    // the host's text or the placeholder.
    if (!Host().GetScriptEngineParameterText(ownerSlot_, at, out, size) || out[0] == '\0')
        std::snprintf(out, size, "%s", "<not available>");
}

// Arguments are tag, value, group, slot and generic, so the address sits one place later than in
// the getters. The result is 0 for some refusals, -1 for a direct write and also for other
// refusals, or whatever PostAsyncCommand returns. A result of -1 is therefore no proof that the
// value was written.
int32_t BScriptParser::SetEngineParameter(const int32_t* a)
{
    const int32_t value = a[1];
    ScriptHost::EngineParAddress at;
    at.group = a[2];
    at.slot = a[3];
    at.generic = a[4];
    if (!StartEngineParameter(a[0], "set_engine_par()", false, at))
        return 0;
    if (IsUnsupportedEngineParameter(at.id)) {
        ReportRuntimeWarning("set_engine_par(): parameter tag not supported!");
        return 0;
    }
    // In the init callback, module types and start criteria are applied directly; in other
    // callbacks they are queued.
    const bool init = runKind_ == kInitCallback;
    // A convolution rebuilds its response: never on the audio thread.
    if (at.id >= kParFirstConvolutionSetting && at.id <= kParLastConvolutionSetting) {
        // This branch leaves before the group check and the range checks below, so the command
        // carries the script's address and value unchecked. Note the argument order: slot, group,
        // generic.
        ScriptHost::AsyncCommand command;
        command.code = at.id;
        command.args[0] = at.slot;
        command.args[1] = at.group;
        command.args[2] = at.generic;
        command.numbers[0] = value / kParScale;
        PostAsyncCommand(command, false);
        // The queue's own result is dropped, so the script gets the same answer as for a direct
        // write.
        return -1;
    }
    if (!EngineParameterGroupExists(at.group, "set_engine_par()"))
        return -1;

    const ValueForm form = FormOf(at.id);
    // The default for continuous parameters: 250000 becomes 0.25. Values outside 0 to 1000000 are
    // not limited here. The branches below replace it for ids with another scale.
    double stored = value / kParScale;
    // The first matching branch wins, so special cases must stand above the general on/off and
    // integer branches. A bounded id that reached those would be stored with no range check.
    if (const Bounded* bounded = FindBounded(at.id)) {
        if (uint32_t(value) > bounded->last) {
            ReportRuntimeWarning(bounded->refusal);
            return 0;
        }
        stored = value;
    } else if (at.id == kParSpiraleNotches) {
        if (value < 2 || value > 12) {
            ReportRuntimeWarning("set_engine_par(): notch count is not valid!");
            return 0;
        }
        // Spreads 2 to 12 over 0 to 1 in tenths: 2 gives 0.0, 7 gives 0.5 and 12 gives 1.0.
        stored = (value - 2) * 0.1;
    } else if (at.id == kParZephlanPitch) {
        if (uint32_t(value) > 96) {
            ReportRuntimeWarning("set_engine_par(): pitch is out of range!");
            return 0;
        }
        // The factor is about 1/96, so pitch 96 lands a hair above 1.0. The getter's clamp absorbs
        // that.
        stored = value * 0.010416667;
    } else if (IsEnvelopeTime(at.id) && value < 0) {
        // Only negative times end here. Zero and above fail the condition, move on down the chain
        // and normally keep the scaled default.
        ReportRuntimeWarning("set_engine_par(): negative parameters are not allowed");
        return -1;
    } else if (IsNoteValueUnit(at.id) || at.id == kParSpiraleRateUnit || at.id == kParZephlanRateUnit) {
        const int32_t last = IsNoteValueUnit(at.id) ? 22 : 20;
        if (!IsAcceptedNoteValue(value, last)) {
            ReportRuntimeWarning("set_engine_par(): note value is not accepted!");
            return -1;
        }
        stored = value;
    } else if (at.id == kParPostFxSlot) {
        if (uint32_t(value) > 8)
            return -1;
        // The order is reversed for the host: script slot 0 is stored as 8 and slot 8 as 0.
        stored = 8 - value;
    } else if (at.id == kParOutputChannel) {
        // At instrument level only a bus chooses its output.
        if (at.group < 0 && (at.generic < kParFirstBusSelector || at.generic >= kParFirstBusSelector + kParBusCount))
            return -1;
        // Bus numbers and -2 upwards are kept, up to four short of the output count. With 20
        // outputs, 15 passes and 16 is stored as -1; an unknown output is replaced and not
        // refused.
        const bool bus = value >= kParBusOffset && value < kParBusOffset + kParBusCount;
        const int32_t outputs = Host().GetScriptOutputChannelCount();
        stored = (bus || (value >= -2 && value < outputs - 4)) ? value : -1;
    } else if (form == ValueForm::kOnOff) {
        stored = value != 0 ? 1 : 0;
    } else if (form == ValueForm::kInteger || at.id == kParCompressorType || at.id == kParPulseSmooth ||
               at.id == kParCabinetType) {
        stored = value;
    }

    // Tells the host, or the queued command, how to read `stored`.
    const bool integer = form != ValueForm::kReal || at.id == kParCompressorType;
    // Must come before the general write. Module types send the script's own value, not `stored`,
    // and no range check has been made on it.
    if (IsModuleType(at.id)) {
        if (init) {
            Host().SetScriptModuleType(ownerSlot_, at, value);
            return -1;
        }
        ScriptHost::AsyncCommand command;
        command.code = at.id;
        command.args[0] = at.slot;
        command.args[1] = at.group;
        command.args[2] = at.generic;
        command.numbers[0] = value;
        // The start criteria commands put 1.0 or 0.0 in this field, so 2.0 lets the receiver tell
        // the two kinds apart.
        command.numbers[1] = kParModuleTypeCommand;
        return PostAsyncCommand(command);
    }
    // Covers ids 544 to 554 and both convolution switches. During init they fall through to the
    // direct write at the end.
    const bool rebuilds = (at.id >= kParFirstStartCriterion && at.id <= kParLastStartCriterion) ||
                          at.id == kParConvolutionReverse || at.id == kParConvolutionBoundary;
    if (rebuilds && !init) {
        ScriptHost::AsyncCommand command;
        command.code = at.id;
        command.args[0] = at.slot;
        command.args[1] = at.group;
        command.args[2] = at.generic;
        command.numbers[0] = stored;
        command.numbers[1] = integer ? 1.0 : 0.0;
        return PostAsyncCommand(command);
    }
    // Outside init, a write made while handling an event takes that event's time, so it lands at
    // the right point. Without one, -1 stands for no time.
    const int32_t eventTime = !init && runEvent_ != nullptr ? runEvent_->time : -1;
    Host().SetScriptEngineParameter(ownerSlot_, at, integer, stored, eventTime);
    return -1;
}

// An unknown chain number returns -1 without a warning. In init the file is loaded directly;
// otherwise the load is queued and the queue's result is returned.
int32_t BScriptParser::LoadImpulseResponse(const int32_t* a, const char* path)
{
    // The send and insert chains keep their numbers; the main bus is the
    // second chain's selector and numbered buses follow from 3.
    int32_t chain = a[1];
    if (chain == kParMainBus)
        chain = kParMainChainSelector;
    else if (chain >= kParBusOffset && chain < kParBusOffset + kParBusCount)
        chain = chain - kParBusOffset + kParFirstBusSelector;
    else if (chain != 0 && chain != 1)
        return -1;
    if (runKind_ == kInitCallback) {
        Host().LoadScriptImpulseResponse(ownerSlot_, path, a[0], chain);
        return -1;
    }
    ScriptHost::AsyncCommand command;
    command.code = kParLoadImpulseResponseCode;
    command.args[0] = a[0];
    // The chain sits where parameter commands carry the group, so the receiver has to read the
    // arguments according to the command code.
    command.args[1] = chain;
    command.texts[0] = path;
    return PostAsyncCommand(command);
}

namespace scriptengineparameters_multi {

constexpr int32_t kRackSlots = 64;
constexpr int32_t kOutputChannels = 128;
// Outputs share the host's owner argument with rack slots. Slots use 0 to 63 and outputs 8192 to
// 8319, so the two never overlap.
constexpr int32_t kOutputOwnerBase = 8192;
constexpr int32_t kParMasterTune = 413;

// The parameters of the rack outputs' effects.
bool IsOutputLevel(int32_t id)
{
    // Volume, pan and the aux levels lie outside both ranges, which is what sends them on to the
    // slot path in the three multi functions.
    return (id >= 19 && id <= 322) || (id >= 325 && id <= 409) || id == kParCabinetType;
}
// ln(2^(1/6)) maps to 500000: two semitones each way of 440 Hz.
constexpr double kTuneScale = 4328085.12266689;

// Nothing is put between the two parts, so `what` has to begin with its own colon or space.
void Warn(BScriptParser& script, const char* name, const char* what)
{
    char warning[112];
    std::snprintf(warning, sizeof warning, "%s%s", name, what);
    script.ReportRuntimeWarning(warning);
}

} // namespace scriptengineparameters_multi

// Only the upper bound is tested, so callers must deal with a negative index beforehand. `owner`
// is written only on success.
bool BScriptParser::StartOutputEngineParameter(int32_t index, const char* name, const char* inactiveMessage,
                                               int32_t& owner)
{
    using namespace scriptengineparameters_multi;
    if (index >= kOutputChannels) {
        Warn(*this, name, ": output channel index out of bounds");
        return false;
    }
    if (!Host().IsScriptOutputActive(index)) {
        ReportRuntimeWarning(inactiveMessage);
        return false;
    }
    // Output 5 becomes owner 8197, which the callers then pass where a slot number would go.
    owner = kOutputOwnerBase + index;
    return true;
}

// Accepts only volume, pan and the aux levels. An unknown tag, another parameter or a negative
// index fails silently; a bad or empty slot warns. The caller still has to fill slot and generic.
bool BScriptParser::StartSlotEngineParameter(int32_t tag, int32_t index, const char* name,
                                             ScriptHost::EngineParAddress& at)
{
    const std::optional<int32_t> id = LookupEngineParId(tag);
    // The master and the output channels are not reached from here yet.
    if (!id.has_value() || index < 0)
        return false;
    const bool slotLevel = *id == kParVolume || *id == kParPan || (*id >= kParFirstAuxLevel && *id <= kParLastAuxLevel);
    if (!slotLevel)
        return false;
    char warning[96];
    // Comes before the instrument test, so the host is not asked about a slot beyond the rack.
    if (index >= scriptengineparameters_multi::kRackSlots) {
        std::snprintf(warning, sizeof warning, "%s: slot index out of bounds", name);
        ReportRuntimeWarning(warning);
        return false;
    }
    if (!Host().HasScriptInstrument(index)) {
        std::snprintf(warning, sizeof warning, "%s: slot not active", name);
        ReportRuntimeWarning(warning);
        return false;
    }
    at.id = *id;
    // Addresses the instrument as a whole; groups cannot be reached from the multi.
    at.group = -1;
    return true;
}

int32_t BScriptParser::LoadOutputImpulseResponse(const int32_t* a, const char* path)
{
    using namespace scriptengineparameters_multi;
    int32_t output = a[1];
    // A nonzero third argument means a[1] is an aux number and not an output index.
    if (a[2] != 0) {
        // By number: the output whose aux number it is.
        output = kOutputChannels;
        int32_t aux = -1;
        // kOutputChannels doubles as "not found". The loop ends at the first match, and with no
        // match the value fails the bound check below and gives its warning.
        for (int32_t channel = 0; channel < kOutputChannels && output == kOutputChannels; ++channel)
            if (Host().GetOutputChannelKind(channel, aux) == 2 && aux == a[1])
                output = channel;
    }
    // A negative index is as far out as one past the last.
    if (output < 0)
        output = kOutputChannels;
    int32_t owner = 0;
    if (!StartOutputEngineParameter(output, "load_ir_sample_m()", "load_ir_sample_m(): output channel not active",
                                    owner))
        return -1;
    // There is no direct path for init here: the load is queued whichever callback is running.
    ScriptHost::AsyncCommand command;
    command.code = kParLoadImpulseResponseCode;
    command.args[0] = a[0];
    // The multi has no chains of its own: the command carries the output's owner.
    command.args[2] = owner;
    command.texts[0] = path;
    return PostAsyncCommand(command);
}

// Arguments are tag, index, slot and generic. What the index means depends on the tag: negative is
// the master, the effect ids take it as an output channel, and the rest as a rack slot. The tests
// must keep this order.
int32_t BScriptParser::GetEngineParameterMulti(const int32_t* a)
{
    using namespace scriptengineparameters_multi;
    const std::optional<int32_t> id = LookupEngineParId(a[0]);
    if (id.has_value() && a[1] < 0) {
        if (*id == kParVolume)
            return Normalised(Host().GetScriptMasterVolume());
        if (*id == kParMasterTune) {
            const double ratio = Host().GetScriptMasterTune();
            // A ratio of 1 has logarithm 0 and gives 500000; two semitones up gives 1000000. A
            // ratio of zero or less has no usable logarithm, so it returns 0.
            return ratio > 0.0 ? static_cast<int32_t>(std::floor(std::log(ratio) * kTuneScale + 500000.5)) : 0;
        }
        Warn(*this, "get_engine_par_m()", " not allowed with this parameter");
        return 0;
    }
    if (id.has_value() && *id == kParMidiChannel) {
        if (a[1] >= kRackSlots) {
            Warn(*this, "get_engine_par_m()", ": slot index out of bounds");
            return -1;
        }
        // The host counts from 1 and the script from 0, so a host value of 0 appears as -1. A
        // negative index cannot get here, because the master branch has already returned.
        return Host().GetScriptSlotMidiChannel(a[1]) - 1;
    }
    ScriptHost::EngineParAddress at;
    at.slot = a[2];
    at.generic = a[3];
    if (id.has_value() && IsOutputLevel(*id)) {
        int32_t owner = 0;
        if (!StartOutputEngineParameter(a[1], "get_engine_par_m()", "get_engine_par(): output channel not active",
                                        owner))
            return 0;
        at.id = *id;
        at.generic = -1;
        if (*id == kParCabinetType)
            return static_cast<int32_t>(Host().GetScriptEngineParameter(owner, at, true));
        return Normalised(Host().GetScriptEngineParameter(owner, at, false));
    }
    // Unknown tags end here too: the helper looks the tag up again, fails silently, and the script
    // gets 0.
    if (!StartSlotEngineParameter(a[0], a[1], "get_engine_par_m()", at))
        return 0;
    return Normalised(Host().GetScriptEngineParameter(a[1], at, false));
}

void BScriptParser::GetEngineParameterTextMulti(const int32_t* a, char* out, size_t size)
{
    if (size > 0)
        out[0] = '\0';
    using namespace scriptengineparameters_multi;
    const std::optional<int32_t> id = LookupEngineParId(a[0]);
    if (id.has_value() && a[1] < 0) {
        if (*id == kParVolume) {
            if (!Host().GetScriptMasterVolumeText(out, size))
                std::snprintf(out, size, "%s", "<not available>");
        } else if (*id == kParMasterTune) {
            // Shown as the frequency of A in hertz: a ratio of 1.0 prints 440.00.
            std::snprintf(out, size, "%.2f", Host().GetScriptMasterTune() * 440.0);
        } else {
            Warn(*this, "get_engine_par_disp_m()", " not allowed with this parameter");
        }
        return;
    }
    if (id.has_value() && *id == kParMidiChannel) {
        if (a[1] >= kRackSlots)
            Warn(*this, "get_engine_par_disp_m()", ": slot index out of bounds");
        else
            std::snprintf(out, size, "%d", Host().GetScriptSlotMidiChannel(a[1]) - 1);
        return;
    }
    ScriptHost::EngineParAddress at;
    at.slot = a[2];
    at.generic = a[3];
    // The cabinet type is a number without display text. Leaving it out sends it to the slot
    // helper, which refuses it, so the buffer stays empty.
    if (id.has_value() && IsOutputLevel(*id) && *id != kParCabinetType) {
        int32_t owner = 0;
        if (!StartOutputEngineParameter(a[1], "get_engine_par_disp_m()",
                                        "get_engine_par_disp_m(): output channel not active", owner))
            return;
        at.id = *id;
        at.generic = -1;
        // Unlike the single form, only a failed call brings the placeholder; an empty text from
        // the host is left empty.
        if (!Host().GetScriptEngineParameterText(owner, at, out, size))
            std::snprintf(out, size, "%s", "<not available>");
        return;
    }
    if (!StartSlotEngineParameter(a[0], a[1], "get_engine_par_disp_m()", at))
        return;
    if (!Host().GetScriptEngineParameterText(a[1], at, out, size))
        std::snprintf(out, size, "%s", "<not available>");
}

// Arguments are tag, value, index, slot and generic. There is no result, so a script learns of a
// refusal only through a warning, and an unknown tag gives none.
void BScriptParser::SetEngineParameterMulti(const int32_t* a)
{
    using namespace scriptengineparameters_multi;
    const std::optional<int32_t> id = LookupEngineParId(a[0]);
    // Tested before the master branch, so a negative slot gets the slot warning here, while the
    // getters report the parameter as not allowed.
    if (id.has_value() && *id == kParMidiChannel) {
        // The range -1 to 63 becomes 0 to 64 for the host, the reverse of what the getters do.
        if (a[1] < -1 || a[1] > 63)
            Warn(*this, "set_engine_par_m()", ": value parameter out of bounds");
        else if (a[2] < 0 || a[2] >= kRackSlots)
            Warn(*this, "set_engine_par_m()", ": slot index out of bounds");
        else
            Host().SetScriptSlotMidiChannel(a[2], a[1] + 1);
        return;
    }
    // Tuning inverts the getter's logarithm: 500000 gives 2^0 = 1, 1000000 gives 2^(1/6), about
    // 493.88 Hz, and 0 gives 2^(-1/6), about 392 Hz.
    if (id.has_value() && a[2] < 0) {
        if (*id == kParVolume)
            Host().SetScriptMasterVolume(double(a[1]) * 0.000001);
        else if (*id == kParMasterTune)
            Host().SetScriptMasterTune(std::exp2(double(a[1]) / 3000000.0 - 1.0 / 6.0));
        else
            Warn(*this, "set_engine_par_m()", " not allowed with this parameter");
        return;
    }
    ScriptHost::EngineParAddress at;
    at.slot = a[3];
    at.generic = a[4];
    if (id.has_value() && IsOutputLevel(*id)) {
        int32_t owner = 0;
        if (!StartOutputEngineParameter(a[2], "set_engine_par_m()", "set_engine_par_m(): output channel not active",
                                        owner))
            return;
        // An output has neither groups nor chains, so both fields are set to -1 and the script's
        // generic is ignored.
        at.id = *id;
        at.group = -1;
        at.generic = -1;
        if (*id == kParCabinetType)
            Host().SetScriptEngineParameter(owner, at, true, double(a[1]), -1);
        else
            Host().SetScriptEngineParameter(owner, at, false, a[1] / kParScale, -1);
        return;
    }
    // The slot bound keeps the single form's name.
    if (a[2] >= scriptengineparameters_multi::kRackSlots && LookupEngineParId(a[0]).has_value()) {
        // Catches the bound before the helper would warn under the multi name. An unknown tag
        // skips this and fails silently in the helper.
        ReportRuntimeWarning("set_engine_par(): slot index out of bounds");
        return;
    }
    if (!StartSlotEngineParameter(a[0], a[2], "set_engine_par_m()", at))
        return;
    // The multi's writes go on at once, not on its event's tick.
    Host().SetScriptEngineParameter(a[2], at, false, a[1] / kParScale, -1);
}
