/*
 * Shared base behaviour of the vintage machines: it keeps the read position as a whole frame plus
 * a double fraction, limits the converter clock and funnels both fixed-ratio entry points into the
 * virtual Render with a null pitch buffer. StartNote goes through SetPosition, which also clears
 * the end flags.
 */
#include "engine/machines/BVintageMachine.h"

#include "engine/parblocks/BParSrcMode.h"

#include <algorithm>
#include <cmath>

namespace {
// The rate the emulated hardware sampled at, until the rebuild sets the engine's.
constexpr float kVintageNativeRate = 44100.0f;
}  // namespace

BVintageMachine::BVintageMachine()
{
    speed = 1.0f;
    rate = kVintageNativeRate;
    filterResetRequested = 1;
}

float BVintageMachine::ClockFactor(float pitch)
{
    // The argument order matters: std::max returns its first argument when the comparison with NaN
    // fails. A factor of 2 becomes about 1.498, and 1.00005 becomes exactly 1 below.
    const float clock = std::min(kHighestClockFactor, std::max(kLowestClockFactor, pitch));
    return std::fabs(clock - 1.0f) < 0.0001f ? 1.0f : clock;
}

void BVintageMachine::StartNote(double start)
{
    atEnd = 0;
    filterResetRequested = 1;
    SetPosition(start);
}

void BVintageMachine::SetPosition(double value)
{
    // Clamped before the cast, since converting an out-of-range double to int32_t is undefined.
    // 5.75 gives position 5 and fraction 0.75; -0.25 gives 0 and -0.25.
    const double whole = std::trunc(std::clamp(value, -2147483648.0, 2147483647.0));
    atEnd = 0;
    finished = 0;
    position = static_cast<int32_t>(whole);
    positionFraction = value - whole;
}

BMachineBase* BSP1200::CloneInto(void* memory) const
{
    return new (memory) BSP1200(*this);
}

void BSP1200::CopyState(const BSoundObj& other)
{
    // The cast below is unchecked, so `other` must be a BSP1200.
    BMachineBase::CopyState(other);
    SetFilterSetting(static_cast<const BSP1200&>(other).filterSetting);
}

void BSP1200::ApplySourceParameters(const BParSrcMode& block, float)
{
    SetFilterSetting(block.option536);
}

void BSP1200::SetFilterSetting(int32_t setting)
{
    filterSetting = std::clamp(setting, kFirstFilterSetting, kLastFilterSetting);
}

BMachineBase* BMPC60::CloneInto(void* memory) const
{
    return new (memory) BMPC60(*this);
}

void BVintageMachine::RenderUnity(BRenderThreadArea& area, BVoice& voice, float* const* outputs, int32_t& frames,
                                  int32_t offset)
{
    RenderAtRatio(area, voice, outputs, 1.0f, frames, offset);
}

void BVintageMachine::RenderAtRatio(BRenderThreadArea& area, BVoice& voice, float* const* outputs, float ratio,
                                    int32_t& frames, int32_t offset)
{
    Render(area, voice, outputs, nullptr, ratio, frames, offset);
}
