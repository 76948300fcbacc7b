/*
 * Walks a slice table one time slot at a time and decides which slice comes next, how long its
 * slot lasts and where reading starts. BindSlices turns the zone's frame loops into slice loops,
 * StartNote resets the playback state, and NextSlice then advances through the loops and calls
 * PrepareSlice for the slice it lands on. All of them work on the one Playback struct, so the
 * look-ahead methods save it, advance for real and put it back. Loops are taken in index order,
 * and the loop index only moves forward within a note.
 */
#include "engine/machines/BSlice.h"

#include "engine/parblocks/BParSrcMode.h"
#include "engine/patch/BLoop.h"
#include "engine/patch/SliceTable.h"

#include <algorithm>
#include <cmath>

namespace {
// The rate slice lengths are counted at until the rebuild sets the engine's.
constexpr float kSliceDefaultRate = 44100.0f;

// A frame count from a double: NaN and negatives give 0, huge values the
// largest count.
int32_t SliceFrames(double value)
{
    if (!(value > 0.0))
        return 0;
    // Tested before the cast, since converting a double beyond the int32_t range is undefined.
    return value >= 2147483647.0 ? 2147483647 : static_cast<int32_t>(value);
}

}  // namespace

BSlice::BSlice()
{
    rate = kSliceDefaultRate;
}

BMachineBase* BSlice::CloneInto(void* memory) const
{
    return new (memory) BSlice(*this);
}

// Carries over the speed and the two ramp lengths only; the loops, the slice table and the
// playback position stay this machine's own.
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

void BSlice::BindSlices(const SliceTable* table, const BLoop* zoneLoops)
{
    sliceTable = table;
    for (int32_t i = 0; i < kLoops; ++i) {
        loops[i] = SliceLoop{};
        if (table == nullptr || zoneLoops == nullptr)
            continue;
        const BLoop& loop = zoneLoops[i];
        // The zone's loops are in frames; the slice table has boundaries at
        // their ends, so a loop covers whole slices.
        const int32_t first = table->IndexAtOrAfter(loop.liveStart);
        // With slices starting at 0, 1000, 2000 and 3000, a loop from 1000 of length 2000 gives
        // first 1 and end 3, so two slices. One from 1200 of length 300 gives 2 for both and stays
        // off. The sum is taken in 64 bits so that it cannot overflow.
        const int32_t end = table->IndexAtOrAfter(int64_t{loop.liveStart} + std::max(loop.liveLength, 0));
        // A loop inside one slice has no slice to repeat: it stays off.
        loops[i] = end > first ? SliceLoop{first, end - first, loop.count, loop.mode} : SliceLoop{};
    }
}

void BSlice::StartNote(double)
{
    play = Playback{};
    finished = 0;
    SelectActiveLoop();
    play.preparePending = 1;
}

void BSlice::PlayOnlySlice(int32_t slice)
{
    const int32_t count = sliceTable == nullptr ? 0 : sliceTable->GetCount();
    // The last entry only marks where the last slice ends, so a table of n entries has n - 1
    // slices.
    if (slice < 0 || slice >= count - 1) {
        finished = 1;
        return;
    }
    play.slice = slice;
    play.onlySlice = slice;
    // An index past the last loop switches looping off for this note.
    play.loopIndex = kLoops;
    play.passesLeft = -1;
}

void BSlice::ReleaseNote()
{
    if (sliceTable == nullptr)
        return;
    while (play.loopIndex < kLoops && loops[play.loopIndex].mode <= 2)
        ++play.loopIndex;
    // The one pass left is the pass now playing: NextSlice takes it to 0 at the loop's end and
    // moves on. Active loops of other modes keep their passes.
    if (play.loopIndex < kLoops && loops[play.loopIndex].mode == BLoop::kModeUntilRelease)
        play.passesLeft = 1;
}

void BSlice::SelectActiveLoop()
{
    while (play.loopIndex < kLoops && loops[play.loopIndex].mode <= 2)
        ++play.loopIndex;
    if (play.loopIndex < kLoops) {
        const int32_t count = loops[play.loopIndex].count;
        // The endless mark is a value NextSlice never counts down.
        play.passesLeft = count == 0 ? kEndless : count;
    }
}

bool BSlice::NextSlice()
{
    if (play.onlySlice >= 0)
        return false;
    play.slice += 1;
    while (play.loopIndex < kLoops && loops[play.loopIndex].mode <= 2)
        ++play.loopIndex;
    if (play.loopIndex < kLoops) {
        const SliceLoop& loop = loops[play.loopIndex];
        // A loop with start 2, length 2 and count 2 plays 2, 3, 2, 3 and then 4: the first time
        // slice reaches 4 the passes drop to 1 and it returns to 2, the second time they drop to 0
        // and it stays at 4.
        if (play.slice >= loop.start + loop.length) {
            // The pass just played counts: a loop of count n plays n times
            // and then goes on after its last slice.
            if (play.passesLeft != kEndless)
                play.passesLeft -= 1;
            if (play.passesLeft > 0) {
                play.slice = loop.start;
            } else {
                play.loopIndex += 1;
                SelectActiveLoop();
            }
        }
    }
    const int32_t count = sliceTable == nullptr ? 0 : sliceTable->GetCount();
    // On false, slice has already moved past the end; GetPrecedingLength relies on that.
    if (play.slice < 0 || play.slice >= count - 1)
        return false;
    PrepareSlice();
    return true;
}

void BSlice::LeaveLoop()
{
    if (play.loopIndex >= kLoops)
        return;
    const SliceLoop& loop = loops[play.loopIndex];
    // Stands on the loop's last slice, so that the increment in NextSlice steps just past the
    // loop.
    play.slice = std::max(loop.start + loop.length - 1, -1);
    play.loopIndex += 1;
    SelectActiveLoop();
}

void BSlice::PrepareSlice()
{
    const SliceTable& table = *sliceTable;
    // Times that fall back (or are not numbers) give an empty slot, never a
    // negative one.
    const float d = table.GetEntrySecond(play.slice + 1) - table.GetEntrySecond(play.slice);
    // An entry difference of 1000 at speed 0.5 gives a slot of 2000 output frames.
    play.framesLeft = d > 0.0f ? SliceFrames(GetInverseSpeed() * d + 0.5) : 0;
    if (play.prerollTakenOver != 0) {
        // The pre-roll has already read into this slice, so reading goes on from where it got to;
        // jumping to the slice start would repeat material. The position is then held inside the
        // table's length.
        play.read = play.preroll;
        play.read.index = std::max(0, play.read.index);
        const int32_t length = table.GetLength();
        if (length > 0 && play.read.index >= length)
            play.read.index = length - 1;
        // Only the pre-roll that ran into this slice is taken over.
        play.prerollTakenOver = 0;
    } else {
        play.read = BResamplePosition::At(table.GetEntryFirst(play.slice), 0.0);
    }
    play.releaseGain = kNoRamp;
    play.prerollGain = kNoRamp;
}

int32_t BSlice::GetSliceLength(int32_t slice) const
{
    if (sliceTable == nullptr)
        return 0;
    const int64_t length = int64_t{sliceTable->GetEntryFirst(slice + 1)} - sliceTable->GetEntryFirst(slice);
    return static_cast<int32_t>(std::clamp<int64_t>(length, INT32_MIN, INT32_MAX));
}

int32_t BSlice::GetPrecedingLength()
{
    const Playback saved = play;
    const uint8_t savedFinished = finished;
    // The result is not needed: past the last slice, slice has still advanced, so slice - 1 is the
    // one just played.
    NextSlice();
    int32_t before = play.slice - 1;
    // When the next slice is 0, nothing lies before it, and the last slice of the coming loop, or
    // else of the table, stands in.
    if (before < 0) {
        int32_t index = play.loopIndex;
        while (index < kLoops && loops[index].mode <= 2)
            ++index;
        before = index < kLoops ? loops[index].start + loops[index].length - 1 : sliceTable->GetCount() - 2;
    }
    const int32_t length = before < 0 ? 0 : GetSliceLength(before);
    play = saved;
    finished = savedFinished;
    return length;
}

bool BSlice::PeekNextSlice(int32_t& next)
{
    // The whole struct is saved because a successful NextSlice also changes the read position,
    // slot length and ramps through PrepareSlice.
    const Playback saved = play;
    const uint8_t savedFinished = finished;
    const bool found = NextSlice();
    next = play.slice;
    play = saved;
    finished = savedFinished;
    return found;
}

float BSlice::EffectiveSpeed()
{
    // The power is recomputed only when the exponent changes: 0.5 gives a factor of 2, -0.5 one of
    // 0.5.
    if (speedExponent != cachedExponent) {
        cachedExponent = speedExponent;
        cachedSpeedFactor = static_cast<float>(std::pow(4.0, double(speedExponent)));
    }
    const auto sp = static_cast<float>(double(speed) * pitchRatio * double(cachedSpeedFactor));
    // Written so that NaN fails the comparison and takes the minimum, which keeps the inverse
    // speed at about 100 or less.
    return sp >= kMinSpeed ? sp : kMinSpeed;
}

double BSlice::GetInverseSpeed()
{
    return 1.0 / double(EffectiveSpeed());
}
