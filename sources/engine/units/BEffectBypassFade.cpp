#include "engine/units/BEffectBypassFade.h"

#include "engine/units/BEffectBase.h"
#include "engine/units/BRenderThreadArea.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// The effect's share of frame i of the block: falling to 0 into bypass,
// rising to 1 out of it.
float WetShare(const BEffectBypassFade& fade, int32_t i)
{
    const int32_t left = std::max(fade.remaining - 1 - i, 0);
    const float share = static_cast<float>(left) * (1.0f / static_cast<float>(fade.length));
    return fade.bypassed != 0 ? share : 1.0f - share;
}

// Each row from its dry twin (silence where it has none) towards the effect's output.
void MixAgainst(BEffectBypassFade& fade, float* const* rows, const float* const* dry, int32_t channels, int32_t frames)
{
    frames = std::min(frames, BRenderThreadArea::kFrames);
    for (int32_t c = 0; c < channels; ++c) {
        float* row = rows[c];
        if (row == nullptr)
            continue;
        const float* from = dry[c];
        for (int32_t i = 0; i < frames; ++i) {
            const float wet = WetShare(fade, i);
            // Out of the fade the effect's output stands as it is: the mix
            // would round it, and so hang on where the host's buffer ends.
            if (wet == 1.0f)
                continue;
            const float plain = from != nullptr ? from[i] : 0.0f;
            row[i] = plain + (row[i] - plain) * wet;
        }
    }
    fade.remaining = static_cast<int16_t>(std::max(fade.remaining - frames, 0));
    if (fade.remaining == 0)
        fade.cleared = 0;
}

} // namespace

bool BEffectBypassFade::Runs(BEffectBase& instance)
{
    const uint8_t now = instance.disabled != 0 ? 1 : 0;
    if (effect != &instance) {
        effect = &instance;
        bypassed = now;
        remaining = 0;
        cleared = 0;
        return now == 0;
    }
    if (now != bypassed) {
        bypassed = now;
        if (remaining > 0) {
            // Turned back midway: the fade goes back from where the mix
            // stands, on an effect that kept running.
            remaining = static_cast<int16_t>(length - remaining);
        } else {
            const long frames = std::lround(instance.rate * kFadeSeconds);
            length = static_cast<int16_t>(std::clamp<long>(frames, 1, INT16_MAX));
            remaining = length;
            if (now == 0) {
                instance.DropHeldSignal();
                cleared = 1;
            }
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
    FadeInput(rows, channels, frames);
}

void BEffectBypassFade::FadeInput(float* const* rows, int32_t channels, int32_t frames) const
{
    if (cleared == 0)
        return;
    frames = std::min(frames, BRenderThreadArea::kFrames);
    for (int32_t c = 0; c < channels; ++c) {
        if (rows[c] == nullptr)
            continue;
        for (int32_t i = 0; i < frames; ++i)
            rows[c][i] *= WetShare(*this, i);
    }
}

void BEffectBypassFade::Mix(const BRenderThreadArea& area, float* const* rows, int32_t channels, int32_t frames)
{
    channels = std::min(channels, BRenderThreadArea::kChannels);
    const float* dry[BRenderThreadArea::kChannels] = {};
    for (int32_t c = 0; c < channels; ++c)
        dry[c] = area.sendChannels[c];
    MixAgainst(*this, rows, dry, channels, frames);
}

void BEffectBypassFade::MixWithSilence(float* const* rows, int32_t channels, int32_t frames)
{
    const float* silent[BRenderThreadArea::kChannels] = {};
    MixAgainst(*this, rows, silent, std::min(channels, BRenderThreadArea::kChannels), frames);
}
