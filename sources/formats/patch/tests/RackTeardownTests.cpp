// A full rack torn down: 64 instruments, each with an insert effect, a
// compiled script and a zone streaming from disk, playing when the engine
// goes. Everything goes back to the process-wide pools, once (the sanitizers
// of the checked build report a double release or a leak).

#include "engine/core/BInstrument.h"
#include "engine/parblocks/BParFX.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "formats/patch/LoadPatch.h"
#include "formats/patch/tests/PatchFileTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace rack_teardown_tests {

class RackTeardownTest : public PatchFileTest {};

TEST_F(RackTeardownTest, AFullPlayingRackGivesEverythingBackOnce)
{
    folder_.write("long.wav", Pcm16WavBytes(200000, 2, 44100, [](int i, int c) { return (i % 97) * 200 - c * 50; }));
    {
        BInstrument scratch(nullptr);
        BProgram* program = AddOneZoneInstrument(scratch, 0, "long.wav");
        ASSERT_NE(program, nullptr);
        BGroup& group = *program->GetGroup(0);
        group.sourceMode.sourceMode = BParSrcMode::kDFD;
        BParFX* lofi = group.insertEffects.ResetSlot(2);
        ASSERT_NE(lofi, nullptr);
        lofi->effectType = BParFX::kLoFi;
        program->GetScriptSlot(0)->text = "on init\nend on\non note\nend on\n";
        scratch.FinishLoad(-1, false, -1, false);
        Save(scratch, "full.qzi", 0, 0);
    }
    engine_.reset();
    const uint64_t engineBefore = EngineUsed();
    const uint64_t bufferBefore = BufferUsed();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        auto engine = std::make_unique<BInstrument>(nullptr);
        for (int32_t slot = 0; slot < BBank::kSlotCount; ++slot)
            ASSERT_EQ(LoadPatch(engine.get(), slot * BBank::kProgramsPerSlot, -1, PathOf("full.qzi"), true, false,
                                false, false, false, nullptr),
                      kLoadOk)
                << slot;
        ASSERT_NE(engine->GetProgram(63 * BBank::kProgramsPerSlot)->GetScriptEngine(0), nullptr);
        std::vector<std::vector<float>> host(2, std::vector<float>(441));
        float* outputs[128] = {host[0].data(), host[1].data()};
        engine->QueueMidiEvent(0x90, 60, 100, 0, 17);
        for (int32_t block = 0; block < 8; ++block)
            engine->ProcessBlock(outputs, 441);
        engine.reset();
        EXPECT_EQ(EngineUsed(), engineBefore);
        EXPECT_EQ(BufferUsed(), bufferBefore);
    }
}

} // namespace rack_teardown_tests
