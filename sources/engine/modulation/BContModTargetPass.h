#pragma once
// The target pass of a modulator, over any destinations: the voice render
// instantiates it with its own final slot table, so the per-entry look-ups
// are direct calls instead of virtual ones.

#include "engine/units/BContMod.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace contmod_pass {

// Below this an amount moves nothing worth a per-value evaluation.
inline constexpr float kNegligibleAmount = 1e-4f;
// The voice's volume and pitch (in octaves) targets.
inline constexpr int32_t kContModVolumeTarget = 2;
inline constexpr int32_t kContModPitchTarget = 6;

// How an entry without shaping steps moves its destination, as the plain
// generated shape does: levels (volume, the morph dry level, send and
// side-chain levels, another modulator's intensity) scale down from their
// value, an intensity entry with its option bit rises toward 1, everything
// else moves by source x amount.
enum class UnshapedForm { kAdd, kScaleDown, kRaise };

inline UnshapedForm UnshapedFormOf(const BContModTarget& entry)
{
    const int32_t id = entry.targetId;
    if (id == BContModTarget::kModulatorIntensityId)
        return (entry.options & BContModTarget::kUpwardIntensityOption) != 0 ? UnshapedForm::kRaise
                                                                              : UnshapedForm::kScaleDown;
    return id == 2 || id == 62 || (id >= 103 && id <= 127) ? UnshapedForm::kScaleDown : UnshapedForm::kAdd;
}

// The intensity of entry `entry` of the modulator in slot `slot`; only the
// first 16 slots have sub-slots of their own.
inline int32_t IntensityDestination(int32_t entry, int32_t slot)
{
    if (slot < 0 || slot >= BContModTarget::kSubSlots || entry < 0 || entry >= BContModTarget::kSubSlots)
        return -1;
    return (BContModTarget::kFirstEntryIntensityId + entry) * BContModTarget::kSubSlots + slot;
}

// Runs the entry's chain; an entry the set-up gave no steps takes its
// unshaped form.
inline float RunEntry(BContModTarget& entry, UnshapedForm form, float base, float source, float amount)
{
    BContModTargetChain& chain = entry.chain;
    if (chain.HasNodes())
        return chain.Evaluate(base, source, amount);
    const bool inverted = (chain.workingFlags & BContModTarget::kInvertedOption) != 0;
    float result = base;
    switch (form) {
    case UnshapedForm::kScaleDown:
        result = base * (1.0f - (inverted ? source : 1.0f - source) * amount);
        break;
    case UnshapedForm::kRaise:
        result = 1.0f - (1.0f - base) * (1.0f - (inverted ? 1.0f - source : source) * amount);
        break;
    case UnshapedForm::kAdd:
        result = base + (inverted ? -source : source) * amount;
        break;
    }
    chain.SetRegister(BContModTargetChain::kInput, base);
    chain.SetRegister(BContModTargetChain::kModulator, source);
    chain.SetRegister(BContModTargetChain::kAmount, amount);
    chain.SetRegister(BContModTargetChain::kOutput, result);
    chain.workingFlags |= BContModTargetChain::kEvaluated;
    return result;
}

// The registers now hold an evaluation for `row` (-1: for none a held pass
// may reuse; steps may keep state of their own).
inline void NoteEvaluated(BContModTarget& entry, int32_t row)
{
    entry.evaluatedRow = static_cast<int16_t>(entry.chain.HasNodes() ? -1 : row);
    entry.evaluatedSubIndex = entry.subIndex;
}

// Whether the entry's destination counts as varying in this pass; takes the
// entry's options into its working flags. A fresh copy's pitch and volume
// count as changed in its first pass only: the voice reads their held rows as
// it reads them frame by frame. Other destinations' held forms differ (a
// filter holds its cutoff), so they stay varying.
inline bool TakeForceVarying(BContModTarget& entry)
{
    BContModTargetChain& chain = entry.chain;
    const bool forceVarying = (chain.workingFlags & BContModTargetChain::kForceVarying) != 0;
    const bool heldAsRead = entry.targetId == kContModPitchTarget || entry.targetId == kContModVolumeTarget;
    const uint8_t kept = heldAsRead ? uint8_t(~BContModTargetChain::kForceVarying) : uint8_t(0xFF);
    chain.workingFlags = static_cast<uint8_t>((chain.workingFlags & kept & ~BContModTargetChain::kOptionBits) |
                                              (entry.options & BContModTargetChain::kOptionBits));
    return forceVarying;
}

inline uint32_t ValueBits(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

inline uint32_t RegisterBits(const BContModTargetChain& chain, int32_t word)
{
    return ValueBits(chain.GetRegister(word));
}

} // namespace contmod_pass

template <class Destinations>
bool BContMod::RunHeldPass(float constantOutput, int32_t count, Destinations& destinations, bool* settled)
{
    using namespace contmod_pass;
    // Kept bases only, as the whole pass keeps them.
    if (stateCopied != 0)
        return false;
    const uint32_t source = ValueBits(constantOutput);
    const BContModTargetSpan span = TargetSpan();
    float* written[BContModTarget::kSubSlots];
    // Every check before any write. The entries write distinct rows and
    // none reads a row an earlier entry writes, so what each finds here is
    // what it would find in its turn.
    for (int32_t b = 0; b < span.count; ++b) {
        const BContModTarget& entry = span.entries[b];
        if (entry.targetId == 0)
            continue;
        const BContModTargetChain& chain = entry.chain;
        const int32_t row = entry.evaluatedRow;
        // Evaluated without steps for this very destination and options.
        if (row < 0 || (row >> 4) != entry.targetId || entry.evaluatedSubIndex != entry.subIndex ||
            entry.targetId == BContModTarget::kModulatorIntensityId || chain.HasNodes() ||
            (chain.workingFlags & BContModTargetChain::kEvaluated) == 0 ||
            ((chain.workingFlags ^ entry.options) & BContModTargetChain::kOptionBits) != 0)
            return false;
        // From the same source and amount.
        if (RegisterBits(chain, BContModTargetChain::kModulator) != source ||
            RegisterBits(chain, BContModTargetChain::kAmount) != ValueBits(entry.amount))
            return false;
        bool constant = false;
        const int32_t own = IntensityDestination(b, slotPosition);
        if (own >= 0 && destinations.FindWritten(own, constant) != nullptr)
            return false;
        for (int32_t a = 0; a < b; ++a)
            if (span.entries[a].targetId != 0 &&
                (span.entries[a].evaluatedRow == row || span.entries[a].evaluatedRow == own))
                return false;
        // A row written earlier must hold the input of the last evaluation
        // and stay one value; a fresh row starts from the kept base, which
        // is that input too.
        written[b] = destinations.FindWritten(row, constant);
        if (written[b] != nullptr &&
            (!constant || (chain.workingFlags & BContModTargetChain::kForceVarying) != 0 ||
             ValueBits(written[b][0]) != RegisterBits(chain, BContModTargetChain::kInput)))
            return false;
    }
    bool unchanged = true;
    for (int32_t b = 0; b < span.count; ++b) {
        BContModTarget& entry = span.entries[b];
        const uint8_t flags = entry.chain.workingFlags;
        const bool forceVarying = TakeForceVarying(entry);
        unchanged = unchanged && entry.chain.workingFlags == flags;
        if (entry.targetId == 0)
            continue;
        float* row = written[b] != nullptr ? written[b] : destinations.StartRow(entry.evaluatedRow, !forceVarying);
        const float value = entry.chain.GetRegister(BContModTargetChain::kOutput);
        for (int32_t j = 0; row != nullptr && j < count; ++j)
            row[j] = value;
    }
    if (settled != nullptr)
        *settled = unchanged;
    return true;
}

template <class Destinations>
bool BContMod::ApplyHeldTargetsTo(int32_t count, Destinations& destinations, float constantOutput)
{
    if (count <= 0)
        return false;
    bool settled = false;
    if (RunHeldPass(constantOutput, count, destinations, &settled))
        return settled;
    RunTargetPass(nullptr, count, true, destinations, constantOutput);
    return false;
}

template <class Destinations>
void BContMod::ReplayHeldPass(int32_t count, Destinations& destinations)
{
    // What the held pass writes once its checks pass; a settled pass left the
    // working flags as the next one takes them.
    const BContModTargetSpan span = TargetSpan();
    for (int32_t b = 0; b < span.count; ++b) {
        const BContModTarget& entry = span.entries[b];
        if (entry.targetId == 0)
            continue;
        bool constant = false;
        float* row = destinations.FindWritten(entry.evaluatedRow, constant);
        if (row == nullptr)
            row = destinations.StartRow(entry.evaluatedRow,
                                        (entry.chain.workingFlags & BContModTargetChain::kForceVarying) == 0);
        const float value = entry.chain.GetRegister(BContModTargetChain::kOutput);
        for (int32_t j = 0; row != nullptr && j < count; ++j)
            row[j] = value;
    }
}

template <class Destinations>
void BContMod::ApplyTargetsTo(const float* output, int32_t count, bool outputConstant, Destinations& destinations,
                              float constantOutput)
{
    if (count <= 0)
        return;
    if (output == nullptr && RunHeldPass(constantOutput, count, destinations))
        return;
    RunTargetPass(output, count, outputConstant, destinations, constantOutput);
}

template <class Destinations>
void BContMod::RunTargetPass(const float* output, int32_t count, bool outputConstant, Destinations& destinations,
                             float constantOutput)
{
    using namespace contmod_pass;
    // A copied state may carry base values of another voice: fetch afresh.
    const bool keepBases = stateCopied == 0;
    stateCopied = 0;
    if (output == nullptr)
        outputConstant = true;
    const BContModTargetSpan span = TargetSpan();
    for (int32_t b = 0; b < span.count; ++b) {
        BContModTarget& entry = span.entries[b];
        BContModTargetChain& chain = entry.chain;
        const bool forceVarying = TakeForceVarying(entry);
        if (entry.targetId == 0)
            continue;
        const bool fanOut = entry.targetId == BContModTarget::kModulatorIntensityId;
        const int32_t instances =
            fanOut ? std::clamp(destinations.GetModulatorTargetCount(entry.subIndex), 0,
                                static_cast<int32_t>(BContModTarget::kSubSlots))
                   : 1;
        const bool keepBase =
            keepBases && instances < 2 && (chain.workingFlags & BContModTargetChain::kEvaluated) != 0;
        const UnshapedForm form = UnshapedFormOf(entry);

        // Another modulator may drive this entry's intensity.
        const float* amounts = nullptr;
        bool amountsConstant = true;
        if (const int32_t own = IntensityDestination(b, slotPosition); own >= 0) {
            amounts = destinations.FindWritten(own, amountsConstant);
            // This entry may write that very row: read a copy.
            if (amounts != nullptr && fanOut) {
                float* spare = destinations.GetSpareRow();
                std::copy(amounts, amounts + count, spare);
                amounts = spare;
            }
        }
        const bool negligible =
            std::fabs(entry.amount) < kNegligibleAmount &&
            (amounts == nullptr || (amountsConstant && std::fabs(amounts[0]) < kNegligibleAmount));
        const bool varying = !outputConstant || (amounts != nullptr && !amountsConstant);
        const auto source = [&](int32_t j) { return output != nullptr ? output[j] : constantOutput; };
        const auto amount = [&](int32_t j) { return amounts != nullptr ? amounts[j] : entry.amount; };
        // A tick the last render ran already is not run again by steps that
        // keep a state: it keeps the value they gave it.
        const bool perTick = chain.RunsEveryTick();
        const bool repeated = perTick && destinations.RepeatsTickInProgress() &&
                              (chain.workingFlags & BContModTargetChain::kEvaluated) != 0;
        const auto value = [&](int32_t j, float base) {
            return j == 0 && repeated ? chain.GetRegister(BContModTargetChain::kOutput)
                                      : RunEntry(entry, form, base, source(j), amount(j));
        };
        // One value for the row; steps still run at every tick (a glide that
        // starts here), the row taking the last.
        const auto held = [&](float base) {
            if (!perTick)
                return RunEntry(entry, form, base, source(0), amount(0));
            float last = base;
            for (int32_t j = 0; j < count; ++j)
                last = value(j, base);
            return last;
        };

        for (int32_t i = 0; i < instances; ++i) {
            const int32_t destination = fanOut ? IntensityDestination(i, entry.subIndex)
                                               : BContModTarget::DestinationOf(entry.targetId, entry.subIndex);
            if (destination < 0)
                continue;
            bool constant = false;
            float* row = destinations.FindWritten(destination, constant);
            if (row != nullptr) {
                if (constant && (varying || forceVarying)) {
                    destinations.SetConstant(destination, false);
                    constant = false;
                }
                if (constant) {
                    std::fill(row, row + count, held(row[0]));
                } else {
                    for (int32_t j = 0; j < count; ++j)
                        row[j] = value(j, row[j]);
                }
                NoteEvaluated(entry, fanOut ? -1 : destination);
                continue;
            }
            constant = !((!negligible && varying) || forceVarying);
            row = destinations.StartRow(destination, constant);
            if (row == nullptr)
                continue;
            const float base = keepBase ? chain.GetRegister(BContModTargetChain::kInput)
                                        : destinations.GetBaseValue(fanOut ? BContModTarget::kFirstEntryIntensityId + i
                                                                           : entry.targetId,
                                                                    destination % BContModTarget::kSubSlots);
            if (constant) {
                std::fill(row, row + count, held(base));
            } else {
                for (int32_t j = 0; j < count; ++j)
                    row[j] = value(j, base);
            }
            NoteEvaluated(entry, fanOut ? -1 : destination);
        }
    }
}
