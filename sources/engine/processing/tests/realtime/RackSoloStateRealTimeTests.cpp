// The slots' effective mute is recomputed on the audio thread between two
// blocks: soloing and muting a slot while an instrument plays must not reach
// the heap.

#include "AllocationCounter.h"
#include "engine/patch/BBank.h"
#include "engine/processing/tests/HostedGroupTest.h"

#include <gtest/gtest.h>

namespace engine_test {

class RackSoloStateRealTime : public HostedGroupTest {};

TEST_F(RackSoloStateRealTime, SoloAndMuteWhilePlayingNeedNoHeap)
{
    ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(44100.0f));
    ASSERT_NE(AddZone(sample_signals::MakeSignal(44100)), nullptr);
    ASSERT_NE(rack_->GetRack()->CreateProgram(128), nullptr);
    NoteOn(0);
    RenderLeft(882, 441);
    sample_signals::Signal out(2, std::vector<float>(8192));
    out[0].clear();
    out[1].clear();

    testing_support::AllocationScope scope;
    rack_->SetSlotSolo(1, true);
    RenderBufferInto(out, 441);
    rack_->SetSlotMute(1, true);
    RenderBufferInto(out, 100);
    rack_->SetSlotSolo(1, false);
    RenderBufferInto(out, 17);
    EXPECT_EQ(scope.count(), 0u);
    EXPECT_EQ(rack_->GetRack()->slotFlags[0][BBank::kSlotEffectiveMute], 0);
    EXPECT_EQ(rack_->GetRack()->slotFlags[1][BBank::kSlotEffectiveMute], 1);
}

} // namespace engine_test
