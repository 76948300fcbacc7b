/*
 * Searches a sample for a matching loop end and runs loop edits over one or several zones. The
 * search only reads the sample; its result, like nudged and copied points, goes through the move
 * and set functions of the loop edits, which clamp it and hand it to the voices. Those functions
 * also apply the zone's snap mode, so a point that must land exactly is set while an UnsnappedLoop
 * is alive.
 */
#include "engine/editing/ZoneLoopCommands.h"

#include "engine/core/BEngine.h"
#include "engine/editing/ZoneLoopEdits.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BLoop.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSample.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "engine/processing/BProcessingLocks.h"
#include "engine/sync/BAudioTaskQueue.h"

#include <algorithm>
#include <vector>

namespace {

constexpr int64_t kLoopEndWindow = 512;
constexpr int64_t kLeastSearch = 256;
constexpr double kScoreDecay = 0.998;

// The modes whose range, count and crossfade CopyZoneLoopSettings carries over; with another mode
// the target zone keeps its own values for them.
bool PlaysLoop(int32_t mode)
{
    return mode == BLoop::kModeOneShot || mode == BLoop::kModeUntilEnd || mode == BLoop::kModeUntilRelease;
}

// The zones a command over "the selected zones" reaches.
std::vector<int32_t> SelectedZones(const BProgram& program, int32_t zoneIndex)
{
    std::vector<int32_t> zones;
    for (int32_t z = 0; z < program.GetZoneCount(); ++z) {
        const BZone* zone = program.GetZone(z);
        // A zone without a sample is left out because the loop edits would refuse it with -1.
        if (zone != nullptr && zone->HasSample() && (zoneIndex >= 0 ? z == zoneIndex : zone->selected != 0))
            zones.push_back(z);
    }
    return zones;
}

// A found or kept point is placed exactly: the zone's snapping is off meanwhile.
class UnsnappedLoop {
public:
    explicit UnsnappedLoop(BZone& zone) : zone_(zone), snap_(zone.loopSnapMode) { zone.loopSnapMode = zone_loop::kSnapNone; }
    ~UnsnappedLoop() { zone_.loopSnapMode = snap_; }
    // A copy would put the snap mode back at its own end, while the first object still counts on
    // it being off.
    UnsnappedLoop(const UnsnappedLoop&) = delete;
    UnsnappedLoop& operator=(const UnsnappedLoop&) = delete;

private:
    BZone& zone_;
    int16_t snap_;
};

} // namespace

int64_t FindLoopEnd(const BSample& sample, int64_t start, int64_t length, int64_t searchFrames)
{
    const int64_t frames = sample.info.frameCount;
    const int64_t current = start + length;
    if (start < 0 || length < 1 || current >= frames) return current;
    const int64_t window = std::min(kLoopEndWindow, frames - start);
    // Leaves room for a full window after the last candidate. With 10000 frames, start 1000,
    // length 4000 and a search of 8000, the range is 10000 - 4000 - 1000 - 512 = 4488: the last
    // end tried is 9487 and its last frame read 9998. Near the sample's end the range can go
    // negative, which the next test also catches.
    const int64_t range = std::min(searchFrames, frames - length - start - window);
    if (range < kLeastSearch) return current;
    const bool stereo = sample.info.channelCount > 1;
    const int32_t channels = stereo ? 2 : 1;
    std::vector<float> reference[2];
    for (int32_t c = 0; c < channels; ++c)
        for (int64_t k = 0; k < window; ++k) reference[c].push_back(sample.ReadFrameValue(start + k, c));
    const float level = reference[0][0];
    // Correlation with the frames after the start, weighted so that those next to the jump count
    // most: the weight falls from 1 to about 0.36 at the 512th frame.
    const auto score = [&](int32_t c, int64_t end) {
        double sum = 0.0;
        double weight = 1.0;
        for (int64_t k = 0; k < window; ++k, weight *= kScoreDecay)
            sum += double(reference[c][size_t(k)]) * double(sample.ReadFrameValue(end + k, c)) * weight;
        return sum;
    };
    int64_t best = -1;
    double bestLeft = 0.0;
    double bestRight = 0.0;
    for (int64_t j = length + 1; j < length + range; ++j) {
        const int64_t end = start + j;
        const float before = sample.ReadFrameValue(end - 1, 0);
        const float at = sample.ReadFrameValue(end, 0);
        const bool rising = before < level && level <= at;
        const bool falling = before > level && level >= at;
        const bool flat = before == level && at == level;
        // Only the first channel picks candidates. A crossing in either direction passes, and so
        // does a run of frames equal to the start's level; the score then decides between them.
        if (!rising && !falling && !flat) continue;
        const double left = score(0, end);
        if (best >= 0 && left <= bestLeft) continue;
        // In stereo a later candidate must beat the best one on both channels; a gain on one side
        // alone does not replace it. Equal scores keep the earlier end.
        if (stereo) {
            const double right = score(1, end);
            if (best >= 0 && right <= bestRight) continue;
            bestRight = right;
        }
        bestLeft = left;
        best = j;
    }
    return best >= 0 ? start + best : current;
}

int32_t SetZoneLoopEndFound(BEngine& engine, int32_t programIndex, int32_t zoneIndex, int32_t loop,
                            int64_t searchFrames)
{
    BProgram* program = engine.GetProgram(programIndex);
    BZone* zone = program != nullptr ? program->GetZone(zoneIndex) : nullptr;
    const BLoop* record = zone != nullptr ? zone->loops.GetLoop(loop) : nullptr;
    if (record == nullptr || !zone->HasSample()) return -1;
    const int64_t end = FindLoopEnd(*zone->GetSample(), record->start, record->length, searchFrames);
    // Alive until the setter has returned. The setter takes an offset from the loop start, not a
    // frame position, hence the subtraction.
    const UnsnappedLoop unsnapped(*zone);
    return SetZoneLoopEnd(engine, programIndex, zoneIndex, loop, int32_t(end - record->start), true, false, false);
}

int32_t NudgeZoneLoops(BEngine& engine, int32_t programIndex, int32_t zoneSelector, bool moveEnds, int8_t delta)
{
    BProgram* program = engine.GetProgram(programIndex);
    if (program == nullptr || delta == 0) return 0;
    int32_t changed = 0;
    for (int32_t z = 0; z < program->GetZoneCount(); ++z) {
        BZone& zone = *program->GetZone(z);
        if (!zone.HasSample() || zone.gridMode != BZone::kGridNone || (zoneSelector == -1 && zone.selected == 0))
            continue;
        for (int32_t n = 0; n < BLoopArray::kLoopCount; ++n) {
            const BLoop& loop = *zone.loops.GetLoop(n);
            if (moveEnds) {
                // The direction follows the sign of `delta`, so with a crossing snap mode a step
                // of +1 goes on to the next crossing instead of falling back to the one it left.
                MoveZoneLoopEnd(engine, programIndex, z, n, loop.length + delta, delta > 0, false, false);
            } else {
                // The start moves, the end stays exactly where it was.
                const int32_t end = loop.liveStart + loop.liveLength;
                // This moves the whole loop, as the length is kept: 1000 to 1500 nudged by +1
                // becomes 1001 to 1501. The end was therefore noted beforehand, and the second
                // move sets the length to 1500 - 1001 = 499, unsnapped.
                MoveZoneLoopStart(engine, programIndex, z, n, loop.start + delta, delta > 0, false, false);
                const UnsnappedLoop unsnapped(zone);
                MoveZoneLoopEnd(engine, programIndex, z, n, end - loop.liveStart, delta < 0, false, false);
            }
        }
        {
            BProcessingLocks::SlotGuard guard(engine.GetProcessingLocks(), BBank::SlotOfProgram(programIndex));
            BAudioTaskQueue::Task clamp([&zone] { zone.ClampLoopsToLength(zone.GetSample()->info.frameCount); });
            engine.GetAudioTaskQueue().RunSync(clamp);
        }
        zone.RebuildSlices(false);
        ++changed;
    }
    if (changed > 0) engine.RecordUndoStep(programIndex, BEngineTypes::kUndoLoop, zoneSelector, 0);
    return changed;
}

int32_t CopyZoneLoopSettings(BEngine& engine, int32_t programIndex, int32_t sourceZoneIndex)
{
    BProgram* program = engine.GetProgram(programIndex);
    const BZone* source = program != nullptr ? program->GetZone(sourceZoneIndex) : nullptr;
    if (source == nullptr) return 0;
    int32_t changed = 0;
    for (int32_t z : SelectedZones(*program, -1)) {
        if (z == sourceZoneIndex) continue;
        for (int32_t n = 0; n < BLoopArray::kLoopCount; ++n) {
            const BLoop& from = *source->loops.GetLoop(n);
            SetZoneLoopMode(engine, programIndex, z, n, from.mode, from.alternating != 0);
            if (!PlaysLoop(from.mode)) continue;
            // Start before end, since the end is measured from the new live start. The start move
            // may cut the target's old length to fit the sample; the end move then replaces that
            // length with the copied one.
            MoveZoneLoopStart(engine, programIndex, z, n, from.start, true, false, false);
            MoveZoneLoopEnd(engine, programIndex, z, n, from.length, true, false, false);
            SetZoneLoopCount(engine, programIndex, z, n, from.count);
            SetZoneLoopXfade(engine, programIndex, z, n, from.xfadeLength, false);
        }
        ++changed;
    }
    return changed;
}
