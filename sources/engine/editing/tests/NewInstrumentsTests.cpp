// New instruments and banks go into free rack slots: from the page shown
// (wrapping round) for an instrument, the lowest for a bank; a full rack
// changes nothing.

#include "engine/core/BInstrument.h"
#include "engine/core/tests/EngineTestSupport.h"
#include "engine/editing/BSlotOperations.h"
#include "engine/core/BEngineStateIO.h"
#include "engine/editing/NewInstruments.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "formats/files/BAppSettings.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace new_instruments_test {

class NewInstruments : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        BEngineStateIO::SetSlotFileIO(nullptr);
        engine_ = std::make_unique<BInstrument>(nullptr);
    }
    void TearDown() override
    {
        // The engine is destroyed before the base fixture is torn down, the reverse of SetUp().
        engine_.reset();
        EngineTest::TearDown();
    }
    BBank& Rack() { return *engine_->GetRack(); }
    // Marks slots first to last, both included, as banks without creating programs in them; the
    // kind alone makes a slot count as taken.
    void Take(int32_t first, int32_t last)
    {
        for (int32_t s = first; s <= last; ++s)
            Rack().GetSlot(s)->slotKind = BProgramContainer::kKindBank;
    }
    std::vector<int32_t> Kinds()
    {
        std::vector<int32_t> kinds;
        for (int32_t s = 0; s < BBank::kSlotCount; ++s)
            kinds.push_back(Rack().GetSlot(s)->slotKind);
        return kinds;
    }

    std::unique_ptr<BInstrument> engine_;
};

TEST_F(NewInstruments, ANewInstrumentTakesTheFirstFreeSlotFromThePageShownAndShowsItsPage)
{
    struct Case {
        const char* what;
        int32_t page;
        std::vector<std::pair<int32_t, int32_t>> taken;
        int32_t slot; // -1: none
        int32_t pageAfter;
    };
    // Pages hold 16 slots, so page 2 starts at slot 32. With 32 to 63 and 0 to 4 taken, the search
    // runs off the end, wraps to 0 and stops at 5, and the page shown becomes 5 / 16 = 0. Page 4
    // would start at 64, past the last slot, and is refused even with an empty rack.
    const std::vector<Case> cases = {
        {"page 2 full to the end, slot 5 free", 2, {{0, 4}, {32, 63}}, 5, 0},
        {"page 1 full to the end, slot 0 free", 1, {{16, 63}}, 0, 0},
        {"a free slot on the page shown", 3, {{48, 50}}, 51, 3},
        {"a free slot after the page shown", 0, {{0, 20}}, 21, 1},
        {"every slot taken", 2, {{0, 63}}, -1, 2},
        {"a page past the rack", 4, {}, -1, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // GoogleTest calls SetUp() and TearDown() once per test, so each row renews the engine
        // itself to start from an empty rack.
        TearDown();
        SetUp();
        for (const auto& [first, last] : c.taken)
            Take(first, last);
        Rack().rackPage = c.page;
        const std::vector<int32_t> before = Kinds();
        const int32_t programIndex = NewDefaultInstrument(*engine_);
        EXPECT_EQ(Rack().rackPage, c.pageAfter);
        if (c.slot < 0) {
            EXPECT_EQ(programIndex, -1);
            EXPECT_EQ(Kinds(), before);
            continue;
        }
        // A slot spans 128 program indices and the new instrument is the slot's first: slot 21
        // gives 2688.
        ASSERT_EQ(programIndex, c.slot * 128);
        const BProgram* program = engine_->GetProgram(programIndex);
        ASSERT_NE(program, nullptr);
        EXPECT_EQ(program->name, "New (default)");
        EXPECT_EQ(program->GetGroupCount(), 1);
        // Exactly one slot may differ from the snapshot, so a change to another slot's kind fails
        // too.
        std::vector<int32_t> after = before;
        after[size_t(c.slot)] = BProgramContainer::kKindInstrument;
        EXPECT_EQ(Kinds(), after);
    }
}

TEST_F(NewInstruments, ANewInstrumentBesideASoloedSlotComesUpSilencedAndUnmuted)
{
    ASSERT_GE(NewDefaultInstrument(*engine_), 0);
    engine_->SetSlotSolo(0, true);
    Rack().slotFlags[1][BBank::kSlotMute] = 1; // left over from an instrument removed before
    ASSERT_EQ(NewDefaultInstrument(*engine_), 128);
    EXPECT_EQ(Rack().slotFlags[1][BBank::kSlotMute], 0);
    // The slot's own mute is cleared, while the effective mute also counts the solo on slot 0,
    // which silences slot 1.
    EXPECT_EQ(Rack().slotFlags[1][BBank::kSlotEffectiveMute], 1);
    EXPECT_EQ(Rack().slotFlags[0][BBank::kSlotEffectiveMute], 0);
    // Without the solo it plays.
    engine_->SetSlotSolo(0, false);
    EXPECT_EQ(Rack().slotFlags[1][BBank::kSlotEffectiveMute], 0);
}

TEST_F(NewInstruments, ANewBankTakesTheLowestFreeSlotWhateverThePage)
{
    Take(0, 2);
    Take(5, 5);
    // Page 3 starts at slot 48, yet the bank goes to 3, the lowest gap.
    Rack().rackPage = 3;
    EXPECT_EQ(NewInstrumentBank(*engine_), 3);
    EXPECT_EQ(Rack().GetSlot(3)->slotKind, BProgramContainer::kKindBank);
    EXPECT_FLOAT_EQ(Rack().GetSlot(3)->volume, GetDefaultVolumeGain());
    EXPECT_EQ(Rack().rackPage, 3);
    // Each new bank fills its slot: with 3 now taken the next gets 4, and the one after skips 5,
    // taken above, for 6.
    EXPECT_EQ(NewInstrumentBank(*engine_), 4);
    EXPECT_EQ(NewInstrumentBank(*engine_), 6);
    Take(0, 63);
    const std::vector<int32_t> before = Kinds();
    EXPECT_EQ(NewInstrumentBank(*engine_), -1);
    EXPECT_EQ(NewDefaultInstrument(*engine_), -1);
    EXPECT_EQ(Kinds(), before);
}

} // namespace new_instruments_test
