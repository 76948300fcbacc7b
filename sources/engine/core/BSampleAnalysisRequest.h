#pragma once
// A script's question about a zone's sample (its pitch, level or kind),
// answered into the script's variable. Editing thread, the instrument's slot
// guarded; false when the script, the zone or the request is gone.

#include <cstdint>

class BEngine;

bool RunSampleAnalysisRequest(BEngine& engine, int32_t code, int32_t instrument, int32_t scriptSlot, int32_t line,
                              int32_t zone, int32_t variable, int32_t arrayIndex);
