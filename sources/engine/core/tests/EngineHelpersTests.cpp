// The engine's small helpers as their callers rely on them: the value text of
// engine parameters, the process-timing query and the failed-render callback.

#include "engine/core/BInstrument.h"
#include "engine/core/tests/EngineTestSupport.h"
#include "engine/parameters/ValueDisplay.h"
#include "engine/renderdata/BVoice.h"
#include "engine/core/tests/BEngineTestAccess.h"
#include "engine/parblocks/BParFX.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BOutputConfiguration.h"
#include "engine/patch/BProgram.h"
#include "formats/files/BPath.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace engine_helpers_test {

// A fresh buffer takes the text in each round, and the return value is compared with the length of
// the expected text, so it counts the characters without the terminating zero.
TEST(EngineHelpers, FormatParameterValueWritesIntoTheCallersBuffer)
{
    struct Case {
        float value;
        const char* text;
    };
    // From 1000 in thousands with a "k", from 1 one decimal, else two; the
    // choice is made on the value, so negative values take two decimals.
    const Case cases[] = {{1000.0f, "  1.0k"}, {999.94f, "999.9"}, {0.5f, " 0.50"}, {2500.0f, "  2.5k"},
                          {1.0f, "  1.0"},     {0.0f, " 0.00"},    {-3.0f, "-3.00"}, {12345.0f, " 12.3k"}};
    char previous[16] = "untouched";
    // The number is padded to five characters and the "k" comes on top: 12345 is shown as 12.345
    // thousands, cut to " 12.3" and closed with "k", six characters in all. 999.94 stays below the
    // limit of 1000, so it keeps one decimal and no "k".
    for (const Case& c : cases) {
        char buffer[16];
        const std::string before = previous;
        EXPECT_EQ(ValueDisplay::FormatParameterValue(buffer, sizeof buffer, c.value), int(std::strlen(c.text)));
        EXPECT_STREQ(buffer, c.text) << c.value;
        // Nothing is shared: the last caller's text stays as it was.
        EXPECT_EQ(previous, before);
        std::memcpy(previous, buffer, sizeof buffer);
    }
    // Four bytes hold three characters and the terminator, so "  1.0k" is cut to two blanks and
    // the 1. The text must end inside the buffer even when it does not fit.
    char small[4];
    ValueDisplay::FormatParameterValue(small, sizeof small, 1000.0f);
    EXPECT_STREQ(small, "  1");
}

// Adds nothing to EngineTest. It has a name of its own because googletest does not let TEST and
// TEST_F share one suite name.
class EngineHelpersWithEngine : public EngineTest {};

TEST_F(EngineHelpersWithEngine, ProcessTimingNeedsAnEditedInstrumentUnlessSelectionIsIgnored)
{
    auto engine = std::make_unique<BInstrument>(nullptr);
    struct Case {
        bool flag;
        int32_t editedInstrument;
        bool ignoreSelection;
        bool on;
    };
    // Timing is on when the flag is set and either the selection is ignored or the edited index is
    // not negative. Index 0 is a real instrument: {true, 0, false} gives on, while {true, -1,
    // false} gives off. Without the flag neither of the other two inputs helps.
    const Case cases[] = {{true, -1, false, false}, {true, -1, true, true},  {true, 0, false, true},
                          {true, 3, true, true},    {false, 0, false, false}, {false, -1, true, false}};
    for (const Case& c : cases) {
        BEngineTestAccess::VoiceRenderer(*engine).SetProcessTiming(c.flag);
        engine->GetVoiceRenderer().SetCurrentGroup(c.editedInstrument, 0);
        EXPECT_EQ(engine->IsProcessTimingOn(c.ignoreSelection), c.on)
            << c.flag << " " << c.editedInstrument << " " << c.ignoreSelection;
    }
    // The menu command toggles by reading with selection ignored.
    engine->GetVoiceRenderer().SetCurrentGroup(-1, 0);
    // The last case left the flag off, so this toggle turns it on. With nothing selected, a read
    // that respects the selection would report off whatever the flag says, and a toggle built on
    // it could never switch timing off again.
    BEngineTestAccess::VoiceRenderer(*engine).SetProcessTiming(!engine->IsProcessTimingOn(true));
    EXPECT_TRUE(engine->IsProcessTimingOn(true));
}

// The callback marks a voice for removal and leaves two traces for later readers: a count of
// failures and a flag that a voice was killed.
TEST_F(EngineHelpersWithEngine, AFailedRenderCountsFlagsAndKillsTheVoice)
{
    auto engine = std::make_unique<BInstrument>(nullptr);
    BDsp& root = *engine;
    BVoice first;
    BVoice second;
    root.OnVoiceRenderFailed(first);
    root.OnVoiceRenderFailed(second);
    for (const BVoice* voice : {&first, &second}) {
        EXPECT_TRUE(voice->killNow);
        EXPECT_TRUE(voice->retire);
    }
    // The argument decides whether the count is cleared after it is read: false leaves the 2
    // standing, true still returns 2 but the next read finds 0.
    EXPECT_EQ(engine->GetVoiceRenderFailures(false), 2u);
    EXPECT_EQ(engine->GetVoiceRenderFailures(true), 2u);
    EXPECT_EQ(engine->GetVoiceRenderFailures(false), 0u);
    // Taking clears it, and it is a flag, not a count: two failed voices give one true.
    EXPECT_TRUE(engine->GetVoiceRenderer().TakeVoiceKilled());
    EXPECT_FALSE(engine->GetVoiceRenderer().TakeVoiceKilled());
}

// A collected copy replaces the file in every convolution of the instrument,
// whichever chain holds it; other files, other effect kinds, other
// instruments and the outputs keep theirs. The multi's index reaches the
// outputs alone.
TEST_F(EngineHelpersWithEngine, ReplacingAnImpulsePathReachesEveryChainOfTheInstrumentOnly)
{
    auto engine = std::make_unique<BInstrument>(nullptr);
    const BPath from("/rooms/hall.wav", false);
    const BPath to("/collected/hall.wav", false);
    const BPath other("/rooms/plate.wav", false);
    BProgram* program = engine->GetRack()->CreateProgram(130);
    BProgram* neighbour = engine->GetRack()->CreateProgram(131);
    ASSERT_NE(program, nullptr);
    ASSERT_NE(neighbour, nullptr);
    // The path is stored whatever the effect type is, so a block that is no convolution can carry
    // the searched path too. The returned pointer leads to the block inside the chain, which lets
    // the checks below see later changes.
    const auto place = [](BParameterArraySer<BParFX, 8>& chain, int32_t slot, int32_t type, const BPath& path) {
        BParFX* block = chain.ResetSlot(slot);
        block->effectType = type;
        block->irc.impulseResponse = path;
        return block;
    };
    // Covers the main bus, the sends, the aux bus and the first and last of the numbered buses, at
    // differing slots including both ends of the eight-slot chain. A search that leaves out a
    // chain or stops a slot early fails here.
    const auto fill = [&](BProgram& p) {
        return std::vector<BParFX*>{place(p.GetMainBus().effects, 7, BParFX::kIRC, from),
                                    place(p.sendEffects, 0, BParFX::kIRC, from),
                                    place(p.GetAuxBus().effects, 3, BParFX::kIRC, from),
                                    place(p.buses[0].effects, 1, BParFX::kIRC, from),
                                    place(p.buses[BProgram::kBusCount - 1].effects, 5, BParFX::kIRC, from)};
    };
    const std::vector<BParFX*> matching = fill(*program);
    const std::vector<BParFX*> kept = fill(*neighbour);
    BParFX& output = engine->GetRack()->GetOutputConfiguration().GetPartition(5)->effects[2];
    output.effectType = BParFX::kIRC;
    output.irc.impulseResponse = from;
    // These two each miss one condition: the first has the right type with another path, the
    // second the right path with another type. Both must match for a path to be replaced.
    BParFX* otherFile = place(program->buses[2].effects, 0, BParFX::kIRC, other);
    BParFX* notConvolution = place(program->buses[2].effects, 1, BParFX::kDelay, from);

    // Indices that must change nothing: one below the range, one past the multi's index, and 129,
    // where this test has created no program.
    for (const int32_t outside : {-1, BBank::kProgramIndexCount + 1, 129})
        engine->ReplaceImpulsePath(outside, from, to);
    for (const BParFX* block : matching)
        EXPECT_EQ(block->irc.impulseResponse.ToString(), from.ToString());
    EXPECT_EQ(output.irc.impulseResponse.ToString(), from.ToString());

    engine->ReplaceImpulsePath(130, from, to);
    for (const BParFX* block : matching)
        EXPECT_EQ(block->irc.impulseResponse.ToString(), to.ToString());
    EXPECT_EQ(otherFile->irc.impulseResponse.ToString(), other.ToString());
    EXPECT_EQ(notConvolution->irc.impulseResponse.ToString(), from.ToString());
    for (const BParFX* block : kept)
        EXPECT_EQ(block->irc.impulseResponse.ToString(), from.ToString());
    EXPECT_EQ(output.irc.impulseResponse.ToString(), from.ToString());

    // The count itself, one past the last program index, stands for the multi. The neighbour's
    // blocks still hold the old path, so they would show it if this call reached into instruments
    // as well.
    engine->ReplaceImpulsePath(BBank::kProgramIndexCount, from, to);
    EXPECT_EQ(output.irc.impulseResponse.ToString(), to.ToString());
    for (const BParFX* block : kept)
        EXPECT_EQ(block->irc.impulseResponse.ToString(), from.ToString());
}

} // namespace engine_helpers_test
