// A note typed on the computer keyboard, as the program hears it: the switch
// word and the key go to the application object as key events, the note
// plays the instrument's sample on the WAV-file device, and the recording
// holds it at its pitch, level and length.

#include "app/BApp.h"
#include "app/InstrumentMaker.h"
#include "app/tests/SineBurstWav.h"
#include "app/tests/AppTestEnvironment.h"
#include "app/tests/RecordedWav.h"
#include "app/tests/WavRecordingPath.h"
#include "abframework/InterfaceHAF.h"
#include "platform/KeyUsage.h"
#include "platform/SimulatedAudioDriver.h"
#include "platform/WavFileAudioDriver.h"
#include "uia/KeyCodes.h"
#include "uia/WindowEvents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

namespace computer_keyboard_audio_tests {

constexpr uint32_t kRate = 48000;
constexpr int kBurstFrames = 4800;

// The WAV-file card preferring buffers of `frames` while it lives; the
// host opens it with its preferred length.
class WavCardBuffers {
public:
    WavCardBuffers(platform::audio::SimulatedDevice& card, int32_t frames) : card_(card), saved_(card.config())
    {
        platform::audio::SimulatedDriverConfig config = saved_;
        config.granularity = 1;
        config.preferredFrames = frames;
        card_.setConfig(config);
    }
    ~WavCardBuffers() { card_.setConfig(saved_); }
    WavCardBuffers(const WavCardBuffers&) = delete;
    WavCardBuffers& operator=(const WavCardBuffers&) = delete;

private:
    platform::audio::SimulatedDevice& card_;
    const platform::audio::SimulatedDriverConfig saved_;
};

void TypeKey(BApp& app, int32_t usage, int32_t event)
{
    const OV::UIA::TranslatedKey key = OV::UIA::translateKey(usage, false, platform::HeldKeys{});
    OV::UIA::KeyRecord record{key.key, key.position, 1};
    app.handleEvent(event, &record, 0);
}

TEST(ComputerKeyboardAudio, TypedZPlaysTheSampleAtItsPitchLevelAndLength)
{
    if (!app_test::HaveSox())
        GTEST_SKIP() << "sox is not installed";
    testing_support::TempFolder folder;
    folder.write("burst.wav", app_test::SineBurstWav(kRate, kBurstFrames, kBurstFrames, 441.0, 0.5));
    InstrumentSpec instrument;
    instrument.name = "Burst";
    InstrumentZoneSpec& zone = instrument.zones.emplace_back();
    zone.sample = folder.path() / "burst.wav";
    zone.root = 48; // Z plays the sample as recorded
    std::string error;
    ASSERT_TRUE(MakeSampleInstrument(folder.path() / "burst.qzi", instrument, error)) << error;
    const app_test::WavRecordingPath recordingPath(folder.file("render.wav"));
    const std::shared_ptr<platform::audio::SimulatedDevice> card =
        platform::audio::findSimulatedDevice(platform::audio::kWavFileDeviceName);
    ASSERT_NE(card, nullptr);
    // Buffers of a length that is no multiple of 32.
    const WavCardBuffers buffers(*card, 441);

    BApp app;
    ASSERT_TRUE(app.Start(platform::audio::kWavFileDeviceName));
    ASSERT_EQ(app.GetInterface()->getCurrentDevice().getDeviceName(), platform::audio::kWavFileDeviceName);
    ASSERT_TRUE(app.GetInterface()->setSampleRate(kRate));
    ASSERT_TRUE(app.OpenFile((folder.path() / "burst.qzi").string()));
    ASSERT_EQ(app.GetInterface()->getBlockSize(), 441u);
    const auto waitFrames = [&](int64_t frames) {
        const int64_t buffers = frames / int64_t(std::max(app.GetInterface()->getBlockSize(), 1u)) + 1;
        return card->waitForSwitches(card->switchCount() + buffers, std::chrono::seconds(30));
    };

    OV::UIA::buildKeyTables();
    // Before the word, Z plays nothing: the recording holds one sound.
    TypeKey(app, platform::KeyUsage::kZ, OV::UIA::WindowEvent::kKeyDown);
    TypeKey(app, platform::KeyUsage::kZ, OV::UIA::WindowEvent::kKeyUp);
    for (char letter : std::string(ComputerKeyboardMode::kSwitchWord))
        TypeKey(app, platform::KeyUsage::kA + (letter - 'A'), OV::UIA::WindowEvent::kKeyDown);
    ASSERT_TRUE(waitFrames(kRate / 4));
    TypeKey(app, platform::KeyUsage::kZ, OV::UIA::WindowEvent::kKeyDown);
    ASSERT_TRUE(waitFrames(3 * kBurstFrames));
    TypeKey(app, platform::KeyUsage::kZ, OV::UIA::WindowEvent::kKeyUp);
    ASSERT_TRUE(waitFrames(kBurstFrames));
    app.GetInterface()->getCurrentDevice().stop();
    const std::optional<app_test::Recording> recording = app_test::DecodeWithSox(folder.path() / "render.wav");
    app.Stop();
    ASSERT_TRUE(recording.has_value());
    ASSERT_EQ(recording->rate, kRate);

    // One sound, as long as the sample's burst.
    const std::vector<float>& sound = recording->frames;
    const auto loud = [](float x) { return std::fabs(x) > 1e-3f; };
    const auto first = std::find_if(sound.begin(), sound.end(), loud);
    ASSERT_NE(first, sound.end()) << "Z was not heard";
    const auto last = std::find_if(sound.rbegin(), sound.rend(), loud);
    const int64_t length = int64_t(sound.rend() - last) - int64_t(first - sound.begin());
    EXPECT_NEAR(double(length), double(kBurstFrames), 4.0) << "frames from the first to the last audible one";

    const size_t onset = size_t(first - sound.begin());
    app_test::Recording burst{kRate, std::vector<float>(sound.begin() + long(onset), sound.begin() + long(onset) + 4400)};
    const app_test::SineMeasure measure = app_test::MeasureSine(burst, 0);
    EXPECT_NEAR(measure.frequency, 441.0, 0.5) << "note 48 plays the sample at its root";
    // The sample's -6 dB, 12 dB down through the default instrument's volume
    // and the output; velocity plays no part by default.
    const double peakDb = 20.0 * std::log10(std::max(double(measure.peak), 1e-9));
    EXPECT_NEAR(peakDb, -18.06, 0.5);
}

} // namespace computer_keyboard_audio_tests
