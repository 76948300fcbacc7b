#include "engine/machines/BSlice.h"

#include "engine/parblocks/BParSrcMode.h"

namespace {
// The rate slice lengths are counted at until the rebuild sets the engine's.
constexpr float kSliceDefaultRate = 44100.0f;
}  // namespace

BSlice::BSlice()
{
    rate = kSliceDefaultRate;
}

BMachineBase* BSlice::CloneInto(void* memory) const
{
    return new (memory) BSlice(*this);
}

void BSlice::CopyState(const BSoundObj& other)
{
    BMachineBase::CopyState(other);
    const auto& source = static_cast<const BSlice&>(other);
    attackFrames = source.attackFrames;
    releaseFrames = source.releaseFrames;
}

int32_t BSlice::MillisecondsToFrames(float milliseconds, float engineRate)
{
    return static_cast<int32_t>(milliseconds * 0.001 * engineRate + 0.5);
}

void BSlice::ApplySourceParameters(const BParSrcMode& block, float engineRate)
{
    attackFrames = MillisecondsToFrames(block.sliceAttack, engineRate);
    releaseFrames = MillisecondsToFrames(block.sliceRelease, engineRate);
}
