#include "engine/effects/EffectTables.h"

// Nothing to fill: no effect reads these tables yet.
void FillEffectTables() {}
