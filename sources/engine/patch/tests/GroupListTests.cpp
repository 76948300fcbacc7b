/*
 * Checks that a BProgram keeps its group list consistent when groups are deleted, selected for
 * editing, soloed or routed. The tests fill a pooled program through AddGroups, write group fields
 * directly, call the BProgram method in question and compare the outcome with fixed values or a
 * table row. Derived values such as effectiveMute, channelMask and busUseTable come from the
 * Update calls or, after a deletion, from DeleteGroup itself, so the inputs have to be set first.
 * ZoneGroups and Selection flatten program state into vectors, so one comparison covers both
 * length and contents.
 */
#include "engine/parblocks/BParFX.h"
#include "engine/patch/BAutomationObject.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BZone.h"
#include "PatchTestPools.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace group_list_test {

using GroupList = EngineTest;
using patch_test::PooledProgram;

// Groups 0..count-1, each with `zonesEach` zones.
void AddGroups(BProgram& program, int32_t count, int32_t zonesEach)
{
    // A failed ASSERT returns from this helper alone, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop their own test as well.
    for (int32_t g = 0; g < count; ++g) {
        ASSERT_EQ(program.AddGroup(), g);
        program.GetGroup(g)->name = "g" + std::to_string(g);
        for (int32_t z = 0; z < zonesEach; ++z)
            ASSERT_GE(program.AddZone(g), 0);
    }
}

std::vector<int32_t> ZoneGroups(const BProgram& program)
{
    std::vector<int32_t> groups;
    for (int32_t z = 0; z < program.GetZoneCount(); ++z)
        groups.push_back(program.GetZone(z)->groupIndex);
    return groups;
}

std::vector<uint8_t> Selection(const BProgram& program)
{
    std::vector<uint8_t> flags;
    for (int32_t g = 0; g < program.GetGroupCount(); ++g)
        flags.push_back(program.GetGroup(g)->selectedForEdit);
    return flags;
}

// Group 1 of four goes with its zones; the later groups and everything that
// names them by index move down one place, and the summaries follow.
TEST_F(GroupList, DeletingAGroupClosesTheGapAndRenumbersWhatNamesLaterGroups)
{
    PooledProgram program;
    ASSERT_NO_FATAL_FAILURE(AddGroups(*program.program, 4, 2));
    // Taken before the deletion, these addresses show later that the same group objects moved
    // down, not copies of them.
    BGroup* later[] = {program->GetGroup(2), program->GetGroup(3)};
    // Output 1024 + n stands for bit n of the bus mask. Bit 4 must vanish with group 1, while bit
    // 7 must survive the move of group 3 to index 2.
    program->GetGroup(1)->output = 1024 + 4;
    program->GetGroup(3)->output = 1024 + 7;
    program->GetGroup(1)->soloed = 1;
    program->UpdateGroupSoloState();
    program->UpdateBusUseMask();
    // Confirms that the solo took effect; otherwise the check for a zero effectiveMute after the
    // deletion would prove nothing.
    ASSERT_EQ(program->GetGroup(0)->effectiveMute, 1);
    program->activeGroupIdx = 3;
    ASSERT_EQ(program->GetAutomation().SetCount(1), kMemOK);
    program->GetAutomation()[0].groupIndex = 2;

    // No Update call follows, so DeleteGroup has to refresh the solo state and the bus mask
    // itself.
    EXPECT_TRUE(program->DeleteGroup(1));
    ASSERT_EQ(program->GetGroupCount(), 3);
    EXPECT_EQ(program->GetGroup(1), later[0]);
    EXPECT_EQ(program->GetGroup(2), later[1]);
    EXPECT_EQ(ZoneGroups(*program.program), (std::vector<int32_t>{0, 0, 1, 1, 2, 2}));
    EXPECT_EQ(program->activeGroupIdx, 2);
    EXPECT_EQ(program->GetAutomation()[0].groupIndex, 1);
    // The soloed group went: nobody is muted by it any more.
    for (int32_t g = 0; g < 3; ++g)
        EXPECT_EQ(program->GetGroup(g)->effectiveMute, 0) << g;
    EXPECT_EQ(program->busUseTable, 1u << 7);

    // Indexes outside the list change nothing.
    for (const int32_t bad : {-1, 3, 4096}) {
        // Index 3 was valid before the deletion and is now one past the end.
        EXPECT_FALSE(program->DeleteGroup(bad)) << bad;
        EXPECT_EQ(program->GetGroupCount(), 3);
        EXPECT_EQ(program->GetZoneCount(), 6);
    }
}

TEST_F(GroupList, SelectingAGroupMovesTheEditSelection)
{
    // In the first row the lone selected group is 1 while the active one is 0, so a single
    // selection is replaced even when it is not the active group. In the second row group 0 loses
    // its flag because it was active, and group 1 keeps its own.
    struct Case {
        const char* what;
        std::vector<uint8_t> before;
        int32_t previous;
        int32_t next;
        std::vector<uint8_t> after;
    };
    const Case cases[] = {
        {"a single selection moves", {0, 1, 0, 0}, 0, 3, {0, 0, 0, 1}},
        {"a partial one drops the previous group", {1, 1, 0, 0}, 0, 2, {0, 1, 1, 0}},
        {"nothing selected takes the new group", {0, 0, 0, 0}, 1, 2, {0, 0, 1, 0}},
        {"an already selected group keeps the rest", {1, 0, 1, 0}, 0, 2, {1, 0, 1, 0}},
        {"every group selected stays so", {1, 1, 1, 1}, 0, 2, {1, 1, 1, 1}},
        {"a bad index selects nothing", {0, 1, 0, 0}, 1, 4, {0, 1, 0, 0}},
        {"nor does -1", {0, 1, 0, 0}, 1, -1, {0, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PooledProgram program;
        ASSERT_NO_FATAL_FAILURE(AddGroups(*program.program, 4, 0));
        for (int32_t g = 0; g < 4; ++g)
            program->GetGroup(g)->selectedForEdit = c.before[size_t(g)];
        program->activeGroupIdx = c.previous;
        program->SelectGroup(c.next);
        EXPECT_EQ(Selection(*program.program), c.after);
        // An index outside 0 to 3 must leave the active group alone as well as the flags.
        EXPECT_EQ(program->activeGroupIdx, c.next >= 0 && c.next < 4 ? c.next : c.previous);
    }
}

// With every group selected, the effect on show follows to the new group
// only where that group has the same kind in the same slot.
TEST_F(GroupList, WithEveryGroupSelectedTheShownEffectCarriesOverWhereItFits)
{
    struct Case {
        const char* what;
        int32_t kindThere;
        bool carried;
    };
    const Case cases[] = {
        {"same kind", BParFX::kDelay, true},
        {"another kind", BParFX::kChorus, false},
        {"no effect", BParFX::kNone, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PooledProgram program;
        ASSERT_NO_FATAL_FAILURE(AddGroups(*program.program, 2, 0));
        BGroup& from = *program->GetGroup(0);
        BGroup& to = *program->GetGroup(1);
        from.selectedForEdit = to.selectedForEdit = 1;
        from.insertEffects.ResetSlot(3)->effectType = BParFX::kDelay;
        // For kNone the slot is not set up at all, so that row covers a missing effect rather than
        // one of another kind.
        if (c.kindThere != BParFX::kNone)
            to.insertEffects.ResetSlot(3)->effectType = c.kindThere;
        from.fxBeingEdited = 1;
        from.idxFXBeingEdited = 3;
        program->activeGroupIdx = 0;
        program->SelectGroup(1);
        EXPECT_EQ(to.fxBeingEdited, c.carried ? 1 : 0);
        EXPECT_EQ(to.idxFXBeingEdited, c.carried ? 3 : 0);
    }
}

TEST_F(GroupList, SoloMutesEveryGroupThatIsNotSoloed)
{
    // Once a group is soloed, effectiveMute is the opposite of soloed and muted no longer matters.
    // In the last row group 0 is both soloed and muted and gets 0, while the unmuted groups 1 and
    // 2 get 1.
    struct Case {
        const char* what;
        std::vector<uint8_t> soloed, muted, effective;
    };
    const Case cases[] = {
        {"no solo: the mutes", {0, 0, 0}, {0, 1, 0}, {0, 1, 0}},
        {"one solo", {0, 1, 0}, {0, 0, 0}, {1, 0, 1}},
        {"a soloed group sounds even when muted", {1, 0, 0}, {1, 0, 0}, {0, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PooledProgram program;
        ASSERT_NO_FATAL_FAILURE(AddGroups(*program.program, 3, 0));
        for (int32_t g = 0; g < 3; ++g) {
            program->GetGroup(g)->soloed = c.soloed[size_t(g)];
            program->GetGroup(g)->muted = c.muted[size_t(g)];
        }
        program->UpdateGroupSoloState();
        for (int32_t g = 0; g < 3; ++g)
            EXPECT_EQ(program->GetGroup(g)->effectiveMute, c.effective[size_t(g)]) << g;
    }
}

TEST_F(GroupList, OneGroupsChannelAndOutputMakeTheMasks)
{
    // Channel 0 sets all 64 bits and channels 1 to 64 set bit channel - 1, so 3 gives 1 << 2; -1,
    // -2 and 65 set none. Output 1024 + 5 gives bus bit 5, while 1023 and 1024 + 16 fall outside
    // the sixteen bits.
    struct Case {
        int16_t channel;
        int32_t output;
        uint64_t channels;
        uint16_t buses;
    };
    const Case cases[] = {
        {0, 1024 + 5, ~uint64_t{0}, 1u << 5},
        {3, 1024, uint64_t{1} << 2, 1u << 0},
        {-1, 1024 + 16, 0, 0},
        {64, 2000, uint64_t{1} << 63, 0},
        {65, 1023, 0, 0},
        {-2, -1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "channel " << c.channel << ", output " << c.output);
        PooledProgram program;
        ASSERT_NO_FATAL_FAILURE(AddGroups(*program.program, 1, 0));
        program->GetGroup(0)->midiChannel = c.channel;
        program->GetGroup(0)->output = c.output;
        // Both masks start with stray bits, so a row expecting 0 fails if an update adds to the
        // old value instead of rebuilding it.
        program->channelMask = 0x5555;
        program->busUseTable = 0x5555;
        program->UpdateMidiChannelMask();
        program->UpdateBusUseMask();
        EXPECT_EQ(program->channelMask, c.channels);
        EXPECT_EQ(program->busUseTable, c.buses);
    }
}

} // namespace group_list_test
