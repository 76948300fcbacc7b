// The convolution on the main bus of a hosted instrument, heard through the
// host's buffer entry: a response changed from an editing thread while a
// note rings, and a device rate change.

#include "engine/effects/EffectTransfer.h"
#include "engine/effects/reverbs/BEffectIRC.h"
#include "engine/processing/tests/HostedGroupTest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace convolution_heard_test {

using sample_signals::Signal;

// Noise under a decay to -60 dB over the length, at the rate of the file.
std::vector<float> DecayingNoise(size_t frames, uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    std::vector<float> out(frames);
    for (size_t n = 0; n < frames; ++n)
        out[n] = noise(random) * std::pow(10.0f, -3.0f * float(n) / float(frames));
    return out;
}

float LargestStep(const std::vector<float>& x, size_t from, size_t to)
{
    float m = 0.0f;
    for (size_t n = std::max<size_t>(from, 1); n < std::min(to, x.size()); ++n)
        m = std::max(m, std::fabs(x[n] - x[n - 1]));
    return m;
}

class ConvolutionHeard : public engine_test::HostedGroupTest {
protected:
    std::string Response(const std::string& name, uint32_t seed, int32_t rate, size_t frames)
    {
        const std::string path = (folder_.path() / name).string();
        sample_signals::WriteWav(path, Signal{DecayingNoise(frames, seed)}, rate);
        return path;
    }

    // A 220 Hz tone for 3 s as the zone, the convolution on the main bus.
    void MakeConvolution(float rate, const std::string& response, int32_t latency, bool compensate)
    {
        ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(rate));
        std::vector<float> tone(44100 * 3);
        for (size_t n = 0; n < tone.size(); ++n)
            tone[n] = float(0.3 * std::sin(2.0 * std::numbers::pi * 220.0 * double(n) / 44100.0));
        ASSERT_NO_FATAL_FAILURE(AddWavFileZone(Signal(2, tone)));
        block_ = program_->GetMainBus().effects.ResetSlot(0);
        ASSERT_NE(block_, nullptr);
        block_->effectType = BParFX::kIRC;
        block_->outputLevel = 1.0f;
        block_->dryLevel = 0.0f;
        block_->irc.SetDefaults();
        block_->irc.impulseResponse = BPath::FromFileSystemPath(response);
        block_->irc.option655 = latency;
        block_->irc.option651 = !compensate;
        program_->RecreateEffectInChain(false, false, true, -1, false);
        effect_ = dynamic_cast<BEffectIRC*>(SoundingMainBusEffect());
        ASSERT_NE(effect_, nullptr);
        ASSERT_TRUE(effect_->LastMessage().empty()) << effect_->LastMessage();
    }

    testing_support::TempFolder folder_;
    BParFX* block_ = nullptr;
    BEffectIRC* effect_ = nullptr;
};

// The editing thread hands the effect its new block: it reads the file and
// builds the response while the host renders, the swap waits for the end of
// a block and the old response fades out: no step larger than the ringing
// tone's own.
TEST_F(ConvolutionHeard, ANewResponseWhileANoteRingsSwapsWithoutAClick)
{
    const std::string first = Response("first.wav", 11, 44100, 6000);
    const std::string second = Response("second.wav", 12, 44100, 6000);
    ASSERT_NO_FATAL_FAILURE(MakeConvolution(44100.0f, first, 0, false));
    NoteOn(0);
    Signal out = Render(20000, 441);
    std::atomic<bool> swapped{false};
    std::thread editor([&] {
        BParFXIRC block = block_->irc;
        block.impulseResponse = BPath::FromFileSystemPath(second);
        effect_->ApplyTransfer(
            effect_transfer::ConvolutionValues{&block, 44100.0f, &rack_->GetAudioTaskQueue(), false});
        swapped.store(true);
    });
    while (!swapped.load())
        RenderBufferInto(out, 441);
    editor.join();
    const size_t swapEnd = out[0].size();
    const Signal after = Render(20000, 441);
    out[0].insert(out[0].end(), after[0].begin(), after[0].end());
    EXPECT_EQ(effect_->BuildCount(), 2);
    EXPECT_TRUE(effect_->LastMessage().empty()) << effect_->LastMessage();
    const float steady = std::max(LargestStep(out[0], 10000, 20000), LargestStep(out[0], swapEnd + 10000, SIZE_MAX));
    EXPECT_LT(LargestStep(out[0], 10000, SIZE_MAX), 1.2f * steady) << "steady " << steady;
}

// A 22.05 kHz response with latency 256 compensated: at 44.1 kHz it runs at
// 22050 Hz and reports 512 frames; the device at 48 kHz makes it run at
// 24000 Hz with every setting kept, the tone as loud as before.
TEST_F(ConvolutionHeard, ADeviceRateChangeKeepsTheSettings)
{
    const std::string response = Response("low.wav", 5, 22050, 3000);
    ASSERT_NO_FATAL_FAILURE(MakeConvolution(44100.0f, response, 256, true));
    EXPECT_EQ(effect_->ProcessingRate(), 22050.0f);
    EXPECT_EQ(effect_->GetLatency(), 512);
    NoteOn(0);
    const Signal before = Render(size_t(44100 * 0.5), 441);
    const double levelBefore = sample_signals::ToneLevelDb(before[0], 220.0, 11025, 8820, 44100.0);
    host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x80, 60, 0));
    Render(44100, 441);

    ASSERT_NO_FATAL_FAILURE(ChangeDeviceRate(48000.0f));
    effect_ = dynamic_cast<BEffectIRC*>(SoundingMainBusEffect());
    ASSERT_NE(effect_, nullptr);
    EXPECT_EQ(effect_->ProcessingRate(), 24000.0f);
    EXPECT_EQ(effect_->GetLatency(), 512);
    EXPECT_FALSE(effect_->ImpulseResponsePath().IsEmpty());
    NoteOn(0);
    const Signal later = Render(size_t(48000 * 0.5), 441);
    const double levelAfter = sample_signals::ToneLevelDb(later[0], 220.0, 12000, 9600, 48000.0);
    EXPECT_NEAR(levelAfter, levelBefore, 1.0);
    EXPECT_GT(levelBefore, -40.0);
}

} // namespace convolution_heard_test
