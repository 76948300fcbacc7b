/*
 * Keeps the send levels as pairs of target and current value, and decides at each reset or copy
 * whether the current levels jump or are left where they are. Both copy methods accept any effect
 * and take levels only from another instance of this type.
 */
#include "engine/effects/BEffectSends.h"

#include <algorithm>
#include <iterator>

void BEffectSends::Reset()
{
    BEffectBase::Reset();
    std::copy(std::begin(target), std::end(target), std::begin(current));
    std::fill(std::begin(modulation), std::end(modulation), BVoiceModSmoother{});
}

void BEffectSends::ResetSmoothing()
{
    BEffectBase::ResetSmoothing();
    std::copy(std::begin(target), std::end(target), std::begin(current));
}

void BEffectSends::CopyState(const BSoundObj& other)
{
    const auto* source = dynamic_cast<const BEffectSends*>(&other);
    // The base consumes the change mark: read it first.
    const bool jump = source != nullptr && source->parametersChanged != 0 && inputActive == 0;
    BEffectBase::CopyState(other);
    if (source == nullptr)
        return;
    std::copy(std::begin(source->target), std::end(source->target), std::begin(target));
    // A copy with active input keeps its current levels, so they don't step to the new targets.
    if (jump)
        std::copy(std::begin(target), std::end(target), std::begin(current));
}

void BEffectSends::CopyParameters(const BEffectBase& other)
{
    BEffectBase::CopyParameters(other);
    if (const auto* source = dynamic_cast<const BEffectSends*>(&other)) {
        std::copy(std::begin(source->target), std::end(source->target), std::begin(target));
        // Copying the current levels too preserves a glide that is under way.
        std::copy(std::begin(source->current), std::end(source->current), std::begin(current));
    }
}
