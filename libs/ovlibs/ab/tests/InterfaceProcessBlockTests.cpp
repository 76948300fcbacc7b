#include "ab/IInstrument.h"
#include "ab/InterfaceBase.h"
#include "platform/CycleClock.h"
#include "platform/FloatingPointMode.h"
#include "platform/HostClock.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace {

using OV::AB::AudioBlockList;
using OV::AB::InterfaceBase;

// Accepts only 48000 Hz (so other device rates are resampled) and writes a
// sine of continuous phase into every output channel. With `passInput` it
// copies its first input channel instead.
class SineInstrument : public OV::AB::IInstrument {
public:
    explicit SineInstrument(InterfaceBase* host) : IInstrument(host, 512) {}

    bool supportsSampleRate(uint32_t rate) override { return rate == 48000; }
    void process() override
    {
        rowsKept = getInterface()->outputRowsKept(getOutputBuses());
        controlRegister = platform::FloatingPointMode::controlRegister();
        rounding = std::fegetround();
        AudioBlockList& outputs = getOutputBuses();
        const uint32_t frames = outputs.frames;
        const float* input = passInput ? getInputBuses().at(0)->getChannel(0) : nullptr;
        for (uint32_t i = 0; i < frames; ++i) {
            const float value = silent ? 0.0f : input != nullptr ? input[i] : float(amplitude * std::sin(phase));
            phase += 2.0 * std::numbers::pi * frequency / 48000.0;
            for (size_t b = 0; b < outputs.size(); ++b)
                for (uint32_t c = 0; c < outputs.at(b)->getChannelCount(); ++c)
                    outputs.at(b)->getChannel(c)[i] = value;
        }
        if (silent)
            getInterface()->markOutputsSilent(outputs, frames);
        if (spinFraction > 0.0) {
            // Busy for a share of the buffer's duration.
            const auto ticks = int64_t(spinFraction * double(frames) * double(platform::kPerformanceFrequency) /
                                       double(getInterface()->getInstrumentSampleRate()));
            const int64_t until = platform::performanceCounter() + ticks;
            while (platform::performanceCounter() < until) {
            }
        }
    }
    void channelConfigurationChanged() override {}
    void channelMaskChanged() override {}
    void setSampleRate(uint32_t) override {}
    void reset() override {}

    double frequency = 1000.0;
    double amplitude = 0.5;
    double phase = 0.0;
    bool passInput = false;
    // Zeros, said to the host to be silent.
    bool silent = false;
    double spinFraction = 0.0;
    uint32_t controlRegister = 0;
    int rounding = -1;
    // What the host said of the output rows in the last buffer.
    bool rowsKept = false;
};

struct SineHost {
    SineHost(uint32_t deviceRate, int32_t inputs = 0) : host(inputs, 2), instrument(new SineInstrument(&host))
    {
        host.setInstrument(instrument);
        EXPECT_TRUE(host.open());
        host.setDeviceSampleRate(deviceRate);
        EXPECT_TRUE(host.isRunning());
    }
    // The device side: the base's own lists while resampling, else the instrument's.
    AudioBlockList& deviceOutputs() { return host.isResamplingOn() ? host.getOwnOutputBuses() : instrument->getOutputBuses(); }
    AudioBlockList& deviceInputs() { return host.isResamplingOn() ? host.getOwnInputBuses() : instrument->getInputBuses(); }

    InterfaceBase host;
    SineInstrument* instrument;
};

// Frequency from the first and last rising zero crossings (interpolated),
// and the RMS over the whole cycles between them.
struct SineMeasure {
    double frequency = 0.0;
    double rms = 0.0;
    double largestStep = 0.0;
};

SineMeasure measure(const std::vector<float>& samples, double rate)
{
    SineMeasure m;
    double first = -1.0;
    double last = -1.0;
    int crossings = 0;
    for (size_t i = 1; i < samples.size(); ++i) {
        m.largestStep = std::max(m.largestStep, double(std::fabs(samples[i] - samples[i - 1])));
        if (samples[i - 1] < 0.0f && samples[i] >= 0.0f) {
            const double at = double(i - 1) + samples[i - 1] / double(samples[i - 1] - samples[i]);
            if (first < 0.0) first = at;
            last = at;
            ++crossings;
        }
    }
    if (crossings < 2) return m;
    m.frequency = (crossings - 1) * rate / (last - first);
    double sum = 0.0;
    for (auto i = size_t(std::ceil(first)); i < size_t(last); ++i)
        sum += double(samples[i]) * samples[i];
    m.rms = std::sqrt(sum / (std::floor(last) - std::ceil(first)));
    return m;
}

// A 1 kHz sine rendered at 48000 Hz keeps its pitch and level on devices
// whose rate the instrument refuses, after the converters' latency, and
// across buffers of changing length.
TEST(InterfaceProcessBlock, ResampledSineKeepsPitchAndLevel)
{
    for (uint32_t deviceRate : {96000u, 44100u, 48000u, 32000u}) {
        SCOPED_TRACE(testing::Message() << "device " << deviceRate);
        SineHost sine(deviceRate);
        EXPECT_EQ(sine.host.getInstrumentSampleRate(), 48000u);
        std::vector<float> recorded;
        const uint32_t lengths[] = {256, 100, 512, 33, 1024};
        for (size_t b = 0; recorded.size() < deviceRate / 2; ++b) {
            const uint32_t frames = lengths[b % std::size(lengths)];
            ASSERT_TRUE(sine.host.renderBuffer(frames));
            const AudioBlockList& out = sine.deviceOutputs();
            ASSERT_EQ(out.frames, frames);
            const float* samples = out.at(0)->getChannel(0);
            recorded.insert(recorded.end(), samples, samples + frames);
        }
        // Past the converters' start-up.
        recorded.erase(recorded.begin(), recorded.begin() + 4096);
        const SineMeasure m = measure(recorded, deviceRate);
        EXPECT_NEAR(m.frequency, 1000.0, 0.5);
        EXPECT_NEAR(m.rms, 0.5 / std::numbers::sqrt2, 0.005);
        // No sample lost or doubled at a buffer edge: the steepest step is the sine's own.
        EXPECT_LT(m.largestStep, 2.0 * std::numbers::pi * 1000.0 / deviceRate * 0.5 * 1.05);
    }
}

// The input side: a device sine goes through both converters and an
// instrument that passes its input through.
TEST(InterfaceProcessBlock, ResampledInputReachesTheOutput)
{
    for (uint32_t deviceRate : {44100u, 96000u}) {
        SCOPED_TRACE(testing::Message() << "device " << deviceRate);
        SineHost sine(deviceRate, 2);
        sine.instrument->passInput = true;
        constexpr uint32_t kFrames = 300;
        ASSERT_TRUE(sine.host.renderBuffer(kFrames)); // sizes the device input
        double phase = 0.0;
        std::vector<float> recorded;
        while (recorded.size() < deviceRate / 2) {
            AudioBlockList& in = sine.deviceInputs();
            for (uint32_t i = 0; i < kFrames; ++i) {
                in.at(0)->getChannel(0)[i] = float(0.25 * std::sin(phase));
                phase += 2.0 * std::numbers::pi * 440.0 / deviceRate;
            }
            ASSERT_TRUE(sine.host.renderBuffer(kFrames));
            const float* samples = sine.deviceOutputs().at(0)->getChannel(0);
            recorded.insert(recorded.end(), samples, samples + kFrames);
        }
        recorded.erase(recorded.begin(), recorded.begin() + 4096);
        const SineMeasure m = measure(recorded, deviceRate);
        EXPECT_NEAR(m.frequency, 440.0, 0.5);
        EXPECT_NEAR(m.rms, 0.25 / std::numbers::sqrt2, 0.004);
    }
}

// Writes one value into every sample of its outputs and, when asked, a
// hint saying the channel is that constant, and tells the host they are
// silent.
class ConstantInstrument : public OV::AB::IInstrument {
public:
    explicit ConstantInstrument(InterfaceBase* host) : IInstrument(host, 512) {}
    void process() override
    {
        AudioBlockList& outputs = getOutputBuses();
        for (size_t b = 0; b < outputs.size(); ++b) {
            OV::AB::AudioBlock& block = *outputs.at(b);
            for (uint32_t c = 0; c < block.getChannelCount(); ++c) {
                std::fill(block.getChannel(c), block.getChannel(c) + outputs.frames, value);
                block.hint(c) = {value, hintValid, hintWriters};
            }
        }
        if (silent)
            getInterface()->markOutputsSilent(outputs, outputs.frames);
    }
    void channelConfigurationChanged() override {}
    void channelMaskChanged() override {}
    void setSampleRate(uint32_t) override {}
    void reset() override {}

    float value = 0.0f;
    bool hintValid = false;
    int32_t hintWriters = 0;
    bool silent = false;
};

TEST(InterfaceProcessBlock, ClipLimitsEnabledOutputsAndTheirConstantHints)
{
    struct Case {
        float value;
        bool hintValid;
        int32_t writers;
        bool clip;
        float sample;
        bool hintAfter;
        float hintValue;
        bool silent = false;
    };
    const Case cases[] = {
        {1.5f, false, 0, true, 1.0f, false, 0.0f},
        {-3.0f, false, 0, true, -1.0f, false, 0.0f},
        {0.25f, false, 0, true, 0.25f, false, 0.0f},
        {2.0f, true, 0, true, 1.0f, true, 1.0f},    // the constant hint follows the clip
        {-0.5f, true, 0, true, -0.5f, true, -0.5f},
        {2.0f, true, 1, true, 1.0f, false, 2.0f},   // a writer still at work: no hint
        {1.5f, true, 0, false, 1.5f, true, 1.5f},   // clipping off
        {std::numeric_limits<float>::quiet_NaN(), false, 0, true, -1.0f, false, 0.0f},
        {-std::numeric_limits<float>::infinity(), false, 0, true, -1.0f, false, 0.0f},
        // Rows said to be silent: nothing to clamp, the hints as above.
        {0.0f, true, 0, true, 0.0f, true, 0.0f, true},
        {0.0f, true, 1, true, 0.0f, false, 0.0f, true},
        {0.0f, false, 0, true, 0.0f, false, 0.0f, true},
    };
    // Every length through the sixteen-, eight- and one-frame steps.
    for (const uint32_t frames : {1u, 17u, 64u, 100u})
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " clip " << c.clip << " hint " << c.hintValid << " silent "
                                        << c.silent << ", " << frames << " frames");
        InterfaceBase host(0, 4);
        auto* instrument = new ConstantInstrument(&host);
        host.setInstrument(instrument);
        ASSERT_TRUE(host.open());
        host.setClipOutputs(c.clip);
        host.setOutputChannelSilent(1, 1, true); // disabled: left alone
        instrument->value = c.value;
        instrument->hintValid = c.hintValid;
        instrument->hintWriters = c.writers;
        instrument->silent = c.silent;
        ASSERT_TRUE(host.renderBuffer(frames));
        const AudioBlockList& out = instrument->getOutputBuses();
        for (uint32_t i = 0; i < frames; ++i)
            ASSERT_EQ(out.at(0)->getChannel(1)[i], c.sample) << "frame " << i;
        EXPECT_EQ(out.at(1)->getChannel(0)[0], c.sample);
        if (!std::isnan(c.value))
            EXPECT_EQ(out.at(1)->getChannel(1)[0], c.value);
        else
            EXPECT_TRUE(std::isnan(out.at(1)->getChannel(1)[0]));
        const OV::AB::ChannelHint& hint = out.at(0)->hint(1);
        EXPECT_EQ(hint.valid, c.hintAfter);
        EXPECT_EQ(hint.writers, c.writers);
        if (c.hintAfter) {
            EXPECT_EQ(hint.value, c.hintValue);
        }
    }
}

// The instrument runs in the audio floating-point mode; the caller's mode
// is back afterwards.
TEST(InterfaceProcessBlock, InstrumentRunsInTheAudioFloatingPointMode)
{
    SineHost sine(44100);
    std::fesetround(FE_UPWARD);
    const uint32_t before = platform::FloatingPointMode::controlRegister();
    ASSERT_TRUE(sine.host.renderBuffer(128));
    EXPECT_EQ(std::fegetround(), FE_UPWARD);
    EXPECT_EQ(platform::FloatingPointMode::controlRegister(), before);
    std::fesetround(FE_TONEAREST);
    EXPECT_EQ(sine.instrument->rounding, FE_TONEAREST);
#if defined(__x86_64__) || defined(__i386__)
    // Status flags (the low six bits) may be raised by the converters.
    EXPECT_EQ(sine.instrument->controlRegister & ~0x3Fu, 0x9FC0u);
#endif
}

// 110 percent for a buffer that takes its own duration at the device rate,
// smoothed 0.3 new to 0.7 old and held at 100. The instrument spins for a
// share of the buffer, so the figures can only be higher than that share.
TEST(InterfaceProcessBlock, LoadFollowsTheBufferTimeAtTheDeviceRate)
{
    SineHost sine(96000);
    EXPECT_EQ(sine.host.getProcessingLoad(), 0.0f);
    sine.instrument->spinFraction = 0.5;
    ASSERT_TRUE(sine.host.renderBuffer(512));
    // A frame either way between the two rates: a little below 55.
    EXPECT_GE(sine.host.getLastProcessingLoad(), 54.0f);
    EXPECT_FLOAT_EQ(sine.host.getProcessingLoad(), std::min(0.3f * sine.host.getLastProcessingLoad(), 100.0f));

    sine.instrument->spinFraction = 2.0;
    ASSERT_TRUE(sine.host.renderBuffer(512));
    ASSERT_TRUE(sine.host.renderBuffer(512));
    EXPECT_GE(sine.host.getLastProcessingLoad(), 216.0f);
    EXPECT_EQ(sine.host.getProcessingLoad(), 100.0f);
}

// Once the engine has calibrated the time-stamp counter, buffers are timed on
// it, in the same unit: the figures stay those of the monotonic clock (a
// unit off by a thousand either way fails one bound or the other).
TEST(InterfaceProcessBlock, LoadOnTheCalibratedCounterFollowsTheBufferTime)
{
    platform::CalibrateCycleClock();
    SineHost sine(96000);
    sine.instrument->spinFraction = 0.5;
    ASSERT_TRUE(sine.host.renderBuffer(512));
    EXPECT_GE(sine.host.getLastProcessingLoad(), 54.0f);
    EXPECT_LE(sine.host.getLastProcessingLoad(), 10000.0f);
    sine.instrument->spinFraction = 2.0;
    ASSERT_TRUE(sine.host.renderBuffer(512));
    EXPECT_GE(sine.host.getLastProcessingLoad(), 216.0f);
}

// Silent buffers are timed one in each stretch of them, the others taking
// its load: an instrument busy while it stays silent keeps its load shown.
TEST(InterfaceProcessBlock, SilentBuffersKeepTheLoadTheyTake)
{
    SineHost sine(48000);
    sine.instrument->silent = true;
    sine.instrument->spinFraction = 0.5;
    for (int32_t b = 0; b < 40; ++b)
        ASSERT_TRUE(sine.host.renderBuffer(512));
    EXPECT_GE(sine.host.getLastProcessingLoad(), 54.0f);
    // 40 buffers of at least 54 from 0, smoothed 0.3 new to 0.7 old.
    EXPECT_GE(sine.host.getProcessingLoad(), 53.0f);
}

// The stretch is counted in frames: at 64 frames one silent buffer in 64 is
// timed, and the load it takes holds until the next timed one.
TEST(InterfaceProcessBlock, SilentBuffersAreTimedOnceIn4096Frames)
{
    SineHost sine(48000);
    sine.instrument->silent = true;
    // The first is timed, and the one that ends 4096 silent frames after it.
    for (int32_t b = 0; b < 65; ++b)
        ASSERT_TRUE(sine.host.renderBuffer(64));
    const float idle = sine.host.getLastProcessingLoad();
    sine.instrument->spinFraction = 2.0;
    for (int32_t b = 0; b < 63; ++b) {
        ASSERT_TRUE(sine.host.renderBuffer(64));
        ASSERT_EQ(sine.host.getLastProcessingLoad(), idle) << "buffer " << b;
    }
    ASSERT_TRUE(sine.host.renderBuffer(64));
    EXPECT_GE(sine.host.getLastProcessingLoad(), 200.0f);
}

// An instrument may count on its output rows holding what its last buffer
// wrote only while the host changed nothing of them: not after a new
// length, a mask change or a rate change, and never on rows a device wires
// in. While resampling, the instrument's rows are the host's own.
TEST(InterfaceProcessBlock, OutputRowsAreKeptOnlyWhileTheHostChangesNothingOfThem)
{
    SineHost sine(48000);
    const auto kept = [&sine](uint32_t frames) {
        EXPECT_TRUE(sine.host.renderBuffer(frames));
        return sine.instrument->rowsKept;
    };
    EXPECT_FALSE(kept(64));
    EXPECT_TRUE(kept(64));
    for (const uint32_t frames : {1u, 17u, 33u, 100u, 441u}) {
        SCOPED_TRACE(frames);
        EXPECT_FALSE(kept(frames));
        EXPECT_TRUE(kept(frames));
        EXPECT_TRUE(kept(frames));
    }
    sine.host.setOutputPinConnected(0, 1, false);
    EXPECT_FALSE(kept(441));
    EXPECT_TRUE(kept(441));
    sine.host.setOutputPinConnected(0, 1, true);
    EXPECT_FALSE(kept(441));
    EXPECT_TRUE(kept(441));
    sine.host.setOutputChannelSilent(0, 0, true);
    EXPECT_FALSE(kept(441));
    EXPECT_TRUE(kept(441));
    // 441 device frames at 44100 Hz are 480 of the instrument's every time.
    sine.host.setDeviceSampleRate(44100);
    ASSERT_TRUE(sine.host.isResamplingOn());
    EXPECT_FALSE(kept(441));
    EXPECT_TRUE(kept(441));
    EXPECT_FALSE(kept(64));

    struct WiringHost : InterfaceBase {
        WiringHost() : InterfaceBase(0, 2) { deviceBuffersExternal_ = true; }
    } wiring;
    auto* instrument = new SineInstrument(&wiring);
    wiring.setInstrument(instrument);
    ASSERT_TRUE(wiring.open());
    wiring.setDeviceSampleRate(48000);
    for (int32_t b = 0; b < 3; ++b) {
        ASSERT_TRUE(wiring.renderBuffer(64));
        EXPECT_FALSE(instrument->rowsKept) << "buffer " << b;
    }
}

} // namespace
