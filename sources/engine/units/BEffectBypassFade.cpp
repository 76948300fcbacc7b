#include "engine/units/BEffectBypassFade.h"

#include "engine/units/BEffectBase.h"
#include "engine/units/BRenderThreadArea.h"

#include <algorithm>
#include <cmath>
#include <cstring>

bool BEffectBypassFade::Runs(const BEffectBase& instance)
{
    const uint8_t now = instance.disabled != 0 ? 1 : 0;
    if (effect != &instance) {
        effect = &instance;
        bypassed = now;
        remaining = 0;
        return now == 0;
    }
    if (now != bypassed) {
        bypassed = now;
        if (remaining > 0) {
            // Turned back midway: the fade goes back from where the mix stands.
            remaining = length - remaining;
        } else {
            length = std::max(1, static_cast<int32_t>(std::lround(instance.rate * kFadeSeconds)));
            remaining = length;
        }
    }
    return now == 0 || remaining > 0;
}

bool BEffectBypassFade::Pending(const BEffectBase& instance) const
{
    return instance.disabled == 0 || (effect == &instance && (remaining > 0 || bypassed == 0));
}

void BEffectBypassFade::KeepDry(BRenderThreadArea& area, float* const* rows, int32_t channels, int32_t frames) const
{
    channels = std::min(channels, BRenderThreadArea::kChannels);
    frames = std::min(frames, BRenderThreadArea::kFrames);
    for (int32_t c = 0; c < channels; ++c)
        if (rows[c] != nullptr)
            std::memcpy(area.sendChannels[c], rows[c], sizeof(float) * static_cast<size_t>(frames));
}

void BEffectBypassFade::Mix(const BRenderThreadArea& area, float* const* rows, int32_t channels, int32_t frames)
{
    channels = std::min(channels, BRenderThreadArea::kChannels);
    frames = std::min(frames, BRenderThreadArea::kFrames);
    const float step = 1.0f / static_cast<float>(length);
    for (int32_t c = 0; c < channels; ++c) {
        float* row = rows[c];
        if (row == nullptr)
            continue;
        const float* dry = area.sendChannels[c];
        int32_t left = remaining;
        for (int32_t i = 0; i < frames; ++i) {
            if (left > 0)
                --left;
            // The effect's share: falling to 0 into bypass, rising to 1 out of it.
            const float share = static_cast<float>(left) * step;
            const float wet = bypassed != 0 ? share : 1.0f - share;
            row[i] = dry[i] + (row[i] - dry[i]) * wet;
        }
    }
    remaining = std::max(remaining - frames, 0);
}
