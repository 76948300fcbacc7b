// Writing engine parameters by id: the value is converted to its stored
// form, stored into the object the address reaches (or into every selected
// group, or every linked bus), and the running engine is asked to catch up.
// Values from automation, MIDI learn, scripts and remote callers are checked
// here: indexes against their ranges, numbers against their sets.

#include "engine/core/BEngine.h"
#include "engine/core/BEngineNotificationQueue.h"
#include "engine/editing/BSlotOperations.h"
#include "engine/parameters/BParValueConversion.h"
#include "engine/control/EngineParameterAccess.h"
#include "engine/control/EngineRackQueries.h"
#include "engine/parameters/EngineQueries.h"
#include "engine/parameters/ParameterDescriptorTable.h"
#include "engine/parblocks/BModCurve.h"
#include "engine/parblocks/BModTable.h"
#include "engine/parblocks/BParExternalMod.h"
#include "engine/parblocks/BParFX.h"
#include "engine/parblocks/BParInternalMod.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "engine/sync/LiveValue.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace {

using R = BLocateResult;

// What one object's write came to.
enum class Outcome {
    kWritten,   // stored
    kNoRule,    // no field at this level: nothing stored, counts as done
    kFailed,    // the object is missing or does not meet the id's condition
    kRefused,   // the value is not accepted
};

// Accepted values of the integer settings: codes outside their set are
// refused, counts and keys are clamped into their range.
struct SettingRange {
    int32_t id;
    int32_t minimum;
    int32_t maximum;
    bool clamp;
};

// One row for each checked id; the last column picks clamping over refusal. Id 686 with value 0 is
// stored as 1, while id 528 with value 12 is refused. Ids that need a rule other than one closed
// range, such as 484 or 557, have no row and are tested in WriteField.
constexpr SettingRange kSettingRanges[] = {
    {485, -1, 64, false},  {486, 0, 127, true},   {487, 0, 127, true},    {488, 0, 127, true},
    {489, 0, 127, true},   {495, 0, 3, false},    {496, -12, 12, false},  {499, 0, 8, false},
    {500, 0, 2, false},    {528, 0, 9, false},    {534, 0, 4, false},     {536, 1, 5, false},
    {539, 0, 13, false},   {540, 0, 3, false},    {544, 0, 5, false},     {545, 0, 127, true},
    {546, 0, 127, true},   {547, 0, 127, true},   {548, 0, 127, true},    {549, 0, 127, true},
    {550, 0, 1 << 20, true}, {554, 0, 2, false},  {561, 0, 1, false},     {563, 0, 2, false},
    {565, 0, 1, false},    {576, 0, 2, false},    {593, 0, 10, false},    {604, 0, 2, false},
    {605, 0, 6, false},    {606, 0, 1 << 16, false}, {610, 0, 16, true},  {614, 0, 16, true},
    {621, 0, 2, false},    {622, 0, 2, false},    {623, 0, 23, false},    {626, 0, 3, false},
    {628, 0, 2, false},    {629, 0, 2, false},    {630, 0, 2, false},     {631, 0, 2, false},
    {642, 0, 1, false},    {643, 0, 4, false},    {655, 0, 1024, true},   {686, 1, 32, true},
    {687, 0, 1, false},    {692, 0, 127, false},  {694, -32768, 32767, false},
    {697, 0, 224, false},  {699, -32768, 32767, false},
};

// False when the value is refused; a clamped value is written back.
bool CheckSetting(int32_t id, int32_t& value)
{
    for (const SettingRange& range : kSettingRanges) {
        if (range.id != id)
            continue;
        if (value >= range.minimum && value <= range.maximum)
            return true;
        if (!range.clamp)
            return false;
        value = std::clamp(value, range.minimum, range.maximum);
        return true;
    }
    // An id without a row passes unchanged. Whoever adds an integer setting has to add a row here
    // or a case in WriteField, or values are limited by the width of the field alone.
    return true;
}

bool IsMachineMode(int32_t mode)
{
    // Modes 1 to 9 without kDFD. WriteSourceMode uses this to mark groups that leave such a mode,
    // and WriteUnitCode to refuse a unit code elsewhere.
    return mode >= 1 && mode <= 9 && mode != BParSrcMode::kDFD;
}

// Round half away from zero, to whole semitones of an octave-scaled value.
float RoundToSemitones(float x)
{
    // Example: 0.3 octaves are 3.6 semitones, rounded to 4, which gives 0.3333.
    return std::round(x * 12.0f) / 12.0f;
}

// The heavy work that follows some writes. A write on the audio thread hands
// it to the editing thread as a request (BEngine::RunParameterFollowUp); any
// other thread runs it at once.
enum FollowUpKind : int32_t {
    kFollowSourceMode = 1,     // values: group, flags below
    kFollowMachineState = 2,   // the instrument's machine state
    kFollowScripts = 3,        // the instrument's system script
    kFollowPrepareMachine = 4, // values: group, mode
    kFollowSpeedLock = 5,      // values: group, beats (float bits)
};
// Single bits, because the record has one number left for all of them: disk streaming changed plus
// streaming gives 2 + 4 = 6 in about[3].
enum FollowUpFlags : int32_t {
    kFollowSingleObject = 1,
    kFollowDfdChanged = 2,
    kFollowStreaming = 4,
    kFollowCallerExcluded = 8,
};

// The layout that RunParameterFollowUp reads back: program, kind, then two numbers whose meaning
// depends on the kind. The kind sits in about[1] because record.kind itself marks the record as a
// follow-up.
BEngineNotification MakeFollowUp(int32_t kind, int32_t programIndex, int32_t first = 0, int32_t second = 0)
{
    BEngineNotification record;
    record.kind = BEngineNotification::kParameterFollowUp;
    record.about[0] = programIndex;
    record.about[1] = kind;
    record.about[2] = first;
    record.about[3] = second;
    return record;
}

// Carries one write from address to result. Write sorts it into composite, message, chain-level or
// group writes; the last two call WriteOne for each object reached. WriteOne tries WriteSpecial
// and then the located field. The callers collect the outcomes, refresh the engine and hand heavy
// work to FollowUp. The value is held by reference, so the writer must not outlive the call.
class ParameterWriter {
public:
    ParameterWriter(BEngine& engine, int32_t id, int32_t kind, const BParameterCell& value, bool singleObject,
                    bool callerExcluded, bool refreshEffects, bool streaming)
        : engine_(engine), services_(engine.GetServices()), id_(id), kind_(kind), value_(value),
          singleObject_(singleObject), callerExcluded_(callerExcluded), refreshEffects_(refreshEffects),
          streaming_(streaming), record_(BParValueConversion::For(id, kind, engine.GetTempoBpm())),
          onAudioThread_(engine.IsOnAudioThread())
    {
    }

    int32_t Write(int32_t programIndex, int32_t slotIndex, int32_t groupIndex, int32_t genericIndex);

private:
    int32_t WriteComposite(int32_t programIndex, int32_t slotIndex, int32_t groupIndex, int32_t genericIndex);
    int32_t WriteChainLevel(int32_t programIndex, int32_t slotIndex, int32_t groupIndex, int32_t genericIndex);
    int32_t WriteGroups(BParameterTarget& addressed);
    int32_t WriteScriptControl(const BParameterTarget& t);
    void FollowUp(const BEngineNotification& record);
    void RefreshChain(const BParameterTarget& t);
    void NoteConvolutionSetting(int32_t programIndex, int32_t slotIndex, int32_t genericIndex);

    Outcome WriteOne(BParameterTarget& t, const BParameterTarget& addressed);
    Outcome WriteSpecial(BParameterTarget& t, const BParameterTarget& addressed, bool& handled);
    Outcome WriteField(BParameterTarget& t, const BParameterField& field);
    Outcome WriteContinuous(BParameterTarget& t, const BParameterField& field);
    Outcome WriteUnitCode(BParameterTarget& t, const BParameterField& field);
    Outcome WriteModEntry(BParameterTarget& t, const BParameterTarget& addressed);
    Outcome WriteSourceMode(BParameterTarget& t);
    bool ReadInteger(int32_t& value) const;
    void FreshIdentifier(BParameterTarget& t);

    BEngine& engine_;
    BEngineServices& services_;
    int32_t id_;
    int32_t kind_;
    const BParameterCell& value_;
    bool singleObject_;
    bool callerExcluded_;
    bool refreshEffects_;
    bool streaming_;
    BParValueConversion record_;
    // Asked once at construction. It decides between waiting and skipping for group locks, between
    // allocating and failing for shapes, and between running and queuing a follow-up.
    bool onAudioThread_;
    // Set by a source-mode write that entered or left disk streaming.
    bool dfdChanged_ = false;
};

// One stored object makes the whole write a success, even if others refused. A refusal is reported
// when nothing was stored, and kParameterWriteNoObject is what remains. Meter ids are answered by
// the callers before they get here.
int32_t ToResult(bool anyWritten, bool anyNoRule, bool anyRefused)
{
    if (anyWritten)
        return kParameterWriteDone;
    if (anyRefused)
        return kParameterWriteValueRefused;
    (void)anyNoRule;
    return kParameterWriteNoObject;
}

bool IsMeterId(int32_t id)
{
    return id == 16 || id == 22 || id == 330 || id == 424;
}

int32_t ParameterWriter::Write(int32_t programIndex, int32_t slotIndex, int32_t groupIndex, int32_t genericIndex)
{
    // The composites come before the last-touched record because they write id 469 through the
    // public entry, and that nested write records itself as the touched parameter.
    if (id_ == 472 || id_ == 473)
        return WriteComposite(programIndex, slotIndex, groupIndex, genericIndex);

    // The fields are stored relaxed and touched last with release order, so a thread that sees
    // touched through an acquire load also sees the fields stored before it. Moving that store up
    // would let a reader pair a new id with an old address.
    if (id_ < 477) {
        BLastTouchedParameter& last = engine_.SlotOperations().LastTouched();
        last.programIndex.store(programIndex, std::memory_order_relaxed);
        last.groupIndex.store(groupIndex, std::memory_order_relaxed);
        last.slotIndex.store(slotIndex, std::memory_order_relaxed);
        // Indexes from 16 up are recorded without their offset, so 18 is kept as 2.
        last.genericIndex.store(genericIndex >= 16 ? genericIndex - 16 : genericIndex, std::memory_order_relaxed);
        last.id.store(id_, std::memory_order_relaxed);
        last.pending.store(1, std::memory_order_relaxed);
        last.touched.store(1, std::memory_order_release);
    }

    // Requests that reach no stored field.
    if (id_ == 683) {
        // Id 683 carries no value: the write itself is the request, and the cell is not looked at.
        services_.RefreshTempoValues();
        return kParameterWriteDone;
    }
    if (id_ == 708) {
        // An automation value has to be a finite number; the text and "applies" kinds are refused.
        if (kind_ != kValuePlain && kind_ != kValueNormalized)
            return kParameterWriteValueRefused;
        const float value = value_.GetFloat();
        if (!std::isfinite(value))
            return kParameterWriteValueRefused;
        // The generic index packs three numbers, taken apart unsigned so that a set top bit does
        // not spread in the shift. For 0x02030005 the call gets 3 from bits 16 to 23, 5 from the
        // low half and 2 from bits 24 to 27. A negative group becomes -1.
        const uint32_t generic = static_cast<uint32_t>(genericIndex);
        services_.SendAutomationValue(value, programIndex, groupIndex >= 0 ? groupIndex : -1, slotIndex,
                                      static_cast<int32_t>((generic >> 16) & 0xFF),
                                      static_cast<int32_t>(generic & 0xFFFF),
                                      static_cast<int32_t>((generic >> 24) & 0x0F));
        return kParameterWriteDone;
    }

    // Output channels, whose indexes start at kOutputProgramBase, have no groups, and a negative
    // group index addresses the instrument itself; both go to the chain path.
    if (programIndex >= kOutputProgramBase || groupIndex < 0)
        return WriteChainLevel(programIndex, slotIndex, groupIndex, genericIndex);

    BParameterTarget addressed =
        ResolveParameterTarget(engine_, id_, programIndex, groupIndex, slotIndex, genericIndex, true);
    // A group index at or above the group count names no group: the write is
    // not turned into an instrument-level write.
    if (addressed.level != BParameterLevel::kGroup)
        return kParameterWriteNoObject;
    return WriteGroups(addressed);
}

int32_t ParameterWriter::WriteComposite(int32_t programIndex, int32_t slotIndex, int32_t groupIndex,
                                        int32_t genericIndex)
{
    float signedValue = 0.0f;
    // The signed value is converted before it is split, so a refused value changes neither entry.
    if (!record_.ToStored(value_, nullptr, signedValue))
        return kParameterWriteValueRefused;
    const int32_t slot = id_ == 473 ? slotIndex + 16 : slotIndex;
    // For -0.4 entry 469 gets 0.4 and entry 698 gets 1. For 0.4 the flag is written as 0, which
    // clears an earlier inversion; leaving that write out would keep the old sign.
    const BParameterCell magnitude = BParameterCell::Float(std::fabs(signedValue));
    const BParameterCell inverted = BParameterCell::Byte(signedValue < 0.0f ? 1 : 0);
    const int32_t result = engine_.SetEngineParameter(programIndex, 469, kValuePlain, &magnitude, slot, groupIndex,
                                                      genericIndex, singleObject_, callerExcluded_,
                                                      refreshEffects_, streaming_);
    engine_.SetEngineParameter(programIndex, 698, kValuePlain, &inverted, slot, groupIndex, genericIndex,
                               singleObject_, callerExcluded_, refreshEffects_, streaming_);
    // The caller gets the result of the intensity write; the result of the flag write is not
    // passed on.
    return result;
}

int32_t ParameterWriter::WriteChainLevel(int32_t programIndex, int32_t slotIndex, int32_t groupIndex,
                                         int32_t genericIndex)
{
    BParameterTarget addressed =
        ResolveParameterTarget(engine_, id_, programIndex, groupIndex, slotIndex, genericIndex, true);
    if (addressed.level == BParameterLevel::kNone)
        return kParameterWriteNoObject;
    // Script controls have their own value range and notification, so they leave before the bus
    // link and the effect refresh.
    if (addressed.level == BParameterLevel::kInstrument && IsScriptControlId(id_))
        return WriteScriptControl(addressed);

    // The generic indexes written: normally the one given; with the bus link
    // set, every bus, the addressed one last. No allocation: the audio thread
    // writes too.
    int32_t generics[BInsertBus::kNumberedBusCount + 1];
    int32_t genericCount = 0;
    // The link applies to an instrument's bus when the id is a linked one and the write is not
    // restricted to a single object. Otherwise the list holds the given index alone.
    const bool linked = addressed.level == BParameterLevel::kInstrument && addressed.program->busLinkFlag != 0 &&
                        !singleObject_ && IsBusLinkedId(id_) && addressed.chain.chain == BChainKind::kBus;
    if (linked) {
        // The low half of the index selects bus + 3 and the high half is kept: with high half
        // 0x0001, bus 5 gives 0x00010008. The addressed bus is left out here and appended after
        // the loop, so it is written once.
        for (int32_t bus = 0; bus < BInsertBus::kNumberedBusCount; ++bus) {
            if (bus != addressed.chain.bus)
                generics[genericCount++] = static_cast<int32_t>(
                    (static_cast<uint32_t>(genericIndex) & 0xFFFF0000u) | static_cast<uint32_t>(bus + 3));
        }
    }
    generics[genericCount++] = genericIndex;

    const BParFX* addressedFx = IsSendTypeId(id_) ? addressed.sendSlot : addressed.insertSlot;
    bool written = false;
    bool noRule = false;
    bool refused = false;
    for (int32_t n = 0; n < genericCount; ++n) {
        const int32_t generic = generics[n];
        // The given index reuses the target already resolved; each other bus needs its own, since
        // its slots are different objects.
        BParameterTarget t = generic == genericIndex
                                 ? addressed
                                 : ResolveParameterTarget(engine_, id_, programIndex, groupIndex, slotIndex, generic,
                                                          true);
        if (generic != genericIndex && IsEffectId(id_) && id_ != 418 && id_ != 419 && id_ != 484) {
            // Another bus takes an effect value only into the same effect.
            const BParFX* fx = t.insertSlot;
            if (addressedFx == nullptr || fx == nullptr || fx->effectType != addressedFx->effectType ||
                (fx->effectType == BParFX::kFilter && fx->filter.filterType != addressedFx->filter.filterType))
                continue;
        }
        // Cleared before the write because WriteContinuous raises it again for ids 296 to 303.
        // Clearing it afterwards would lose that request before RefreshChain runs.
        if (t.insertSlot != nullptr)
            t.insertSlot->resetPending = false;
        if (t.sendSlot != nullptr)
            t.sendSlot->resetPending = false;
        const Outcome outcome = WriteOne(t, addressed);
        written |= outcome == Outcome::kWritten;
        noRule |= outcome == Outcome::kNoRule;
        refused |= outcome == Outcome::kRefused;
        // An outcome of kNoRule also refreshes the chain; refused and failed writes do not.
        if (outcome == Outcome::kWritten || outcome == Outcome::kNoRule)
            RefreshChain(t);
    }
    // Queued once after the loop, so a write linked over all buses asks for one recompile and not
    // one per bus.
    if (written && FeedsSystemScript(id_) && addressed.level == BParameterLevel::kInstrument)
        FollowUp(MakeFollowUp(kFollowScripts, programIndex));
    if (written && BEngineNotification::IsCoalesced(id_))
        NoteConvolutionSetting(programIndex, slotIndex, genericIndex);
    // Meters cannot be stored, yet writing one is reported as done, so a caller that sends back
    // all values it has read meets no error on them.
    if (!written && noRule && IsMeterId(id_))
        return kParameterWriteDone;
    return ToResult(written, noRule, refused);
}

void ParameterWriter::NoteConvolutionSetting(int32_t programIndex, int32_t slotIndex, int32_t genericIndex)
{
    // The usage data count how often a convolution's settings were changed:
    // a knob's drag writes many values into one slot, and the drain hands on
    // the newest of them once. Any thread, the audio thread too; a full
    // ring drops it uncounted.
    BEngineNotification record;
    record.kind = id_;
    record.about[0] = programIndex;
    record.about[1] = genericIndex;
    record.about[2] = slotIndex;
    if (BEngineNotificationQueue* queue = engine_.GetNotificationQueue())
        (void)queue->Push(record);
}

void ParameterWriter::RefreshChain(const BParameterTarget& t)
{
    // Convolution ids refresh when the caller asks for it through refreshEffects; the other effect
    // ids refresh whatever that flag says.
    if (!IsEffectId(id_) || (IsConvolutionId(id_) && !refreshEffects_))
        return;
    if (t.level == BParameterLevel::kOutput) {
        const bool suspend = id_ == 651 || id_ == 654 || id_ == 655;
        services_.RefreshOutputChannel(t.outputIndex, t.slotIndex, onAudioThread_, suspend);
        return;
    }
    if (t.level != BParameterLevel::kInstrument)
        return;
    BChainKind chain = t.chain.chain;
    // Send ids with selector 0 refresh the send-only chain. With another selector they keep the
    // chain of the address, provided SendIdsUseChainSlot accepts it, and otherwise nothing is
    // refreshed. Insert ids that are on neither a bus nor an aux count as the main chain.
    if (IsSendTypeId(id_)) {
        const int32_t selector = t.chain.selector;
        if (selector == 0)
            chain = BChainKind::kSendOnly;
        else if (!SendIdsUseChainSlot(t.chain))
            return;
    } else if (chain != BChainKind::kBus && chain != BChainKind::kAux) {
        chain = BChainKind::kMain;
    }
    services_.RefreshEffectChain(*t.program, chain, t.chain.bus, t.slotIndex, onAudioThread_, !callerExcluded_);
}

// Checks the address first and the value second, so a wrong control index reports a missing object
// whatever the value is. After the store the change is announced with the same control address.
int32_t ParameterWriter::WriteScriptControl(const BParameterTarget& t)
{
    BScriptControlAddress control;
    if (!DecodeScriptControlId(id_, t.slotIndex, control))
        return kParameterWriteNoObject;
    const int32_t program = t.programIndex;
    if (control.control >= services_.GetScriptControlCount(program, control.scriptSlot, control.kind))
        return kParameterWriteNoObject;
    // Controls take a position 0..1 whatever the kind.
    if (kind_ != kValuePlain && kind_ != kValueNormalized)
        return kParameterWriteValueRefused;
    const float position = value_.GetFloat();
    if (!std::isfinite(position))
        return kParameterWriteValueRefused;
    switch (control.kind) {
    case kScriptKnob:
    case kScriptSlider: {
        const int32_t minimum =
            services_.GetScriptControlValue(program, control.scriptSlot, control.kind, control.control, 21, 0);
        const int32_t maximum =
            services_.GetScriptControlValue(program, control.scriptSlot, control.kind, control.control, 22, 0);
        // The position is clamped and mapped onto the control's own range: 0.25 in -50 to 150
        // gives 0. The range is computed in double, so maximum minus minimum cannot overflow an
        // int32_t, and lround takes halves away from zero.
        const double p = std::clamp(static_cast<double>(position), 0.0, 1.0);
        const double value = minimum + (static_cast<double>(maximum) - minimum) * p;
        services_.SetScriptControlValue(program, control.scriptSlot, control.kind, control.control,
                                        static_cast<int32_t>(std::lround(value)));
        break;
    }
    case kScriptSwitch:
        // The middle belongs to the on state: 0.5 gives 1, 0.49 gives 0.
        services_.SetScriptControlValue(program, control.scriptSlot, control.kind, control.control,
                                        position >= 0.5f ? 1 : 0);
        break;
    default:
        // Here the generic index picks the coordinate, and the clamped position is stored without
        // a mapping because a coordinate already runs from 0 to 1.
        services_.SetScriptXYValue(program, control.scriptSlot, control.control, t.genericIndex,
                                   std::clamp(position, 0.0f, 1.0f));
        t.program->modified = 1;
        break;
    }
    services_.NotifyScriptControlChanged(program, control.scriptSlot, control.kind, control.control);
    return kParameterWriteDone;
}

// Tells which group writes change what the running voices are built from. Slot limits keep ids
// that are valid by number but aimed past the modulator slots from causing a rebuild.
bool NeedsGroupRebuild(int32_t id, int32_t slotIndex)
{
    if (IsInsertTypeId(id) || IsSourceId(id))
        return true;
    if ((id >= 431 && id <= 466) || (id >= 666 && id <= 688))
        return slotIndex >= 0 && slotIndex < 16;
    if (id >= 691 && id <= 694)
        return slotIndex >= 0 && slotIndex < 48;
    // The modulation entry ids rebuild, except 702 and 703: these touch table elements, for which
    // WriteGroups calls RefreshShapeTables instead.
    return id == 469 || (id >= 697 && id <= 706 && id != 702 && id != 703);
}

// Writes the addressed group and, unless singleObject is set, the groups selected for editing.
// Each group is locked for its own write and refresh alone, and follow-ups for the whole range
// come after the loop.
int32_t ParameterWriter::WriteGroups(BParameterTarget& addressed)
{
    BProgram& program = *addressed.program;
    // The selected groups in index order, the addressed group last.
    const int32_t groupCount = program.GetGroupCount();
    // The addressed group is written even when it is not selected itself.
    auto inRange = [&](int32_t index) {
        if (index == addressed.groupIndex)
            return true;
        const BGroup* group = program.GetGroup(index);
        return !singleObject_ && group != nullptr && group->selectedForEdit != 0;
    };

    bool written = false;
    bool noRule = false;
    bool refused = false;
    for (int32_t step = 0; step < groupCount; ++step) {
        // The steps skip over the addressed index and come back to it at the end: with 4 groups
        // and index 1 addressed the order is 0, 2, 3, 1. WriteOne compares other groups with the
        // addressed one, so that one must still be in its old state while they are written.
        const int32_t index = step + 1 < groupCount ? (step < addressed.groupIndex ? step : step + 1)
                                                    : addressed.groupIndex;
        BGroup* group = program.GetGroup(index);
        if (group == nullptr || !inRange(index))
            continue;
        // The lock is created open because the two kinds of thread take it differently; it is
        // released at the end of the pass, also on continue.
        std::unique_lock<std::recursive_mutex> lock(group->GetLock(), std::defer_lock);
        // The audio thread never waits for the editing thread: a busy group is skipped.
        if (onAudioThread_) {
            // A skipped group sets none of the three result flags. If no other group was written
            // or refused, the caller gets kParameterWriteNoObject.
            if (!lock.try_lock())
                continue;
        } else {
            lock.lock();
        }
        // A copy, so that pointing it to another group's objects leaves the addressed target
        // intact for the passes that follow.
        BParameterTarget t = addressed;
        if (index != addressed.groupIndex) {
            SelectTargetGroup(t, group, index, id_, true);
            // Other groups take the value only into the same kind of object.
            if (IsEffectId(id_)) {
                // The types must agree because the same id means a different field in a different
                // effect; for filters the filter type must agree as well. A null slot tells the
                // later steps that there is nothing to write here.
                const BParFX* a = addressed.insertSlot;
                const BParFX* b = t.insertSlot;
                if (a == nullptr || b == nullptr || a->effectType != b->effectType ||
                    (a->effectType == BParFX::kFilter && a->filter.filterType != b->filter.filterType))
                    t.insertSlot = nullptr;
            }
            if (addressed.internalMod != nullptr) {
                // The modulator is looked up by likeness and not by slot number, since another
                // group may hold the same modulator in a different slot. No match leaves a null
                // pointer.
                const int32_t match = FindMatchingInternalModulator(*addressed.group, *group, addressed.slotIndex);
                t.internalMod = match >= 0 ? GetGroupInternalMod(*group, match) : nullptr;
            } else {
                t.internalMod = nullptr;
            }
            if (addressed.externalMod != nullptr) {
                // External slots may be given with an offset of 16, as in the composite id 473;
                // the lookup wants the bare slot, so 18 becomes 2.
                const int32_t slot = addressed.slotIndex >= 16 ? addressed.slotIndex - 16 : addressed.slotIndex;
                const int32_t match = FindMatchingExternalModulator(*addressed.group, *group, slot);
                t.externalMod = match >= 0 ? GetGroupExternalMod(*group, match) : nullptr;
            } else {
                t.externalMod = nullptr;
            }
        }
        const Outcome outcome = WriteOne(t, addressed);
        written |= outcome == Outcome::kWritten;
        noRule |= outcome == Outcome::kNoRule;
        refused |= outcome == Outcome::kRefused;
        // Done while the group's lock is still held, so the modulation is rebuilt from the values
        // just written.
        if ((outcome == Outcome::kWritten || outcome == Outcome::kNoRule) && NeedsGroupRebuild(id_, t.slotIndex))
            services_.RebuildGroupModulation(*group, onAudioThread_, !callerExcluded_);
        // A table element needs no rebuild: the running scripts take it.
        // Each take waits for the audio thread, so a drawn line's many
        // elements are written without it and taken once, by the gesture's
        // last write.
        if (outcome == Outcome::kWritten && (id_ == 702 || id_ == 703) && refreshEffects_)
            services_.RefreshShapeTables(*group, onAudioThread_, !callerExcluded_);
    }

    if ((id_ == 528 || id_ == 537) && written) {
        // The flags travel with the record because the follow-up may run later on another thread,
        // when this writer no longer exists.
        const int32_t flags = (singleObject_ ? kFollowSingleObject : 0) | (dfdChanged_ ? kFollowDfdChanged : 0) |
                              (streaming_ ? kFollowStreaming : 0) | (callerExcluded_ ? kFollowCallerExcluded : 0);
        FollowUp(MakeFollowUp(kFollowSourceMode, addressed.programIndex, addressed.groupIndex, flags));
    }
    if (written && FeedsSystemScript(id_))
        FollowUp(MakeFollowUp(kFollowScripts, addressed.programIndex));
    if (!written && noRule && IsMeterId(id_))
        return kParameterWriteDone;
    return ToResult(written, noRule, refused);
}

void ParameterWriter::FollowUp(const BEngineNotification& record)
{
    // Off the audio thread the work is finished when this returns, so code after the call may
    // count on it. On the audio thread it has merely been queued.
    if (!onAudioThread_) {
        engine_.RunParameterFollowUp(record);
        return;
    }
    // The audio thread neither waits nor prepares machines: the editing
    // thread takes it from here. A full ring refuses it; the queue counts
    // the loss and its drain writes it to the log.
    if (BEngineNotificationQueue* queue = engine_.GetNotificationQueue())
        (void)queue->Push(record);
}

// Text is refused for integer settings. The switches do not come through here; they take the
// cell's byte directly.
bool ParameterWriter::ReadInteger(int32_t& value) const
{
    if (kind_ == kValueText)
        return false;
    value = value_.GetInt();
    return true;
}

void ParameterWriter::FreshIdentifier(BParameterTarget& t)
{
    // The identifier is drawn for the whole program. An external modulator takes it when the
    // target has one; otherwise the internal one does, and with neither the number goes unused.
    const int32_t identifier = NextModulatorIdentifier(*t.program);
    if (t.externalMod != nullptr)
        t.externalMod->storedValue = identifier;
    else if (t.internalMod != nullptr)
        t.internalMod->sourceIndex = identifier;
}

Outcome ParameterWriter::WriteOne(BParameterTarget& t, const BParameterTarget& addressed)
{
    bool handled = false;
    // The returned outcome counts when handled is true. Otherwise it is a filler and the plain
    // field path decides.
    const Outcome special = WriteSpecial(t, addressed, handled);
    if (handled)
        return special;
    BParameterField field;
    switch (LocateParameterField(t, id_, true, field)) {
    case R::kMissing: return Outcome::kFailed;
    case R::kUnhandled: return Outcome::kNoRule;
    case R::kFound: break;
    }
    return WriteField(t, field);
}

Outcome ParameterWriter::WriteSpecial(BParameterTarget& t, const BParameterTarget& addressed, bool& handled)
{
    // Set up front, so a case that returns directly has answered. Two ways clear it again: id 685
    // after its check has passed, and the end of the function for ids without a case.
    handled = true;
    const bool group = t.level == BParameterLevel::kGroup;
    switch (id_) {
    // Meters have nothing to store. The outcome kNoRule lets the callers report them as done.
    case 16: case 22: case 330: case 424:
        return Outcome::kNoRule;
    case 666:
        return Outcome::kNoRule;  // read only
    case 469: case 697: case 698: case 699: case 700: case 702: case 703: case 705: case 706:
        if (!group)
            return Outcome::kNoRule;
        return WriteModEntry(t, addressed);
    case 528:
        if (!group)
            return Outcome::kNoRule;
        return WriteSourceMode(t);
    case 537: {
        if (!group)
            return Outcome::kNoRule;
        BParSrcMode& source = t.group->sourceMode;
        // Takes effect in duvu duzavud evu mode only.
        if (source.sourceMode != BParSrcMode::kDuvuDuzavudEvu)
            return Outcome::kFailed;
        const bool on = value_.GetByte() != 0;
        // The machine state is rebuilt on a real change; writing the same switch position again
        // counts as written and costs nothing.
        if (source.hqMode != on) {
            source.hqMode = on;
            FollowUp(MakeFollowUp(kFollowMachineState, t.programIndex));
        }
        return Outcome::kWritten;
    }
    case 685: {
        if (!group)
            return Outcome::kNoRule;
        // Another group's step modulator takes the step only when its step
        // count is the addressed one's.
        const BParInternalMod* own = t.internalMod;
        const BParInternalMod* source = addressed.internalMod;
        // With different step counts the same index would mean another place in the pattern. The
        // addressed group compares with itself and passes, after which the plain field path stores
        // the step.
        if (own == nullptr || source == nullptr || own->arp.stepCount != source->arp.stepCount) {
            return Outcome::kFailed;
        }
        handled = false;
        return Outcome::kFailed;
    }
    case 682: {
        if (!group)
            return Outcome::kNoRule;
        BParInternalMod* own = t.internalMod;
        const BParInternalMod* source = addressed.internalMod;
        auto flexible = [](const BParInternalMod* m) {
            return m != nullptr && m->modulatorKind == BParInternalMod::kEnvelope &&
                   m->env.envelopeType == BParEnv::kZQ3;
        };
        // Both sides must be envelopes of type kZQ3, or the copied block would land in an envelope
        // that does not use it.
        if (!flexible(own) || !flexible(source))
            return Outcome::kFailed;
        // The cell is not read for this id: the addressed group's curve is the value, and the
        // other groups receive a copy. The addressed group needs none.
        if (t.group != addressed.group)
            own->env.zq3 = source->env.zq3;
        return Outcome::kWritten;
    }
    default:
        break;
    }
    handled = false;
    return Outcome::kFailed;
}

Outcome ParameterWriter::WriteSourceMode(BParameterTarget& t)
{
    int32_t mode = 0;
    if (!ReadInteger(mode) || !CheckSetting(528, mode))
        return Outcome::kRefused;
    BParSrcMode& source = t.group->sourceMode;
    const int32_t old = source.sourceMode;
    // Returning early keeps the flags below untouched, so choosing the current mode again neither
    // marks the group nor reloads its samples.
    if (mode == old)
        return Outcome::kWritten;
    // A group whose zones cannot stream from disk keeps its mode.
    if (mode == BParSrcMode::kDFD && !services_.CanStreamFromDisk(*t.program, *t.group))
        return Outcome::kRefused;
    source.sourceMode = mode;
    // Both directions count, since entering and leaving streaming each change how the samples have
    // to be loaded. The follow-up reads this after all groups are done.
    if (mode == BParSrcMode::kDFD || old == BParSrcMode::kDFD)
        dfdChanged_ = true;
    // A note for RunParameterFollowUp, which removes modulation the new mode has no parameter for
    // and then clears the mark.
    if (IsMachineMode(old))
        t.group->leftMachineMode = 1;
    // The mode needs the instrument's machine state, so that state is rebuilt when a group enters
    // it and also when one leaves it.
    if (mode == BParSrcMode::kDuvuDuzavudEvu || old == BParSrcMode::kDuvuDuzavudEvu)
        FollowUp(MakeFollowUp(kFollowMachineState, t.programIndex));
    return Outcome::kWritten;
}

Outcome ParameterWriter::WriteModEntry(BParameterTarget& t, const BParameterTarget& addressed)
{
    int32_t element = 0;
    // The target is passed as a write, and element receives the table position that id 702 stores
    // into.
    BModAssignment* entry = LocateModAssignment(t, id_, true, &element);
    if (entry == nullptr)
        return Outcome::kFailed;
    if (t.internalMod != nullptr && t.internalMod->modulatorKind == BParInternalMod::kWithoutBlock)
        return Outcome::kFailed;
    // Marks the entry as changed. Ids 469 and 698 do not call it, and 700 does so when the switch
    // really moves.
    auto markChanged = [entry] { entry->unstoredByte = 1; };
    switch (id_) {
    case 469: {
        float x = 0.0f;
        if (!record_.ToStored(value_, nullptr, x))
            return Outcome::kRefused;
        // Targets 6 and 14 hold octaves; with a generic index from 16 up their intensity snaps to
        // whole semitones, so 0.3 is stored as 0.3333.
        if (t.genericIndex >= 16 && (entry->targetKind == 6 || entry->targetKind == 14))
            x = RoundToSemitones(x);
        entry->intensity = x;
        return Outcome::kWritten;
    }
    case 697: {
        int32_t kind = 0;
        if (!ReadInteger(kind) || !CheckSetting(697, kind))
            return Outcome::kRefused;
        // Target 17 exists in source modes 1, 3, 5, 6 and 9, the same set in which
        // RunParameterFollowUp lets a speed lock stand.
        if (kind == 17) {
            const int32_t mode = t.group->sourceMode.sourceMode;
            if (mode != 1 && mode != 3 && mode != 5 && mode != 6 && mode != 9)
                return Outcome::kRefused;
        }
        // Target 224 is kept as 21 with a flag, and ReadSpecial joins them again. Another target
        // must clear the flag, or a later 21 would read as 224.
        if (kind == 224) {
            entry->targetKind = 21;
            entry->flags |= BModAssignment::kFlagPresentedAs224;
        } else {
            entry->targetKind = kind;
            entry->flags &= static_cast<uint8_t>(~BModAssignment::kFlagPresentedAs224);
        }
        // The target must be stored first, since the default intensity is applied to the entry as
        // it now stands; an intensity set for the old target does not survive this.
        entry->ApplyDefaultIntensity();
        markChanged();
        FreshIdentifier(t);
        return Outcome::kWritten;
    }
    case 698:
        if (value_.GetByte() != 0)
            entry->flags |= BModAssignment::kFlagInverted;
        else
            entry->flags &= static_cast<uint8_t>(~BModAssignment::kFlagInverted);
        return Outcome::kWritten;
    case 699: {
        int32_t value = 0;
        if (!ReadInteger(value) || !CheckSetting(699, value))
            return Outcome::kRefused;
        // The check above limits the value to 16 signed bits, so the casts keep its bit pattern:
        // -1 is stored as 0xFFFF.
        entry->option699 = static_cast<uint16_t>(static_cast<int16_t>(value));
        markChanged();
        return Outcome::kWritten;
    }
    case 700: {
        const uint8_t enabled = value_.GetByte() != 0 ? 1 : 0;
        BModTransformation* shape = entry->CurrentShape();
        if (shape == nullptr) {
            // Creating the shape allocates: never on the audio thread.
            if (onAudioThread_)
                return Outcome::kFailed;
            // The new shape takes the form the entry already uses, so that CurrentShape finds it
            // right after.
            if (entry->usesTable)
                entry->table = std::make_unique<BModTable>();
            else
                entry->curve = std::make_unique<BModCurve>();
            shape = entry->CurrentShape();
        }
        // A reference to the active byte of whichever type the shape is, so the comparison and the
        // store below serve both.
        uint8_t& active = shape->IsTable() ? static_cast<BModTable*>(shape)->active
                                           : static_cast<BModCurve*>(shape)->active;
        if (active != enabled) {
            active = enabled;
            markChanged();
        }
        return Outcome::kWritten;
    }
    case 702: case 703: {
        auto* table = static_cast<BModTable*>(entry->table.get());
        if (!entry->usesTable || table == nullptr)
            return Outcome::kFailed;
        // Id 703 passes the same checks but stores nothing: it reports kWritten, which lets
        // WriteGroups hand the finished table to the running scripts.
        if (id_ == 702) {
            const float value = value_.GetFloat();
            if (!std::isfinite(value))
                return Outcome::kRefused;
            table->values[element] = value;
        }
        return Outcome::kWritten;
    }
    case 705:
        markChanged();
        return Outcome::kWritten;
    default: {  // 706
        const uint8_t toTable = value_.GetByte();
        // Switches between curve and table. The form left behind is kept, so switching back
        // restores it with its values. A request for the form already in use, or a byte other than
        // 0 and 1, fails.
        if (toTable == 0 && entry->usesTable && entry->table != nullptr) {
            // The audio thread may switch when the other form already exists, because then nothing
            // has to be allocated.
            if (onAudioThread_ && entry->curve == nullptr)
                return Outcome::kFailed;
            if (entry->curve == nullptr)
                entry->curve = std::make_unique<BModCurve>();
            entry->usesTable = false;
        } else if (toTable == 1 && !entry->usesTable && entry->curve != nullptr) {
            if (onAudioThread_ && entry->table == nullptr)
                return Outcome::kFailed;
            if (entry->table == nullptr)
                entry->table = std::make_unique<BModTable>();
            entry->usesTable = true;
        } else {
            return Outcome::kFailed;
        }
        markChanged();
        (void)addressed;
        return Outcome::kWritten;
    }
    }
}

Outcome ParameterWriter::WriteField(BParameterTarget& t, const BParameterField& field)
{
    const bool group = t.level == BParameterLevel::kGroup;
    // Values with a conversion and unit codes leave first; what follows handles switches, raw
    // floats and integers, which take the cell's content without the conversion record.
    if (field.type == BFieldType::kFloat || (field.type == BFieldType::kInt32 && id_ == 13))
        return WriteContinuous(t, field);
    if (field.type == BFieldType::kUnitCode)
        return WriteUnitCode(t, field);

    // Bytes and switches.
    if (field.type == BFieldType::kBool || field.type == BFieldType::kByte ||
        field.type == BFieldType::kInvertedBool || field.type == BFieldType::kInvertedByte) {
        // A byte other than 0 counts as on, and byte fields then store exactly 1 or 0.
        const bool on = value_.GetByte() != 0;
        switch (field.type) {
        case BFieldType::kBool: {
            bool& stored = *static_cast<bool*>(field.pointer);
            // The old state is kept because the pan may be mirrored on a real change alone:
            // writing "on" twice would otherwise flip it back.
            const bool old = stored;
            WriteLive(stored, on);
            // Swapping the channels of a group mirrors its pan.
            if (id_ == 502 && old != on)
                t.group->pan = -t.group->pan;
            break;
        }
        case BFieldType::kByte: {
            uint8_t& stored = *static_cast<uint8_t*>(field.pointer);
            const uint8_t old = stored;
            WriteLive(stored, on ? 1 : 0);
            if (id_ == 502 && old != stored)
                t.group->pan = -t.group->pan;
            break;
        }
        // Switches the render reads while a panel writes them.
        case BFieldType::kInvertedBool: WriteLive(*static_cast<bool*>(field.pointer), !on); break;
        default: WriteLive(*static_cast<uint8_t*>(field.pointer), on ? 0 : 1); break;
        }
        // Runs after the store, so the settings are reapplied with the new switch position.
        if (id_ == 483)
            services_.ReapplyDFDSettings(t.programIndex);
        return Outcome::kWritten;
    }

    if (field.type == BFieldType::kRawFloat) {
        const float value = value_.GetFloat();
        if (!std::isfinite(value))
            return Outcome::kRefused;
        *static_cast<float*>(field.pointer) = value;
        return Outcome::kWritten;
    }

    // Integer settings.
    int32_t value = 0;
    if (!ReadInteger(value))
        return Outcome::kRefused;
    if (!CheckSetting(id_, value))
        return Outcome::kRefused;
    // Rules that a single closed range cannot express. They come before the store, so a refused
    // value leaves the field as it was.
    switch (id_) {
    case 484:
        // Accepts -1 and the numbers from 0 up to 1024 plus the bus count, minus one.
        if (!(value == -1 || (value >= 0 && value < 1024 + BInsertBus::kNumberedBusCount)))
            return Outcome::kRefused;
        break;
    case 490:
        // Accepts -1 and limits from 1 up; 0 is refused.
        if (!(value == -1 || (value >= 1 && value < BProgram::kVoiceLimitCount)))
            return Outcome::kRefused;
        break;
    case 557: case 635:
        // An empty slot is a valid choice. Among the effect types the numbers 35 and 36 are
        // refused although they may lie between the first and last type.
        if (value != BParFX::kNone && (value < BParFX::kCompressor || value > BParFX::kLastType || value == 35 ||
                                       value == 36))
            return Outcome::kRefused;
        break;
    case 558: {
        BParFX* fx = t.insertSlot;
        // SetEffectFilterType does the storing and decides which types exist, so this id returns
        // here and never reaches the store below.
        return fx != nullptr && SetEffectFilterType(*fx, value) ? Outcome::kWritten : Outcome::kRefused;
    }
    case 561:
        if (group && kind_ < 0)
            return Outcome::kFailed;
        break;
    case 667: {
        // The highest sub-type depends on the modulator's kind. Kinds other than LFO and envelope,
        // and a missing modulator, accept 0 alone.
        const int32_t kind = t.internalMod != nullptr ? t.internalMod->modulatorKind : 0;
        const int32_t last = kind == BParInternalMod::kLFO ? BParLFO::kMultiDigital
                             : kind == BParInternalMod::kEnvelope ? BParEnv::kDBD
                                                                 : 0;
        if (value < 0 || value > last)
            return Outcome::kRefused;
        break;
    }
    case 685:
        break;
    case 691:
        if (!BParExternalMod::IsValidSourceKind(value))
            return Outcome::kRefused;
        break;
    default:
        break;
    }

    // The pointer is untyped, so the field type decides the width of the store. The narrow types
    // test their limits first, as a plain cast would wrap: 65537 would end up as 1 in 16 bits.
    switch (field.type) {
    case BFieldType::kInt32: *static_cast<int32_t*>(field.pointer) = value; break;
    case BFieldType::kInt16:
        if (value < std::numeric_limits<int16_t>::min() || value > std::numeric_limits<int16_t>::max())
            return Outcome::kRefused;
        *static_cast<int16_t*>(field.pointer) = static_cast<int16_t>(value);
        break;
    case BFieldType::kUInt16:
        if (value < 0 || value > 0xFFFF)
            return Outcome::kRefused;
        *static_cast<uint16_t*>(field.pointer) = static_cast<uint16_t>(value);
        break;
    // Keeps the low eight bits and clears the rest of the field: 0x123 is stored as 0x23.
    case BFieldType::kLowByte: *static_cast<int32_t*>(field.pointer) = value & 0xFF; break;
    case BFieldType::kByteAsInt:
        if (value < 0 || value > 0xFF)
            return Outcome::kRefused;
        *static_cast<uint8_t*>(field.pointer) = static_cast<uint8_t>(value);
        break;
    case BFieldType::kIntFloat: *static_cast<float*>(field.pointer) = static_cast<float>(value); break;
    default: return Outcome::kFailed;
    }

    // What follows a stored setting.
    switch (id_) {
    case 484:
        if (group)
            t.program->UpdateBusUseMask();
        break;
    case 485:
        t.program->UpdateMidiChannelMask();
        break;
    case 534:
        if (t.group->sourceMode.sourceMode == BParSrcMode::kTimeMachine2)
            FollowUp(MakeFollowUp(kFollowPrepareMachine, t.programIndex, t.groupIndex, BParSrcMode::kTimeMachine2));
        break;
    case 544: {
        // No gaps: an entry of kind 0 followed by a used one closes up.
        BParStartCriteria* entries = t.group->startCriteria;
        // Worked example with four entries, a dash being kind kAlways: "- A - B" closes to "A - B
        // -" in the first pass and to "A B - -" in the second. The search for the next used entry
        // jumps over several empty ones at once, and finding none ends the work.
        for (int32_t i = 0; i + 1 < BGroup::kStartCriteria; ++i) {
            if (entries[i].kind != BParStartCriteria::kAlways)
                continue;
            int32_t next = i + 1;
            while (next < BGroup::kStartCriteria && entries[next].kind == BParStartCriteria::kAlways)
                ++next;
            if (next == BGroup::kStartCriteria)
                break;
            const int32_t shift = next - i;
            for (int32_t j = i; j + shift < BGroup::kStartCriteria; ++j)
                entries[j] = entries[j + shift];
            // The move leaves the last entries as duplicates of those shifted down. Setting their
            // kind to kAlways empties them; their other fields stay.
            for (int32_t j = BGroup::kStartCriteria - shift; j < BGroup::kStartCriteria; ++j)
                entries[j].kind = BParStartCriteria::kAlways;
        }
        if (value == BParStartCriteria::kOnKey)
            t.program->InitDefaultKeySwitch();
        break;
    }
    case 557: {
        BParFX* fx = t.insertSlot;
        // A filter effect that has no type yet gets type 45, while one chosen earlier is kept.
        if (fx != nullptr && (value == BParFX::kFilter || value == BParFX::kDIVOVA) && fx->filter.filterType == 0)
            SetEffectFilterType(*fx, 45);
        break;
    }
    case 606: {
        BParFXSurroundPanner& panner = t.insertSlot->surroundPanner;
        // The preset fills the speaker positions for the panner's present speaker count, and the
        // engine is then told of the same layout value.
        BParFXSurroundPanner::LoadSpeakerPreset(panner.speakers, panner.speakerCount, value);
        services_.ReconfigureSpeakerLayout(value);
        break;
    }
    case 691: {
        BParExternalMod* m = t.externalMod;
        // The class follows the source kind: 0 means no class, anything else a source. It is set
        // before the sources are updated, and so is the new identifier.
        m->sourceClass = value != 0 ? BParExternalMod::kSource : BParExternalMod::kNoClass;
        FreshIdentifier(t);
        services_.UpdateExternalSources(t.programIndex);
        break;
    }
    case 692:
        FreshIdentifier(t);
        services_.UpdateExternalSources(t.programIndex);
        break;
    case 693:
        FreshIdentifier(t);
        break;
    default:
        break;
    }
    return Outcome::kWritten;
}

// Sets the note unit of a synced value. Id 532 is special because its code 22 is the speed lock
// and no note value.
Outcome ParameterWriter::WriteUnitCode(BParameterTarget& t, const BParameterField& field)
{
    int32_t code = 0;
    if (!ReadInteger(code))
        return Outcome::kRefused;
    BNoteValue& nv = *field.noteValue;
    float& stored = *field.syncedValue;
    if (id_ == 532) {
        BParSrcMode& source = t.group->sourceMode;
        if (!IsMachineMode(source.sourceMode))
            return Outcome::kFailed;
        // Tested before the range check, since 22 is a command here. Locking twice changes nothing
        // and counts as written.
        if (code == 22) {
            if (source.speedLock)
                return Outcome::kWritten;
            // The speed hands its length in beats to the zones, which are
            // scaled to last that long; the speed itself becomes 1.
            const float beats = source.speed * (nv.synced ? nv.unit : 1.0f);
            FollowUp(MakeFollowUp(kFollowSpeedLock, t.programIndex, t.groupIndex, std::bit_cast<int32_t>(beats)));
            source.speed = 1.0f;
            nv.synced = false;
            source.speedLock = true;
            services_.RefreshTempoValues();
            return Outcome::kWritten;
        }
        if (code < 0 || code > BNoteValue::kLastCode)
            return Outcome::kRefused;
        // Choosing an ordinary unit ends the lock. The reference length is brought up to date
        // before ChangeUnitCode gets the stored value to convert.
        source.speedLock = false;
        source.speedSync.referenceLength = GetGroupReferenceLength(engine_, t.programIndex, t.groupIndex);
        nv.ChangeUnitCode(code, stored);
        return Outcome::kWritten;
    }
    if (code < 0 || code > BNoteValue::kLastCode)
        return Outcome::kRefused;
    nv.ChangeUnitCode(code, stored);
    if (id_ == 669 || id_ == 672 || (id_ >= 674 && id_ <= 679) || id_ == 688)
        services_.RefreshTempoValues();
    return Outcome::kWritten;
}

Outcome ParameterWriter::WriteContinuous(BParameterTarget& t, const BParameterField& field)
{
    const bool group = t.level == BParameterLevel::kGroup;
    BParFX* fx = t.insertSlot;

    // Taken before the conversion, so a speed is converted against the group's present length and
    // not an older one.
    if (id_ == 9)
        t.group->sourceMode.speedSync.referenceLength =
            GetGroupReferenceLength(engine_, t.programIndex, t.groupIndex);

    float x = 0.0f;
    // Typed text for these three ids cannot be turned into the stored form from the text alone: it
    // depends on the filter in the slot or on an option of the effect.
    if (kind_ == kValueText && (id_ == 25 || id_ == 234 || id_ == 235)) {
        const char* text = value_.GetText();
        if (text == nullptr)
            return Outcome::kRefused;
        if (id_ == 25) {
            // The running filter reads the typed cutoff in its own scale.
            x = ParseFilterCutoffText(engine_, t.programIndex, t.groupIndex, t.chain.selector - 3, t.slotIndex,
                                      text);
            // A result of 0 is ambiguous: it may be typed or come from unreadable text. It is
            // accepted when the text begins with a digit 0 or a minus sign, so "abc" is refused
            // and "0" is stored.
            if (x == 0.0f && text[0] != '0' && text[0] != '-')
                return Outcome::kRefused;
        } else if (id_ == 234 && field.noteValue != nullptr && field.noteValue->synced) {
            if (!record_.ToStored(value_, field.noteValue, x))
                return Outcome::kRefused;
        } else {
            float hertz = 0.0f;
            // The descriptor reads the text first, units included; if it cannot, a bare leading
            // number is accepted as hertz.
            if (!ParameterDescriptorTable::Get(id_).FromText(text, hertz)) {
                double number = 0.0;
                if (std::sscanf(text, "%lf", &number) != 1 || !std::isfinite(number))
                    return Outcome::kRefused;
                hertz = static_cast<float>(number);
            }
            // The option changes the range of the effect, so the same frequency has a different
            // stored value with it on.
            const bool wide = fx != nullptr && fx->spirale.option616;
            x = BParFXSpirale::StoredFromHertz(id_, hertz, wide);
        }
    } else {
        // Works on a copy because the caller's cell is constant and serves the other groups of the
        // same write too; adding to it directly would shift the value once more for each group.
        BParameterCell cell = value_;
        if (id_ == 210 && (kind_ == kValuePlain || kind_ == kValueNormalized))
            cell.SetFloat(value_.GetFloat() + 0.000001f);
        if (!record_.ToStored(cell, field.noteValue, x))
            return Outcome::kRefused;
    }

    switch (id_) {
    // Adding 0.5 before the cut rounds to the nearest whole number: 2.6 becomes 3.1 and is stored
    // as 3.
    case 13:
        *static_cast<int32_t*>(field.pointer) = static_cast<int32_t>(x + 0.5f);
        return Outcome::kWritten;
    // Octaves back to a ratio: 1 is stored as 2.0 and -1 as 0.5, the reverse of the logarithm in
    // ReadContinuous.
    case 413:
        *static_cast<float*>(field.pointer) = std::exp2(x);
        break;
    case 295:
        if (!group)
            return Outcome::kNoRule;
        // One parameter stands for both levels, so the pair is set to the same value. This happens
        // in a group; other levels have no rule for the id.
        fx->sendLevels.values[0] = x;
        fx->sendLevels.values[1] = x;
        return Outcome::kWritten;
    default:
        *static_cast<float*>(field.pointer) = x;
        break;
    }

    // Values derived from the stored one are renewed here, after the store; earlier they would be
    // computed from the old number.
    switch (id_) {
    case 158:
        // A group's lo-fi takes no bit depth above 15 (the stored value is
        // the depth in sixteenths): such a depth, which the knob shows as
        // "off", is stored as full depth, the reduction off. A 0 would crush
        // the sound to one bit.
        if (group && x * 16.0f > 15.0f)
            *static_cast<float*>(field.pointer) = 1.0f;
        break;
    case 239:
        fx->spirale.UpdateNotchCount();
        break;
    case 246:
        fx->zephlan.UpdatePitchStep();
        break;
    case 411:
    case 413:
        // Counts up for group writes of these two ids, so that whoever compares the counter
        // notices that something has changed.
        if (group)
            ++t.program->changeCounter;
        break;
    default:
        break;
    }
    // Raised after the store. WriteChainLevel has cleared the flag just before, so at that level
    // it tells whether this very write asked for a reset.
    if (id_ >= 296 && id_ <= 303 && fx != nullptr)
        fx->resetPending = true;
    return Outcome::kWritten;
}

} // namespace

// The public entry for all writes. Refused ids and a null value end here, before a writer exists
// and before the last-touched record changes. The composite ids call it again for their two parts.
int32_t BEngine::SetEngineParameter(int32_t programIndex, int32_t id, int32_t valueKind, const BParameterCell* value,
                                    int32_t slotIndex, int32_t groupIndex, int32_t genericIndex, bool singleObject,
                                    bool callerExcluded, bool refreshEffects, bool streaming)
{
    if (IsParameterIdRefused(id))
        return kParameterWriteRefusedId;
    if (value == nullptr)
        return kParameterWriteValueRefused;
    ParameterWriter writer(*this, id, valueKind, *value, singleObject, callerExcluded, refreshEffects, streaming);
    const int32_t result = writer.Write(programIndex, slotIndex, groupIndex, genericIndex);
    // The other panels follow the value on their next tick; 708 only reports a touch.
    if (result == kParameterWriteDone && id != 708)
        MarkParameterChanged(programIndex, id);
    return result;
}

void BEngine::UpdateSlotState(int32_t index, bool single, bool value)
{
    BBank* rack = GetRack();
    if (rack == nullptr)
        return;
    // With single set, the index names one program; otherwise it names a rack slot, and each
    // program in it gets the same mark.
    if (single) {
        if (BProgram* program = rack->GetProgram(index))
            program->modified = value ? 1 : 0;
    } else if (BProgramContainer* slot = rack->GetSlot(index)) {
        for (int32_t entry = 0; entry < BProgramContainer::kProgramCount; ++entry) {
            if (BProgram* program = slot->GetProgram(entry))
                program->modified = value ? 1 : 0;
        }
    }
    // A negative index together with false means the whole rack: the modified mark is cleared on
    // each program. A negative index with true does not reach this loop.
    if (index < 0 && !value) {
        for (int32_t i = 0; i < BBank::kProgramIndexCount; ++i) {
            if (BProgram* program = rack->GetProgram(i))
                program->modified = 0;
        }
    }
}

void BEngine::SetBankCurrentProgram(int32_t slot, int16_t position)
{
    BBank* rack = GetRack();
    BProgramContainer* container = rack != nullptr ? rack->GetSlot(slot) : nullptr;
    // Only a bank has a current program.
    if (container == nullptr || container->slotKind != BProgramContainer::kKindBank)
        return;
    // A position outside the slot's programs is ignored, which also makes the cast to an unsigned
    // number exact.
    if (position < 0 || position >= BProgramContainer::kProgramCount)
        return;
    container->value = static_cast<uint16_t>(position);
}

// Runs the work that FollowUp put into a record, either at once or when the editing thread drains
// the queue. It may therefore wait for locks and allocate. Records of another kind are left alone.
void BEngine::RunParameterFollowUp(const BEngineNotification& record)
{
    if (record.kind != BEngineNotification::kParameterFollowUp)
        return;
    BEngineServices& services = GetServices();
    const int32_t programIndex = record.about[0];
    const int32_t groupIndex = record.about[2];
    switch (record.about[1]) {
    case kFollowSourceMode: {
        BProgram* program = GetProgram(programIndex);
        // The program may be gone by the time a queued record is run. The test stands before
        // SetBusy, so the busy state is not left raised.
        if (program == nullptr)
            return;
        const int32_t flags = record.about[3];
        const bool singleObject = (flags & kFollowSingleObject) != 0;
        services.SetBusy(true);
        // The slot's samples are brought up to date before the groups below are prepared. It is
        // done once for the whole range, and only if some group entered or left streaming.
        if ((flags & kFollowDfdChanged) != 0)
            services.UpdateSlotWithProgress(programIndex, groupIndex, !singleObject, (flags & kFollowStreaming) != 0);
        // The written range: the addressed group, and the selected ones unless
        // the write was for one object.
        for (int32_t index = 0; index < program->GetGroupCount(); ++index) {
            BGroup* group = program->GetGroup(index);
            if (group == nullptr || (index != groupIndex && (singleObject || group->selectedForEdit == 0)))
                continue;
            // Modulation aimed at parameters the new mode lacks would reach
            // whatever takes their place: it goes, blocks freed under the edit lock.
            if (group->leftMachineMode != 0) {
                // The edit lock is taken before the group's lock, and that order has to stay the
                // same wherever both are needed, or two threads could block each other.
                EditLock edit(*this, BBank::SlotOfProgram(programIndex));
                group->leftMachineMode = 0;
                std::lock_guard<std::recursive_mutex> lock(group->GetLock());
                // Judged by the mode the group has now: moving from one machine mode to another
                // removes the smaller set of part targets, leaving machine modes altogether
                // removes the source-mode targets. The automation lists are rebuilt when something
                // was really removed.
                const bool machine = IsMachineMode(group->sourceMode.sourceMode);
                if (group->RemoveModulationTargets(-1, machine ? BGroup::kSourceModePartTargets
                                                               : BGroup::kSourceModeTargets) > 0)
                    RebuildAutomationLists(BBank::SlotOfProgram(programIndex));
            }
            std::lock_guard<std::recursive_mutex> lock(group->GetLock());
            BParSrcMode& source = group->sourceMode;
            services.PrepareSourceMachine(*this, programIndex, index, source.sourceMode);
            // Read after the machine has been prepared. Modes outside 1, 3, 5, 6 and 9 cannot hold
            // a speed lock, so a lock carried over from the old mode is dropped.
            const int32_t mode = source.sourceMode;
            if (mode != 1 && mode != 3 && mode != 5 && mode != 6 && mode != 9)
                source.speedLock = false;
            // Comes last for the group, so the modulation is built from the prepared machine and
            // the final lock state. The false says that this is not the audio thread.
            services.RebuildGroupModulation(*group, false, (flags & kFollowCallerExcluded) == 0);
        }
        services.SetBusy(false);
        // A beat machine's slice sequence comes and goes with the mode; the
        // scripts recompile only when their generated texts change.
        UpdateScripts(programIndex);
        break;
    }
    case kFollowMachineState: services.RebuildMachineState(*this, programIndex); break;
    case kFollowScripts: services.RecompileScripts(programIndex); break;
    case kFollowPrepareMachine:
        services.PrepareSourceMachine(*this, programIndex, groupIndex, record.about[3]);
        break;
    case kFollowSpeedLock:
        // The beats were packed as float bits into an integer slot by WriteUnitCode; bit_cast
        // restores exactly that float, where a numeric cast would give a wrong length.
        services.LockSpeedToZones(programIndex, groupIndex, std::bit_cast<float>(record.about[3]));
        break;
    default: break;
    }
}
