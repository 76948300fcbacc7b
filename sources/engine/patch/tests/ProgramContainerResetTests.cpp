/*
 * Fills one slot of an engine's rack with programs, bank entries, automation and a changed volume,
 * then checks that resetting it clears all of that and leaves the next slot alone. Pool usage is
 * read before, between and after, so that programs which merely vanish from view without giving
 * memory back are noticed.
 */
#include "engine/core/BInstrument.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "engine/patch/tests/PatchTestPools.h"
#include "formats/files/BAppSettings.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using ProgramContainerReset = WithInstrument;

TEST_F(ProgramContainerReset, ResetEmptiesTheSlotAndReturnsItsPrograms)
{
    BBank* rack = engine_->GetRack();
    BProgramContainer* slot = rack->GetSlot(3);
    ASSERT_NE(slot, nullptr);
    const uint64_t usedBefore = EngineUsed();
    // A program number is slot times 128 plus the place in the slot, so 3 * 128 + 5 = 389 is place
    // 5 of slot 3.
    ASSERT_NE(rack->CreateProgram(3 * 128 + 0), nullptr);
    ASSERT_NE(rack->CreateProgram(3 * 128 + 5), nullptr);
    // A neighbouring slot keeps its program.
    ASSERT_NE(rack->CreateProgram(4 * 128), nullptr);
    const uint64_t usedWithNeighbour = EngineUsed();
    slot->GetBankEntries().assign({0, 5});
    ASSERT_EQ(slot->GetAutomation().Resize(3), 0);
    slot->volume = 0.9f;

    slot->Reset();
    EXPECT_EQ(slot->GetProgramCount(), 0);
    EXPECT_EQ(rack->GetProgram(3 * 128 + 5), nullptr);
    EXPECT_TRUE(slot->GetBankEntries().empty());
    EXPECT_FALSE(slot->GetAutomation().IsAllocated());
    EXPECT_EQ(slot->volume, 0.5f);
    // Usage must fall but cannot reach usedBefore yet, because the neighbour's program is still
    // alive.
    EXPECT_LT(EngineUsed(), usedWithNeighbour);
    EXPECT_NE(rack->GetProgram(4 * 128), nullptr);

    // The slot reads again: its automation array can be sized anew.
    EXPECT_EQ(slot->GetAutomation().Resize(2), 0);
    ASSERT_NE(rack->CreateProgram(3 * 128 + 5), nullptr);

    // The rack's reset empties every slot.
    rack->ResetToEmpty();
    EXPECT_EQ(rack->GetOccupiedSlotCount(), 0);
    EXPECT_EQ(EngineUsed(), usedBefore);
}

} // namespace
