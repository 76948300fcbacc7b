// Placeholder until the playback lands: nothing is produced.
#include "engine/machines/BGrainMachine.h"

void BTimeMachine2::RenderDirect(BRenderThreadArea&, BVoice&, float* const*, int32_t&) {}
void BTimeMachine2::RenderResampled(BRenderThreadArea&, BVoice&, float* const*, float, int32_t&) {}
void BTimeMachine2::RenderModulated(BRenderThreadArea&, BVoice&, float* const*, const float*, float, int32_t&) {}
