#include "engine/processing/VoiceExternalSources.h"

#include "engine/modulation/BExtMod.h"
#include "engine/parblocks/BParExternalMod.h"
#include "engine/patch/BGroup.h"
#include "engine/events/BEngineEvent.h"
#include "engine/processing/BVoice.h"

#include <algorithm>

void SetVoicesExternalModValue(BVoice* firstActive, const BGroup& group, const BEngineEvent& event, int32_t kind,
                               float value, int32_t key)
{
    // Event times are 1/1024 frame.
    const int32_t frame = std::max(event.time, 0) / BEngineEvent::kTimeScale;
    for (BVoice* voice = firstActive; voice != nullptr; voice = voice->NextActive()) {
        if (voice->group != &group || (key >= 0 && voice->key != key))
            continue;
        for (int32_t m = 0; m < voice->moduleCount; ++m) {
            auto* source = dynamic_cast<BExtMod*>(voice->modules[m]);
            if (source == nullptr || source->sourceKind != kind ||
                (kind == BParExternalMod::kController && source->controllerNumber != event.data1))
                continue;
            source->pending = value;
            if (const int32_t tick = voice->TickAt(frame + voice->alignmentDelay); tick == 0) {
                source->current = value;
                source->countdown = -1;
            } else {
                source->countdown = tick;
            }
        }
    }
}
