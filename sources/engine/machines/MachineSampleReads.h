#pragma once
// How a source machine reads its voice's sample: through the voice's block
// cache, no loop window (the machines follow loops themselves), frames
// outside the sample read as silence. Audio thread; nothing allocates.
//
// A machine's two scratch sets of channel buffers are the render area's
// `scratch` and `sendChannels` (the insert effects and sends use them only
// after the source has rendered), its resampled pitch factors `machinePitch`.

#include <cstdint>

class BRenderThreadArea;
struct BResamplePosition;
struct BVoice;

namespace machine_reads {

// Up to `count` frames into outputs[c][0 ..] for every sample channel from
// `position` on, stopping where the position reaches `end`; the position is
// left after them. Returns the frames produced: fewer when the end comes
// first or a block of a streamed sample is not there yet.
int32_t ReadDirect(BRenderThreadArea& area, BVoice& voice, float* const* outputs, int32_t count,
                   BResamplePosition& position, int32_t end);
// The same at `ratio` source frames per output frame (times pitch[i] per
// output frame when `pitch` is given), 4-point interpolated.
int32_t ReadResampled(BRenderThreadArea& area, BVoice& voice, float* const* outputs, float ratio, const float* pitch,
                      int32_t count, BResamplePosition& position, int32_t end);
// The sample's channel count clamped to 1 .. 16 (1 without a sample).
int32_t Channels(const BVoice& voice);

} // namespace machine_reads
