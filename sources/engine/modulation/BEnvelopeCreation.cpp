/*
 * Turns an envelope kind and a target count known only at run time into one of 48 class
 * instantiations, and writes parameter blocks into existing modules. Three tables built at compile
 * time hold one creation function per target count, so creating is a range check and an indexed
 * call on the slot. For settings, the block's envelope type picks the branch, and a cast confirms
 * that the module is of that class before tempo-dependent times are converted and handed over.
 */
#include "engine/modulation/BEnvelopeCreation.h"

#include "engine/modulation/BEnvelopeAHDSR.h"
#include "engine/modulation/BEnvelopeDBD.h"
#include "engine/modulation/BEnvelopeZQ3.h"
#include "engine/parblocks/BParInternalMod.h"
#include "engine/patch/BModuleSlot.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

using EnvelopeFactory = void (*)(BModuleSlot&);
// Sizes the tables and bounds the check in CreateEnvelopeModulator, so the two cannot drift apart.
constexpr int32_t kMaxEnvelopeTargets = 16;

template <class T>
void CreateEnvelopeIn(BModuleSlot& slot)
{
    slot.Create<T>();
}

// One creation per target count: index n - 1 makes the class with n targets.
template <template <int> class WithTargets, int... I>
constexpr std::array<EnvelopeFactory, sizeof...(I)> EnvelopeFactories(std::integer_sequence<int, I...>)
{
    return {&CreateEnvelopeIn<WithTargets<I + 1>>...};
}

constexpr auto kAhdsrFactories =
    EnvelopeFactories<BEnvelopeAHDSRWithTargets>(std::make_integer_sequence<int, kMaxEnvelopeTargets>{});
constexpr auto kDbdFactories =
    EnvelopeFactories<BEnvelopeDBDWithTargets>(std::make_integer_sequence<int, kMaxEnvelopeTargets>{});
constexpr auto kZq3Factories =
    EnvelopeFactories<BEnvelopeZQ3WithTargets>(std::make_integer_sequence<int, kMaxEnvelopeTargets>{});

} // namespace

void CreateEnvelopeModulator(BModuleSlot& slot, int32_t kind, int32_t targetCount)
{
    // Must come before the table lookup: count 1 reads element 0 and 16 reads element 15, while 0
    // would index -1.
    if (targetCount < 1 || targetCount > kMaxEnvelopeTargets)
        return;
    // These are the block's type values, not the kind bits of the same names in BEnvelopeBase.
    switch (kind) {
    case BParEnv::kAHDSR: kAhdsrFactories[targetCount - 1](slot); break;
    case BParEnv::kZQ3: kZq3Factories[targetCount - 1](slot); break;
    case BParEnv::kDBD: kDbdFactories[targetCount - 1](slot); break;
    default: break;
    }
}

void ApplyEnvelopeParameters(const BParInternalMod& block, BContMod& module, float tempo)
{
    module.disabled = block.bypassed;
    const BParEnv& env = block.env;
    switch (env.envelopeType) {
    case BParEnv::kAHDSR:
        // The pointer cast gives null for a module of another class, whose envelope settings then
        // stay as they were.
        if (auto* envelope = dynamic_cast<BEnvelopeAHDSR*>(&module)) {
            const BParEnv_AHDSR& p = env.ahdsr;
            envelope->SetParameters(p.values[BParEnv_AHDSR::Curve],
                                    p.attackSync.ToValue(p.values[BParEnv_AHDSR::Attack], tempo),
                                    p.holdSync.ToValue(p.values[BParEnv_AHDSR::Hold], tempo),
                                    p.decaySync.ToValue(p.values[BParEnv_AHDSR::Decay], tempo),
                                    p.values[BParEnv_AHDSR::Sustain],
                                    p.releaseSync.ToValue(p.values[BParEnv_AHDSR::Release], tempo));
            envelope->SetOneShot(p.option681);
        }
        break;
    case BParEnv::kZQ3:
        if (auto* envelope = dynamic_cast<BEnvelopeZQ3*>(&module)) {
            const BParEnv_ZQ3& p = env.zq3;
            // The block's indices are checked by the envelope; the stages
            // read here stay inside the table whatever the file said.
            const int32_t last = std::clamp(p.lastStage, 0, BParEnv_ZQ3::kMaxStages - 1);
            // Stages above last keep their old contents; they are not played, because the envelope
            // is done once its next stage passes last.
            for (int32_t i = 0; i <= last; ++i)
                envelope->SetStage(i, p.levels[i], p.gridSync.ToValue(p.times[i], tempo), p.curves[i],
                                   BEnvelopeZQ3::kAllParts);
            // The block keeps the loop end (the sustain stage) in stageIndex
            // and the loop start in value.
            envelope->SetIndices(p.value, p.stageIndex, last);
        }
        break;
    case BParEnv::kDBD:
        if (auto* envelope = dynamic_cast<BEnvelopeDBD*>(&module)) {
            const BParEnv_DBD& p = env.dbd;
            // Set first because SetParameters reads it to force the break level and second decay
            // to 0; the other order would apply the previous flag.
            envelope->noBreak = p.option680 ? 1 : 0;
            envelope->SetParameters(p.decay1Sync.ToValue(p.values[BParEnv_DBD::Decay1], tempo),
                                    p.values[BParEnv_DBD::Break],
                                    p.decay2Sync.ToValue(p.values[BParEnv_DBD::Decay2], tempo));
        }
        break;
    default: break;
    }
}
