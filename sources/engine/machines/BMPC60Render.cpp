// Placeholder until the converter model lands: nothing is produced.
#include "engine/machines/BVintageMachine.h"

void BMPC60::Render(BRenderThreadArea&, BVoice&, float* const*, const float*, float, int32_t&, int32_t) {}
