/*
 * Reads positions, defaults and lower ends through a descriptor's conversions, with fixed
 * fallbacks when it has none.
 */
#include "engine/parameters/ParameterControl.h"

#include "engine/parameters/ParameterDescriptor.h"

float ParameterControl::GetNormalizedPosition() const
{
    if (descriptor == nullptr || !descriptor->HasConversions())
        return bipolar ? 0.5f : 0.0f;
    const float n = descriptor->ToNormalized(rawValue);
    // Folds -1..1 onto 0..1: a converted 0.2 becomes (0.2 + 1) * 0.5 = 0.6.
    return bipolar ? (n + 1.0f) * 0.5f : n;
}

float ParameterControl::GetDefaultValue() const { return descriptor != nullptr ? descriptor->defaultValue : 1.0f; }

float ParameterControl::GetLowestValue() const
{
    if (descriptor == nullptr || !descriptor->HasConversions())
        return 0.0f;
    return descriptor->FromNormalized(bipolar ? -1.0f : 0.0f);
}
