// Placeholder until the playback lands: nothing is produced.
#include "engine/machines/BGrainMachine.h"

void BToneMachine::RenderDirect(BRenderThreadArea&, BVoice&, float* const*, int32_t&) {}
void BToneMachine::RenderResampled(BRenderThreadArea&, BVoice&, float* const*, float, int32_t&) {}
void BToneMachine::RenderModulated(BRenderThreadArea&, BVoice&, float* const*, const float*, float, int32_t&) {}
void BToneMachine::RunDcFilter(BRenderThreadArea&, int32_t, int32_t, float* const*) {}
