// The output channels a user makes are heard where the output section shows
// them, in the running program on a test X server: the instrument header's
// Output menu gives the instrument a channel of its own, and the output
// presets' batch function gives each loaded instrument one. On a Jack server
// of the test's own each channel plays on a port pair of its own, named after
// its strip, and only there; on the two-channel WAV-file device a new channel
// plays on the device's outputs, and a routing past them folds onto them.

#include "ab/InterfaceBase.h"
#include "app/BApp.h"
#include "app/tests/JackRecordingStretch.h"
#include "app/tests/RackOnDisplayTest.h"
#include "engine/core/BInstrument.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BOutputConfiguration.h"
#include "formats/files/BPath.h"
#include "testing/JackTestClient.h"
#include "testing/JackTestServer.h"

#include <jack/jack.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace output_ports_on_display_tests {

constexpr uint32_t kRate = 48000;
// Key 48 of a tone instrument (root 60) sounds an octave below its sample.
constexpr double kFirstSample = 480.0;
constexpr double kSecondSample = 720.0;
constexpr double kFirstPitch = kFirstSample / 2.0;
constexpr double kSecondPitch = kSecondSample / 2.0;

// Rack coordinates, as measured once. The first slot header's Output menu
// button and its page's "Create separate Master Output Channel" row; the
// header background of a slot (the second 70 below the first).
constexpr int kOutputMenuX = 446;
constexpr int kOutputMenuY = 66;
constexpr int kSeparateRowX = 524;
constexpr int kSeparateRowY = 82;
constexpr int kOutputCaptionLeft = 406;
constexpr int kOutputCaptionTop = 58;
constexpr int kHeaderBackgroundX = 248;
constexpr int kHeaderBackgroundY = 58;
constexpr int kSlotPitch = 70;
// The output section (F2): its Presets button, the menu's "Batch functions"
// row and, in the sub-menu that opens over the menu's left, "Clear output
// section and create one individual channel for each loaded instrument".
constexpr int kPresetsX = 611;
constexpr int kPresetsY = 301;
constexpr int kBatchRowX = 420;
constexpr int kBatchRowY = 350;
constexpr int kChannelPerInstrumentX = 134;
constexpr int kChannelPerInstrumentY = 333;

// A port of the program on the test's server, by its name after the client's.
std::string ProgramPort(const std::string& name) { return "^Orvelle[^:]*:" + name + "$"; }

double Decibels(const std::vector<float>& frames, size_t from, size_t to)
{
    return app_test::LevelDb(frames, from, to - from);
}

class OutputPortsOnDisplay : public app_test::RackOnDisplayTest {
protected:
    void SetUp() override
    {
        ProgramOnDisplayTest::SetUp();
        if (SetUpEnded())
            return;
        // New slots listen on every MIDI channel: one note reaches both instruments.
        ASSERT_TRUE(app_test::StoreProgramSettings(home_.path(), [](platform::SettingsStore& store, const std::string& key) {
            store.set(key, "midiChannelAssignment", platform::SettingsValue::uint32(1));
        }));
    }

    // A server of the test's own, which the test's clients reach.
    bool StartJack()
    {
        server_ = std::make_unique<testing_support::JackTestServer>();
        if (!server_->start())
            return false;
        scope_ = std::make_unique<testing_support::JackServerScope>(server_->name());
        return true;
    }
    void StartFirst(const std::string& jackServer)
    {
        ASSERT_NO_FATAL_FAILURE(
            StartWith(ToneInstrument("first", kRate, kFirstSample, "first.wav"), "first.qzi", "outputs", jackServer));
    }
    // The second instrument opened into the next slot through the load dialog.
    void LoadSecond()
    {
        std::string error;
        const std::filesystem::path second = home_.path() / "second.qzi";
        ASSERT_TRUE(MakeSampleInstrument(second, ToneInstrument("second", kRate, kSecondSample, "second.wav"), error))
            << error;
        const testing_support::PngImage empty = Shot();
        ASSERT_NO_FATAL_FAILURE(app_test::LoadThroughTheDialog(*x_, *run_, second.string()));
        const auto background = [](const testing_support::PngImage& shot, int slot) {
            return testing_support::crop(shot, kHeaderBackgroundX, kHeaderBackgroundY + slot * kSlotPitch, 12, 8)
                .pixels;
        };
        ASSERT_TRUE(app_test::WaitFor([&] {
            const testing_support::PngImage shot = Shot();
            return background(shot, 1) != background(empty, 1) && background(shot, 1) == background(shot, 0);
        })) << "the second slot's header never showed";
    }
    // "Create separate Master Output Channel" from the first slot header's
    // Output menu; returns once the header names the new channel.
    void CreateSeparateChannel()
    {
        const auto caption = [](const testing_support::PngImage& shot) {
            return testing_support::crop(shot, kOutputCaptionLeft, kOutputCaptionTop, 70, 14).pixels;
        };
        const testing_support::PngImage before = Shot();
        ClickAt(kOutputMenuX, kOutputMenuY);
        GlideTo(kOutputMenuX, kOutputMenuY, kSeparateRowX, kSeparateRowY);
        Xdo({"click", "1"});
        MoveTo(kSeparateRowX, kSeparateRowY + 200);
        ASSERT_TRUE(app_test::WaitFor([&] { return caption(Shot()) != caption(before); }))
            << "the header still names the channel it played on";
    }
    // The output section shown, then its batch function that gives each
    // instrument a channel of its own.
    void ChannelPerInstrument()
    {
        const auto presets = [](const testing_support::PngImage& shot) {
            return testing_support::crop(shot, kPresetsX - 20, kPresetsY - 5, 40, 10).pixels;
        };
        const testing_support::PngImage hidden = Shot();
        Xdo({"windowfocus", "--sync", window_});
        Xdo({"key", "F2"});
        ASSERT_TRUE(app_test::WaitFor([&] { return presets(Shot()) != presets(hidden); })) << "no output section";
        const auto row = [](const testing_support::PngImage& shot) {
            return testing_support::crop(shot, kChannelPerInstrumentX - 20, kChannelPerInstrumentY - 3, 40, 6).pixels;
        };
        const testing_support::PngImage closed = Shot();
        ClickAt(kPresetsX, kPresetsY);
        GlideTo(kPresetsX, kPresetsY, kBatchRowX, kBatchRowY);
        // The sub-menu opens some ticks after its row lights: the pointer
        // waits for it there, as a hand would.
        ASSERT_TRUE(app_test::WaitFor([&] { return row(Shot()) != row(closed); })) << "the sub-menu never opened";
        GlideTo(kBatchRowX, kBatchRowY, kChannelPerInstrumentX, kBatchRowY);
        GlideTo(kChannelPerInstrumentX, kBatchRowY, kChannelPerInstrumentX, kChannelPerInstrumentY);
        Xdo({"click", "1"});
        MoveTo(kChannelPerInstrumentX, kChannelPerInstrumentY + 250);
    }

    // The program's port of that name, once the program has it; empty when
    // it never comes.
    std::string WaitForPort(testing_support::JackTestClient& client, const std::string& name)
    {
        std::vector<std::string> found;
        app_test::WaitFor([&] {
            found = client.ports(ProgramPort(name), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
            return found.size() == 1 || !run_->running();
        });
        return found.size() == 1 ? found[0] : std::string();
    }
    std::vector<std::string> ProgramPorts(testing_support::JackTestClient& client)
    {
        return client.ports("^Orvelle[^:]*:Out .*$", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
    }
    // Key 48 held half a second from a coming cycle: the frames of the held
    // note in the ears' recording, from a tenth of a second in, and of those
    // the longest stretch clear of the server's xruns.
    app_test::Stretch PlayNote(testing_support::JackTestClient& keys, testing_support::JackTestClient& ears)
    {
        const uint32_t on = keys.frameTime() + 4 * ears.bufferSize();
        keys.sendAtFrame(0, on, {0x90, 48, 100});
        keys.sendAtFrame(0, on + kRate / 2, {0x80, 48, 0});
        EXPECT_TRUE(keys.waitSent());
        const std::vector<testing_support::JackTestClient::SentEvent> sent = keys.sent();
        const size_t from = sent[sent.size() - 2].frame - ears.recordingStart();
        const size_t to = sent.back().frame - ears.recordingStart();
        EXPECT_TRUE(ears.waitRecorded(uint32_t(to) + kRate / 4));
        const app_test::Stretch clear =
            app_test::LongestClearStretch(from + kRate / 10, to, ears.recordingBreaks(), ears.bufferSize());
        EXPECT_GE(clear.to - clear.from, size_t(kRate / 10)) << ears.xruns() << " xruns";
        return clear;
    }
    void ConnectKeys(testing_support::JackTestClient& keys)
    {
        const std::string out = keys.addMidiOut("out");
        ASSERT_FALSE(out.empty());
        ASSERT_TRUE(keys.activate());
        std::vector<std::string> own;
        ASSERT_TRUE(app_test::WaitFor([&] {
            own = keys.ports("^Orvelle[^:]*:Tessaro$", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput);
            return own.size() == 1;
        })) << run_->err();
        ASSERT_TRUE(keys.connect(out, own[0]));
    }

    std::unique_ptr<testing_support::JackTestServer> server_;
    std::unique_ptr<testing_support::JackServerScope> scope_;
};

// The instrument's own channel from the header's menu gets the port pair
// after those of the other channels (st. 1 and the four aux channels play on
// the first ten), named after its strip, and the note plays there alone: the
// first channel's ports fall silent.
TEST_F(OutputPortsOnDisplay, ASeparateChannelFromTheHeadersMenuPlaysOnANewPortPairNamedAfterIt)
{
    if (!StartJack())
        GTEST_SKIP() << testing_support::JackTestServer::reason();
    ASSERT_NO_FATAL_FAILURE(StartFirst(server_->name()));
    testing_support::JackTestClient keys("ports-keys");
    testing_support::JackTestClient ears("ports-ears", 20.0);
    ASSERT_FALSE(ears.addAudioIn("main").empty());
    ASSERT_FALSE(ears.addAudioIn("own").empty());
    ASSERT_TRUE(ears.activate());
    ASSERT_NO_FATAL_FAILURE(ConnectKeys(keys));
    const std::string main = WaitForPort(ears, "Out 1 - st. 1 L");
    ASSERT_FALSE(main.empty()) << run_->err();
    ASSERT_TRUE(ears.connect(main, "ports-ears:main"));

    ASSERT_NO_FATAL_FAILURE(CreateSeparateChannel());
    const std::string own = WaitForPort(ears, "Out 11 - first L");
    if (!own.empty()) {
        ASSERT_TRUE(ears.connect(own, "ports-ears:own"));
    }
    EXPECT_FALSE(WaitForPort(ears, "Out 12 - first R").empty());
    EXPECT_FALSE(WaitForPort(ears, "Out 3 - aux 1 L").empty()) << "the aux channels keep theirs";
    ears.startRecording();
    ASSERT_TRUE(ears.waitRecorded(2048));
    const auto [measured, to] = PlayNote(keys, ears);
    const std::vector<float> mainHeard = ears.recording(0);
    const std::vector<float> ownHeard = ears.recording(1);
    std::printf("separate channel: main port %.1f dB, own port %.1f dB; the program's ports:\n",
                Decibels(mainHeard, measured, to), Decibels(ownHeard, measured, to));
    for (const std::string& port : ProgramPorts(ears)) std::printf("  %s\n", port.c_str());
    ASSERT_FALSE(own.empty()) << "no port of the new channel" << run_->err();
    EXPECT_GT(Decibels(ownHeard, measured, to), -30.0);
    EXPECT_NEAR(app_test::MeasureSine(app_test::Recording{kRate, ownHeard}, measured, to).frequency, kFirstPitch, 0.5);
    EXPECT_LT(Decibels(mainHeard, measured, to), -100.0) << "the note left the first channel";
}

// One channel per instrument from the output section's batch function: each
// instrument on a port pair of its own, named after it, with its own pitch
// alone.
TEST_F(OutputPortsOnDisplay, TheChannelPerInstrumentBatchPlaysEachInstrumentOnItsOwnPorts)
{
    if (!StartJack())
        GTEST_SKIP() << testing_support::JackTestServer::reason();
    ASSERT_NO_FATAL_FAILURE(StartFirst(server_->name()));
    ASSERT_NO_FATAL_FAILURE(LoadSecond());
    testing_support::JackTestClient keys("batch-keys");
    testing_support::JackTestClient ears("batch-ears", 20.0);
    ASSERT_FALSE(ears.addAudioIn("first").empty());
    ASSERT_FALSE(ears.addAudioIn("second").empty());
    ASSERT_TRUE(ears.activate());
    ASSERT_NO_FATAL_FAILURE(ConnectKeys(keys));

    ASSERT_NO_FATAL_FAILURE(ChannelPerInstrument());
    const std::string first = WaitForPort(ears, "Out 1 - first L");
    const std::string second = WaitForPort(ears, "Out 3 - second L");
    for (const std::string& port : ProgramPorts(ears)) std::printf("  %s\n", port.c_str());
    ASSERT_FALSE(first.empty()) << "the first instrument's port";
    ASSERT_FALSE(second.empty()) << "the second instrument's port";
    ASSERT_TRUE(ears.connect(first, "batch-ears:first"));
    ASSERT_TRUE(ears.connect(second, "batch-ears:second"));
    ears.startRecording();
    ASSERT_TRUE(ears.waitRecorded(2048));
    const auto [measured, to] = PlayNote(keys, ears);
    const struct {
        std::vector<float> frames;
        double pitch;
    } heard[] = {{ears.recording(0), kFirstPitch}, {ears.recording(1), kSecondPitch}};
    for (const auto& port : heard) {
        SCOPED_TRACE(port.pitch);
        const testing_support::SineMeasure sine =
            app_test::MeasureSine(app_test::Recording{kRate, port.frames}, measured, to);
        std::printf("batch: %.0f Hz port %.1f dB, measured %.2f Hz\n", port.pitch, Decibels(port.frames, measured, to),
                    sine.frequency);
        EXPECT_GT(Decibels(port.frames, measured, to), -30.0);
        EXPECT_NEAR(sine.frequency, port.pitch, 0.5) << "that instrument alone";
    }
}

// On the WAV-file device, with two outputs, the instrument's own channel
// takes those two: the note is heard in the recording.
TEST_F(OutputPortsOnDisplay, ASeparateChannelOnTheWavFileDeviceIsHeardInTheRecording)
{
    if (!app_test::HaveSox())
        SkipWithoutSox();
    ASSERT_NO_FATAL_FAILURE(StartFirst({}));
    ASSERT_NO_FATAL_FAILURE(CreateSeparateChannel());
    const std::optional<app_test::Recording> recording = RecordZHeld(kRate);
    ASSERT_TRUE(recording.has_value());
    const auto sounds = app_test::Sounds(recording->frames);
    const double level = sounds.empty() ? -300.0 : app_test::LevelDb(recording->frames, sounds[0].first + 4800);
    std::printf("separate channel on the WAV-file device: %zu sounds, %.1f dB\n", sounds.size(), level);
    ASSERT_EQ(sounds.size(), 1u) << run_->out() << run_->err();
    EXPECT_GT(level, -30.0);
    EXPECT_NEAR(app_test::MeasureSine(*recording, sounds[0].first + 480, sounds[0].first + 4800).frequency,
                kFirstPitch, 0.5) << run_->err();
}

// The output configuration a session on a device with more outputs leaves:
// "st. 1" on device outputs 3|4. On the WAV-file device it folds onto the
// device's pair: the note is heard in the recording.
TEST_F(OutputPortsOnDisplay, ARoutingPastTheWavFileDevicesOutputsIsHeardOnItsPair)
{
    if (!app_test::HaveSox())
        SkipWithoutSox();
    {
        auto host = std::make_unique<OV::AB::InterfaceBase>(0, BApp::kOutputChannels);
        auto* rack = new BInstrument(host.get());
        host->setInstrument(rack);
        BOutputConfiguration& outputs = rack->GetRack()->GetOutputConfiguration();
        outputs.channelMap[0] = 2;
        outputs.channelMap[1] = 3;
        const std::filesystem::path folder = home_.path() / "data" / "Orvelle" / "Tessaro" / "default";
        std::filesystem::create_directories(folder);
        ASSERT_TRUE(rack->SaveOutputConfiguration(BPath::FromFileSystemPath(folder / "outputs_sta.cfg")));
    }
    ASSERT_NO_FATAL_FAILURE(StartFirst({}));
    const std::optional<app_test::Recording> recording = RecordZHeld(kRate);
    ASSERT_TRUE(recording.has_value());
    const auto sounds = app_test::Sounds(recording->frames);
    const double level = sounds.empty() ? -300.0 : app_test::LevelDb(recording->frames, sounds[0].first + 4800);
    std::printf("st. 1 routed to 3|4 on the WAV-file device: %zu sounds, %.1f dB\n", sounds.size(), level);
    ASSERT_EQ(sounds.size(), 1u) << run_->out() << run_->err();
    EXPECT_GT(level, -30.0);
    EXPECT_NEAR(app_test::MeasureSine(*recording, sounds[0].first + 480, sounds[0].first + 4800).frequency,
                kFirstPitch, 0.5);
}

} // namespace output_ports_on_display_tests
