/*
 * Resolves a wave view's engine, slot, program and selected zone through the owner's callbacks,
 * each step building on the one before. Nothing is cached, and a failed step ends as null, -1 or
 * 0.
 */
#include "tessaroui/widgets/WaveViewBinding.h"

#include "engine/face/BEngineOperations.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"

#include <algorithm>

BEngineOperations* WaveViewBinding::engine() const
{
    return getEngine != nullptr ? getEngine(engineContext) : nullptr;
}

int32_t WaveViewBinding::slot() const
{
    const int32_t index = getSlot != nullptr ? getSlot(engineContext) : -1;
    return index >= 0 && index <= kMaxSlot ? index : -1;
}

BProgram* WaveViewBinding::program() const
{
    BEngineOperations* e = engine();
    const int32_t index = slot();
    if (e == nullptr || index < 0 || !e->IsProgramSlotUsed(index)) return nullptr;
    return e->GetProgram(index);
}

BZone* WaveViewBinding::zone(int32_t* zoneIndex) const
{
    const BProgram* p = program();
    BZone* z = p != nullptr ? p->GetZone(p->selectedZoneIndex) : nullptr;
    if (z == nullptr || z->GetSample() == nullptr) return nullptr;
    // Written on success alone; after a null result the caller's index is unchanged.
    if (zoneIndex != nullptr) *zoneIndex = p->selectedZoneIndex;
    return z;
}

int64_t WaveViewBinding::frames() const
{
    const BZone* z = zone();
    return z != nullptr ? z->GetSample()->info.frameCount : 0;
}

// The floor of 1 lets callers divide by the result even when the stored zoom is 0.
int32_t WaveViewBinding::FramesPerPixel(const BZone& zone) { return std::max(zone.zoomScaleX, 1); }
