/*
 * Ties a zone to its sample and keeps the zone's frame positions valid when that sample is edited.
 * SetSample and DetachSample move the zone's one userLink between samples' user lists, taking the
 * pool's lock or going through the pool when the sample is pooled. ShiftPositions moves the loops
 * and slices first, then the sample window, and ends in FitSampleRange.
 */
#include "engine/patch/BZone.h"

#include "engine/patch/BSampleEditHistory.h"
#include "engine/patch/BSamplePool.h"
#include "engine/patch/ZonePositions.h"
#include "engine/sync/LiveValue.h"
#include "scrivo-common/data/DataSupport.h"

#include <algorithm>
#include <mutex>

BZone::BZone() : id(ov::scrivo::data::nextUniqueId())
{
    userLink.user = this;
    loops.Reset();
    storedVersion = kVersion;
    for (BZoneLevelEnv& envelope : levelEnvelopes)
        envelope.Reset();
}

BZone::~BZone()
{
    DetachSample();
}

BZoneLevelEnv* BZone::GetLevelEnvelope(int32_t index)
{
    return index >= 0 && index < kLevelEnvelopes ? &levelEnvelopes[index] : nullptr;
}

BSampleBuffer* BZone::GetSampleBuffer(int32_t index)
{
    return index >= 0 && index < kSampleBuffers ? &sampleBuffers[index] : nullptr;
}

void BZone::SetSample(BSamplePoolItem* item)
{
    // Going on would detach first, and a pooled sample whose last zone this is would be freed just
    // before being linked again.
    if (item == sample)
        return;
    DetachSample();
    if (item == nullptr)
        return;
    if (item->pool != nullptr) {
        // The background loader walks a pooled sample's zones under the pool's lock.
        std::unique_lock<std::shared_mutex> guard(item->pool->GetLock());
        sample = item;
        item->users.Attach(userLink);
        return;
    }
    sample = item;
    item->users.Attach(userLink);
}

void BZone::DetachSample()
{
    if (sample != nullptr && sample->pool != nullptr) {
        // The pool frees the sample when this was its last zone.
        sample->pool->ReleaseZone(*this);
        return;
    }
    if (sample != nullptr && sample->users.Contains(userLink))
        sample->users.Detach(userLink);
    sample = nullptr;
}

std::vector<std::unique_ptr<BPath>>& BZone::GetExtraPaths()
{
    if (!extraPaths)
        extraPaths = std::make_unique<std::vector<std::unique_ptr<BPath>>>();
    return *extraPaths;
}


void BZone::ShiftPositions(int32_t position, int32_t delta)
{
    // Takes the frame count as the length before the edit, so this form must run before the
    // sample's info is updated.
    ShiftPositions(position, delta, sample != nullptr ? sample->info.frameCount : 0);
}

void BZone::ShiftPositions(int32_t position, int32_t delta, int64_t length)
{
    if (delta == 0)
        return;
    const int64_t a = position;
    const int64_t b = delta;
    const int64_t removedEnd = a - b;
    const auto follow = [&](int64_t x) { return FollowFrameShift(x, a, b); };
    loops.ShiftPositions(position, delta);
    for (Slice& slice : slices)
        slice.position = int32_t(std::clamp<int64_t>(follow(slice.position), 0, std::max<int64_t>(length + b, 0)));

    const int64_t oldEnd = length + sampleEnd;
    const int64_t end = follow(oldEnd);
    int64_t start = sampleStart;
    // Removing 50 frames from 100 on gives removedEnd 150: a start of 120 moves to 150 here, and
    // the step below brings it to 100, the first frame kept after the cut.
    if (b < 0 && start >= a && start < removedEnd)
        start = removedEnd;
    // A start right at an insertion keeps its frame: what is inserted lies before it.
    if (start > a)
        start += b;
    // Nothing of the window is left, so it opens to the whole sample instead.
    if (start == end) {
        start = 0;
        sampleEnd = 0;
    } else {
        if (start < 0)
            start = 0;
        // sampleEnd counts back from the sample's end: with 1000 frames and -100 the old end is
        // 900. If a cut of 50 brings that to 850, 850 - 950 stores -100 again.
        sampleEnd = int32_t(std::min<int64_t>(end - (length + b), 0));
    }
    sampleStart = int32_t(start);
    // At least the window of 4 frames, inside the sample as it now is.
    FitSampleRange(std::max<int64_t>(length + b, 0));
}

void BZone::SetSampleStartModRange(int32_t frames, bool clampToSample)
{
    int64_t range = std::max(frames, 0);
    if (clampToSample && sample != nullptr)
        range = std::min<int64_t>(range, sample->info.frameCount);
    WriteLive(sampleStartModRange, range);
}
