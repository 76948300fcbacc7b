// The program's own host and rack on a Jack server: a note sent into the
// program's MIDI port plays the instrument's WAV sample, on the frame it was
// sent at, at its pitch and for its length, as a client of the test records
// it.

#include "ab/HostTime.h"
#include "ab/MidiEvent.h"
#include "abframework/InterfaceHAF.h"
#include "abframework/JackAudioDevice.h"
#include "app/BApp.h"
#include "app/InstrumentMaker.h"
#include "app/tests/SineBurstWav.h"
#include "app/tests/AppTestEnvironment.h"
#include "app/tests/RecordedWav.h"
#include "platform/SimulatedAudioDriver.h"
#include "platform/WavFileAudioDriver.h"
#include "testing/JackTestClient.h"
#include "testing/JackTestServer.h"

#include <jack/jack.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace {

// Frames where sound starts after at least `quiet` frames below `threshold`.
std::vector<size_t> Onsets(const std::vector<float>& x, float threshold, size_t quiet)
{
    std::vector<size_t> onsets;
    size_t silent = quiet;
    for (size_t i = 0; i < x.size(); ++i) {
        if (std::fabs(x[i]) < threshold) {
            ++silent;
            continue;
        }
        if (silent >= quiet)
            onsets.push_back(i);
        silent = 0;
    }
    return onsets;
}

TEST(RackEndToEnd, NotesIntoThePortPlayTheSampleOnTheFrameTheyWereSentAt)
{
    TESSARO_REQUIRE_JACK();
    testing_support::TempFolder folder;
    folder.write("burst.wav", app_test::SineBurstWav(48000, 2400, 2400, 1000.0, 0.5));
    InstrumentSpec instrument;
    instrument.name = "Burst";
    instrument.zones.emplace_back().sample = folder.path() / "burst.wav";
    std::string error;
    ASSERT_TRUE(MakeSampleInstrument(folder.path() / "burst.qzi", instrument, error)) << error;
    testing_support::JackTestClient keys("rack-keys");
    testing_support::JackTestClient ears("rack-ears", 10.0);
    ASSERT_FALSE(keys.addMidiOut("out").empty());
    ASSERT_FALSE(ears.addAudioIn("in").empty());
    ASSERT_TRUE(keys.activate());
    ASSERT_TRUE(ears.activate());

    BApp app;
    ASSERT_TRUE(app.Start());
    // Whatever an earlier test left saved, this one plays on Jack.
    for (OV::HAF::AudioDevice* device : app.GetInterface()->getAudioDevices())
        if (device->getName() == OV::HAF::JackAudioDevice::kPlainName)
            app.GetInterface()->chooseAudioDevice(device);
    ASSERT_EQ(app.GetInterface()->getCurrentDevice().getDriverName(), "Jack");
    ASSERT_TRUE(app.OpenFile((folder.path() / "burst.qzi").string()));
    const auto own = keys.ports("^Orvelle[^:]*:Tessaro$", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput);
    const auto out = ears.ports("^Orvelle[^:]*:(Output 1|Out 1 - .*)$", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
    ASSERT_EQ(own.size(), 1u);
    ASSERT_EQ(out.size(), 1u);
    ASSERT_TRUE(keys.connect("rack-keys:out", own[0]));
    ASSERT_TRUE(ears.connect(out[0], "rack-ears:in"));

    // Notes 9600 frames apart at offsets that are not multiples of 32; each
    // is let ring for its 2400 frames and more before the next.
    ears.startRecording();
    ASSERT_TRUE(ears.waitRecorded(1024));
    const std::vector<uint32_t> offsets = {0, 17, 100, 255, 1};
    for (uint32_t offset : offsets) {
        keys.sendAt(0, offset, {0x90, 60, 100});
        ASSERT_TRUE(keys.waitSent());
        const uint32_t at = keys.sent().back().frame - ears.recordingStart();
        ASSERT_TRUE(ears.waitRecorded(at + 4800));
        keys.sendAt(0, 0, {0x80, 60, 0});
        ASSERT_TRUE(keys.waitSent());
        ASSERT_TRUE(ears.waitRecorded(at + 9600));
    }
    const std::vector<testing_support::JackTestClient::SentEvent> sent = keys.sent();
    const std::vector<float> sound = ears.recording(0);
    app.Stop();

    const std::vector<size_t> onsets = Onsets(sound, 1e-4f, 4800);
    ASSERT_EQ(onsets.size(), offsets.size());
    const int64_t latency = int64_t(onsets[0]) - int64_t(sent[0].frame - ears.recordingStart());
    EXPECT_GE(latency, 0);
    for (size_t i = 0; i < offsets.size(); ++i) {
        SCOPED_TRACE(offsets[i]);
        EXPECT_EQ(int64_t(onsets[i]) - int64_t(sent[2 * i].frame - ears.recordingStart()), latency);
    }
    // The sample itself, at its pitch, for its length.
    app_test::Recording burst{48000, std::vector<float>(sound.begin() + long(onsets[0]), sound.begin() + long(onsets[0]) + 2300)};
    const app_test::SineMeasure measure = app_test::MeasureSine(burst, 0);
    EXPECT_NEAR(measure.frequency, 1000.0, 1.0);
    EXPECT_GT(measure.peak, 0.1);
    EXPECT_LT(std::fabs(sound[onsets[0] + 2600]), 0.01f);
}

} // namespace
