/*
 * Adapts the sample's readers to the grain loop: the readers count down the frames still wanted,
 * while these functions return the frames produced and advance the caller's position in place.
 */
#include "engine/machines/MachineSampleReads.h"

#include "engine/patch/BSample.h"
#include "engine/patch/BLoopWindow.h"
#include "engine/renderdata/BSampleReaders.h"
#include "engine/renderdata/BVoice.h"
#include "engine/units/BRenderThreadArea.h"

#include <algorithm>

namespace machine_reads {

int32_t ReadDirect(BRenderThreadArea& area, BVoice& voice, float* const* outputs, int32_t count,
                   BResamplePosition& position, int32_t end)
{
    // A result of 0 leaves the position unmoved; the grain loop counts it as an empty segment.
    if (voice.sample == nullptr || count <= 0)
        return 0;
    int32_t remaining = count;
    voice.sample->ReadFramesDirect(area, voice.blockCache, outputs, remaining, position, end);
    // With 64 frames asked for and 20 remaining, 44 were produced.
    return count - remaining;
}

int32_t ReadResampled(BRenderThreadArea& area, BVoice& voice, float* const* outputs, float ratio, const float* pitch,
                      int32_t count, BResamplePosition& position, int32_t end)
{
    if (voice.sample == nullptr || count <= 0)
        return 0;
    const BLoopWindow noLoop;
    int32_t remaining = count;
    voice.sample->ReadFramesLagrange(area, voice.blockCache, outputs, ratio, pitch, remaining, position, end, noLoop);
    return count - remaining;
}

int32_t Channels(const BVoice& voice)
{
    // Bounded by kChannels because the grain loop's pointer arrays have that size.
    return voice.sample == nullptr ? 1 : std::clamp(voice.sample->info.channelCount, 1, BRenderThreadArea::kChannels);
}

} // namespace machine_reads
