/*
 * Turns what an effect reports, or the audio buffers around it, into the meter values a panel
 * reads. CollectFromChainSlot walks a list after an effect has run and feeds each matching
 * collector that is in use. Reading collectors merge the new value into the half not yet
 * published, so a peak builds up over blocks until Swap publishes it; buffer collectors add to
 * level meters instead. The panner also stores source positions, which Swap leaves alone.
 */
#include "engine/units/BFXDataCollector.h"

#include "engine/units/BEffectBase.h"

#include <algorithm>
#include <cmath>

void BFXDataCollector::Reset()
{
    instrument = group = chain = position = kind = -1;
}

int32_t BFXDataCollector::ListOf(int32_t groupIndex, int32_t chainIndex)
{
    if (groupIndex >= 0)
        return 0;
    // The unsigned cast turns a negative chain into a huge number, so -1 fails this test and
    // reaches the next one.
    if (static_cast<uint32_t>(chainIndex) < 16u)
        return 1;
    if (chainIndex == -1)
        return 2;
    return chainIndex == 20 ? 3 : 4;
}

void BFXDataCollLegacyComp::CollectFromEffect(BEffectBase& effect)
{
    // Read once into a local, since every read may advance the effect's meter smoothing. A reading
    // of -5 dB gives 0.25.
    const float db = effect.TakeGainMeterDb();
    // NaN and reductions of 20 dB or more show full scale.
    const float reading = db > -20.0f ? 0.05f * std::fabs(db) : 1.0f;
    Collect(0, std::max(Collected(0), reading));
}

void BFXDataCollLimiter::CollectFromEffect(BEffectBase& effect)
{
    // Swap leaves the half at 0 dB, so a gain above 0 is never kept; after -3, a reading of -1
    // leaves -3.
    const float kept = Collected(0);
    const float db = effect.TakeGainMeterDb();
    // Written so that a NaN reading leaves the kept value.
    Collect(0, db < kept ? db : kept);
}

template <int kCoreReading>
void BFXDataCollCoreReduction<kCoreReading>::CollectFromEffect(BEffectBase& effect)
{
    const float kept = this->Collected(0);
    const float reading = effect.GetCoreParameter(kCoreReading);
    // Written so that a NaN reading leaves the kept value.
    this->Collect(0, reading > kept ? reading : kept);
}

// The template's body is visible only in this source, so each core index a collector class uses
// needs its instantiation here to link.
template class BFXDataCollCoreReduction<9>;
template class BFXDataCollCoreReduction<10>;
template class BFXDataCollCoreReduction<5>;

void BFXDataCollSendLevels::CollectBuffers(int32_t first, int32_t count, int32_t frames, float gain,
                                          float* const* buffers)
{
    if (first < 0 || first >= 25 || buffers == nullptr)
        return;
    for (int32_t c = 0; c < count; ++c)
        meters[first].Accumulate(buffers[c], frames, frames, gain, false);
}

void BFXDataCollSurroundPanner::CollectBuffers(int32_t, int32_t count, int32_t frames, float gain,
                                              float* const* buffers)
{
    if (buffers == nullptr)
        return;
    // Here the channel picks the meter, and the first index is ignored.
    for (int32_t c = 0; c < count && c < 16; ++c)
        meters[c].Accumulate(buffers[c], frames, frames, gain, false);
}

void BFXDataCollSurroundPanner::CollectFromEffect(BEffectBase& effect)
{
    float placed[16][2];
    const int32_t count = std::clamp(effect.GetSourcePositions(placed, 16), 0, 16);
    for (int32_t s = 0; s < count; ++s)
        for (int32_t axis = 0; axis < 2; ++axis)
            std::atomic_ref<float>(positions[s][axis]).store(placed[s][axis], std::memory_order_relaxed);
    std::atomic_ref<int32_t>(positionCount).store(count, std::memory_order_relaxed);
}

int32_t BFXDataCollSurroundPanner::ReadSourcePositions(float (*xy)[2], int32_t capacity)
{
    // A negative capacity counts as 0; with 10 sources stored and room for 4, 4 are read.
    const int32_t filled = std::clamp(std::atomic_ref<int32_t>(positionCount).load(std::memory_order_relaxed), 0,
                                      std::clamp(capacity, 0, 16));
    for (int32_t s = 0; s < filled; ++s)
        for (int32_t axis = 0; axis < 2; ++axis)
            xy[s][axis] = std::atomic_ref<float>(positions[s][axis]).load(std::memory_order_relaxed);
    return filled;
}

void BFXDataCollTorquon::CollectFromEffect(BEffectBase& effect)
{
    // With the kept value as first argument, std::max returns it when the reading is NaN.
    Collect(0, std::max(Collected(0), effect.GetCoreParameter(kReductionValue)));
    // The latest level replaces the last one, with no peak held: -18 dB stores 82.
    Collect(1, (effect.IsSounding() ? effect.GetCoreParameter(kInputLevelValue) : -100.0f) + 100.0f);
}

void CollectFromChainSlot(BFXDataCollector* list, int32_t instrument, int32_t chain, int32_t position,
                          BEffectBase& effect, int32_t channels, int32_t frames, float* const* buffers)
{
    const int32_t kind = (effect.typeCode >> 8) & 0xFF;
    // The group key is fixed at -1, so a collector keyed to a group never matches here. The walk
    // goes on after a match, as several collectors may share a place.
    for (BFXDataCollector* c = list; c != nullptr; c = c->link) {
        if (c->useCount < 1 || !c->HasKey(instrument, -1, chain, position, kind))
            continue;
        if (c->WantsBuffers() != 0)
            c->CollectBuffers(0, channels, frames, 1.0f, buffers);
        // A buffer collector may read the effect as well (the panner's sources).
        c->CollectFromEffect(effect);
    }
}
