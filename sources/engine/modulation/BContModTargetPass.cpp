/*
 * Hands the pass to ApplyTargetsTo, asking for the constant output only without a buffer.
 */
#include "engine/modulation/BContModTargetPass.h"

void BContMod::ApplyTargets(const float* output, int32_t count, bool outputConstant, BModDestinations& destinations)
{
    ApplyTargetsTo(output, count, outputConstant, destinations, output == nullptr ? GetConstantOutput() : 0.0f);
}
