// Placeholder until the kit's driving lands: nothing is produced.
#include "engine/machines/BTimeMachine3.h"

void BTimeMachine3::Render(BRenderThreadArea&, BVoice&, float* const*, const float*, float, int32_t&, int32_t) {}
void BTimeMachine3::SetInputPointers(int32_t) {}
