// What every load settles on a read instrument: the default key switch from
// the groups' key start criteria, and one link id for the modulators that are
// the same across groups.

#include "engine/core/BInstrument.h"
#include "engine/parblocks/BParInternalMod.h"
#include "engine/parblocks/BParStartCriteria.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "formats/patch/LoadPatch.h"
#include "formats/patch/tests/PatchFileTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace load_conversions_file_tests {

class LoadConversionsFileTest : public PatchFileTest {
protected:
    void SetUp() override
    {
        PatchFileTest::SetUp();
        // A ramp from 0 to 39 * 500 = 19500 that repeats after 40 frames, well inside 16 bits.
        folder_.write("tone.wav", Pcm16WavBytes(2000, 1, 44100, [](int i, int) { return (i % 40) * 500; }));
    }

    // An LFO in `slot` aimed at the given targets (kind, slot byte).
    static void AddLfo(BGroup& group, int32_t slot, const std::vector<std::pair<int32_t, uint8_t>>& targets)
    {
        // The LFOs differ in slot and targets alone: kind and intensity are equal, so only the
        // targets can keep two of them apart.
        BParInternalMod* lfo = group.internalModulators.ResetSlot(slot);
        ASSERT_NE(lfo, nullptr);
        lfo->modulatorKind = BParInternalMod::kLFO;
        lfo->assignmentCount = static_cast<int32_t>(targets.size());
        for (size_t a = 0; a < targets.size(); ++a) {
            lfo->assignments[a].targetKind = targets[a].first;
            lfo->assignments[a].qualifier = targets[a].second;
            lfo->assignments[a].intensity = 0.5f;
        }
    }

    // Saved without passing through a load, so that nothing is settled yet.
    void SaveThreeGroups(int16_t defaultKeySwitch)
    {
        BInstrument scratch(nullptr);
        BProgram* program = AddOneZoneInstrument(scratch, 0, "tone.wav");
        ASSERT_NE(program, nullptr);
        // AddOneZoneInstrument leaves one group, so the added ones get the indices 1 and 2.
        ASSERT_EQ(program->AddGroup(), 1);
        ASSERT_EQ(program->AddGroup(), 2);
        program->defaultKeyKeySwitch = defaultKeySwitch;
        auto criterion = [&](int32_t group, int32_t index, int32_t kind, int16_t key) {
            BParStartCriteria& c = program->GetGroup(group)->startCriteria[index];
            c.kind = kind;
            c.keys[0] = c.keys[1] = key;
        };
        criterion(0, 0, BParStartCriteria::kOnKey, 48);
        // A controller criterion whose keys hold 20, below both key criteria: it must not count as
        // a start key.
        criterion(1, 0, BParStartCriteria::kOnController, 20);
        criterion(1, 1, BParStartCriteria::kOnKey, 36);
        // Groups 0 and 1 get the same LFO in different slots, 0 and 3; group 2 repeats its two
        // targets and adds a third.
        AddLfo(*program->GetGroup(0), 0, {{1, 255}, {6, 255}});
        AddLfo(*program->GetGroup(1), 3, {{1, 255}, {6, 255}});
        AddLfo(*program->GetGroup(2), 0, {{1, 255}, {6, 255}, {2, 255}});
        Save(scratch, "three.qzi", 0, 0);
    }

    BProgram* Load()
    {
        // EXPECT, since a function with a return value cannot use ASSERT; callers check the
        // program for null instead.
        EXPECT_EQ(LoadPatch(engine_.get(), 0, -1, PathOf("three.qzi"), true, false, false, false, false, nullptr),
                  kLoadOk);
        return engine_->GetProgram(0);
    }
};

TEST_F(LoadConversionsFileTest, TheDefaultKeySwitchIsTheLowestStartKeyUnlessOneIsSet)
{
    // -1 stands for no default set: of the start keys 48 and 36 the lower is taken, and the
    // controller's 20 is ignored. With 50 stored, 50 stays, although 36 is lower.
    for (const auto& [stored, want] : {std::pair<int16_t, int16_t>{-1, 36}, std::pair<int16_t, int16_t>{50, 50}}) {
        SCOPED_TRACE(stored);
        SaveThreeGroups(stored);
        BProgram* program = Load();
        ASSERT_NE(program, nullptr);
        EXPECT_EQ(program->defaultKeyKeySwitch, want);
    }
}

TEST_F(LoadConversionsFileTest, TheSameModulatorInTwoGroupsSharesItsLinkIdAndALongerOneGetsItsOwn)
{
    SaveThreeGroups(-1);
    BProgram* program = Load();
    ASSERT_NE(program, nullptr);
    const int32_t first = program->GetGroup(0)->internalModulators.Get(0)->modulationId;
    const int32_t second = program->GetGroup(1)->internalModulators.Get(3)->modulationId;
    const int32_t third = program->GetGroup(2)->internalModulators.Get(0)->modulationId;
    // Equal negative values would satisfy the comparison below without a link, so the ids are also
    // required to be 0 or more.
    EXPECT_GE(first, 0);
    EXPECT_EQ(second, first);
    EXPECT_GE(third, 0);
    EXPECT_NE(third, first);
}

} // namespace load_conversions_file_tests
