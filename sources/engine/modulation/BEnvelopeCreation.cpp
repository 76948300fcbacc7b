#include "engine/modulation/BEnvelopeCreation.h"

#include "engine/patch/BModuleSlot.h"

// The envelope classes are not built yet: no kind creates a module.
void CreateEnvelopeModulator(BModuleSlot&, int32_t, int32_t) {}
