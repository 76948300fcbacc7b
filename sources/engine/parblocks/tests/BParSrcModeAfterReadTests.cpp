#include "engine/core/BInstrument.h"
#include "engine/parblocks/BParSrcMode.h"
#include "engine/parblocks/tests/ChunkTestStream.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "engine/patch/tests/PatchTestPools.h"
#include "formats/files/BAppSettings.h"
#include "formats/serialization/PatchStreamContext.h"
#include "formats/serialization/SerializeChunks.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// A rack program with two groups: group 0 plays WAV and AIFF files, group 1
// a WAV file and an Ogg file. Reading a direct-from-disk block for a group
// keeps the mode only where the disk streamer can read every sample.
class SrcModeAfterRead : public WithInstrument {
protected:
    static constexpr int32_t kProgramIndex = 1 * 128 + 3;

    void SetUp() override
    {
        WithInstrument::SetUp();
        BProgram* program = engine_->GetRack()->CreateProgram(kProgramIndex);
        ASSERT_NE(program, nullptr);
        ASSERT_EQ(program->AddGroup(), 0);
        ASSERT_EQ(program->AddGroup(), 1);
        BSamplePoolItem* samples[] = {&wav_, &aiff_, &wav_, &ogg_};
        const int32_t groups[] = {0, 0, 1, 1};
        for (int32_t i = 0; i < 4; ++i)
        {
            const int32_t zone = program->AddZone(groups[i]);
            ASSERT_GE(zone, 0);
            program->GetZone(zone)->SetSample(samples[i]);
        }
        // A zone without a sample counts for nothing.
        ASSERT_GE(program->AddZone(0), 0);
    }

    // Writes a block of `mode` and reads it back for the given program and group.
    int32_t ReadModeFor(int32_t mode, int32_t programIndex, int32_t groupIndex, bool withEngine = true)
    {
        BParSrcMode written;
        written.SetDefaults();
        written.sourceMode = mode;
        const chunk_test::Bytes bytes = chunk_test::WriteAsChunk(written);
        PatchStreamContext context;
        std::unique_ptr<PatchStreamContext> reading;
        PatchStreamContext* used = &context;
        if (withEngine)
        {
            reading = PatchStreamContext::ForReading(engine_.get(), BPath(), 0, 0, 0x050500FF);
            used = reading.get();
        }
        used->programIndex = programIndex;
        used->groupIndex = groupIndex;
        BParSrcMode read;
        read.SetDefaults();
        chunk_test::ReadFrom(bytes, [&](OV::GP::Stream& s) { SER::ReadChunk(s, read, used); });
        return read.sourceMode;
    }

    // The samples outlive the program, whose zones leave them on destruction:
    // the base's teardown ends the instrument.
    BSamplePoolItem wav_{BPath("/lib/Samples/kick.wav", false), 0};
    BSamplePoolItem aiff_{BPath("/lib/Samples/snare.aif", false), 0};
    BSamplePoolItem ogg_{BPath("/lib/Samples/hat.ogg", false), 0};
};

TEST_F(SrcModeAfterRead, DiskStreamingFallsBackToSamplerForNonNativeSamples)
{
    EXPECT_EQ(ReadModeFor(BParSrcMode::kDFD, kProgramIndex, 0), BParSrcMode::kDFD);
    EXPECT_EQ(ReadModeFor(BParSrcMode::kDFD, kProgramIndex, 1), BParSrcMode::kSampler);
    // Other modes play from memory anyway and stay as they are.
    EXPECT_EQ(ReadModeFor(BParSrcMode::kTimeMachine, kProgramIndex, 1), BParSrcMode::kTimeMachine);
}

TEST_F(SrcModeAfterRead, NoGroupToLookAtKeepsTheMode)
{
    const struct {
        int32_t program, group;
        bool engine;
    } cases[] = {{kProgramIndex, 1, false}, {kProgramIndex, -1, true}, {kProgramIndex, 2, true},
                 {kProgramIndex + 1, 1, true}, {-1, 1, true}, {8192, 1, true}};
    for (const auto& c : cases)
        EXPECT_EQ(ReadModeFor(BParSrcMode::kDFD, c.program, c.group, c.engine), BParSrcMode::kDFD)
            << c.program << " " << c.group << " " << c.engine;
}

} // namespace
