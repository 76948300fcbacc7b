// Placeholder until the playback lands: nothing is produced.
#include "engine/machines/BGrainMachine.h"

void BTimeMachine::RenderDirect(BRenderThreadArea&, BVoice&, float* const*, int32_t&) {}
void BTimeMachine::RenderResampled(BRenderThreadArea&, BVoice&, float* const*, float, int32_t&) {}
void BTimeMachine::RenderModulated(BRenderThreadArea&, BVoice&, float* const*, const float*, float, int32_t&) {}
