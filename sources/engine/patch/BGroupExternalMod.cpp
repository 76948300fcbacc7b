/*
 * Hands a new controller or other external value to the matching modulation sources in this
 * group's active voices, either at once or timed to a 32-frame sub-block.
 */
#include "engine/core/BEngine.h"
#include "engine/modulation/BExtMod.h"
#include "engine/parblocks/BParExternalMod.h"
#include "engine/patch/BGroup.h"
#include "engine/processing/BEventList.h"
#include "engine/processing/BVoice.h"

#include <algorithm>

void BGroup::SetVoicesExternalModValue(const BEngineEvent& event, int32_t kind, float value, int32_t key)
{
    if (engine_ == nullptr)
        return;
    // Event times are 1/1024 frame: >> 15 gives the 32-frame sub-block.
    const int32_t subBlock = std::max(event.time, 0) >> 15;
    for (BVoice* voice = engine_->GetFirstActiveVoice(); voice != nullptr; voice = voice->NextActive()) {
        // A negative key addresses all of the group's voices.
        if (voice->group != this || (key >= 0 && voice->key != key))
            continue;
        for (int32_t m = 0; m < voice->moduleCount; ++m) {
            auto* source = dynamic_cast<BExtMod*>(voice->modules[m]);
            if (source == nullptr || source->sourceKind != kind ||
                (kind == BParExternalMod::kController && source->controllerNumber != event.data1))
                continue;
            source->pending = value;
            // An event time of 98304 is 96 frames, so subBlock is 3 and the value waits in
            // pending. At 0 it applies now, and -1 marks no countdown.
            if (subBlock == 0) {
                source->current = value;
                source->countdown = -1;
            } else {
                source->countdown = subBlock;
            }
        }
    }
}
