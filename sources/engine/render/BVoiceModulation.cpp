// The voice's modulators inside the voice render: each renders one value per
// 32 frames and writes them into the thread's slot table through its target
// entries; the pitch, volume, pan, loop and play-position stages read the
// slots back. Slots count only under the current voice stamp, so nothing is
// cleared between voices.

#include "engine/render/BVoiceRenderer.h"
#include "engine/sync/LiveValue.h"
#include "engine/machines/BWavetableMachine.h"
#include "engine/modulation/BArp32Step.h"
#include "engine/units/BContMod.h"
#include "engine/modulation/BContModTargetPass.h"
#include "engine/modulation/BEnvFollowA.h"
#include "engine/modulation/BEnvelopeAHDSR.h"
#include "engine/modulation/BEnvelopeDBD.h"
#include "engine/modulation/BEnvelopeZQ3.h"
#include "engine/modulation/ModulatorAnswers.h"
#include "engine/units/ModulationEditStamp.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BModuleSlot.h"
#include "engine/patch/BSample.h"
#include "engine/patch/BZone.h"
#include "engine/renderdata/BVoice.h"
#include "engine/processing/EffectModulationInputs.h"
#include "engine/processing/LfoVoiceInputs.h"
#include "engine/renderdata/VoiceBufferOps.h"
#include "engine/units/BRenderThreadArea.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace {

constexpr int32_t kPlayPositionTarget = 166;
constexpr int32_t kFirstEntryIntensityTarget = 207;
constexpr int32_t kLastEntryIntensityTarget = 222;
// Modulators whose own parameters take inputs from other modulators.
constexpr uint32_t kInputCapabilities = BContMod::kLfoInputs | BContMod::kEnvelopeInputs |
                                        BContMod::kStepValueInputs | BContMod::kFrequencyInput |
                                        BContMod::kMultiStage;
// Inputs of the kinds that are not envelopes, which find their rows
// themselves.
constexpr uint32_t kNonEnvelopeInputs = BContMod::kLfoInputs | BContMod::kStepValueInputs | BContMod::kFrequencyInput;
// The targets envelopes read as inputs.
constexpr int32_t kFirstEnvelopeInputTarget = 174;
constexpr int32_t kLastEnvelopeInputTarget = 203;

// The envelope parameters other modulators can drive, in the order of the
// envelopes' inputs.
constexpr int32_t kAhdsrInputTargets[] = {174, 175, 176, 179, 177};
constexpr int32_t kDbdInputTargets[] = {181, 182, 184};
static_assert(std::size(kAhdsrInputTargets) == BEnvelopeAHDSR::kEnd);
static_assert(std::size(kDbdInputTargets) == BEnvelopeDBD::kInputCount);

// A stage time as the normalized value whose input would give it back:
// the inverse of the envelopes' 2 x k^v - 2 milliseconds. `rate` is the
// envelope's control rate, so ticks over it are seconds as frames over the
// sample rate are.
float EnvelopeTimeBase(int32_t ticks, float rate, float perLog)
{
    if (!(rate > 0.0f))
        return 0.0f;
    const float ms = float(ticks) * 999.99994f / rate;
    return std::clamp((std::log(ms + 2.0f) - 0.6931472f) * perLog, 0.0f, 1.0f);
}

// The slot table of one voice render seen as the destinations of a target
// pass.
class VoiceSlotDestinations final : public BModDestinations {
public:
    VoiceSlotDestinations(const BVoiceRenderer& voices, BRenderThreadArea& area, const BVoice& voice, uint32_t stamp,
                          bool repeatsTick)
        : voices_(voices), area_(area), voice_(voice), stamp_(stamp), repeatsTick_(repeatsTick)
    {
    }

    float* FindWritten(int32_t destination, bool& constant) override
    {
        BModSlot* slot = SlotOf(destination);
        if (slot == nullptr || slot->stamp != stamp_ || slot->buffer == nullptr)
            return nullptr;
        constant = slot->constant != 0;
        return slot->buffer;
    }

    void SetConstant(int32_t destination, bool constant) override
    {
        if (BModSlot* slot = SlotOf(destination))
            slot->constant = constant ? 1 : 0;
    }

    float* StartRow(int32_t destination, bool constant) override
    {
        BModSlot* slot = SlotOf(destination);
        float* buffer = slot != nullptr ? area_.TakeModBuffer() : nullptr;
        if (buffer != nullptr) {
            *slot = BModSlot{buffer, stamp_, static_cast<uint8_t>(constant ? 1 : 0)};
            envelopeInputRows_ |= static_cast<uint32_t>(destination - kFirstEnvelopeInputTarget * kSubSlots) <
                                  static_cast<uint32_t>((kLastEnvelopeInputTarget + 1 - kFirstEnvelopeInputTarget) *
                                                        kSubSlots);
        }
        return buffer;
    }

    // Whether this render wrote a row an envelope could read as an input:
    // only this render writes rows under its stamp.
    bool HasEnvelopeInputRows() const { return envelopeInputRows_; }

    float GetBaseValue(int32_t targetId, int32_t subSlot) override
    {
        return voices_.GetTargetBaseValue(voice_, targetId, subSlot);
    }

    int32_t GetModulatorTargetCount(int32_t slot) override
    {
        const BContMod* module = BVoiceRenderer::FindVoiceModule(voice_, slot);
        return module != nullptr ? module->GetTargetCount() : 0;
    }

    float* GetSpareRow() override { return area_.spareControlValues; }
    bool RepeatsTickInProgress() const override { return repeatsTick_; }

private:
    BModSlot* SlotOf(int32_t destination)
    {
        if (destination < 0 || destination >= BModSlotTable::kTargets * BModSlotTable::kSubSlots)
            return nullptr;
        return &area_.modSlots.slots[destination];
    }

    static constexpr int32_t kSubSlots = BModSlotTable::kSubSlots;

    const BVoiceRenderer& voices_;
    BRenderThreadArea& area_;
    const BVoice& voice_;
    uint32_t stamp_;
    bool repeatsTick_;
    bool envelopeInputRows_ = false;
};

// Points each input of the envelope at the row `find` gives (null when
// none) and answers whether any is wired.
template <class Find>
bool WireEnvelopeInputs(BEnvelopeBase& envelope, const Find& find)
{
    bool wired = false;
    const auto connect = [&](const float*& input, int32_t target) {
        input = find(target);
        wired = wired || input != nullptr;
    };
    if ((envelope.kind & BEnvelopeBase::kAHDSR) != 0) {
        auto& ahdsr = static_cast<BEnvelopeAHDSR&>(envelope);
        for (int32_t i = 0; i < BEnvelopeAHDSR::kEnd; ++i)
            connect(ahdsr.inputs[i], kAhdsrInputTargets[i]);
    } else if ((envelope.kind & BEnvelopeBase::kDBD) != 0) {
        auto& dbd = static_cast<BEnvelopeDBD&>(envelope);
        for (int32_t i = 0; i < BEnvelopeDBD::kInputCount; ++i)
            connect(dbd.inputs[i], kDbdInputTargets[i]);
    } else if ((envelope.kind & BEnvelopeBase::kZQ3) != 0) {
        auto& zq3 = static_cast<BEnvelopeZQ3&>(envelope);
        for (int32_t i = 0; i < BEnvelopeZQ3::kInputStages; ++i) {
            connect(zq3.levelInputs[i], BEnvelopeZQ3::kFirstLevelTarget + i);
            connect(zq3.timeInputs[i], BEnvelopeZQ3::kFirstTimeTarget + i);
        }
        zq3.hasInputs = wired ? 1 : 0;
    }
    return wired;
}

// An envelope's inputs are read only while it restarts or releases.
BEnvelopeBase* EnvelopeReadingInputs(BContMod& module)
{
    BEnvelopeBase* envelope = module.AsEnvelope();
    return envelope != nullptr && (envelope->refreshMask & envelope->pending) != 0 ? envelope : nullptr;
}

// The group's committed modulator in `slot`, null when there is none.
const BContMod* GroupModulator(const BVoice& voice, int32_t slot)
{
    if (voice.group == nullptr || slot < 0 || slot >= BGroup::kModulatorSlots)
        return nullptr;
    const BModuleSlot& instance = voice.group->modulatorInstances[slot];
    return instance.IsLive() ? dynamic_cast<const BContMod*>(instance.object) : nullptr;
}

bool FollowsAudio(const BContMod* module)
{
    return module != nullptr && (module->capabilityFlags & BContMod::kNeedsVoiceAudio) != 0;
}

uint32_t ReadWord(const float* words, int32_t index)
{
    uint32_t value = 0;
    std::memcpy(&value, &words[index], sizeof value);
    return value;
}

void WriteWord(float* words, int32_t index, uint32_t value) { std::memcpy(&words[index], &value, sizeof value); }

// The voice's ticks fall every 32 frames of its own audio: a render that
// starts inside a period (at `phase`, 0..31) first repeats the tick in
// progress and renders only the ticks whose periods start inside it; the
// last period reaches `padding` frames past the render.
struct ControlTicks {
    ControlTicks(int32_t phase, int32_t frames)
        : carried(phase != 0 ? 1 : 0), count(ControlValueCount(phase, frames)), fresh(count - carried),
          padding((32 - ((phase + frames) & 31)) & 31)
    {
    }
    int32_t carried;
    int32_t count;
    int32_t fresh;
    int32_t padding;
};

// One voice render's frames and ticks, as the modulators' values need them.
struct ModulatorBlock {
    BRenderThreadArea& area;
    uint32_t blockStamp;
    int32_t startOffset;
    int32_t frames;
    ControlTicks ticks;
};

// The values of a modulator that renders, shares its group's output or holds
// from the next tick on, and whether they are one value throughout. Out of
// line: most modulators of most blocks hold, and the held path keeps its
// registers.
[[gnu::noinline]] const float* ModulatorValues(const ModulatorBlock& block, BContMod& module, int32_t m, bool shared,
                                               bool renders, float held, bool& constant)
{
    BRenderThreadArea& area = block.area;
    const int32_t carried = block.ticks.carried;
    const int32_t n = block.ticks.count;
    const int32_t fresh = block.ticks.fresh;
    const auto renderInto = [&](float* values) {
        if (carried != 0)
            values[0] = module.lastOutput;
        if (fresh > 0)
            module.Render(values + carried, fresh);
    };
    if (shared) {
        // The first voice of the block renders for the group; the others
        // take its values and its phase.
        BContMod* master = module.prototype;
        float* words = module.sharedBuffer;
        const auto last = static_cast<int32_t>(ReadWord(words, BContMod::kSharedCountWord));
        constant = false;
        if (ReadWord(words, BContMod::kSharedStampWord) == block.blockStamp && last > 0) {
            const float* output = words + (last - n);
            if (last < n) {
                // A voice whose ticks fall otherwise needs more values than
                // were rendered: its tick in progress keeps its own value,
                // and the rendered ones end where its render ends.
                float* values = area.moduleOutputs[m];
                std::fill(values, values + (n - last), module.lastOutput);
                std::copy(words, words + last, values + (n - last));
                output = values;
            }
            module.CopyPhaseState(*master);
            return output;
        }
        // Between notes nothing rendered the group's output: it runs on
        // over the frames since its last render, to the nearest tick.
        const uint32_t start = block.blockStamp + static_cast<uint32_t>(block.startOffset);
        const uint32_t gap = start - ReadWord(words, BContMod::kSharedEndWord);
        if (last > 0 && gap != 0 && gap < 0x80000000u)
            module.SyncToTime((gap + 16) >> 5);
        renderInto(words);
        master->CopyPhaseState(module);
        WriteWord(words, BContMod::kSharedCountWord, static_cast<uint32_t>(n));
        WriteWord(words, BContMod::kSharedStampWord, block.blockStamp);
        WriteWord(words, BContMod::kSharedEndWord, start + static_cast<uint32_t>(block.frames));
        return words;
    }
    float* values = area.moduleOutputs[m];
    if (renders) {
        renderInto(values);
        // Whether what was just rendered is one value throughout.
        constant = fresh == 0 || (module.IsOutputConstantHeld() && (carried == 0 || values[0] == values[1]));
        return values;
    }
    // Held from the next tick on: the tick in progress keeps its value.
    values[0] = module.lastOutput;
    std::fill(values + 1, values + n, held);
    constant = fresh == 0;
    return values;
}

// How a modulator stands against its last pass: idle as it was (nothing to
// write), held at the value that pass read with nothing it reads moved (its
// rows as that pass wrote them), or doing otherwise. One that holds takes its
// set-up for this render: its padding, and no envelope inputs unless they
// are known to be unwired already.
enum class HeldReplay { kSkip, kWrite, kStop };

[[gnu::always_inline]] inline HeldReplay ReplayOf(const BVoice& voice, BContMod& module, uint32_t editStamp,
                                                  int32_t padding, bool inputsUnwired)
{
    if (module.replayStamp != editStamp)
        return HeldReplay::kStop;
    const bool idle = module.disabled != 0 || !modulator_answers::ShouldRun(module);
    if (module.replayKind == BContMod::kReplayIdle && idle)
        return HeldReplay::kSkip;
    if (module.replayKind != BContMod::kReplayHeld || idle || module.stateCopied != 0 ||
        !modulator_answers::IsOutputConstant(module))
        return HeldReplay::kStop;
    const BContMod* master = module.prototype;
    if (module.sharedBuffer != nullptr && master != nullptr && master->sharedOutput != 0 && voice.group != nullptr &&
        voice.lane == voice.group->sharedLane)
        return HeldReplay::kStop;
    const float held = modulator_answers::GetConstantOutput(module);
    if (!(module.lastOutput == held) || contmod_pass::ValueBits(module.lastOutput) != contmod_pass::ValueBits(held))
        return HeldReplay::kStop;
    if (!inputsUnwired && (module.capabilityFlags & BContMod::kEnvelopeInputs) != 0)
        if (BEnvelopeBase* envelope = EnvelopeReadingInputs(module))
            WireEnvelopeInputs(*envelope, [](int32_t) -> const float* { return nullptr; });
    module.blockPadding = padding;
    return HeldReplay::kWrite;
}

// Writes again the rows of the voice's modulators from the first on while
// each holds as in the last pass: idle as it was, or held at the value that
// pass read, neither rendering, sharing nor reading inputs (a held pass that
// changed nothing is recorded only for those). Answers the first modulator
// that does otherwise; their records stay as they are.
template <class Destinations>
int32_t ReplayHeldModulators(BVoice& voice, int32_t count, uint32_t editStamp, int32_t padding, int32_t n,
                             Destinations& destinations)
{
    int32_t m = 0;
    for (; m < count; ++m) {
        BContMod* module = voice.modules[m];
        if (module == nullptr)
            continue;
        const HeldReplay replay = ReplayOf(voice, *module, editStamp, padding, false);
        if (replay == HeldReplay::kStop)
            break;
        if (replay == HeldReplay::kWrite)
            module->ReplayHeldPass(n, destinations);
    }
    return m;
}

// A render where every modulator replayed writes what the next one would
// write while they all hold so: the rows the held modulators' entries
// wrote, each with its final value, in the order they were started. More
// rows than the record holds are left to the replay.
void RecordHeldRows(const BRenderThreadArea& area, BVoice& voice, int32_t count, uint32_t voiceStamp,
                    uint32_t editStamp)
{
    HeldModulatorRows& rows = voice.heldRows;
    rows.count = 0;
    rows.constantRows = 0;
    rows.editStamp = editStamp;
    rows.signalled = true;
    for (int32_t m = 0; m < count; ++m) {
        BContMod* module = voice.modules[m];
        if (module == nullptr)
            continue;
        // An external source's answers read its value, countdown, kind and
        // release; a sustain's its stage, release and level: only a pass, an
        // edit, a sync, a note-off or a new value move them. Other kinds, and
        // shared outputs (the lane moves with other voices), ask each render.
        rows.signalled = rows.signalled && module->sharedBuffer == nullptr &&
                         (module->answerKind == BContMod::kExternalAnswers ||
                          module->answerKind == BContMod::kAhdsrAnswers);
        if (module->replayKind != BContMod::kReplayHeld)
            continue;
        BContModTargetSpan span;
        module->GetTargets(span);
        for (int32_t b = 0; b < span.count; ++b) {
            const BContModTarget& entry = span.entries[b];
            const int32_t destination = entry.evaluatedRow;
            if (entry.targetId == 0 || destination < 0 ||
                destination >= BModSlotTable::kTargets * BModSlotTable::kSubSlots)
                continue;
            const BModSlot& slot = area.modSlots.slots[destination];
            if (slot.stamp != voiceStamp || slot.buffer == nullptr ||
                std::find(rows.destinations, rows.destinations + rows.count, destination) !=
                    rows.destinations + rows.count)
                continue;
            if (rows.count == HeldModulatorRows::kRows) {
                rows.count = HeldModulatorRows::kTooMany;
                return;
            }
            rows.destinations[rows.count] = static_cast<uint16_t>(destination);
            rows.values[rows.count] = slot.buffer[0];
            rows.constantRows |= static_cast<uint8_t>((slot.constant != 0 ? 1u : 0u) << rows.count);
            ++rows.count;
        }
    }
}

// A row takes its values four at a time.
static_assert(BRenderThreadArea::kControlValues + 3 <= BRenderThreadArea::kFrames);

// Row k of the record written into the slot table with its value in the
// render's `n` values (at least one), when the record holds that many rows.
template <int32_t K>
[[gnu::always_inline]] inline void WriteRow(BRenderThreadArea& area, const HeldModulatorRows& rows, int32_t count,
                                            uint32_t voiceStamp, int32_t n)
{
    if (K >= count)
        return;
    float* buffer = area.modBufferPool[K];
    const float value = rows.values[K];
    area.modSlots.slots[rows.destinations[K]] =
        BModSlot{buffer, voiceStamp, static_cast<uint8_t>((rows.constantRows >> K) & 1u)};
    // Four values a step: nothing reads a row past the render's values.
    const auto fill = [&](int32_t j) {
        buffer[j] = value;
        buffer[j + 1] = value;
        buffer[j + 2] = value;
        buffer[j + 3] = value;
    };
    fill(0);
    for (int32_t j = 4; j < n; j += 4) [[unlikely]]
        fill(j);
}

// The recorded rows written into the slot table for a render of `frames`,
// each row on its own: a record holds only a few.
[[gnu::always_inline]] inline void WriteRows(BRenderThreadArea& area, const BVoice& voice, uint32_t voiceStamp,
                                             int32_t frames)
{
    const auto n = static_cast<int32_t>((static_cast<uint32_t>(area.controlPhase) + static_cast<uint32_t>(frames) + 31u) >> 5);
    const HeldModulatorRows& rows = voice.heldRows;
    const int32_t count = rows.count;
    static_assert(HeldModulatorRows::kRows == 3);
    WriteRow<0>(area, rows, count, voiceStamp, n);
    WriteRow<1>(area, rows, count, voiceStamp, n);
    WriteRow<2>(area, rows, count, voiceStamp, n);
    area.nextModBuffer = count;
}

// The recorded rows written again, when every modulator still holds as it
// did; false, having written no row, when one does otherwise.
bool WriteRecordedRows(BRenderThreadArea& area, BVoice& voice, uint32_t editStamp, uint32_t voiceStamp,
                       int32_t frames)
{
    const auto phase = static_cast<uint32_t>(area.controlPhase);
    const auto padding = static_cast<int32_t>((32u - ((phase + static_cast<uint32_t>(frames)) & 31u)) & 31u);
    const int32_t count = std::min<int32_t>(voice.moduleCount, BVoice::kMaxModules);
    // The replay that recorded the rows left every envelope's inputs
    // unwired, and only a render that runs a pass wires them: that render
    // forgets the record.
    for (int32_t m = 0; m < count; ++m)
        if (BContMod* module = voice.modules[m];
            module != nullptr && ReplayOf(voice, *module, editStamp, padding, true) == HeldReplay::kStop)
            return false;
    WriteRows(area, voice, voiceStamp, frames);
    return true;
}

} // namespace

const BContMod* BVoiceRenderer::FindVoiceModule(const BVoice& voice, int32_t moduleId)
{
    if (moduleId < 0 || moduleId >= BVoice::kMaxModules)
        return nullptr;
    const int32_t count = std::min<int32_t>(voice.moduleCount, BVoice::kMaxModules);
    for (int32_t m = 0; m < count; ++m)
        if (voice.moduleIds[m] == moduleId)
            return voice.modules[m];
    return nullptr;
}

void BVoiceRenderer::RenderVoiceModulators(BRenderThreadArea& area, uint32_t blockStamp, uint32_t voiceStamp,
                                    BVoice& voice, int32_t frames, int32_t startOffset)
{
    area.nextModBuffer = 0;
    area.sampleStartApplied = false;
    area.audioFedModulators = false;
    area.modulatorsHeld = false;
    area.controlPhase = voice.controlPhase & 31;
    if (voice.isPreview || frames <= 0)
        return;
    frames = std::min(frames, BRenderThreadArea::kFrames);
    const uint32_t editStamp = modulation_edits::CurrentStamp();
    // Signalled rows under the same edit stamp hold as recorded, and no
    // modulator is asked (the padding they would take is read only by the
    // audio-fed kinds). The rest is out of line, so that this path saves no
    // registers.
    if (const HeldModulatorRows& held = voice.heldRows;
        !held.IsKnown() || !held.signalled || held.editStamp != editStamp) {
        RenderModulatorsAsking(area, blockStamp, voiceStamp, voice, frames, startOffset, editStamp);
        return;
    }
    WriteRows(area, voice, voiceStamp, frames);
    area.modulatorsHeld = true;
    if (&voice == followedVoice_)
        RecordModulation(area, voice, voiceStamp);
}

[[gnu::noinline]] void BVoiceRenderer::RenderModulatorsAsking(BRenderThreadArea& area, uint32_t blockStamp,
                                                              uint32_t voiceStamp, BVoice& voice, int32_t frames,
                                                              int32_t startOffset, uint32_t editStamp)
{
    // A voice whose modulators all hold as they did writes the rows they
    // wrote again; the passes, out of line so that this path keeps few
    // registers, run when one moves.
    if (voice.heldRows.IsKnown() && WriteRecordedRows(area, voice, editStamp, voiceStamp, frames))
        area.modulatorsHeld = true;
    else
        RunModulatorPasses(area, blockStamp, voiceStamp, voice, frames, startOffset, editStamp);
    if (&voice == followedVoice_)
        RecordModulation(area, voice, voiceStamp);
}

[[gnu::noinline]] void BVoiceRenderer::RunModulatorPasses(BRenderThreadArea& area, uint32_t blockStamp,
                                                          uint32_t voiceStamp, BVoice& voice, int32_t frames,
                                                          int32_t startOffset, uint32_t editStamp)
{
    const ModulatorBlock block{area, blockStamp, startOffset, frames, ControlTicks(area.controlPhase, frames)};
    const int32_t carried = block.ticks.carried;
    const int32_t n = block.ticks.count;
    const int32_t padding = block.ticks.padding;
    const int32_t count = std::min<int32_t>(voice.moduleCount, BVoice::kMaxModules);
    VoiceSlotDestinations destinations(*this, area, voice, voiceStamp, block.ticks.carried != 0);
    // A held modulator writes what its last pass wrote while nothing it reads
    // moved: no edit since, its held value the same, and every modulator
    // before it doing what it did then. The rest record whether the next
    // render may replay them: `settled` while every earlier one may.
    const int32_t replayed = ReplayHeldModulators(voice, count, editStamp, padding, n, destinations);
    if (replayed < count)
        voice.heldRows.Forget();
    else if (!voice.heldRows.IsRecorded())
        RecordHeldRows(area, voice, count, voiceStamp, editStamp);
    bool settled = true;
    for (int32_t m = replayed; m < count; ++m) {
        BContMod* module = voice.modules[m];
        if (module == nullptr)
            continue;
        const auto note = [&](uint8_t kind) {
            settled = settled && kind != BContMod::kReplayNone;
            module->replayKind = settled ? kind : BContMod::kReplayNone;
            module->replayStamp = editStamp;
        };
        if (module->disabled != 0 || !modulator_answers::ShouldRun(*module)) {
            note(BContMod::kReplayIdle);
            continue;
        }
        const uint32_t capabilities = module->capabilityFlags;
        // Most modulators have none of these: one test passes them.
        if ((capabilities & (BContMod::kZoneEnvelope | BContMod::kNeedsVoiceAudio)) != 0) {
            note(BContMod::kReplayNone);
            // Zone envelopes play only once bound to their zone's envelope data.
            if ((capabilities & BContMod::kZoneEnvelope) != 0 &&
                !BindZoneEnvelope(area, voice, !voice.onMachinePath, voiceStamp, m, frames))
                continue;
            if ((capabilities & BContMod::kNeedsVoiceAudio) != 0) {
                area.audioFedModulators = true;
                if (ReadsTargetsAfterSource(*module))
                    continue;  // renders once the block's audio exists
            }
        }
        module->blockPadding = padding;
        // An envelope reads its inputs only inside a render (at restart and
        // at release), so one waiting for them renders even while it holds a
        // constant sustain.
        bool inputsWired = false;
        bool inputsQuiet = true;
        if (const uint32_t inputs = capabilities & kInputCapabilities; inputs != 0) {
            if ((inputs & kNonEnvelopeInputs) != 0 || destinations.HasEnvelopeInputRows()) {
                inputsWired = ConnectModulatorInputs(area, voice, voiceStamp, m);
                inputsQuiet = false;
            } else if ((inputs & BContMod::kEnvelopeInputs) != 0) {
                // No input row was written: every look-up would miss, as
                // it would in every render that replays this one.
                if (BEnvelopeBase* envelope = EnvelopeReadingInputs(*module))
                    WireEnvelopeInputs(*envelope, [](int32_t) -> const float* { return nullptr; });
            }
        }

        BContMod* master = module->prototype;
        // Only voices on the group's shared lane share: one thread renders
        // the values, in voice order, before the others read them.
        const bool shared = module->sharedBuffer != nullptr && master != nullptr && master->sharedOutput != 0 &&
                            voice.group != nullptr && voice.lane == voice.group->sharedLane;
        const bool renders = inputsWired || !modulator_answers::IsOutputConstant(*module);
        // The held value, read only where no values are rendered.
        const float held = shared || renders ? 0.0f : modulator_answers::GetConstantOutput(*module);
        const float* output = nullptr;
        bool constant = true;
        if (shared || renders || (carried != 0 && module->lastOutput != held))
            output = ModulatorValues(block, *module, m, shared, renders, held, constant);
        if (output == nullptr && inputsQuiet) {
            // Whatever could replay did so before the loop.
            const bool again = module->ApplyHeldTargetsTo(n, destinations, held);
            note(again ? BContMod::kReplayHeld : BContMod::kReplayNone);
        } else {
            module->ApplyTargetsTo(output, n, constant, destinations, held);
            note(BContMod::kReplayNone);
        }
        module->lastOutput = output != nullptr ? output[n - 1] : held;
    }
}

void BVoiceRenderer::RecordModulation(const BRenderThreadArea& area, const BVoice& voice, uint32_t voiceStamp)
{
    const BModSlot* slots = area.modSlots.slots;
    for (int32_t cell = 0; cell < BModSlotTable::kTargets * BModSlotTable::kSubSlots; ++cell)
        if (slots[cell].stamp == voiceStamp && slots[cell].buffer != nullptr)
            monitor_.Write(cell, slots[cell].buffer[0]);
    // What each source gave its targets last in this block.
    const int32_t count = std::min<int32_t>(voice.moduleCount, BVoice::kMaxModules);
    for (int32_t m = 0; m < count; ++m)
        if (const BContMod* module = voice.modules[m]; module != nullptr && module->disabled == 0)
            monitor_.WriteSourceInput(module->slotPosition, module->lastOutput);
}

namespace {

// The followers of a voice from module `first` on, once its audio exists.
// Out of line, so that a voice without a follower pays only for the scan.
[[gnu::noinline]] void RenderFollowers(const BVoiceRenderer& voices, BRenderThreadArea& area, uint32_t voiceStamp,
                                       BVoice& voice, int32_t first, int32_t frames, int32_t phase)
{
    const int32_t count = std::min<int32_t>(voice.moduleCount, BVoice::kMaxModules);
    frames = std::min(frames, BRenderThreadArea::kFrames);
    const ControlTicks ticks(phase & 31, frames);
    const int32_t carried = ticks.carried;
    const int32_t n = ticks.count;
    const int32_t fresh = ticks.fresh;
    const int32_t padding = ticks.padding;
    VoiceSlotDestinations destinations(voices, area, voice, voiceStamp, carried != 0);
    for (int32_t m = first; m < count; ++m) {
        BContMod* module = voice.modules[m];
        if (!FollowsAudio(module) || module->disabled != 0 || !module->ShouldRun())
            continue;
        auto* follower = dynamic_cast<BEnvFollowA*>(module);
        if (follower == nullptr)
            continue;
        module->blockPadding = padding;
        follower->Analyze(area.channels[0], frames);
        if (!ReadsTargetsAfterSource(*module))
            continue;  // rendered before the source from the last block
        float* values = area.moduleOutputs[m];
        if (carried != 0)
            values[0] = module->lastOutput;
        if (fresh > 0)
            module->Render(values + carried, fresh);
        module->ApplyTargetsTo(values, n, fresh == 0, destinations, 0.0f);
        module->lastOutput = values[n - 1];
    }
}

} // namespace

void BVoiceRenderer::RenderAudioFedModulators(BRenderThreadArea& area, uint32_t voiceStamp, BVoice& voice, int32_t frames,
                                       int32_t phase)
{
    // Most voices have no follower: the modulators' render saw that already.
    if (!area.audioFedModulators || voice.isPreview || frames <= 0)
        return;
    const int32_t count = std::min<int32_t>(voice.moduleCount, BVoice::kMaxModules);
    int32_t first = 0;
    while (first < count && !FollowsAudio(voice.modules[first]))
        ++first;
    if (first < count)
        RenderFollowers(*this, area, voiceStamp, voice, first, frames, phase);
}

bool BVoiceRenderer::ConnectModulatorInputs(BRenderThreadArea& area, BVoice& voice, uint32_t voiceStamp, int32_t position)
{
    // The capability bits come from the constructors: they spare the casts,
    // which cost more than the rest of a held envelope's block.
    const uint32_t capabilities = voice.modules[position]->capabilityFlags;
    if ((capabilities & BContMod::kStepValueInputs) != 0)
        if (auto* step = dynamic_cast<BArp32Step*>(voice.modules[position]))
            return step->ConnectInputs(
                [&](int32_t target) { return area.modSlots.Find(target, voice.moduleIds[position], voiceStamp); });
    if ((capabilities & (BContMod::kLfoInputs | BContMod::kFrequencyInput)) != 0 &&
        lfo_voice_inputs::Connect(area, voice, voiceStamp, position))
        return true;
    if ((capabilities & BContMod::kEnvelopeInputs) == 0)
        return false;
    BEnvelopeBase* envelope = EnvelopeReadingInputs(*voice.modules[position]);
    if (envelope == nullptr)
        return false;
    const int32_t subSlot = voice.moduleIds[position];
    return WireEnvelopeInputs(*envelope,
                              [&](int32_t target) { return area.modSlots.Find(target, subSlot, voiceStamp); });
}

namespace {
constexpr int32_t kWavetableFormTarget = 11;
constexpr int32_t kWavetablePositionTarget = 12;
constexpr int32_t kWavetableInharmonicTarget = 13;
} // namespace

float BVoiceRenderer::GetTargetBaseValue(const BVoice& voice, int32_t targetId, int32_t slotIndex) const
{
    if (targetId == 2 || (targetId >= 103 && targetId <= 127) || (targetId >= 196 && targetId <= 203))
        return 1.0f;
    if (targetId >= kFirstEntryIntensityTarget && targetId <= kLastEntryIntensityTarget) {
        // Bound to the group's own modulator, not to a voice's copy.
        auto* master = const_cast<BContMod*>(GroupModulator(voice, slotIndex));
        if (master == nullptr)
            return 0.0f;
        BContModTargetSpan span;
        master->GetTargets(span);
        const int32_t entry = targetId - kFirstEntryIntensityTarget;
        return entry < span.count ? span.entries[entry].amount : 0.0f;
    }
    if (targetId == BArp32Step::kRateTarget ||
        (targetId >= BArp32Step::kFirstStepTarget && targetId <= BArp32Step::kLastStepTarget))
        if (const auto* step = dynamic_cast<const BArp32Step*>(GroupModulator(voice, slotIndex)))
            return step->GetInputBaseValue(targetId);
    if (float value = 0.0f; lfo_voice_inputs::BaseValue(GroupModulator(voice, slotIndex), targetId, value) ||
                            lfo_voice_inputs::FilterBaseValue(voice.group, targetId, slotIndex, value) ||
                            effect_modulation_inputs::BaseValue(voice.group, targetId, slotIndex, value))
        return value;
    if (targetId >= 186 && targetId <= 193)
        return BEnvelopeZQ3::LevelTargetBase(GroupModulator(voice, slotIndex), targetId);
    if (targetId >= 174 && targetId <= 184) {
        const BContMod* master = GroupModulator(voice, slotIndex);
        if (const auto* ahdsr = dynamic_cast<const BEnvelopeAHDSR*>(master)) {
            switch (targetId) {
            case 174: return EnvelopeTimeBase(ahdsr->length[BEnvelopeAHDSR::kAttack], ahdsr->rate, 0.11207254f);
            case 175: return EnvelopeTimeBase(ahdsr->length[BEnvelopeAHDSR::kHold], ahdsr->rate, 0.11207254f);
            case 176: return EnvelopeTimeBase(ahdsr->length[BEnvelopeAHDSR::kDecay], ahdsr->rate, 0.10600447f);
            case 177: return EnvelopeTimeBase(ahdsr->length[BEnvelopeAHDSR::kRelease], ahdsr->rate, 0.10600447f);
            // The inverse of the input's cube.
            case 179: return std::cbrt(ahdsr->start[BEnvelopeAHDSR::kSustain] - BEnvelopeAHDSR::kFloor);
            default: return 0.0f;
            }
        }
        if (const auto* dbd = dynamic_cast<const BEnvelopeDBD*>(master)) {
            switch (targetId) {
            case 181: return EnvelopeTimeBase(dbd->length[BEnvelopeDBD::kDecay1], dbd->rate, 0.10600447f);
            case 182: return EnvelopeTimeBase(dbd->length[BEnvelopeDBD::kDecay2], dbd->rate, 0.10600447f);
            case 184: return std::clamp(dbd->breakLevel, -1.0f, 1.0f);
            default: return 0.0f;
            }
        }
        return 0.0f;
    }
    // A wavetable's form, position and inharmonic amount are modulated from
    // where the machine's settings stand.
    if (targetId >= kWavetableFormTarget && targetId <= kWavetableInharmonicTarget && voice.machine != nullptr &&
        voice.machine->HasWavetableParameters()) {
        const auto& machine = static_cast<const BWavetableMachine&>(*voice.machine);
        switch (targetId) {
        case kWavetableFormTarget: return machine.form;
        case kWavetablePositionTarget: return machine.tablePosition;
        default: return machine.inharmonic;
        }
    }
    // Pan, pitch, grain speed, intensity and every target whose object is not
    // there start from 0.
    return 0.0f;
}

void BVoiceRenderer::ApplySampleStartModulation(BRenderThreadArea& area, BVoice& voice, uint32_t voiceStamp)
{
    if (area.sampleStartApplied || voice.started || voice.isPreview || voice.zone == nullptr || voice.sample == nullptr)
        return;
    const float* slot = area.modSlots.Find(kPlayPositionTarget, 0, voiceStamp);
    if (slot == nullptr)
        return;
    // A zone envelope's binding may have moved the start already.
    area.sampleStartApplied = true;
    const BSample& sample = *voice.sample;
    const int64_t length = sample.info.frameCount;
    if (length <= 0)
        return;
    const BZone& zone = *voice.zone;
    int64_t range = ReadLive(zone.sampleStartModRange);
    if (range < 0)
        range = sample.info.readAheadSize != 0 ? 0 : length;
    const double position = double(voice.position) + double(voice.positionFrac);
    const double moved = position + std::trunc(double(range) * double(slot[0]) + 0.5);
    if (moved < 0.0) {
        voice.position = 0;
        voice.positionFrac = 0.0;
    } else if (moved >= double(length)) {
        voice.position = static_cast<int32_t>(std::min<int64_t>(length - 1, INT32_MAX));
        voice.positionFrac = 0.0;
    } else {
        voice.position = static_cast<int32_t>(moved);
        voice.positionFrac = moved - std::trunc(moved);
    }
}
