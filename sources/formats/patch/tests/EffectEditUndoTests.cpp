// Effect slot edits on a loaded instrument undone step by step: each undo
// gives back the chain as it was (its blocks and its instances) and the
// instrument sounds as it did before the edits.

#include "ab/InterfaceBase.h"
#include "ab/MidiEvent.h"
#include "engine/core/BInstrument.h"
#include "engine/editing/EffectChainMoves.h"
#include "engine/editing/EffectSlotEdits.h"
#include "engine/parblocks/BParFX.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/processing/tests/HostedRack.h"
#include "formats/patch/LoadPatch.h"
#include "formats/patch/tests/UndoFileTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <vector>

namespace effect_edit_undo_tests {

// Builds a one-zone instrument from a generated sine, loads it into a hosted rack, edits the first
// group's insert chain and walks the undo history back and forward. After each step Types() reads
// the chain and checks its blocks against their instances, while Note() renders the same note so
// that two states can be compared frame by frame. Notes share one running host, so each must die
// away before the next begins.
class EffectEditUndo : public UndoFileTest {
protected:
    void SetUp() override
    {
        UndoFileTest::SetUp();
        // The temporary stream closes at the end of this statement, so the sample is complete on
        // disk before the instrument that names it is written.
        std::ofstream(folder_.path() / "tone.wav", std::ios::binary)
            << Pcm16WavBytes(20000, 2, 44100, [](int i, int c) { return int(9000.0 * std::sin(i * 0.05 + c)); });
        WriteOneZoneInstrument("fx.qzi", "tone.wav", "Fx");
        rack_ = engine_test::HostRack(host_, 44100.0f);
        ASSERT_NE(rack_, nullptr);
        ASSERT_EQ(rack_->LoadInstrument(0, 0, PathOf("fx.qzi"), 1), kLoadOk);
        ASSERT_TRUE(host_->open());
    }
    void TearDown() override
    {
        host_.reset();
        UndoFileTest::TearDown();
    }

    // Looked up afresh on each call, so no reference to the group is held across an undo or redo.
    BGroup& Group() { return *rack_->GetProgram(0)->GetGroup(0); }

    std::vector<int32_t> Types()
    {
        std::vector<int32_t> types;
        for (int32_t s = 0; s < BGroup::kInsertEffectSlots; ++s) {
            // A slot without a block and a block of type 0 both read as 0.
            const BParFX* block = Group().insertEffects.Get(s);
            types.push_back(block != nullptr ? block->effectType : 0);
            // Every block has its instance, and only those.
            EXPECT_EQ(Group().effectInstances[s].object != nullptr, types.back() != 0) << "slot " << s;
        }
        return types;
    }

    // A note from the start, 3000 frames in buffers of 441, the left channel.
    std::vector<float> Note()
    {
        std::vector<float> out;
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, 60, 100));
        // Whole buffers only: seven of 441 pass 3000, so 3087 frames come back.
        while (out.size() < 3000) {
            EXPECT_TRUE(host_->renderBuffer(441));
            const float* left = rack_->getOutputBuses().at(0)->getChannel(0);
            out.insert(out.end(), left, left + 441);
        }
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x80, 60, 0));
        // Renders and drops 8820 frames, 0.2 s at 44.1 kHz, so the release does not run into the
        // next note.
        for (int32_t b = 0; b < 20; ++b)
            EXPECT_TRUE(host_->renderBuffer(441));
        return out;
    }

    std::unique_ptr<OV::AB::InterfaceBase> host_;
    BInstrument* rack_ = nullptr;
};

TEST_F(EffectEditUndo, EachUndoGivesBackTheChainAsItWasAndHowItSounded)
{
    const std::vector<float> dry = Note();
    const std::vector<int32_t> empty(8, 0);
    ASSERT_EQ(Types(), empty);

    ASSERT_EQ(InsertGroupEffect(*rack_, 0, 0, BParFX::kLoFi, 0, 0), 1);
    ASSERT_EQ(InsertGroupEffect(*rack_, 0, 1, BParFX::kDistortion, 0, 0), 1);
    MoveGroupEffect(*rack_, 0, 0, 1, 0);
    const std::vector<int32_t> moved = {BParFX::kDistortion, BParFX::kLoFi, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(Types(), moved);
    const std::vector<float> wet = Note();
    double change = 0.0;
    for (size_t f = 0; f < dry.size(); ++f)
        change = std::max(change, double(std::fabs(wet[f] - dry[f])));
    // Proves the effects are audible; otherwise the comparison after the undo would pass without
    // showing anything.
    EXPECT_GT(change, 1e-3);

    // Three edits make three steps: -1 takes back the move, -2 both insertions, and +3 below
    // repeats them all.
    ASSERT_TRUE(rack_->UndoRedo(0, -1));
    EXPECT_EQ(Types(), (std::vector<int32_t>{BParFX::kLoFi, BParFX::kDistortion, 0, 0, 0, 0, 0, 0}));
    ASSERT_TRUE(rack_->UndoRedo(0, -2));
    EXPECT_EQ(Types(), empty);
    const std::vector<float> undone = Note();
    for (size_t f = 0; f < dry.size(); ++f)
        ASSERT_NEAR(undone[f], dry[f], 1e-6) << "frame " << f;

    ASSERT_TRUE(rack_->UndoRedo(0, +3));
    EXPECT_EQ(Types(), moved);
    const std::vector<float> redone = Note();
    for (size_t f = 0; f < wet.size(); ++f)
        ASSERT_NEAR(redone[f], wet[f], 1e-6) << "frame " << f;
}

} // namespace effect_edit_undo_tests
