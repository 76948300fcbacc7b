// Slice edits while the beat machine plays the zone's slices: the editing
// thread mutes, selects and moves slices and changes the grid while the host
// renders on its own thread. The voices read the table as they play, so no
// edit may change it under them; the table stays ordered and the notes sound.

#include "engine/core/BInstrument.h"
#include "engine/parblocks/BParSrcMode.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BZone.h"
#include "engine/processing/tests/HostedGroupTest.h"
#include "engine/processing/tests/SampleSignals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace slice_edits_while_playing_test {

using engine_test::HostedGroupTest;

class SliceEditsWhilePlaying : public HostedGroupTest {};

TEST_F(SliceEditsWhilePlaying, TheTableChangesWholeBetweenBlocks)
{
    ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(44100.0f));
    BZone* zone = AddZone(sample_signals::Sine(88200, 44100.0, 220.0, 0.5));
    ASSERT_NE(zone, nullptr);
    Group().sourceMode.sourceMode = BParSrcMode::kBeatMachine;
    Group().RebuildModulation(true, true, false, true);
    ASSERT_EQ(rack_->SetZoneGridMode(0, 0, BZone::kGridFixed), 0);
    const int32_t slices = zone->slices.GetCount();
    ASSERT_GT(slices, 4);

    std::atomic<bool> done{false};
    std::atomic<int32_t> buffers{0};
    std::thread editor([&] {
        // The edits start once the host renders.
        while (buffers.load() < 4)
            std::this_thread::yield();
        for (int32_t i = 0; i < 60; ++i) {
            rack_->ToggleSliceMute(0, 0, i % slices);
            rack_->SelectSlices(0, 0, i % slices, i % 3);
            rack_->MoveSlice(0, 0, 1 + i % 3, 2000 + 97 * i, i % 2 == 0);
            rack_->SetZoneFixedGridUnit(0, 0, 1, i % 2 == 0 ? 8 : 16);
        }
        done.store(true);
    });
    sample_signals::Signal out(2);
    while (!done.load() || buffers.load() < 200) {
        const int32_t b = buffers.load();
        if (b % 40 == 0)
            NoteOn(3, uint8_t(60 + b / 40 % 12));
        RenderBufferInto(out, 100);
        buffers.store(b + 1);
    }
    editor.join();

    for (int32_t i = 1; i < zone->slices.GetCount(); ++i)
        EXPECT_LT(zone->slices[size_t(i - 1)].position, zone->slices[size_t(i)].position) << i;
    EXPECT_GT(sample_signals::PeakDb(out[0], 0, out[0].size()), -20.0);
}

} // namespace slice_edits_while_playing_test
