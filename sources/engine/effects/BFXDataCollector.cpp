/*
 * Keys metering collectors by instrument, group, chain, position and kind, and feeds them from the
 * chain slot they watch. FindDataCollector searches a program's collectors for a key, and
 * CollectFromChainSlot walks a linked list and hands matching collectors in use either the effect
 * or its audio buffers.
 */
#include "engine/effects/BFXDataCollector.h"

#include "engine/core/BEngine.h"
#include "engine/effects/BEffectBase.h"
#include "engine/patch/BProgram.h"

void BFXDataCollector::Reset()
{
    instrument = group = chain = position = kind = -1;
}

int32_t BFXDataCollector::ListOf(int32_t groupIndex, int32_t chainIndex)
{
    if (groupIndex >= 0)
        return 0;
    // The unsigned cast turns a negative index into a huge one, so one comparison admits just
    // 0..15.
    if (static_cast<uint32_t>(chainIndex) < 16u)
        return 1;
    if (chainIndex == -1)
        return 2;
    return chainIndex == 20 ? 3 : 4;
}

void BFXDataCollSendLevels::CollectBuffers(int32_t first, int32_t count, int32_t frames, float gain,
                                          float* const* buffers)
{
    if (first < 0 || first >= 25 || buffers == nullptr)
        return;
    // The channels all add into the one meter chosen by first, unlike the surround panner, which
    // keeps a meter per channel.
    for (int32_t c = 0; c < count; ++c)
        meters[first].Accumulate(buffers[c], frames, gain);
}

void BFXDataCollSurroundPanner::CollectBuffers(int32_t, int32_t count, int32_t frames, float gain,
                                              float* const* buffers)
{
    if (buffers == nullptr)
        return;
    for (int32_t c = 0; c < count && c < 16; ++c)
        meters[c].Accumulate(buffers[c], frames, gain);
}

BFXDataCollector* FindDataCollector(BEngine& engine, int32_t instrument, int32_t group, int32_t chain,
                                    int32_t position, int32_t kind, bool reuse)
{
    BProgram* program = engine.GetProgram(instrument);
    if (program == nullptr)
        return nullptr;
    // An exact key wins whatever its use count, so two requests for one slot share a collector.
    for (const auto& collector : program->fxDataCollectors)
        if (collector->HasKey(instrument, group, chain, position, kind))
            return collector.get();
    if (!reuse)
        return nullptr;
    for (const auto& collector : program->fxDataCollectors) {
        const BFXDataCollector& c = *collector;
        if (c.useCount >= 1 || c.kind != kind)
            continue;
        // An idle collector is reused just within its own class: group, chain, or neither with
        // equal -1 or -2 markers. It comes back with its old key.
        const bool sameClass = group >= 0   ? c.group >= 0
                               : chain >= 0 ? c.chain >= 0
                                            : (c.chain == -1 || c.chain == -2) && c.chain == c.group;
        if (sameClass)
            return collector.get();
    }
    return nullptr;
}

void CollectFromChainSlot(BFXDataCollector* list, int32_t instrument, int32_t chain, int32_t position,
                          BEffectBase& effect, int32_t channels, int32_t frames, float* const* buffers)
{
    // The kind sits in bits 8 to 15: a type code of 0x1E00 gives 30.
    const int32_t kind = (effect.typeCode >> 8) & 0xFF;
    for (BFXDataCollector* c = list; c != nullptr; c = c->link) {
        if (c->useCount < 1 || !c->HasKey(instrument, -1, chain, position, kind))
            continue;
        if (c->WantsBuffers() == 0)
            c->CollectFromEffect(effect);
        else
            c->CollectBuffers(0, channels, frames, 1.0f, buffers);
    }
}
