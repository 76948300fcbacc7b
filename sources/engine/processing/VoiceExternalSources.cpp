/*
 * Walks the active voices and hands a new external value to the modules of those that match the
 * group and key.
 */
#include "engine/processing/VoiceExternalSources.h"
#include "engine/patch/BGroup.h"
#include "engine/events/BEngineEvent.h"
#include "engine/renderdata/BVoice.h"
#include "engine/units/BUnitCreation.h"

#include <algorithm>

void SetVoicesExternalModValue(BVoice* firstActive, const BGroup& group, const BEngineEvent& event, int32_t kind,
                               float value, int32_t key)
{
    // Event times are 1/1024 frame.
    const int32_t frame = std::max(event.time, 0) / BEngineEvent::kTimeScale;
    const BUnitCreation& units = UnitCreation();
    for (BVoice* voice = firstActive; voice != nullptr; voice = voice->NextActive()) {
        if (voice->group != &group || (key >= 0 && voice->key != key))
            continue;
        // The tick is worked out per voice, as each has its own alignment delay. An event time of
        // 2048 is frame 2, to which that delay is added.
        const int32_t tick = voice->TickAt(frame + voice->alignmentDelay);
        // A source taking the value no longer holds as the voice recorded.
        voice->heldRows.Forget();
        for (int32_t m = 0; m < voice->moduleCount; ++m)
            units.setExternalValue(*voice->modules[m], kind, event.data1, value, tick);
    }
}
