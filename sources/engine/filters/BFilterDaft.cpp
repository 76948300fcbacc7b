/*
 * Selects core mode 1 for subtype 63, mode 0 for any other.
 */
#include "engine/filters/BFilterDaft.h"

void BFilterDaft::ApplyFilterType(int32_t subtype) { core.setMode(subtype == kHighPassSubtype ? 1 : 0); }
