/*
 * Keeps at most one meter request open with the engine and reads values through it. Follow
 * releases the old place before requesting the new one, and the stored place and kind record what
 * Release has to give back. The readings use that same place and treat a missing subscription as
 * level 0.
 */
#include "tessaroui/editor/EffectMeterSubscription.h"

#include "engine/face/BEngineOperations.h"
#include "engine/editing/EffectSlotHelpers.h"
#include "engine/units/BFXDataCollector.h"

void EffectMeterSubscription::Follow(BEngineOperations& engine, const Place& place)
{
    if (IsSubscribed() && place_ == place) return;
    Release(engine);
    if (place.program < 0) return;
    // Kept only when the engine made one: a release must not take another panel's use.
    const BFXDataCollector* collector =
        RequestEffectMeterData(*engine.GetOwnerEngine(), place.program, place.group, place.chain, place.slot);
    if (collector == nullptr) return;
    // Stored after the request succeeded, so a refused one leaves the object unsubscribed and the
    // next Follow asks again.
    place_ = place;
    kind_ = collector->kind;
}

void EffectMeterSubscription::Release(BEngineOperations& engine)
{
    if (!IsSubscribed()) return;
    // By the kind asked for: the slot may hold another effect by now.
    ReleaseEffectMeterData(*engine.GetOwnerEngine(), place_.program, place_.group, place_.chain, place_.slot, kind_);
    // Resetting the place makes a second Release do nothing.
    place_ = {};
    kind_ = -1;
}

float EffectMeterSubscription::Reduction(BEngineOperations& engine) const
{
    return IsSubscribed()
               ? GetDynamicsReduction(*engine.GetOwnerEngine(), place_.program, place_.group, place_.chain, place_.slot)
               : 0.0f;
}

float EffectMeterSubscription::InputLevelDb(BEngineOperations& engine) const
{
    const float level = IsSubscribed() ? GetTorquonInputLevel(*engine.GetOwnerEngine(), place_.program, place_.group,
                                                              place_.chain, place_.slot)
                                       : 0.0f;
    // A raw level of 100 reads as 0 dB and 0 as -100, which is also the answer without a
    // subscription.
    return level - 100.0f;
}
