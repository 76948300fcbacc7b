// Voice limits read from instrument and multi files size the engine's voice
// pools: a file asking for more voices than the engine holds loads with the
// engine's maximum, says so in the load log, and the pools stay bounded.

#include "engine/core/BInstrument.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "engine/patch/BVoiceLimit.h"
#include "engine/patch/BZone.h"
#include "formats/patch/LoadPatch.h"

#include "formats/patch/tests/PatchFileTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

constexpr int32_t kMax = BVoiceLimit::kMaxVoices;
// Far more voices than memory holds: 2^24 - 1.
constexpr int32_t kHuge = 16777215;

class VoiceLimitFilesTest : public PatchFileTest {
protected:
    void SetUp() override
    {
        PatchFileTest::SetUp();
        // One processing thread and a mono sample: the pools the test makes
        // are no bigger than they must be.
        SetThreads(1);
        folder_.write("click.wav", Pcm16WavBytes(2000, 1, 44100, [](int i, int) { return 8000.0 * std::sin(i * 0.1); }));
    }
};

// The files: an instrument asking for 16,777,215 voices with a voice group of
// 200,000; a multi of that instrument beside a bank whose own limit of 20,000
// is within the maximum. Each loads into a fresh rack.
TEST_F(VoiceLimitFilesTest, AStoredLimitAboveTheMaximumLoadsHeldToItAndIsLogged)
{
    {
        BInstrument scratch(nullptr);
        BProgram* solo = AddOneZoneInstrument(scratch, 0, "click.wav");
        ASSERT_NE(solo, nullptr);
        solo->GetVoiceLimit(0).maxNumVoices = kHuge;
        solo->GetVoiceLimit(1).maxNumVoices = 200000;
        ASSERT_NE(AddOneZoneInstrument(scratch, 128, "click.wav"), nullptr);
        ASSERT_NE(AddOneZoneInstrument(scratch, 129, "click.wav"), nullptr);
        BProgramContainer& bank = *scratch.GetRack()->GetSlot(1);
        bank.slotKind = BProgramContainer::kKindBank;
        bank.GetVoiceLimit().maxNumVoices = 20000;
        scratch.FinishLoad(-1, false, -1, false);
        Save(scratch, "huge.qzi", 0, 0);
        Save(scratch, "huge.qzm", -1, -1);
    }

    struct Case {
        const char* file;
        int32_t slot;
    };
    for (const Case c : {Case{"huge.qzi", 0}, Case{"huge.qzm", -1}}) {
        SCOPED_TRACE(c.file);
        BInstrument rack(nullptr);
        rack.SetSampleRate(44100.0f);
        ASSERT_EQ(rack.Prepare(), 0);
        testing::internal::CaptureStderr();
        const int32_t result = LoadPatch(&rack, c.slot, -1, PathOf(c.file), true, false, false, false, false, nullptr);
        const std::string log = testing::internal::GetCapturedStderr();
        ASSERT_EQ(result, kLoadOk);

        BProgram* solo = rack.GetRack()->GetProgram(0);
        ASSERT_NE(solo, nullptr);
        EXPECT_EQ(solo->GetVoiceLimit(0).maxNumVoices, kMax);
        EXPECT_EQ(solo->GetVoiceLimit(1).maxNumVoices, kMax);
        // Every voice the limits allow, and not one more, whatever they add up to.
        EXPECT_EQ(rack.GetVoicePool().GetPoolSize(), kMax + 16);
        EXPECT_EQ(rack.GetVoiceCount(), kMax + 16);
        // One block-cache buffer pair for each channel of each voice.
        const BGroup& group = *solo->GetGroup(0);
        const int32_t channels = group.sampleChannelCount > 0 ? group.sampleChannelCount
                                                               : solo->GetZone(0)->GetSample()->info.channelCount;
        EXPECT_EQ(rack.GetVoicePool().GetBlockCacheBlocks(), (kMax + 16) * channels);
        if (c.slot < 0) {
            EXPECT_EQ(rack.GetRack()->GetSlot(1)->GetVoiceLimit().maxNumVoices, 20000);
        }

        const std::string most = std::to_string(kMax);
        const std::string held = "LoadPatch: the voice limit \"<instrument>\" asks for 16777215 voices, more than "
                                 "the engine's " + most + ": it loads with " + most + "\n";
        EXPECT_NE(log.find(held), std::string::npos) << log;
        EXPECT_NE(log.find("LoadPatch: a voice limit asks for 200000 voices"), std::string::npos) << log;
        EXPECT_EQ(log.find("asks for 20000 voices"), std::string::npos) << log;
    }
}

} // namespace
