#pragma once
// The plain sampler voice's playback, free of the engine: one block of the
// voice's sample at its pitch through its loops, the loops' crossfade and the
// read-ahead pass of a streamed voice. They read the render thread's area,
// the voice and the two engine values the context carries. Audio thread and
// the render helpers.

#include <cstdint>

class BRenderThreadArea;
class BSample;
struct BResamplePosition;
struct BVoice;

namespace sampler_voice {

struct RenderContext {
    float engineSampleRate = 0.0f; // 0: unknown, samples play at their own rate
    float masterTuneRatio = 1.0f;
};

// Sample frames per output frame of a sample played untuned: its own rate
// over the engine rate (1 when either is unknown).
float SampleRateRatio(const BSample& sample, float engineSampleRate);

// One block into the thread's channel buffers; the loop modulation holds one
// value per 32 frames (a fraction of the sample length). False only when a
// block of the sample cannot be read. `framesAdvanced` gets how far the play
// position moved.
bool Render(const RenderContext& context, BRenderThreadArea& area, BVoice& voice, const float* loopStart,
            const float* loopLength, int32_t frames, int32_t* framesAdvanced = nullptr);

// The current loop's region in playback frames for the span `done` frames
// into the block: the loop modulation of that control period added (spanEnd
// then gets where the period ends), kept inside the sample and at least 4
// frames long.
void LoopRegionAt(const BRenderThreadArea& area, const BVoice& voice, const float* loopStartMod,
                  const float* loopLengthMod, int32_t length, int32_t done, int32_t frames, int32_t& s, int32_t& e,
                  int32_t& spanEnd);
// Blends the loop's crossfade into a span just read: the frames before the
// loop start, read again one loop length back, fade in toward the loop end.
// Output frames handled, -1 when there is nothing to blend.
int32_t RenderLoopCrossfadeTail(BRenderThreadArea& area, BVoice& voice, bool pitched, BResamplePosition before,
                                BResamplePosition after, int32_t spanEndPosition, int32_t loopStart, int32_t loopEnd,
                                int32_t crossfadeFrames, float ratio, int32_t endIndex, int32_t startIndex);

// Runs the silent copy of a streamed voice `frames` output frames on (the
// first pass also its read-ahead lead), so its blocks are requested before
// the voice needs them; `framesDone` gets the copy's advance.
void ReadAhead(const RenderContext& context, BRenderThreadArea& area, BVoice& voice, bool first, int32_t frames,
               int32_t& framesDone);

} // namespace sampler_voice
