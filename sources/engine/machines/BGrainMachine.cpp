#include "engine/machines/BGrainMachine.h"

#include "engine/parblocks/BParSrcMode.h"

#include <algorithm>
#include <cmath>

namespace {
// At or above this smoothness the time machine's fades follow the pitch.
constexpr float kFadeFollowsPitchSmoothness = 0.9909999966621399f;
}  // namespace

float GrainFadeFactor(float smoothness)
{
    return std::min(smoothness * 1.0101009607315063f, 1.0f);
}

BMachineBase* BTimeMachine::CloneInto(void* memory) const
{
    return new (memory) BTimeMachine(*this);
}

void BTimeMachine::CopyState(const BSoundObj& other)
{
    BMachineBase::CopyState(other);
    const auto& source = static_cast<const BTimeMachine&>(other);
    fadeFactor = source.fadeFactor;
    grainLength = source.grainLength;
    hiQuality = source.hiQuality;
}

void BTimeMachine::SetGrainLength(float milliseconds)
{
    const float clamped = std::min(std::max(milliseconds, 0.3f), 100.0f);
    const float value = std::isnan(milliseconds) ? 0.3f : clamped;
    grainLength = std::max(16, static_cast<int32_t>(value * 0.001f * rate + 0.5f));
}

void BTimeMachine::ApplySourceParameters(const BParSrcMode& block, float)
{
    fadeFactor = GrainFadeFactor(block.smooth);
    hiQuality = block.hiQuality ? 1 : 0;
    fadeFollowsPitch = block.smooth >= kFadeFollowsPitchSmoothness ? 1 : 0;
    SetGrainLength(block.grain);
}

void BTimeMachine2::SetSpeed(double value)
{
    // Written so that NaN fails the test too.
    speed = value >= 0.01 ? static_cast<float>(value) : 0.01f;
}

BMachineBase* BTimeMachine2::CloneInto(void* memory) const
{
    return new (memory) BTimeMachine2(*this);
}

void BTimeMachine2::CopyState(const BSoundObj& other)
{
    BMachineBase::CopyState(other);
    const auto& source = static_cast<const BTimeMachine2&>(other);
    transientSize = source.transientSize;
    transientCopy = source.transientCopy;
}

void BTimeMachine2::ApplySourceParameters(const BParSrcMode& block, float)
{
    transientCopy = block.transientCopy ? 1 : 0;
    transientSize = block.transientSize;
}

BMachineBase* BToneMachine::CloneInto(void* memory) const
{
    return new (memory) BToneMachine(*this);
}

void BToneMachine::CopyState(const BSoundObj& other)
{
    BMachineBase::CopyState(other);
    const auto& source = static_cast<const BToneMachine&>(other);
    fadeFactor = source.fadeFactor;
    formantFactor = source.formantFactor;
    period = source.period;
}

void BToneMachine::ApplySourceParameters(const BParSrcMode& block, float)
{
    fadeFactor = GrainFadeFactor(block.smooth);
    formantFactor = std::pow(2.0f, block.formant);
    dcFilter = block.dcFilter ? 1 : 0;
}
