// An instrument saved with a convolution on its main bus loads back, builds
// the effect from the saved block and its response file, and is heard
// through the host's buffer entry as its dry render convolved with the
// normalised response, at every host buffer length.

#include "ab/MidiEvent.h"
#include "engine/effects/reverbs/BEffectIRC.h"
#include "engine/parblocks/BParFX.h"
#include "engine/patch/BProgram.h"
#include "formats/patch/BatchPatchTools.h"
#include "formats/patch/tests/HostedPatchTest.h"
#include "formats/patch/tests/Ts2WholePatchTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace convolution_saved_render_test {

constexpr uint32_t kRate = 44100;
constexpr uint32_t kRendered = 6000;
// Two taps of the response, 16-bit values: 0.5 at 0 and -0.25 at 300.
constexpr int16_t kFirstTap = 16384;
constexpr int16_t kSecondTap = -8192;
constexpr size_t kSecondAt = 300;

class ConvolutionSavedRenderTest : public hosted_patch_test::HostedPatchTest<> {
protected:
    void SetUp() override
    {
        HostedPatchTest::SetUp();
        std::mt19937 random(3);
        std::uniform_int_distribution<int> noise(-8000, 8000);
        std::vector<int16_t> values(20000);
        for (int16_t& v : values)
            v = int16_t(noise(random));
        folder_.write("noise.wav", Pcm16WavBytes(20000, 1, kRate, [&](int i, int) { return values[size_t(i)]; }));
        folder_.write("room.wav", Pcm16WavBytes(1000, 1, kRate, [](int i, int) {
                          return i == 0 ? kFirstTap : i == int(kSecondAt) ? kSecondTap : int16_t(0);
                      }));
        ASSERT_NO_FATAL_FAILURE(OpenEmpty(float(kRate)));
    }

    // The noise instrument, with the convolution on its main bus or without;
    // a response `besideInstrument` is marked as the slot's choice of a file
    // below the instrument's folder marks it.
    void SaveAs(const std::string& file, bool convolution, const std::string& response = "room.wav",
                bool besideInstrument = false)
    {
        BInstrument scratch(nullptr);
        BProgram* program = AddOneZoneInstrument(scratch, 0, "noise.wav");
        ASSERT_NE(program, nullptr);
        engine_test::MakeUnityPath(scratch, *program);
        if (convolution) {
            BParFX* block = program->GetMainBus().effects.ResetSlot(0);
            ASSERT_NE(block, nullptr);
            block->effectType = BParFX::kIRC;
            block->outputLevel = 1.0f;
            block->dryLevel = 0.0f;
            block->irc.SetDefaults();
            block->irc.SetImpulseResponse(PathOf(response), besideInstrument);
        }
        scratch.FinishLoad(-1, false, -1, false);
        Save(scratch, file, 0, 0);
    }

    // Key 60 on and off in the first host buffer, on again later.
    std::vector<float> LoadAndPlay(const std::string& file, uint32_t block)
    {
        EXPECT_EQ(LoadPatch(rack_, 0, -1, PathOf(file), true, false, false, false, false, nullptr), kLoadOk);
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, 60, 127));
        std::vector<float> out;
        for (uint32_t done = 0; done < kRendered; done += block) {
            EXPECT_TRUE(host_->renderBuffer(block));
            const OV::AB::AudioBlock& bus = *rack_->getOutputBuses().at(0);
            out.insert(out.end(), bus.getChannel(0), bus.getChannel(0) + block);
        }
        out.resize(kRendered);
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x80, 60, 0));
        for (int i = 0; i < 100; ++i)
            EXPECT_TRUE(host_->renderBuffer(441));
        return out;
    }
};

// The dry render convolved with the normalised response: the response's
// energy 0.5^2 + 0.25^2 gives the gain sqrt(0.5 / 0.3125).
std::vector<double> Convolved(const std::vector<float>& dry)
{
    const double a = kFirstTap / 32768.0, b = kSecondTap / 32768.0;
    const double gain = std::sqrt(0.5 / (a * a + b * b));
    std::vector<double> expected(kRendered);
    for (size_t n = 0; n < kRendered; ++n)
        expected[n] = gain * (a * dry[n] + (n >= kSecondAt ? b * dry[n - kSecondAt] : 0.0));
    return expected;
}

double Peak(const std::vector<double>& x)
{
    double peak = 0.0;
    for (const double v : x)
        peak = std::max(peak, std::fabs(v));
    return peak;
}

// Largest difference relative to the expected render's peak.
double RelativeError(const std::vector<float>& heard, const std::vector<double>& expected)
{
    double worst = 0.0;
    for (size_t n = 0; n < kRendered; ++n)
        worst = std::max(worst, std::fabs(heard[n] - expected[n]));
    return worst / Peak(expected);
}

TEST_F(ConvolutionSavedRenderTest, ASavedConvolutionIsHeardFromItsResponseFile)
{
    SaveAs("dry.qzi", false);
    SaveAs("wet.qzi", true);
    const std::vector<double> expected = Convolved(LoadAndPlay("dry.qzi", 441));
    const double peak = Peak(expected);
    ASSERT_GT(peak, 0.05);
    std::vector<float> first;
    for (const uint32_t block : {441u, 1u, 17u, 33u}) {
        SCOPED_TRACE(testing::Message() << "buffers of " << block);
        const std::vector<float> wet = LoadAndPlay("wet.qzi", block);
        BProgram* program = rack_->GetRack()->GetProgram(0);
        ASSERT_NE(program, nullptr);
        const BParFX* saved = program->GetMainBus().effects.Get(0);
        ASSERT_NE(saved, nullptr);
        EXPECT_EQ(saved->effectType, BParFX::kIRC);
        EXPECT_EQ(saved->irc.impulseResponse.ToString(), PathOf("room.wav").ToString());
        const auto* effect = dynamic_cast<const BEffectIRC*>(program->GetMainBus().effectInstances[0].object);
        ASSERT_NE(effect, nullptr);
        EXPECT_TRUE(effect->LastMessage().empty()) << effect->LastMessage();
        EXPECT_FALSE(effect->ImpulseResponsePath().IsEmpty());
        EXPECT_LT(RelativeError(wet, expected), 1e-5);
        if (first.empty())
            first = wet;
        else
            EXPECT_EQ(wet, first);
    }
}

// A response kept below the instrument's folder, moved after the save into
// the instrument's resources, is found there by its name as the instrument
// loads; one found nowhere leaves the wet path silent, and the instrument
// saved again still names it, so it is heard once the file is back.
TEST_F(ConvolutionSavedRenderTest, AMovedResponseIsFoundAgainInTheInstrumentsResources)
{
    namespace fs = std::filesystem;
    const fs::path& folder = folder_.path();
    fs::create_directories(folder / "impulses");
    fs::copy_file(folder / "room.wav", folder / "impulses" / "room.wav");
    SaveAs("dry.qzi", false);
    SaveAs("moved.qzi", true, "impulses/room.wav", true);
    const std::vector<double> expected = Convolved(LoadAndPlay("dry.qzi", 441));
    ASSERT_GT(Peak(expected), 0.05);

    // Only the file named by the case is there.
    const auto place = [&](const char* at) {
        fs::remove_all(folder / "impulses");
        fs::remove_all(folder / "Resources");
        if (at != nullptr) {
            fs::create_directories((folder / at).parent_path());
            fs::copy_file(folder / "room.wav", folder / at);
        }
    };
    struct Case {
        const char* at;
        uint32_t buffer;
        bool heard;
    };
    const Case cases[] = {
        {"Resources/ir_samples/room.wav", 17, true},
        {"Resources/room.wav", 100, true},
        {"Resources/ir_samples/other/room.wav", 33, false},
        {nullptr, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.at != nullptr ? c.at : "nowhere") << ", buffers of " << c.buffer);
        place(c.at);
        const std::vector<float> wet = LoadAndPlay("moved.qzi", c.buffer);
        if (c.heard) {
            EXPECT_LT(RelativeError(wet, expected), 1e-5);
            continue;
        }
        EXPECT_LT(Peak(std::vector<double>(wet.begin(), wet.end())), 1e-6);
    }

    ASSERT_EQ(Save(*rack_, "saved again.qzi", 0, 0), PatchSaver::kSaved);
    place("impulses/room.wav");
    for (const uint32_t buffer : {441u, 17u}) {
        SCOPED_TRACE(testing::Message() << "saved again, buffers of " << buffer);
        EXPECT_LT(RelativeError(LoadAndPlay("saved again.qzi", buffer), expected), 1e-5);
    }
}

// A batch consolidation copies the response beside the collected samples and
// points the instrument at the copy: with the source gone, the collected
// instrument is heard through the copy.
TEST_F(ConvolutionSavedRenderTest, ABatchCollectedInstrumentIsHeardThroughTheCollectedResponse)
{
    namespace fs = std::filesystem;
    const fs::path& folder = folder_.path();
    fs::create_directories(folder / "src");
    fs::create_directories(folder / "rooms" / "Hall");
    fs::copy_file(folder / "room.wav", folder / "rooms" / "Hall" / "room.wav");
    SaveAs("dry.qzi", false);
    SaveAs("src/wet.qzi", true, "rooms/Hall/room.wav");
    const std::vector<double> expected = Convolved(LoadAndPlay("dry.qzi", 441));
    ASSERT_GT(Peak(expected), 0.05);

    ASSERT_EQ(BatchTools::BatchCompressConsolidate(*rack_, PathOf("src"), PathOf("dst"), false, false, nullptr),
              BatchTools::kCollectOk);
    const fs::path copy = folder / "dst" / "Collected Samples" / "Wallpapers&IRSamples" / "Hall" / "room.wav";
    ASSERT_TRUE(fs::exists(copy));
    fs::remove_all(folder / "rooms");
    for (const uint32_t buffer : {17u, 441u}) {
        SCOPED_TRACE(testing::Message() << "buffers of " << buffer);
        EXPECT_LT(RelativeError(LoadAndPlay("dst/Instruments/wet.qzi", buffer), expected), 1e-5);
        BProgram* program = rack_->GetRack()->GetProgram(0);
        ASSERT_NE(program, nullptr);
        const BParFX* block = program->GetMainBus().effects.Get(0);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block->irc.impulseResponse.ToFileSystemPath(), copy);
    }
}

// An older text instrument whose response file is missing plays dry of it,
// keeps naming the file when saved again, and is heard through it once the
// file is back.
TEST_F(ConvolutionSavedRenderTest, AnOlderInstrumentKeepsAMissingResponseThroughASave)
{
    using ts2_whole_patch::FxEffect;
    using ts2_whole_patch::FxPv;
    folder_.write("tone.wav", Pcm16WavBytes(ts2_whole_patch::kFxToneFrames, 1, kRate, [](int i, int) {
                      return int16_t(12000.0 * std::sin(2.0 * M_PI * 441.0 * i / kRate));
                  }));
    ts2_whole_patch::FxPatch dry;
    folder_.write("old dry.qzi", Ts2PatchFileBytes(ts2_whole_patch::FxProgramText(dry)));
    ts2_whole_patch::FxPatch wet;
    wet.programInsert = FxEffect(0, FxPv("outLevel", "1.0") + FxPv("outLevelDry", "0.0"),
                                 "<IRC version=\"0.70\">" + FxPv("irFile", "impulses/room.wav") + "</IRC>");
    folder_.write("old wet.qzi", Ts2PatchFileBytes(ts2_whole_patch::FxProgramText(wet)));
    const std::vector<double> expected = Convolved(LoadAndPlay("old dry.qzi", 441));
    ASSERT_GT(Peak(expected), 0.05);

    const std::vector<float> missing = LoadAndPlay("old wet.qzi", 441);
    EXPECT_LT(Peak(std::vector<double>(missing.begin(), missing.end())), 1e-6);
    ASSERT_EQ(Save(*rack_, "resaved.qzi", 0, 0), PatchSaver::kSaved);
    std::filesystem::create_directories(folder_.path() / "impulses");
    std::filesystem::copy_file(folder_.path() / "room.wav", folder_.path() / "impulses" / "room.wav");
    for (const uint32_t buffer : {17u, 441u}) {
        SCOPED_TRACE(testing::Message() << "saved again, buffers of " << buffer);
        const std::vector<float> heard = LoadAndPlay("resaved.qzi", buffer);
        const BParFX* block = rack_->GetRack()->GetProgram(0)->GetMainBus().effects.Get(0);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block->irc.impulseResponse.ToString(), PathOf("impulses/room.wav").ToString());
        EXPECT_LT(RelativeError(heard, expected), 1e-5);
    }
}

} // namespace convolution_saved_render_test
