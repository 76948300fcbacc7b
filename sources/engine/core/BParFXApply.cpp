// An effect block applied to its instance with what the engine playing it
// knows: its rate, its tempo, whether the caller is its audio thread, and its
// processing lock for a transfer that rebuilds.

#include "engine/core/BEngine.h"
#include "engine/units/BEffectBase.h"
#include "engine/effects/BEffectSends.h"
#include "engine/effects/EffectTransfer.h"
#include "engine/parblocks/BParFX.h"

namespace {

class EngineProcessingHold final : public effect_transfer::ProcessingHold {
public:
    explicit EngineProcessingHold(BEngine& engine) : engine_(engine) {}
    void Stop() override { engine_.LockProcessing(false); }
    void Resume() override { engine_.UnlockProcessing(); }

private:
    BEngine& engine_;
};

} // namespace

void BParFX::ApplyToEffect(BEngine* engine, BEffectBase& effect) const
{
    if (effectType == kSendLevels) {
        ApplySendLevelsBlock(*this, effect);
        return;
    }
    effect_transfer::TransferContext context;
    if (engine != nullptr) {
        EngineProcessingHold hold(*engine);
        context.sampleRate = engine->GetSampleRate();
        context.tempo = engine->GetTempoBpm();
        context.onAudioThread = engine->IsOnAudioThread();
        context.processing = &hold;
        context.tasks = &engine->GetAudioTaskQueue();
        effect_transfer::ApplyEffectBlock(*this, context, effect);
        return;
    }
    if (effect.rate > 0.0f)
        context.sampleRate = effect.rate;
    effect_transfer::ApplyEffectBlock(*this, context, effect);
}
