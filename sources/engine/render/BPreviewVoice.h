#pragma once
// The sample editor's preview voice, started and stopped once per block at
// the editor's request.

#include <cstdint>

struct BEngineRenderState;
struct BStreamingControl;
class BVoicePool;
class BVoiceRenderer;

class BPreviewVoice {
public:
    BPreviewVoice(BEngineRenderState& render, BVoicePool& pool, BVoiceRenderer& voices, BStreamingControl& streaming)
        : render_(render), pool_(pool), voices_(voices), streaming_(streaming)
    {
    }

    // Audio thread, once per block.
    void Run();

private:
    // Apart, so that the look at the request sets none of them up.
    [[gnu::noinline]] void Start(int32_t state);
    [[gnu::noinline]] void Stop();
    // Where the sounding preview voice reads, for the editor's cursor.
    void PublishPosition(int32_t state);
    // While the transport plays: the frames from this block's start to the
    // next beat at the engine's tempo; 0 while it stands.
    int32_t FramesToNextBeat() const;

    BEngineRenderState& render_;
    BVoicePool& pool_;
    BVoiceRenderer& voices_;
    BStreamingControl& streaming_;
};
