// The convolution run as a chain runs it, on responses written to disk as
// WAV files: the gain it normalises with, the rate it convolves at, how file
// channels meet effect channels, its latencies, a real response against a
// direct convolution in double precision, files it cannot use, a response
// changed under a ringing note, its tail and a rate change.

#include "engine/core/tests/EngineTestSupport.h"
#include "engine/effects/EffectTransfer.h"
#include "engine/effects/reverbs/BEffectIRC.h"
#include "engine/effects/tests/CoreTestSupport.h"
#include "engine/parblocks/BParFX.h"
#include "engine/processing/tests/SampleSignals.h"
#include "formats/files/BPath.h"
#include "testing/BesideProgram.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace convolution_effect_test {

using Signal = std::vector<std::vector<float>>;
namespace fs = std::filesystem;

// Noise under an exponential decay to -60 dB over the length.
std::vector<float> DecayingNoise(size_t frames, uint32_t seed, float peak = 0.5f)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    std::vector<float> out(frames);
    for (size_t n = 0; n < frames; ++n)
        out[n] = peak * noise(random) * std::pow(10.0f, -3.0f * float(n) / float(frames));
    return out;
}

std::vector<float> Impulse(size_t frames, size_t at, float value = 0.5f)
{
    std::vector<float> out(frames, 0.0f);
    out[at] = value;
    return out;
}

size_t Peak(const std::vector<float>& x)
{
    return size_t(std::max_element(x.begin(), x.end(), [](float a, float b) { return std::fabs(a) < std::fabs(b); }) -
                  x.begin());
}

float Largest(const std::vector<float>& x, size_t from = 0, size_t to = SIZE_MAX)
{
    float m = 0.0f;
    for (size_t n = from; n < std::min(to, x.size()); ++n)
        m = std::max(m, std::fabs(x[n]));
    return m;
}

class ConvolutionEffectTest : public EngineTest {
protected:
    // The signal as a 16-bit WAV file; `read` gets what the file holds.
    std::string Wav(const std::string& name, const Signal& signal, int32_t rate, Signal* read = nullptr)
    {
        const fs::path path = folder_.path() / name;
        sample_signals::WriteWav(path, signal, rate);
        if (read != nullptr) {
            int32_t readRate = 0;
            sample_signals::ReadWav(path, *read, readRate);
        }
        return path.string();
    }

    static BParFXIRC Block(const std::string& path)
    {
        BParFXIRC block;
        block.SetDefaults();
        if (!path.empty())
            block.impulseResponse = BPath::FromFileSystemPath(path);
        return block;
    }

    static std::unique_ptr<BEffectIRC> Made(const BParFXIRC& block, float rate, int32_t channels)
    {
        auto effect = std::make_unique<BEffectIRC>();
        effect->SetValue(rate);
        effect->SetChannelCount(channels);
        effect->ApplyTransfer(effect_transfer::ConvolutionValues{&block, rate, nullptr, false});
        effect->SetInputActive(true);
        return effect;
    }

    // Only the dry path, or only the wet one, at once and at full level.
    static void Levels(BEffectIRC& effect, float wet, float dry)
    {
        effect.UseProcessBuffer(0, 2);
        effect.outputLevelTarget = effect.outputLevel = wet;
        effect.dryLevelTarget = effect.dryLevel = dry;
    }

    static Signal Run(BEffectIRC& effect, Signal signal, int32_t block)
    {
        core_test::RunInPlace(effect, signal, block);
        return signal;
    }

    static Signal Noise(int32_t channels, size_t frames, uint32_t seed)
    {
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
        Signal s(static_cast<size_t>(channels), std::vector<float>(frames));
        for (auto& c : s)
            for (float& v : c)
                v = noise(random);
        return s;
    }

    testing_support::TempFolder folder_;
};

// A Dirac of 0.5 has the energy 0.25: the gain is sqrt(0.5 / 0.25) with
// "normalise" on, 1 with it off, and the output is the input times 0.5 and
// the gain at every block length.
TEST_F(ConvolutionEffectTest, ADiracGivesTheInputTimesTheNormalisationGain)
{
    const std::string path = Wav("dirac.wav", {Impulse(100, 0)}, 44100);
    const Signal input = Noise(2, 3000, 1);
    for (const bool normalise : {true, false}) {
        BParFXIRC block = Block(path);
        block.option652 = normalise;
        const float scale = normalise ? 0.5f * std::sqrt(2.0f) : 0.5f;
        for (const int32_t length : {1, 17, 33, 441}) {
            SCOPED_TRACE(testing::Message() << "normalise " << normalise << ", blocks of " << length);
            auto effect = Made(block, 44100.0f, 2);
            ASSERT_NE(effect->Response(), nullptr);
            EXPECT_FLOAT_EQ(effect->Response()->OutputGain(), std::sqrt(2.0f));
            const Signal out = Run(*effect, input, length);
            for (size_t c = 0; c < 2; ++c)
                for (size_t n = 0; n < input[0].size(); ++n)
                    ASSERT_NEAR(out[c][n], scale * input[c][n], 1e-6f) << "channel " << c << " frame " << n;
        }
    }
}

// The processing rate for a file's rate: the divisor table's step below the
// file rate, none for a response below an eighth of the engine rate.
TEST_F(ConvolutionEffectTest, TheResponseRateChoosesTheProcessingRate)
{
    struct Case {
        int32_t fileRate;
        float engineRate;
        float processing;
    };
    for (const Case c : {Case{22050, 48000.0f, 24000.0f}, Case{22050, 44100.0f, 22050.0f},
                         Case{44100, 44100.0f, 44100.0f}, Case{32000, 48000.0f, 32000.0f},
                         Case{16000, 96000.0f, 16000.0f}, Case{5000, 48000.0f, 48000.0f}}) {
        SCOPED_TRACE(testing::Message() << c.fileRate << " Hz at " << c.engineRate);
        const std::string path = Wav("rate" + std::to_string(c.fileRate) + ".wav", {Impulse(200, 50)}, c.fileRate);
        auto effect = Made(Block(path), c.engineRate, 2);
        EXPECT_EQ(effect->ProcessingRate(), c.processing);
        EXPECT_EQ(effect->Response()->HasConverters(), c.processing != c.engineRate);
        EXPECT_TRUE(effect->LastMessage().empty()) << effect->LastMessage();
        // A tone passes at its level through the band-limited Dirac the
        // response becomes at the processing rate, normalised: the rate is
        // converted back.
        const double rate = c.engineRate;
        Signal tone(2, std::vector<float>(size_t(rate / 2)));
        for (size_t n = 0; n < tone[0].size(); ++n)
            tone[0][n] = tone[1][n] = float(0.5 * std::sin(2.0 * M_PI * 440.0 * double(n) / rate));
        const Signal out = Run(*effect, tone, 441);
        const size_t from = tone[0].size() / 2;
        EXPECT_NEAR(sample_signals::ToneLevelDb(out[0], 440.0, from, tone[0].size() - from, rate),
                    sample_signals::ToneLevelDb(tone[0], 440.0, from, tone[0].size() - from, rate) +
                        20.0 * std::log10(0.5 * std::sqrt(2.0 * c.processing / c.fileRate)),
                    0.5);
    }
}

// File channel i mod C feeds effect channel i: a mono file every channel; a
// four-channel file on two channels gives channels 0 and 1 and the mismatch.
TEST_F(ConvolutionEffectTest, FileChannelsFeedTheEffectChannels)
{
    Signal four;
    for (size_t c = 0; c < 4; ++c)
        four.push_back(Impulse(400, 10 + 50 * c));
    const std::string quad = Wav("four.wav", four, 44100);
    const std::string mono = Wav("mono.wav", {Impulse(400, 30)}, 44100);
    struct Case {
        std::string path;
        int32_t channels;
        bool mismatch;
        std::vector<size_t> delays;
    };
    for (const Case& c : {Case{mono, 2, false, {30, 30}}, Case{mono, 5, false, {30, 30, 30, 30, 30}},
                          Case{quad, 2, true, {10, 60}}, Case{quad, 4, false, {10, 60, 110, 160}},
                          Case{quad, 6, true, {10, 60, 110, 160, 10, 60}}}) {
        SCOPED_TRACE(testing::Message() << c.path << " on " << c.channels);
        auto effect = Made(Block(c.path), 44100.0f, c.channels);
        EXPECT_EQ(effect->ChannelMismatch(), c.mismatch);
        Signal clicks(size_t(c.channels), std::vector<float>(1000, 0.0f));
        for (auto& channel : clicks)
            channel[0] = 1.0f;
        const Signal out = Run(*effect, clicks, 100);
        for (size_t ch = 0; ch < size_t(c.channels); ++ch)
            EXPECT_EQ(Peak(out[ch]), c.delays[ch]) << "channel " << ch;
    }
}

// The wet impulse comes as late as the latency at every block length, on
// the plain convolver up to 64 frames and on the one with latency beyond
// (65 to 127 are taken as 128), each rendering in an arena of the holder's;
// blocks of 1 against a 2000-frame response
// leave the direct mode, blocks of 441 keep it.
TEST_F(ConvolutionEffectTest, TheLatencyChoosesTheConvolverAndDelaysTheWet)
{
    const std::string path = Wav("late.wav", {Impulse(2000, 0)}, 44100);
    struct Case {
        int32_t latency;
        int32_t delay;
        bool plain;
    };
    for (const Case c : {Case{0, 0, true}, Case{17, 17, true}, Case{64, 64, true}, Case{65, 128, false},
                         Case{128, 128, false}, Case{1000, 1000, false}, Case{1024, 1024, false}}) {
        for (const int32_t length : {1, 441}) {
            SCOPED_TRACE(testing::Message() << "latency " << c.latency << ", blocks of " << length);
            BParFXIRC block = Block(path);
            block.option655 = c.latency;
            auto effect = Made(block, 44100.0f, 2);
            const BConvolutionHolder* holder = effect->Response()->Holder(0);
            ASSERT_NE(holder, nullptr);
            EXPECT_EQ(holder->UsesPlainConvolver(), c.plain);
            EXPECT_EQ(holder->UsesLatencyConvolver(), !c.plain);
            // Both convolvers prepared, running, in arenas the holder sized and owns.
            ASSERT_EQ(holder->ConvolverCount(), 2);
            for (int32_t i = 0; i < 2; ++i) {
                EXPECT_TRUE(holder->RunsInOwnArena(i)) << i;
                EXPECT_EQ(holder->GetConvolver(i)->state, OV::DSP::EffectBase::kPrepared) << i;
                EXPECT_EQ(holder->GetConvolver(i)->runState, OV::DSP::EffectBase::kRunning) << i;
            }
            // Kept latency: not compensated, not reported.
            EXPECT_EQ(effect->GetLatency(), 0);
            Signal click(2, std::vector<float>(3000, 0.0f));
            click[0][0] = click[1][0] = 1.0f;
            const Signal out = Run(*effect, click, length);
            EXPECT_EQ(effect->DirectMode(), length == 441);
            EXPECT_EQ(Peak(out[0]), size_t(c.delay));
            EXPECT_EQ(Peak(out[1]), size_t(c.delay));
        }
    }
}

// Latency 1024 compensated at equal rates: 1024 reported, and the dry path
// arrives 1024 frames late, with the wet.
TEST_F(ConvolutionEffectTest, ACompensatedLatencyDelaysTheDryPath)
{
    BParFXIRC block = Block(Wav("dirac.wav", {Impulse(600, 0)}, 48000));
    block.option655 = 1024;
    block.option651 = false;
    for (const int32_t length : {17, 441}) {
        SCOPED_TRACE(testing::Message() << "blocks of " << length);
        auto effect = Made(block, 48000.0f, 2);
        EXPECT_EQ(effect->GetLatency(), 1024);
        Signal click(2, std::vector<float>(4000, 0.0f));
        click[0][5] = click[1][5] = 1.0f;
        Levels(*effect, 0.0f, 1.0f);
        const Signal dry = Run(*effect, click, length);
        EXPECT_EQ(Peak(dry[0]), 1029u);
        EXPECT_NEAR(dry[0][1029], 1.0f, 1e-6f);
        auto wetOnly = Made(block, 48000.0f, 2);
        Levels(*wetOnly, 1.0f, 0.0f);
        EXPECT_EQ(Peak(Run(*wetOnly, click, length)[1]), 1029u);
    }
}

// Exponentially decaying noise as a stereo response, the recorded piano as
// the input: the output matches a direct convolution in double precision
// times the normalisation gain to 1e-5 of its peak, at every block length.
TEST_F(ConvolutionEffectTest, ARealResponseOnARecordingMatchesADirectConvolution)
{
    Signal response;
    const std::string path =
        Wav("room.wav", {DecayingNoise(8192, 7), DecayingNoise(8192, 8)}, 44100, &response);
    Signal piano;
    int32_t pianoRate = 0;
    ASSERT_NO_FATAL_FAILURE(sample_signals::ReadWav(
        testing_support::besideProgram(TESSARO_EXAMPLES_FOLDER) / "piano" / "samples" / "Piano-C4.wav", piano,
        pianoRate));
    ASSERT_EQ(pianoRate, 44100);
    constexpr size_t kFrames = 12000;
    Signal input(2, std::vector<float>(piano[0].begin(), piano[0].begin() + kFrames));
    std::reverse(input[1].begin(), input[1].end());
    double largest = 0.0;
    for (const auto& channel : response) {
        double energy = 0.0;
        for (float v : channel)
            energy += double(v) * v;
        largest = std::max(largest, energy);
    }
    const double gain = std::min(std::sqrt(0.5 / largest), 2.0);
    Signal reference(2, std::vector<float>(kFrames));
    double peak = 0.0;
    for (size_t c = 0; c < 2; ++c)
        for (size_t n = 0; n < kFrames; ++n) {
            double sum = 0.0;
            for (size_t k = 0; k <= n && k < response[c].size(); ++k)
                sum += double(response[c][k]) * input[c][n - k];
            reference[c][n] = float(sum * gain);
            peak = std::max(peak, std::fabs(sum * gain));
        }
    for (const int32_t length : {1, 33, 441}) {
        SCOPED_TRACE(testing::Message() << "blocks of " << length);
        auto effect = Made(Block(path), 44100.0f, 2);
        EXPECT_NEAR(effect->Response()->OutputGain(), gain, 1e-6 * gain);
        const Signal out = Run(*effect, input, length);
        double worst = 0.0;
        for (size_t c = 0; c < 2; ++c)
            for (size_t n = 0; n < kFrames; ++n)
                worst = std::max(worst, std::fabs(double(out[c][n]) - reference[c][n]));
        EXPECT_LT(worst / peak, 1e-5) << "error " << worst / peak << " of the peak " << peak;
    }
}

// A file that cannot serve as a response leaves the wet path silent, the
// path cleared and a message, and reads or allocates nothing it announces.
TEST_F(ConvolutionEffectTest, AnUnusableFileGivesSilenceAndAMessage)
{
    const std::string good = Wav("good.wav", {DecayingNoise(4000, 3)}, 44100);
    const auto patched = [&](const std::string& name, size_t at, std::vector<uint8_t> bytes) {
        const fs::path path = folder_.path() / name;
        fs::copy_file(good, path);
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(std::streamoff(at));
        file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path.string();
    };
    const std::string truncated = (folder_.path() / "truncated.wav").string();
    fs::copy_file(good, truncated);
    fs::resize_file(truncated, 44 + 2000);
    // A 32-bit float response holding a NaN: the convolvers refuse it.
    const std::string nan = (folder_.path() / "nan.wav").string();
    {
        std::vector<float> values = DecayingNoise(2000, 6);
        values[700] = std::numeric_limits<float>::quiet_NaN();
        std::string bytes;
        const auto put = [&](uint32_t v, int n) {
            for (int i = 0; i < n; ++i)
                bytes.push_back(char(v >> (8 * i)));
        };
        const auto data = uint32_t(values.size() * 4);
        bytes += "RIFF";
        put(36 + data, 4);
        bytes += "WAVEfmt ";
        put(16, 4), put(3, 2), put(1, 2), put(44100, 4), put(44100 * 4, 4), put(4, 2), put(32, 2);
        bytes += "data";
        put(data, 4);
        bytes.append(reinterpret_cast<const char*>(values.data()), data);
        std::ofstream(nan, std::ios::binary) << bytes;
    }
    const std::string text = (folder_.path() / "text.wav").string();
    std::ofstream(text) << "no sound in here";
    const std::vector<std::string> files = {
        (folder_.path() / "missing.wav").string(), truncated, text, nan,
        patched("rate0.wav", 24, {0, 0, 0, 0}),
        // At 1 Hz the response would take 4000 x 44100 x 1.6 floats.
        patched("rate1.wav", 24, {1, 0, 0, 0})};
    const Signal input = Noise(2, 5000, 4);
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        auto effect = Made(Block(file), 44100.0f, 2);
        EXPECT_FALSE(effect->LastMessage().empty());
        EXPECT_TRUE(effect->ImpulseResponsePath().IsEmpty());
        const Signal out = Run(*effect, input, 441);
        EXPECT_EQ(Largest(out[0]), 0.0f);
        EXPECT_EQ(Largest(out[1]), 0.0f);
    }
    // The good file still plays after them.
    auto effect = Made(Block(good), 44100.0f, 2);
    EXPECT_TRUE(effect->LastMessage().empty());
    EXPECT_GT(Largest(Run(*effect, input, 441)[0]), 0.01f);
}

// A new response while a tone rings: no step in the output larger than the
// tone makes through either response alone.
TEST_F(ConvolutionEffectTest, ANewResponseUnderARingingNoteSwapsWithoutAClick)
{
    const std::string first = Wav("first.wav", {DecayingNoise(6000, 11)}, 44100);
    const std::string second = Wav("second.wav", {DecayingNoise(6000, 12)}, 44100);
    const int32_t frames = 44100;
    Signal tone(2, std::vector<float>(size_t(frames)));
    for (size_t n = 0; n < tone[0].size(); ++n)
        tone[0][n] = tone[1][n] = float(0.3 * std::sin(2.0 * M_PI * 220.0 * double(n) / 44100.0));
    const auto largestStep = [](const std::vector<float>& x, size_t from, size_t to) {
        float m = 0.0f;
        for (size_t n = from + 1; n < to; ++n)
            m = std::max(m, std::fabs(x[n] - x[n - 1]));
        return m;
    };
    for (const int32_t length : {17, 441}) {
        SCOPED_TRACE(testing::Message() << "blocks of " << length);
        const BParFXIRC a = Block(first);
        const BParFXIRC b = Block(second);
        auto effect = Made(a, 44100.0f, 2);
        const int32_t swapAt = 20000 / length * length;
        Signal out = tone;
        auto context = core_test::MakeRenderContext();
        auto buffers = std::make_unique<core_test::BlockBuffers>();
        for (int32_t from = 0; from < frames; from += length) {
            if (from == swapAt)
                effect->ApplyTransfer(effect_transfer::ConvolutionValues{&b, 44100.0f, nullptr, false});
            const int32_t n = std::min(length, frames - from);
            for (size_t c = 0; c < 2; ++c)
                std::copy_n(tone[c].data() + from, n, buffers->samples[c]);
            buffers->WireInPlace(*effect, 2, n);
            effect->ProcessBlock(*context, true);
            for (size_t c = 0; c < 2; ++c)
                std::copy_n(buffers->samples[c], n, out[c].data() + from);
        }
        EXPECT_EQ(effect->BuildCount(), 2);
        const float before = largestStep(out[0], 10000, size_t(swapAt));
        const float after = largestStep(out[0], size_t(swapAt) + 10000, size_t(frames));
        const float across = largestStep(out[0], size_t(swapAt) - 100, size_t(swapAt) + 3000);
        EXPECT_LT(across, 1.2f * std::max(before, after)) << before << " " << after;
    }
}

// The tail lasts the prepared length (pre-delay included) after the input
// went inactive, counted in the frames rendered.
TEST_F(ConvolutionEffectTest, TheTailLastsThePreparedLength)
{
    BParFXIRC block = Block(Wav("tail.wav", {DecayingNoise(3000, 5)}, 44100));
    block.values[BParFXIRC::PreDelay] = 10.0f;  // 441 frames
    auto effect = Made(block, 44100.0f, 2);
    ASSERT_EQ(effect->Response()->PreparedLength(), 3441);
    effect->SetInputActive(false);
    int32_t rendered = 0;
    Signal silence(2, std::vector<float>(100, 0.0f));
    while (effect->IsSounding() && rendered < 10000) {
        silence = Run(*effect, silence, 100);
        rendered += 100;
    }
    EXPECT_EQ(rendered, 3500);
    // A negative pre-delay gives none.
    block.values[BParFXIRC::PreDelay] = -50.0f;
    EXPECT_EQ(Made(block, 44100.0f, 2)->Response()->PreparedLength(), 3000);
}

// A rate change builds the response anew for the new rate with every
// setting kept; a copy off the audio thread builds its own and plays the
// same from a reset on.
TEST_F(ConvolutionEffectTest, ARateChangeAndACopyKeepTheSettings)
{
    BParFXIRC block = Block(Wav("low.wav", {DecayingNoise(2000, 9)}, 22050));
    block.option655 = 256;
    block.option651 = false;
    block.values[BParFXIRC::PreDelay] = 5.0f;
    auto effect = Made(block, 44100.0f, 2);
    EXPECT_EQ(effect->ProcessingRate(), 22050.0f);
    EXPECT_EQ(effect->GetLatency(), 512);
    effect->SetValue(48000.0f);
    EXPECT_EQ(effect->BuildCount(), 2);
    EXPECT_EQ(effect->ProcessingRate(), 24000.0f);
    EXPECT_EQ(effect->GetLatency(), 512);
    EXPECT_EQ(effect->Response()->PreparedLength(), int64_t(std::llround(2000 * 24000.0 / 22050.0)) + 120);
    EXPECT_FALSE(effect->ImpulseResponsePath().IsEmpty());

    BEffectIRC copy;
    copy.SetValue(48000.0f);
    copy.CopyState(*effect);
    EXPECT_EQ(copy.ProcessingRate(), 24000.0f);
    EXPECT_EQ(copy.GetLatency(), 512);
    effect->Reset();
    const Signal input = Noise(2, 4000, 2);
    const Signal heard = Run(*effect, input, 441);
    EXPECT_EQ(Run(copy, input, 441), heard);
}

} // namespace convolution_effect_test
