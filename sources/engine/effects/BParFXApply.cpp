/*
 * Builds the transfer context for an effect block and passes it on; send levels take their own
 * route and need no context.
 */
#include "engine/core/BEngine.h"
#include "engine/effects/BEffectSends.h"
#include "engine/effects/EffectTransfer.h"
#include "engine/parblocks/BParFX.h"
#include "engine/units/BEffectBase.h"

void BParFX::ApplyToEffect(BEngine* engine, BEffectBase& effect) const
{
    if (effectType == kSendLevels) {
        ApplySendLevelsBlock(*this, effect);
        return;
    }
    effect_transfer::TransferContext context;
    if (engine != nullptr) {
        context.sampleRate = engine->GetSampleRate();
        context.tempo = engine->GetTempoBpm();
        context.onAudioThread = engine->IsOnAudioThread();
        context.engine = engine;
    } else if (effect.rate > 0.0f) {
        // Without an engine the effect's own positive rate is used; otherwise the context keeps
        // 44100 Hz, and the tempo stays 120.
        context.sampleRate = effect.rate;
    }
    effect_transfer::ApplyEffectBlock(*this, context, effect);
}
