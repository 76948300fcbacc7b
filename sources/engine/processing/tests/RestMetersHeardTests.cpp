// A slot's meters while the render rests: a program the slot comes to play
// from the editing thread shows its own meters from the next host buffer,
// and the output stays what a 512-frame render gives.

#include "engine/editing/BankEntrySwap.h"
#include "engine/patch/BProgramContainer.h"
#include "engine/processing/tests/HostedGroupTest.h"

#include <gtest/gtest.h>

#include <functional>

namespace rest_meters_heard {

using sample_signals::Signal;

constexpr float kRate = 44100.0f;
// Frames of silence before the change: the render is at rest well before.
constexpr size_t kSettleFrames = 8192;
constexpr size_t kAfterFrames = 2048;

struct Change {
    const char* name;
    std::function<void(BInstrument&)> apply;
};

const Change kChanges[] = {
    {"bank entry chosen", [](BInstrument& rack) { rack.SetBankEntry(0, 1); }},
    {"entries swapped", [](BInstrument& rack) { SwapBankEntries(rack, 0, kSwapBankEntries, 0, 1); }},
};

class RestMetersHeard : public engine_test::HostedGroupTest, public testing::WithParamInterface<uint32_t> {
protected:
    // Slot 0 a bank of two entries, the first playing; the second shows a
    // level a row held when it last sounded.
    void MakeTwoEntryBank()
    {
        ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(kRate));
        AddZone(sample_signals::Sine(int64_t(kRate), kRate, 441.0, 0.5));
        second_ = rack_->GetRack()->CreateProgram(1);
        ASSERT_NE(second_, nullptr);
        ASSERT_EQ(second_->AddGroup(), 0);
        second_->outputChannelCount = 2;
        engine_test::MakeUnityPath(*rack_, *second_);
        BProgramContainer& slot = *rack_->GetRack()->GetSlot(0);
        slot.slotKind = BProgramContainer::kKindBank;
        slot.SetPlayingEntry(0);
        second_->displayedLevels[3][0] = 0.5f;
        second_->displayedSilentRows = 0;
    }

    // Silence until at rest, the change, one buffer, then more.
    Signal PlayChange(const Change& change, uint32_t length)
    {
        Signal out = Render(kSettleFrames, length);
        const int64_t rested = rack_->GetRenderState().restBlocks;
        EXPECT_GT(rested, 0) << "never at rest";
        change.apply(*rack_);
        RenderBufferInto(out, length);
        EXPECT_GT(rack_->GetRenderState().restBlocks, rested) << "the buffer after the change did not rest";
        EXPECT_EQ(second_->displayedLevels[3][0], 0.0f) << "a stale level shown after one buffer";
        EXPECT_EQ(second_->displayedSilentRows, 0xFFFF);
        while (out[0].size() < kSettleFrames + length + kAfterFrames)
            RenderBufferInto(out, length);
        return out;
    }

    BProgram* second_ = nullptr;
};

TEST_P(RestMetersHeard, AProgramComingToPlayAtRestShowsItsSilentMetersFromTheNextBuffer)
{
    const uint32_t length = GetParam();
    for (const Change& change : kChanges) {
        SCOPED_TRACE(change.name);
        ASSERT_NO_FATAL_FAILURE(MakeTwoEntryBank());
        const Signal heard = PlayChange(change, length);
        ASSERT_NO_FATAL_FAILURE(MakeTwoEntryBank());
        const Signal reference = PlayChange(change, 512);
        sample_signals::ExpectSameBits(heard, reference, int32_t(kSettleFrames + kAfterFrames));
    }
}

INSTANTIATE_TEST_SUITE_P(HostBuffers, RestMetersHeard, testing::Values(1u, 17u, 33u, 100u, 441u));

} // namespace rest_meters_heard
