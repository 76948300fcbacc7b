// The beat machine's render entries never reach the heap: slots with
// pre-roll and release, a loop, a note release and the end, in all three
// variants.

#include "AllocationCounter.h"

#include "engine/machines/tests/BeatMachineRig.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Renders one sliced, looped two-channel signal three times, through a different render entry each
// time, while heap allocations are counted. Each pass begins with the rig's Start, has its note
// released partway and must reach the end within 200 blocks. The count is checked after the last
// pass, so it covers all three.
TEST(BeatMachineRealTime, RenderingSlicesNeedsNoHeap)
{
    beat_rig::Signal signal(2, std::vector<float>(24000));
    for (size_t f = 0; f < signal[0].size(); ++f)
        signal[0][f] = signal[1][f] = float(f % 3000) / 4096.0f;
    beat_rig::Rig rig(signal, 48000);
    std::vector<SliceTable::Entry> entries;
    for (int32_t p = 0; p <= 24000; p += 3000)
        entries.push_back({p, float(p), 0});
    rig.zone.slices = SliceTable(std::move(entries), 24000);
    BLoop& loop = *rig.zone.loops.GetLoop(0);
    // The loop runs from 6000 to 15000, so both its ends fall on slice points.
    loop.liveStart = 6000;
    loop.liveLength = 9000;
    loop.mode = BLoop::kModeUntilRelease;
    std::vector<float> pitch(BRenderThreadArea::kFrames, 1.1f);
    std::vector<float> speedModulation(BRenderThreadArea::kControlValues, 0.3f);
    float* outputs[BRenderThreadArea::kChannels];
    for (int32_t c = 0; c < BRenderThreadArea::kChannels; ++c)
        outputs[c] = rig.area->channels[c];

    testing_support::AllocationScope scope;
    for (int32_t variant = 0; variant < 3; ++variant) {
        rig.Start();
        rig.machine.speedModulation = variant == 2 ? speedModulation.data() : nullptr;
        for (int32_t block = 0; block < 200; ++block) {
            if (block == 60)
                rig.machine.ReleaseNote();
            // Lengths cycle through 100, 231, 362 and so on up to 886 frames, so block edges drift
            // against the slices; by the release at block 60, 28794 frames have been requested.
            int32_t frames = 100 + block % 7 * 131;
            if (variant == 0)
                rig.machine.RenderDirect(*rig.area, rig.voice, outputs, frames);
            else if (variant == 1)
                rig.machine.RenderResampled(*rig.area, rig.voice, outputs, 0.7f, frames);
            else
                rig.machine.RenderModulated(*rig.area, rig.voice, outputs, pitch.data(), 1.3f, frames);
        }
        EXPECT_EQ(rig.machine.finished, 1) << variant;
    }
    EXPECT_EQ(scope.count(), 0u);
}

} // namespace
