// Program changes reach the bank slots listening on their channel.

#include "engine/filters/RackProgramChange.h"

#include "engine/core/BInstrument.h"
#include "engine/core/tests/EngineTestSupport.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"

#include <gtest/gtest.h>

#include <memory>

namespace rack_program_change_tests {

class RackProgramChange : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        engine_ = std::make_unique<BInstrument>(nullptr);
        rack_ = engine_->GetRack();
        ASSERT_NE(rack_, nullptr);
    }
    void TearDown() override
    {
        engine_.reset();
        EngineTest::TearDown();
    }

    // An instrument in `slot` listening on `listening` (0 all, 1..16 one
    // channel), as a bank with program 5 selected or as one instrument.
    BProgramContainer* AddSlot(int32_t slot, uint16_t listening, bool bank)
    {
        BProgram* program = rack_->CreateProgram(slot * 128);
        BProgramContainer* container = program != nullptr ? rack_->GetSlot(slot) : nullptr;
        if (container == nullptr)
            return nullptr;
        container->slotKind = bank ? BProgramContainer::kKindBank : container->slotKind;
        container->SetPlayingEntry(5);
        rack_->slotNumbers[slot] = listening;
        return container;
    }

    std::unique_ptr<BInstrument> engine_;
    BBank* rack_ = nullptr;
};

TEST_F(RackProgramChange, ReachesBanksListeningOnItsChannelOrOnAll)
{
    BProgramContainer* all = AddSlot(0, 0, true);
    BProgramContainer* three = AddSlot(1, 3, true);
    BProgramContainer* two = AddSlot(2, 2, true);
    BProgramContainer* single = AddSlot(3, 3, false);
    ASSERT_TRUE(all && three && two && single);
    // Slot 4 is empty and listens on the channel too.
    rack_->slotNumbers[4] = 3;
    ASSERT_EQ(rack_->GetSlot(4) == nullptr || !rack_->GetSlot(4)->IsInUse(), true);

    rack_helpers::ApplyProgramChange(*rack_, 2, 17);
    EXPECT_EQ(all->GetPlayingEntry(), 17);
    EXPECT_EQ(three->GetPlayingEntry(), 17);
    EXPECT_EQ(two->GetPlayingEntry(), 5);
    EXPECT_EQ(single->GetPlayingEntry(), 5);

    // A channel out of range reaches nobody, not even the omni slot.
    for (int32_t channel : {-1, 16, 255}) {
        rack_helpers::ApplyProgramChange(*rack_, channel, 99);
        EXPECT_EQ(all->GetPlayingEntry(), 17) << channel;
    }
}

} // namespace rack_program_change_tests
