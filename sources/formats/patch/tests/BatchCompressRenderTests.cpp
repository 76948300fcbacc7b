// Batch compress and consolidate, heard: an instrument and a monolith
// collected with compressed samples load from the destination alone and play
// what the originals played, frame for frame, at every host buffer length and
// after a change of the device rate.

#include "ab/MidiEvent.h"
#include "engine/core/BInstrument.h"
#include "engine/patch/BProgram.h"
#include "formats/files/BPathFileTypes.h"
#include "formats/patch/BatchPatchTools.h"
#include "formats/patch/PatchSaver.h"
#include "formats/patch/tests/HostedPatchTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace batch_compress_render_test {

namespace fs = std::filesystem;

constexpr uint32_t kFrames = 20000;
// A tenth of a second at 44100 Hz.
constexpr uint32_t kRendered = 4410;

// Prepares a plain instrument with its sample beside it and a monolith that packs the same sample,
// then opens an empty host at 44100 Hz.
class BatchCompressRenderTest : public hosted_patch_test::HostedPatchTest<> {
protected:
    void SetUp() override
    {
        HostedPatchTest::SetUp();
        // The fixed seed repeats the same noise within a run, and with noise a shifted or altered
        // frame shows up in the comparison.
        std::mt19937 random(11);
        std::uniform_int_distribution<int> noise(-12000, 12000);
        std::vector<int16_t> values(kFrames);
        for (int16_t& v : values)
            v = int16_t(noise(random));
        fs::create_directories(folder_.path() / "src" / "Keys" / "Samples");
        fs::create_directories(folder_.path() / "src" / "Lib");
        folder_.write("src/Keys/Samples/noise.wav",
                      Pcm16WavBytes(int(kFrames), 1, 44100, [&](int i, int) { return values[size_t(i)]; }));
        WriteOneZoneInstrument("src/Keys/Piano.qzi", "src/Keys/Samples/noise.wav", "Piano");

        BInstrument scratch(nullptr);
        BProgram* program = AddOneZoneInstrument(scratch, 0, "src/Keys/Samples/noise.wav");
        ASSERT_NE(program, nullptr);
        program->name = "Packed";
        engine_test::MakeUnityPath(scratch, *program);
        scratch.FinishLoad(-1, false, -1, false);
        PatchSaverSettings packed;
        packed.engine = &scratch;
        packed.containerIndex = 0;
        packed.programIndex = 0;
        packed.target = PathOf("src/Lib/Packed.qzi");
        // This sample mode is expected to pack the samples into the instrument file; the container
        // check below confirms it before any test relies on it.
        packed.sampleMode = 2;
        std::string error;
        ASSERT_EQ(SavePatch(packed, &error), PatchSaver::kSaved) << error;
        ASSERT_TRUE(IsFileContainer(PathOf("src/Lib/Packed.qzi")));

        ASSERT_NO_FATAL_FAILURE(OpenEmpty(44100.0f));
    }

    // Key 60 on and let go 200 frames later, both in the first buffer when
    // it is long enough; the tail rendered out before the next load.
    std::vector<float> Play(const std::string& file, uint32_t block)
    {
        EXPECT_EQ(LoadPatch(rack_, 0, -1, PathOf(file), true, false, false, false, false, nullptr), kLoadOk) << file;
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, 60, 110));
        std::vector<float> out;
        for (uint32_t done = 0; done < kRendered; done += block) {
            // True for exactly one buffer, the one that holds frame 200. With buffers of 17 that
            // is the one starting at 187, at offset 13; with buffers of 100 it is the one starting
            // at 200, at offset 0; with 441 it is the first, at offset 200.
            if (done <= 200 && 200 < done + block)
                host_->postMidiEvent(OV::AB::MidiEvent::makeShort(200 - done, 0, 0x80, 60, 0));
            EXPECT_TRUE(host_->renderBuffer(block));
            const OV::AB::AudioBlock& bus = *rack_->getOutputBuses().at(0);
            out.insert(out.end(), bus.getChannel(0), bus.getChannel(0) + block);
        }
        // Whole buffers can overshoot: 260 buffers of 17 make 4420 frames, and the last 10 are cut
        // so that every take has the same length.
        out.resize(kRendered);
        // 100 buffers of 441 frames are one second at 44100 Hz, so no sound from this take reaches
        // the next one.
        for (int i = 0; i < 100; ++i)
            EXPECT_TRUE(host_->renderBuffer(441));
        return out;
    }
};

// Compares only the frames both takes have; Play returns takes of equal length, so nothing is left
// out here.
double LargestDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    double worst = 0.0;
    for (size_t n = 0; n < a.size() && n < b.size(); ++n)
        worst = std::max(worst, std::fabs(double(a[n]) - double(b[n])));
    return worst;
}

double Peak(const std::vector<float>& x)
{
    double peak = 0.0;
    for (const float v : x)
        peak = std::max(peak, std::fabs(double(v)));
    return peak;
}

TEST_F(BatchCompressRenderTest, CollectedCopiesPlayAsTheOriginalsDidAtEveryBufferLengthAndRate)
{
    const std::vector<uint32_t> blocks = {1, 17, 33, 100, 441};
    const std::vector<std::pair<std::string, std::string>> files = {
        {"src/Keys/Piano.qzi", "dst/Keys/Piano.qzi"},
        {"src/Lib/Packed.qzi", "dst/Instruments/Lib/Packed.qzi"}};
    // Indexed by file, then by buffer length, in the same order as the loops that compare the
    // copies later.
    std::vector<std::vector<std::vector<float>>> before(files.size());
    for (size_t f = 0; f < files.size(); ++f)
        for (const uint32_t block : blocks)
            before[f].push_back(Play(files[f].first, block));
    // The originals are also recorded at 48000 Hz, with one buffer length, as the reference for
    // the rate change.
    host_->setDeviceSampleRate(48000);
    ASSERT_EQ(rack_->GetSampleRate(), 48000.0f);
    std::vector<std::vector<float>> before48;
    for (const auto& file : files)
        before48.push_back(Play(file.first, 17));
    host_->setDeviceSampleRate(44100);
    ASSERT_EQ(rack_->GetSampleRate(), 44100.0f);
    // Two silent takes would also compare as equal, so the originals must be heard first.
    ASSERT_GT(Peak(before[0][0]), 0.05);
    ASSERT_GT(LargestDifference(before[0][0], before48[0]), 0.01) << "the rate change is heard";

    std::FILE* log = std::tmpfile();
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(BatchTools::BatchCompressConsolidate(*rack_, PathOf("src"), PathOf("dst"), true, true, log),
              BatchTools::kCollectOk);
    // The log was written through the same handle, so reading has to start again from its
    // beginning.
    std::rewind(log);
    std::string text(8192, '\0');
    // Cuts the text to the bytes really read, at most 8192.
    text.resize(std::fread(text.data(), 1, text.size(), log));
    std::fclose(log);
    EXPECT_EQ(text.find("skipping"), std::string::npos) << text;
    EXPECT_NE(text.find("\n\nprocessing monolith " + PathOf("src/Lib/Packed.qzi").ToString() + ":\nnew path is " +
                        PathOf("dst/Instruments/Lib/Packed.qzi").ToString() + "\ndone.\n"),
              std::string::npos)
        << text;

    // Mirroring puts the plain instrument beside its folder's copy, the
    // monolith under "Instruments", still one file holding its samples.
    fs::rename(folder_.path() / "src", folder_.path() / "gone");
    // The source folder now has another name, so a copy that still pointed at the original samples
    // could not find them there.
    const fs::path dst = folder_.path() / "dst";
    EXPECT_TRUE(fs::exists(dst / "Keys" / "Samples" / "noise.qcw"));
    EXPECT_TRUE(IsFileContainer(PathOf("dst/Instruments/Lib/Packed.qzi")));
    // The uncompressed name is asked for as well, so its absence from the result shows that only
    // the compressed sample was packed.
    EXPECT_EQ(PackedNamesOf(PathOf("dst/Instruments/Lib/Packed.qzi"), {"patch.qzi", "noise.qcw", "noise.wav"}),
              (std::vector<std::string>{"noise.qcw", "patch.qzi"}));
    EXPECT_FALSE(fs::exists(dst / "Lib"));
    for (size_t f = 0; f < files.size(); ++f) {
        const std::string& collected = files[f].second;
        for (size_t b = 0; b < blocks.size(); ++b) {
            SCOPED_TRACE(testing::Message() << collected << ", buffers of " << blocks[b]);
            // The difference must be exactly zero: the compressed samples have to give back each
            // frame unchanged, not just closely.
            EXPECT_EQ(LargestDifference(Play(collected, blocks[b]), before[f][b]), 0.0);
        }
        host_->setDeviceSampleRate(48000);
        EXPECT_EQ(LargestDifference(Play(collected, 17), before48[f]), 0.0) << collected << " at 48 kHz";
        // Back to the first rate, because the next file's takes are compared with originals
        // recorded at 44100 Hz.
        host_->setDeviceSampleRate(44100);
    }
}

} // namespace batch_compress_render_test
