// Placeholder until the playback lands: nothing is produced.
#include "engine/machines/BSlice.h"

void BSlice::RenderDirect(BRenderThreadArea&, BVoice&, float* const*, int32_t&) {}
void BSlice::RenderResampled(BRenderThreadArea&, BVoice&, float* const*, float, int32_t&) {}
void BSlice::RenderModulated(BRenderThreadArea&, BVoice&, float* const*, const float*, float, int32_t&) {}
