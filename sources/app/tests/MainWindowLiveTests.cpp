// The program's main frame alive on a test X server, on the WAV-file device:
// the rack's slot header of the instrument it opened, a note from the MIDI
// input heard (over Jack, in the recording's frames) and shown by the
// header's meters, the header's volume fader, mute and solo switches and its
// output menu heard in the recording, and typed keys that play once the
// switch word was typed (in either case, on a US and a German layout) or the
// File menu's computer-keyboard item was chosen.

#include "app/InstrumentMaker.h"
#include "app/tests/SineBurstWav.h"
#include "app/tests/GoldenWindow.h"
#include "app/tests/JackRecordingStretch.h"
#include "app/tests/ProgramRun.h"
#include "app/tests/ProgramWindows.h"
#include "app/tests/RecordedWav.h"
#include "app/tests/XwdPicture.h"
#include "engine/core/BInstrument.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BOutputConfiguration.h"
#include "formats/files/BPath.h"
#include "platform/SettingsStore.h"
#include "platform/SimulatedAudioDriver.h"
#include "testing/JackTestClient.h"
#include "testing/JackTestServer.h"
#include "testing/SharedXvfbServer.h"
#include "testing/TempFolder.h"

#include <jack/jack.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace main_window_live_tests {

using app_test::Eventually;
using app_test::LongestClearStretch;
using app_test::ProgramRun;
using app_test::Stretch;
using app_test::WaitFor;

constexpr uint32_t kRate = 48000;
// Each sample's pitch tells which zone played: the key and velocity.
constexpr double kKey48Velocity80 = 480.0;
constexpr double kKey48OtherVelocity = 300.0;
constexpr double kKey60Burst = 400.0;
constexpr double kKey103 = 600.0;
// The second instrument's key 48.
constexpr double kSecondKey48 = 700.0;
constexpr int kBurstFrames = 4800;

// A rectangle in the window.
struct Box {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int centreX() const { return (left + right) / 2; }
    int centreY() const { return (top + bottom) / 2; }
};
// The rack's slot headers (form 160, 633 x 68, around header 134) in the
// window, as measured once: the rack right of the browser below the frame's
// header, the first slot 8 right and 34 down from its top left, the slots
// stacked below it 2 pixels apart.
constexpr int kRackLeft = app_test::kBrowserWidth;
constexpr int kRackTop = app_test::kMenuBarHeight + app_test::kHeaderHeight;
constexpr int kSlotLeft = kRackLeft + 8;
constexpr int kSlotTop = kRackTop + 34;
constexpr int kSlotPitch = 70;
// A control of header 134 on the slot's header.
constexpr Box OnSlot(int slot, Box inHeader)
{
    const int top = kSlotTop + slot * kSlotPitch;
    return {kSlotLeft + inHeader.left, top + inHeader.top, kSlotLeft + inHeader.right, top + inHeader.bottom};
}
constexpr Box kEditSwitch{4, 3, 20, 19};
constexpr Box kSoloSwitch{28, 3, 44, 19};
constexpr Box kMuteSwitch{48, 3, 64, 19};
constexpr Box kVolumeFader{70, 44, 200, 64};
// Label 14, the playing voices.
constexpr Box kVoicesLabel{540, 3, 594, 19};
// The header's menu buttons.
constexpr Box kMidiChannelMenu{398, 3, 478, 19};
constexpr Box kOutputMenu{398, 24, 478, 40};
constexpr Box kPurgeMenu{346, 46, 416, 62};
constexpr Box kMemoryLabel{546, 24, 597, 40};
// The header's own background, right of the tune read-out: a click there frames the header.
constexpr Box kHeaderBackground{240, 24, 260, 36};
// Where the header's menus open, as measured once: their pages, the MIDI
// channel page's port sub-menu and the value hint above the fader all lie
// within these boxes of the window.
constexpr Box kMenuArea{kSlotLeft + 300, kSlotTop - 10, 990, kSlotTop + 300};
constexpr Box kFaderHintArea{kSlotLeft + 40, kSlotTop + 10, kSlotLeft + 240, kSlotTop + 68};
// Rows of the pages, in the window: the MIDI channel page's first port (A)
// and the first channel row of its sub-menu with their pitch; the output
// the purge page's rows.
constexpr int kPageRowPitch = 17;
constexpr int kMenuRowX = kSlotLeft + 430;
constexpr int kPortARowY = kSlotTop + 44;
constexpr int kFirstChannelRowY = kSlotTop + 25;
constexpr int kPurgeAllRowY = kSlotTop + 121;
// The output page's first output channel, below its new-channel entry and a separator.
constexpr int kFirstOutputRowY = kSlotTop + 82;
constexpr int kReloadAllRowY = kPurgeAllRowY + kPageRowPitch;
// Meters 200 and 201 of a stereo output.
constexpr Box kLeftMeter{598, 34, 613, 66};
constexpr Box kRightMeter{614, 34, 629, 66};
// The fader's track: a relative drag moves it by a pixel over (width - 1).
constexpr double kFaderDragLength = 129.0;
// The edit view opens where the slot headers were: its header and the
// editors' tab bar on top, the group's source panel (form 13) and insert
// chain (form 137) below them.
constexpr int kEditTabBarBottom = 103;
constexpr Box kEditSourceArea{kSlotLeft, kSlotTop + kEditTabBarBottom, kSlotLeft + 633,
                              kSlotTop + kEditTabBarBottom + 172};
// The dial of the source panel's Tune knob (knob 2 at 10,24 in the panel, its dial at 12,12 - 68,68).
constexpr int kTuneDialX = kSlotLeft + 10 + 40;
constexpr int kTuneDialY = kSlotTop + kEditTabBarBottom + 24 + 40;
// The first slot's menu of the group's insert chain (control 2 at 70,28 - 108,44 of the chain).
constexpr int kEditChainTop = kEditTabBarBottom + 108;
constexpr Box kFirstSlotMenu{kSlotLeft + 70, kSlotTop + kEditChainTop + 28, kSlotLeft + 108,
                             kSlotTop + kEditChainTop + 44};
constexpr Box kFirstSlotBypass{kSlotLeft + 110, kSlotTop + kEditChainTop + 28, kSlotLeft + 125,
                               kSlotTop + kEditChainTop + 44};
constexpr Box kSlotMenuArea{kSlotLeft + 60, kSlotTop + kEditChainTop, kSlotLeft + 420, kSlotTop + kEditChainTop + 244};
// Where the pointer rests for typed keys: the rack's empty space below the slots.
constexpr int kRestX = kRackLeft + 320;
constexpr int kRestY = kSlotTop + 4 * kSlotPitch;

// Settings of an earlier run (no first-start note), and the instrument: key
// 48 at velocity 80 and at other velocities, a burst on key 60 (Q), key 103
// (Shift+]); no other key plays. The held notes loop one second of a sine
// whose period is a whole number of frames.
std::filesystem::path PrepareHome(const testing_support::TempFolder& home)
{
    EXPECT_TRUE(app_test::SaveEarlierRunSettings(home.path()));
    home.write("v80.wav", app_test::SineBurstWav(kRate, kRate, 0, kKey48Velocity80, 0.5));
    home.write("other.wav", app_test::SineBurstWav(kRate, kRate, 0, kKey48OtherVelocity, 0.5));
    home.write("burst.wav", app_test::SineBurstWav(kRate, kBurstFrames, kBurstFrames, kKey60Burst, 0.5));
    home.write("high.wav", app_test::SineBurstWav(kRate, kRate, 0, kKey103, 0.5));
    InstrumentSpec instrument;
    instrument.name = "Live Test";
    instrument.masterVolume = 1.0f;
    instrument.volumeEnvelope = VolumeEnvelopeSpec{};
    const auto zone = [&](const char* sample, int16_t key, int16_t lowVelocity, int16_t highVelocity, bool loop) {
        InstrumentZoneSpec& z = instrument.zones.emplace_back();
        z.sample = home.path() / sample;
        z.root = key;
        z.low = z.high = key;
        z.lowVelocity = lowVelocity;
        z.highVelocity = highVelocity;
        if (loop)
            z.loop = InstrumentLoopSpec{0, int32_t(kRate), 0, false};
    };
    zone("v80.wav", 48, 80, 80, true);
    zone("other.wav", 48, 1, 79, true);
    zone("other.wav", 48, 81, 127, true);
    zone("burst.wav", 60, 1, 127, false);
    zone("high.wav", 103, 1, 127, true);
    std::string error;
    const std::filesystem::path file = home.path() / "live.qzi";
    EXPECT_TRUE(MakeSampleInstrument(file, instrument, error)) << error;
    return file;
}

// A second instrument: key 48 at a pitch of its own.
std::filesystem::path PrepareSecondInstrument(const testing_support::TempFolder& home)
{
    home.write("second.wav", app_test::SineBurstWav(kRate, kRate, 0, kSecondKey48, 0.5));
    InstrumentSpec instrument;
    instrument.name = "Second";
    instrument.masterVolume = 1.0f;
    instrument.volumeEnvelope = VolumeEnvelopeSpec{};
    InstrumentZoneSpec& zone = instrument.zones.emplace_back();
    zone.sample = home.path() / "second.wav";
    zone.root = 48;
    zone.low = zone.high = 48;
    zone.loop = InstrumentLoopSpec{0, int32_t(kRate), 0, false};
    std::string error;
    const std::filesystem::path file = home.path() / "second.qzi";
    EXPECT_TRUE(MakeSampleInstrument(file, instrument, error)) << error;
    return file;
}

// The user's output configuration, which the program reads at its start:
// two mono output channels, "left" and "right", one on each of the
// program's two device outputs, and the four aux outputs after them.
void SaveTwoMonoOutputs(const std::filesystem::path& home)
{
    struct Entry {
        const char* name;
        int16_t channels;
        int16_t aux;
    };
    const Entry entries[] = {{"left", 1, -1},  {"right", 1, -1}, {"aux 1", 2, 0},
                             {"aux 2", 2, 1}, {"aux 3", 2, 2},   {"aux 4", 2, 3}};
    BInstrument writer(nullptr);
    BOutputConfiguration& outputs = writer.GetRack()->GetOutputConfiguration();
    outputs.ResetBusSlots();
    for (size_t i = 0; i < std::size(entries); ++i) {
        outputs.partitions[i].name = entries[i].name;
        outputs.partitions[i].numChannels = entries[i].channels;
        outputs.partitions[i].auxIdx = entries[i].aux;
    }
    const std::filesystem::path folder = home / "data" / "Orvelle" / "Tessaro" / "default";
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(writer.SaveOutputConfiguration(BPath::FromFileSystemPath(folder / "outputs_sta.cfg")));
}

using app_test::RecordedFrames;
using app_test::RecordedSoFar;

double Decibels(double level) { return 20.0 * std::log10(std::max(level, 1e-9)); }

class MainWindowLive : public testing::Test {
protected:
    void SetUp() override
    {
        std::string reason;
        x_ = testing_support::sharedXvfbServer(reason);
        if (x_ == nullptr)
            GTEST_SKIP() << reason;
        instrument_ = PrepareHome(home_);
    }
    void TearDown() override
    {
        if (run_ && run_->running())
            run_->Signal(SIGTERM);
    }

    void Start(const std::string& jackServer = {}, const std::filesystem::path& instrument = {},
               const std::string& device = platform::audio::kWavFileDeviceName)
    {
        run_ = std::make_unique<ProgramRun>(
            home_.path(),
            std::vector<std::string>{"--device", device, (instrument.empty() ? instrument_ : instrument).string()},
            ProgramRun::Input::kNone, "live", jackServer, x_->display());
        ASSERT_NO_FATAL_FAILURE(app_test::WaitForMainWindow(*run_, *x_, window_));
        ASSERT_NO_FATAL_FAILURE(RestPointer());
    }
    // The second instrument opened into the next slot through the dialog; the
    // keys are the main window's again.
    void StartWithSecondInstrument()
    {
        const std::filesystem::path second = PrepareSecondInstrument(home_);
        ASSERT_NO_FATAL_FAILURE(Start());
        ASSERT_NO_FATAL_FAILURE(app_test::LoadThroughTheDialog(*x_, *run_, second.string()));
        // The dialog closes before the rack shows the new slot; a click there
        // before its header is drawn would hit the empty rack.
        ASSERT_TRUE(WaitFor([&] {
            const testing_support::PngImage shot = Shot();
            return Pixels(shot, OnSlot(1, kHeaderBackground)) == Pixels(shot, OnSlot(0, kHeaderBackground));
        })) << "the second slot's header never showed";
        Keys({"windowfocus", "--sync", window_});
        ASSERT_NO_FATAL_FAILURE(RestPointer());
    }
    // Keys go where the pointer is: into the window, over the rack's empty space.
    // From elsewhere first: a move to where the pointer is already never syncs.
    void RestPointer()
    {
        Keys({"mousemove", "1", "1"});
        Keys({"mousemove", "--sync", "--window", window_, std::to_string(kRestX), std::to_string(kRestY)});
    }
    void Click(const Box& box)
    {
        // From elsewhere first: the box may be where the pointer rests, and a
        // move there would wait out xdotool's time limit.
        Keys({"mousemove", "1", "1"});
        Keys({"mousemove", "--sync", "--window", window_, std::to_string(box.centreX()), std::to_string(box.centreY())});
        Keys({"click", "1"});
        ASSERT_NO_FATAL_FAILURE(RestPointer());
    }
    // The pixels of the box in a shot, row by row.
    // The middle of the pixels of row y that differ between the shots; -1 when none do.
    static int ChangedSpanMiddle(const testing_support::PngImage& before, const testing_support::PngImage& after, int y)
    {
        if (before.width != after.width || before.height != after.height || y < 0 || y >= after.height)
            return -1;
        int first = -1;
        int last = -1;
        for (int x = 0; x < after.width; ++x)
            if (before.at(x, y) != after.at(x, y)) {
                first = first < 0 ? x : first;
                last = x;
            }
        return first < 0 ? -1 : (first + last) / 2;
    }
    static std::vector<uint32_t> Pixels(const testing_support::PngImage& shot, const Box& box)
    {
        std::vector<uint32_t> pixels;
        if (shot.width < box.right || shot.height < box.bottom)
            return pixels;
        for (int y = box.top; y < box.bottom; ++y)
            for (int x = box.left; x < box.right; ++x)
                pixels.push_back(shot.pixels[size_t(y) * size_t(shot.width) + size_t(x)]);
        return pixels;
    }
    // The typed keys' switch word, and time for the program to take it.
    void ArmTypedKeys()
    {
        TypeWord("playtyping");
        ASSERT_NO_FATAL_FAILURE(Play(kRate / 4));
    }
    // Key held for half a second, then a quarter of a second of silence.
    // Held for half a second of sound, counted from where the recording first
    // sounds after the press (a busy program takes the key late), or for half
    // a second of recording when it stays silent.
    void HoldKey(const std::string& key)
    {
        const size_t from = RecordedFrames(wav());
        Keys({"keydown", key});
        size_t until = from + kRate / 2;
        ASSERT_TRUE(Eventually([&] {
            const std::vector<float> recorded = RecordedSoFar(wav());
            const size_t end = std::min(recorded.size(), until);
            for (size_t i = from; i < end; ++i)
                if (std::fabs(recorded[i]) > 1e-4f) {
                    until = std::max(until, i + kRate / 2);
                    break;
                }
            return recorded.size() >= until;
        })) << run_->err();
        Keys({"keyup", key});
        ASSERT_NO_FATAL_FAILURE(Play(kRate / 4));
    }
    // A MIDI sender of the test's own, its "out" port connected to the program's input.
    void ConnectToProgram(testing_support::JackTestClient& keys)
    {
        const std::string out = keys.addMidiOut("out");
        ASSERT_FALSE(out.empty());
        ASSERT_TRUE(keys.activate());
        std::vector<std::string> own;
        ASSERT_TRUE(WaitFor([&] {
            own = keys.ports("^Orvelle[^:]*:Tessaro$", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput);
            return own.size() == 1;
        })) << run_->err();
        ASSERT_TRUE(keys.connect(out, own[0]));
    }
    // Waits until the recording has grown by `frames` from now.
    void Play(size_t frames)
    {
        const size_t from = RecordedFrames(wav());
        ASSERT_TRUE(Eventually([&] { return RecordedFrames(wav()) >= from + frames; })) << run_->err();
    }
    void Keys(const std::vector<std::string>& command)
    {
        std::vector<std::string> line{"xdotool"};
        line.insert(line.end(), command.begin(), command.end());
        ASSERT_EQ(x_->run(line), 0);
    }
    // The switch word, typed as a musician would.
    void TypeWord(const std::string& lowerCaseWord)
    {
        std::vector<std::string> command{"key", "--delay", "30"};
        for (char letter : lowerCaseWord)
            command.emplace_back(1, letter);
        Keys(command);
    }
    // Ends the program cleanly; the whole recording, decoded by sox.
    std::vector<float> StopAndRecording()
    {
        EXPECT_EQ(run_->Signal(SIGTERM), 0) << run_->out() << run_->err();
        const std::optional<app_test::Recording> recording = app_test::DecodeWithSox(wav());
        EXPECT_TRUE(recording.has_value());
        return recording ? recording->frames : std::vector<float>{};
    }
    // The recording holds these sounds, in order, of these pitches.
    void ExpectSoundsAt(const std::vector<float>& frames, const std::vector<double>& heard) const
    {
        const auto sounds = app_test::Sounds(frames);
        ASSERT_EQ(sounds.size(), heard.size()) << run_->out() << run_->err();
        for (size_t i = 0; i < heard.size(); ++i)
            EXPECT_NEAR(
                testing_support::MeasureSine(frames, kRate, sounds[i].first + 480, sounds[i].first + 4800).frequency,
                heard[i], 0.5)
                << "sound " << i;
    }
    // The recording holds one sound, of the given pitch.
    static void ExpectOneSoundAt(const std::vector<float>& frames, double frequency, const std::string& what)
    {
        const auto sounds = app_test::Sounds(frames);
        ASSERT_EQ(sounds.size(), 1u) << what;
        EXPECT_NEAR(testing_support::MeasureSine(frames, kRate, sounds[0].first + 480, sounds[0].first + 4800).frequency,
                    frequency, 0.5);
    }
    testing_support::PngImage Shot() const { return app_test::ReadXwd(x_->output({"xwd", "-id", window_, "-silent"})); }
    // The box of a shot as a picture of its own (empty while the shot is smaller).
    static testing_support::PngImage Crop(const testing_support::PngImage& shot, const Box& box)
    {
        return testing_support::crop(shot, box.left, box.top, box.right - box.left, box.bottom - box.top);
    }
    void ExpectAreaMatchesGolden(const Box& area, const std::string& name)
    {
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        app_test::ExpectWindowMatchesGolden([&] { return Crop(Shot(), area); }, name,
                                            std::string(test->test_suite_name()) + "." + test->name());
    }
    // Pointer moves within a page: the first only tells the page where the pointer is.
    void Hover(int x, int y)
    {
        Keys({"mousemove", "--sync", "--window", window_, std::to_string(x), std::to_string(y - 6)});
        Keys({"mousemove", "--sync", "--window", window_, std::to_string(x), std::to_string(y)});
    }
    void Press(int x, int y)
    {
        Hover(x, y);
        Keys({"click", "1"});
    }
    // Opens one of the slot header's menus and waits until its page is drawn.
    void OpenMenu(const Box& button, const Box& area = kMenuArea)
    {
        const testing_support::PngImage closed = SettledShot();
        Keys({"mousemove", "--sync", "--window", window_, std::to_string(button.centreX()), std::to_string(button.centreY())});
        Keys({"click", "1"});
        ASSERT_TRUE(WaitFor([&] { return Pixels(Shot(), area) != Pixels(closed, area); })) << "the menu never opened";
    }
    testing_support::PngImage SettledShot() const
    {
        return app_test::SettledShot([&] { return Shot(); });
    }
    std::filesystem::path wav() const { return app_test::WavOf(home_.path()); }

    testing_support::XvfbServer* x_ = nullptr;
    // A server of the test's own where the layout changes; it outlives the program.
    std::unique_ptr<testing_support::XvfbServer> ownX_;
    testing_support::TempFolder home_;
    std::filesystem::path instrument_;
    std::unique_ptr<ProgramRun> run_;
    std::string window_;
};

// The frame with the example piano in the rack's first slot.
TEST_F(MainWindowLive, ShowsTheFrameWithTheExamplePianosSlotHeader)
{
    ASSERT_NO_FATAL_FAILURE(Start({}, app_test::PianoPath()));
    app_test::ExpectWindowMatchesGolden([&] { return Shot(); }, "main-window-piano",
                                        "MainWindowLive.ShowsTheFrameWithTheExamplePianosSlotHeader");
}

TEST_F(MainWindowLive, ANoteFromTheMidiInputSoundsAndTheSlotHeadersMetersRiseAndFallBack)
{
    testing_support::JackTestServer server;
    if (!server.start())
        GTEST_SKIP() << testing_support::JackTestServer::reason();
    // Heard over the server, where the note's frames are known.
    ASSERT_NO_FATAL_FAILURE(Start(server.name(), {}, "Jack Audio only (no timeline sync)"));
    testing_support::JackServerScope scope(server.name());
    testing_support::JackTestClient keys("live-keys");
    testing_support::JackTestClient ears("live-ears", 20.0);
    ASSERT_FALSE(ears.addAudioIn("in").empty());
    ASSERT_TRUE(ears.activate());
    ASSERT_NO_FATAL_FAILURE(ConnectToProgram(keys));
    std::vector<std::string> out;
    ASSERT_TRUE(WaitFor([&] {
        out = ears.ports("^Orvelle[^:]*:(Output 1|Out 1 - .*)$", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
        return out.size() == 1;
    })) << run_->err();
    ASSERT_TRUE(ears.connect(out[0], "live-ears:in"));

    const testing_support::PngImage before = SettledShot();
    const Box left = OnSlot(0, kLeftMeter);
    const Box right = OnSlot(0, kRightMeter);
    ASSERT_FALSE(Pixels(before, left).empty());
    const auto moved = [&](const testing_support::PngImage& shot, const Box& meter) {
        return Pixels(shot, meter) != Pixels(before, meter);
    };
    ears.startRecording();
    ASSERT_TRUE(ears.waitRecorded(2048));
    const uint32_t on = keys.frameTime() + 4 * ears.bufferSize();
    keys.sendAtFrame(0, on, {0x90, 48, 80});
    EXPECT_TRUE(WaitFor([&] {
        const testing_support::PngImage shot = Shot();
        return moved(shot, left) && moved(shot, right);
    })) << "the header's meters never rose";
    // Held half a second at least, however long the meters took.
    keys.sendAtFrame(0, std::max(on + kRate / 2, keys.frameTime()), {0x80, 48, 0});
    ASSERT_TRUE(keys.waitSent());
    EXPECT_TRUE(WaitFor([&] {
        const testing_support::PngImage shot = Shot();
        return !moved(shot, left) && !moved(shot, right);
    })) << "the header's meters never fell back";
    const std::vector<testing_support::JackTestClient::SentEvent> sent = keys.sent();
    ASSERT_EQ(sent.size(), 2u);
    const uint32_t off = sent[1].frame - ears.recordingStart();
    ASSERT_TRUE(ears.waitRecorded(off + kRate / 4));

    const std::vector<float> sound = ears.recording(0);
    const auto sounds = app_test::Sounds(sound);
    ASSERT_EQ(sounds.size(), 1u) << "the note, once";
    const size_t onset = sounds[0].first;
    EXPECT_GE(onset, size_t(sent[0].frame - ears.recordingStart()));
    // The held half second, by the recording's frames, left of the note-off's
    // frame; where the server reported an xrun, the cycles about it are not
    // what the program played, and the longest stretch clear of them counts.
    const Stretch held = LongestClearStretch(
        onset + 480, std::min(onset + kRate / 2, size_t(off)), ears.recordingBreaks(), ears.bufferSize());
    ASSERT_GE(held.to - held.from, size_t(kRate / 10)) << ears.xruns() << " xruns";
    const app_test::Recording recording{kRate, sound};
    const app_test::SineMeasure note = app_test::MeasureSine(recording, held.from, held.to);
    EXPECT_NEAR(note.frequency, kKey48Velocity80, 0.5) << "key 48 at velocity 80";
    // The sample's -6 dB through the instrument's volume (0 dB) and the output (-6 dB).
    EXPECT_NEAR(Decibels(note.peak), -12.04, 0.5);
}

// The voices read-out counts the held notes: "0" at rest, another number
// for one note, another for two, and "0" again once they are released.
TEST_F(MainWindowLive, TheVoicesReadOutCountsTheHeldNotesAndShowsZeroAfterThem)
{
    testing_support::JackTestServer server;
    if (!server.start())
        GTEST_SKIP() << testing_support::JackTestServer::reason();
    ASSERT_NO_FATAL_FAILURE(Start(server.name()));
    testing_support::JackServerScope scope(server.name());
    testing_support::JackTestClient keys("voices-keys");
    ASSERT_NO_FATAL_FAILURE(ConnectToProgram(keys));
    const Box label = OnSlot(0, kVoicesLabel);
    const std::vector<uint32_t> none = Pixels(SettledShot(), label);
    ASSERT_FALSE(none.empty());
    const auto shownOnceItLeaves = [&](const std::vector<std::vector<uint32_t>>& shown) {
        std::vector<uint32_t> now;
        EXPECT_TRUE(WaitFor(
            [&] {
                now = Pixels(Shot(), label);
                return std::find(shown.begin(), shown.end(), now) == shown.end();
            }))
            << "the read-out did not change";
        return now;
    };
    keys.sendAt(0, 0, {0x90, 48, 80});
    ASSERT_TRUE(keys.waitSent());
    const std::vector<uint32_t> one = shownOnceItLeaves({none});
    keys.sendAt(0, 0, {0x90, 103, 80});
    ASSERT_TRUE(keys.waitSent());
    shownOnceItLeaves({none, one});
    keys.sendAt(0, 0, {0x80, 48, 0});
    keys.sendAt(0, 0, {0x80, 103, 0});
    ASSERT_TRUE(keys.waitSent());
    EXPECT_TRUE(WaitFor([&] { return Pixels(Shot(), label) == none; }))
        << "the read-out never came back to 0";
}

// The header's volume fader dragged from the instrument's 0 dB to -6 dB: the
// level heard halves. The fader's position is the cube root of a quarter of the gain.
TEST_F(MainWindowLive, TheVolumeFaderDraggedToMinusSixDecibelsHalvesTheLevelHeard)
{
    if (!app_test::HaveSox())
        GTEST_SKIP() << "sox is not installed";
    testing_support::JackTestServer server;
    if (!server.start())
        GTEST_SKIP() << testing_support::JackTestServer::reason();
    ASSERT_NO_FATAL_FAILURE(Start(server.name()));
    testing_support::JackServerScope scope(server.name());
    testing_support::JackTestClient keys("fader-keys");
    ASSERT_NO_FATAL_FAILURE(ConnectToProgram(keys));
    keys.sendAt(0, 0, {0x90, 48, 80});
    ASSERT_TRUE(keys.waitSent());

    // The level of the last 4800 frames once it has held still for as long.
    const auto settledLevel = [&](double away) {
        double level = 0.0;
        EXPECT_TRUE(Eventually([&] {
            const std::vector<float> frames = RecordedSoFar(wav());
            if (frames.size() < 9600)
                return false;
            const double last = testing_support::MeasureSine(frames, kRate, frames.size() - 4800).peak;
            const double earlier =
                testing_support::MeasureSine(frames, kRate, frames.size() - 9600, frames.size() - 4800).peak;
            level = last;
            return last > 1e-3 && std::fabs(Decibels(last) - Decibels(earlier)) < 0.05 &&
                   std::fabs(Decibels(last) - away) > 1.0;
        })) << "the level never settled away from " << away << " dB";
        return Decibels(level);
    };
    const double start = settledLevel(1000.0);
    // 0 dB is at the cube root of 1/4, -6 dB at 0.5: the nearest whole pixel.
    const double from = std::cbrt(0.25);
    const int pixels = int(std::lround((from - 0.5) * kFaderDragLength));
    const Box fader = OnSlot(0, kVolumeFader);
    Keys({"mousemove", "--sync", "--window", window_, std::to_string(fader.centreX()), std::to_string(fader.centreY())});
    Keys({"mousedown", "1"});
    Keys({"mousemove_relative", "--sync", "--", std::to_string(-pixels), "0"});
    Keys({"mouseup", "1"});
    const double dragged = settledLevel(start);
    keys.sendAt(0, 0, {0x80, 48, 0});
    ASSERT_TRUE(keys.waitSent());

    EXPECT_NEAR(start, -12.04, 0.5);
    const double to = from - pixels / kFaderDragLength;
    EXPECT_NEAR(dragged - start, 60.0 * std::log10(to / from), 0.3);
    EXPECT_NEAR(dragged - start, -6.02, 0.3) << "half the level";
}

// The header's edit switch opens the instrument's edit view; the source
// panel's Tune knob, dragged up by nine pixels, turns the group up twelve
// semitones: the typed note sounds an octave higher.
TEST_F(MainWindowLive, TheEditViewsTuneKnobDraggedUpRaisesTheNoteHeardAnOctave)
{
    if (!app_test::HaveSox())
        GTEST_SKIP() << "sox is not installed";
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(ArmTypedKeys());
    ASSERT_NO_FATAL_FAILURE(HoldKey("z"));

    const testing_support::PngImage closed = SettledShot();
    ASSERT_NO_FATAL_FAILURE(Click(OnSlot(0, kEditSwitch)));
    ASSERT_TRUE(WaitFor([&] { return Pixels(Shot(), kEditSourceArea) != Pixels(closed, kEditSourceArea); }))
        << "the edit view never opened";
    ExpectAreaMatchesGolden(kEditSourceArea, "edit-view-source");

    Keys({"mousemove", "--sync", "--window", window_, std::to_string(kTuneDialX), std::to_string(kTuneDialY)});
    Keys({"mousedown", "1"});
    for (int step = 0; step < 3; ++step)
        Keys({"mousemove_relative", "--sync", "--", "0", "-3"});
    ExpectAreaMatchesGolden(kEditSourceArea, "edit-view-tune-dragging");
    Keys({"mouseup", "1"});
    ExpectAreaMatchesGolden(kEditSourceArea, "edit-view-tune-up-an-octave");
    ASSERT_NO_FATAL_FAILURE(RestPointer());
    ASSERT_NO_FATAL_FAILURE(HoldKey("z"));

    const std::vector<float> frames = StopAndRecording();
    const auto sounds = app_test::Sounds(frames);
    ASSERT_EQ(sounds.size(), 2u) << "Z before and after the drag";
    const double expected[] = {kKey48Velocity80, 2.0 * kKey48Velocity80};
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const app_test::SineMeasure measure = testing_support::MeasureSine(
            frames, kRate, sounds[i].first + 480, std::min(sounds[i].second, sounds[i].first + 4000));
        EXPECT_NEAR(measure.frequency, expected[i], 1.0);
    }
}

// Two drags of that Tune knob are two undo steps: Ctrl+Z takes back the
// second drag (heard an octave up, not two), then the first.
TEST_F(MainWindowLive, TwoDragsOfTheTuneKnobAreUndoneOneAtATimeByCtrlZ)
{
    if (!app_test::HaveSox())
        GTEST_SKIP() << "sox is not installed";
    ASSERT_TRUE(app_test::StoreProgramSettings(home_.path(), [](platform::SettingsStore& store, const std::string& key) {
        store.set(key, "disableUndo", platform::SettingsValue::uint32(0));
    }));
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(ArmTypedKeys());
    const testing_support::PngImage closed = SettledShot();
    ASSERT_NO_FATAL_FAILURE(Click(OnSlot(0, kEditSwitch)));
    ASSERT_TRUE(WaitFor([&] { return Pixels(Shot(), kEditSourceArea) != Pixels(closed, kEditSourceArea); }))
        << "the edit view never opened";
    for (int drag = 0; drag < 2; ++drag) {
        // The second press a few pixels aside: on the first one's spot it
        // would be a double click.
        Keys({"mousemove", "--sync", "--window", window_, std::to_string(kTuneDialX + 6 * drag),
              std::to_string(kTuneDialY)});
        Keys({"mousedown", "1"});
        for (int step = 0; step < 3; ++step)
            Keys({"mousemove_relative", "--sync", "--", "0", "-3"});
        Keys({"mouseup", "1"});
    }
    ASSERT_NO_FATAL_FAILURE(RestPointer());
    ASSERT_NO_FATAL_FAILURE(HoldKey("z"));
    for (int undo = 0; undo < 2; ++undo) {
        Keys({"key", "ctrl+z"});
        ASSERT_NO_FATAL_FAILURE(HoldKey("z"));
    }

    const std::vector<float> frames = StopAndRecording();
    const auto sounds = app_test::Sounds(frames);
    ASSERT_EQ(sounds.size(), 3u) << "Z after the drags and after each undo";
    const double expected[] = {4.0 * kKey48Velocity80, 2.0 * kKey48Velocity80, kKey48Velocity80};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const app_test::SineMeasure measure = testing_support::MeasureSine(
            frames, kRate, sounds[i].first + 480, std::min(sounds[i].second, sounds[i].first + 4000));
        EXPECT_NEAR(measure.frequency, expected[i], 2.0);
    }
}

// The first slot of the group's insert chain: its menu opens on a click
// and offers the group's effects by category; the stomp box chosen from it
// is heard (its level), bypassed by the slot's switch and heard dry again.
TEST_F(MainWindowLive, AnEffectChosenFromTheGroupChainsSlotMenuIsHeardAndBypassed)
{
    if (!app_test::HaveSox())
        GTEST_SKIP() << "sox is not installed";
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(ArmTypedKeys());
    ASSERT_NO_FATAL_FAILURE(Click(OnSlot(0, kEditSwitch)));
    ASSERT_NO_FATAL_FAILURE(HoldKey("z"));
    ASSERT_NO_FATAL_FAILURE(OpenMenu(kFirstSlotMenu, kSlotMenuArea));
    // The page's rows, as measured once: "Filters " and "EQs", then the
    // categories from the slot menu's left edge down, "Stomps" the fifth row;
    // its sub-menu beside it, its first row one row higher.
    const int stompsY = kSlotTop + kEditChainTop + 51 + 4 * kPageRowPitch;
    Press(kSlotLeft + 95, stompsY);
    ExpectAreaMatchesGolden(kSlotMenuArea, "group-chain-slot-menu-stomps");
    Press(kSlotLeft + 200, stompsY - kPageRowPitch + 3 * kPageRowPitch);
    ExpectAreaMatchesGolden(kEditSourceArea, "group-chain-gnarlix-in-slot-1");
    ASSERT_NO_FATAL_FAILURE(RestPointer());
    ASSERT_NO_FATAL_FAILURE(HoldKey("z"));
    ASSERT_NO_FATAL_FAILURE(Click(kFirstSlotBypass));
    ASSERT_NO_FATAL_FAILURE(HoldKey("z"));

    const std::vector<float> frames = StopAndRecording();
    const auto sounds = app_test::Sounds(frames);
    ASSERT_EQ(sounds.size(), 3u) << "dry, through the effect, bypassed";
    std::vector<double> levels;
    for (const auto& sound : sounds) {
        const app_test::SineMeasure measure = testing_support::MeasureSine(
            frames, kRate, sound.first + 480, std::min(sound.second, sound.first + 4000));
        EXPECT_NEAR(measure.frequency, kKey48Velocity80, 1.0);
        levels.push_back(Decibels(measure.peak));
    }
    EXPECT_LT(levels[1], levels[0] - 6.0) << "the stomp box takes the level down";
    EXPECT_NEAR(levels[2], levels[0], 0.3) << "bypassed, the dry level";
}

// Typed Z while the header's mute switch is on, then once it is off again:
// only the second sounds.
TEST_F(MainWindowLive, TheMuteSwitchSilencesTheSlot)
{
    if (!app_test::HaveSox())
        GTEST_SKIP() << "sox is not installed";
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(ArmTypedKeys());
    ASSERT_NO_FATAL_FAILURE(Click(OnSlot(0, kMuteSwitch)));
    ASSERT_NO_FATAL_FAILURE(HoldKey("z"));
    ASSERT_NO_FATAL_FAILURE(Click(OnSlot(0, kMuteSwitch)));
    ASSERT_NO_FATAL_FAILURE(HoldKey("z"));

    const std::vector<float> frames = StopAndRecording();
    ExpectOneSoundAt(frames, kKey48Velocity80, "Z once the slot is heard again");
}

// A second instrument loaded through the load dialog into the next slot, both
// on key 48: Z plays both, and with the second slot's solo switch on only the second.
TEST_F(MainWindowLive, SoloOnAnotherSlotSilencesThisOne)
{
    if (!app_test::HaveSox())
        GTEST_SKIP() << "sox is not installed";
    // New slots listen on every channel, so that the typed keys reach both.
    ASSERT_TRUE(app_test::StoreProgramSettings(home_.path(), [](platform::SettingsStore& store, const std::string& key) {
        store.set(key, "midiChannelAssignment", platform::SettingsValue::uint32(1));
    }));
    ASSERT_NO_FATAL_FAILURE(StartWithSecondInstrument());

    ASSERT_NO_FATAL_FAILURE(ArmTypedKeys());
    ASSERT_NO_FATAL_FAILURE(HoldKey("z"));
    ASSERT_NO_FATAL_FAILURE(Click(OnSlot(1, kSoloSwitch)));
    ASSERT_NO_FATAL_FAILURE(HoldKey("z"));

    const std::vector<float> frames = StopAndRecording();
    const auto sounds = app_test::Sounds(frames);
    ASSERT_EQ(sounds.size(), 2u) << "Z on both slots, then on the solo one\n" << run_->out() << run_->err();
    const testing_support::SineMeasure both =
        testing_support::MeasureSine(frames, kRate, sounds[0].first + 480, sounds[0].first + 4800);
    const testing_support::SineMeasure solo =
        testing_support::MeasureSine(frames, kRate, sounds[1].first + 480, sounds[1].first + 4800);
    EXPECT_NEAR(solo.frequency, kSecondKey48, 0.5) << "only the second instrument";
    EXPECT_NEAR(Decibels(solo.peak), -12.04, 0.5);
    EXPECT_GT(Decibels(both.peak), Decibels(solo.peak) + 1.0) << "both instruments before the solo";
}

// Z and Shift+] after the switch word: each note from its zone (key and
// velocity 80) for as long as the key is held; a held Q starts its burst once.
TEST_F(MainWindowLive, AfterTheSwitchWordTypedKeysPlayTheirNotesOnceWhileHeld)
{
    if (!app_test::HaveSox())
        GTEST_SKIP() << "sox is not installed";
    ASSERT_NO_FATAL_FAILURE(Start());
    // Before the word nothing plays.
    Keys({"key", "z"});
    TypeWord("playtyping");
    ASSERT_NO_FATAL_FAILURE(Play(kRate / 4));
    Keys({"keydown", "z"});
    ASSERT_NO_FATAL_FAILURE(Play(kRate / 2));
    Keys({"keyup", "z"});
    ASSERT_NO_FATAL_FAILURE(Play(kRate / 4));
    Keys({"keydown", "shift", "keydown", "bracketright"});
    ASSERT_NO_FATAL_FAILURE(Play(kRate / 2));
    Keys({"keyup", "bracketright", "keyup", "shift"});
    ASSERT_NO_FATAL_FAILURE(Play(kRate / 4));
    // The server repeats a held key after 660 ms, 25 times a second.
    Keys({"keydown", "q"});
    ASSERT_NO_FATAL_FAILURE(Play(3 * kRate / 2));
    Keys({"keyup", "q"});
    ASSERT_NO_FATAL_FAILURE(Play(kRate / 4));

    const std::vector<float> frames = StopAndRecording();
    const auto sounds = app_test::Sounds(frames);
    ASSERT_EQ(sounds.size(), 3u) << "Z, Shift+] and one burst of Q";
    const double expected[] = {kKey48Velocity80, kKey103, kKey60Burst};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const app_test::SineMeasure measure =
            testing_support::MeasureSine(frames, kRate, sounds[i].first + 480, std::min(sounds[i].second, sounds[i].first + 4000));
        EXPECT_NEAR(measure.frequency, expected[i], 0.5);
    }
    // Held notes sound until their release (a note-on of velocity 0) ends
    // them; the burst is as long as its sample.
    EXPECT_GT(sounds[0].second - sounds[0].first, size_t(kRate / 4));
    EXPECT_NEAR(double(sounds[2].second - sounds[2].first), double(kBurstFrames), 8.0);
}

// The word and the notes go by the keys' places: on a German layout the word
// is typed where the US letters are (Z and Y swapped), and the key in Z's
// place, which types Y, plays note 48.
TEST_F(MainWindowLive, OnAGermanLayoutTheKeysInTheUsPlacesPlay)
{
    if (!app_test::HaveSox())
        GTEST_SKIP() << "sox is not installed";
    std::string reason;
    ownX_ = testing_support::XvfbServer::start(reason);
    if (!ownX_)
        GTEST_SKIP() << reason;
    ASSERT_EQ(ownX_->run({"setxkbmap", "-display", ownX_->display(), "de"}), 0);
    x_ = ownX_.get();
    ASSERT_NO_FATAL_FAILURE(Start());
    TypeWord("plaztzping");
    Keys({"keydown", "y"});
    ASSERT_NO_FATAL_FAILURE(Play(kRate / 2));
    Keys({"keyup", "y"});
    ASSERT_NO_FATAL_FAILURE(Play(kRate / 4));
    const std::vector<float> frames = StopAndRecording();
    ExpectOneSoundAt(frames, kKey48Velocity80, "");
}

TEST_F(MainWindowLive, TheSwitchWordWithAnotherLastLetterArmsNothing)
{
    if (!app_test::HaveSox())
        GTEST_SKIP() << "sox is not installed";
    ASSERT_NO_FATAL_FAILURE(Start());
    TypeWord("playtypinx");
    Keys({"keydown", "z"});
    ASSERT_NO_FATAL_FAILURE(Play(kRate / 2));
    Keys({"keyup", "z"});
    ASSERT_NO_FATAL_FAILURE(Play(kRate / 4));
    const std::vector<float> frames = StopAndRecording();
    ASSERT_FALSE(frames.empty());
    EXPECT_TRUE(app_test::Sounds(frames).empty());
}

// The switch word typed in capitals, with Shift (in mixed case) or with Caps
// Lock on, arms the keys as in lower case: Z then plays note 48.
TEST_F(MainWindowLive, TheSwitchWordTypedWithShiftOrCapsLockArmsTheKeys)
{
    if (!app_test::HaveSox())
        GTEST_SKIP() << "sox is not installed";
    for (const bool capsLock : {false, true}) {
        SCOPED_TRACE(capsLock ? "Caps Lock" : "Shift");
        ASSERT_NO_FATAL_FAILURE(Start());
        {
            std::optional<app_test::CapsLockOn> lock;
            if (capsLock) {
                lock.emplace(*x_);
                TypeWord("playtyping");
            } else {
                Keys({"type", "--delay", "30", "PlayTyping"});
            }
            ASSERT_NO_FATAL_FAILURE(Play(kRate / 4));
            ASSERT_NO_FATAL_FAILURE(HoldKey("z"));
        }
        const std::vector<float> frames = StopAndRecording();
        ExpectOneSoundAt(frames, kKey48Velocity80, "Z after the word");
    }
}

// "Use computer keyboard for MIDI playback" in the File menu plays the keys
// without the switch word, on the note map of that setting (Q is note 48, at
// the velocity "kbForMIDIVelo", 100), and is kept: the next start plays them
// at once.
TEST_F(MainWindowLive, TheComputerKeyboardItemOfTheFileMenuPlaysTheKeysAndIsKept)
{
    if (!app_test::HaveSox())
        GTEST_SKIP() << "sox is not installed";
    ASSERT_NO_FATAL_FAILURE(Start());
    const auto underFileTitle = [&] {
        const testing_support::PngImage shot = Shot();
        const size_t at = size_t(app_test::kMenuBarHeight + 1) * size_t(shot.width) + 20;
        return at < shot.pixels.size() ? shot.pixels[at] : 0u;
    };
    const uint32_t closed = underFileTitle();
    Keys({"mousemove", "--sync", "--window", window_, "20", "10", "click", "1"});
    ASSERT_TRUE(WaitFor([&] { return underFileTitle() != closed; })) << "the File menu did not open";
    // The row below "Audio and MIDI Settings...".
    Keys({"mousemove", "--sync", "--window", window_, "40", std::to_string(app_test::kAudioSettingsRowY + 15), "click",
          "1"});
    ASSERT_NO_FATAL_FAILURE(RestPointer());
    ASSERT_NO_FATAL_FAILURE(HoldKey("q"));
    for (const bool again : {false, true}) {
        SCOPED_TRACE(again ? "the next start" : "chosen from the menu");
        if (again) {
            ASSERT_NO_FATAL_FAILURE(Start());
            ASSERT_NO_FATAL_FAILURE(HoldKey("q"));
        }
        const std::vector<float> frames = StopAndRecording();
        EXPECT_EQ(app_test::StoredProgramNumber(home_.path(), "useKBForMIDI"), std::optional<uint64_t>(1));
        ExpectOneSoundAt(frames, kKey48OtherVelocity, "Q");
    }
}

// With "useKBForMIDI" on the typed keys play the instrument whose header
// was clicked, on that slot's own channel (each slot listens on its own):
// before any click the first instrument, after a click on the second
// header the second one alone, and once a second click took that header's
// frame away the first one again.
TEST_F(MainWindowLive, TheComputerKeyboardPlaysTheInstrumentWhoseHeaderWasClicked)
{
    if (!app_test::HaveSox())
        GTEST_SKIP() << "sox is not installed";
    ASSERT_TRUE(app_test::StoreProgramSettings(home_.path(), [](platform::SettingsStore& store, const std::string& key) {
        store.set(key, "useKBForMIDI", platform::SettingsValue::uint32(1));
    }));
    ASSERT_NO_FATAL_FAILURE(StartWithSecondInstrument());

    ASSERT_NO_FATAL_FAILURE(HoldKey("q"));
    ASSERT_NO_FATAL_FAILURE(Click(OnSlot(1, kHeaderBackground)));
    ASSERT_NO_FATAL_FAILURE(HoldKey("q"));
    ASSERT_NO_FATAL_FAILURE(Click(OnSlot(1, kHeaderBackground)));
    ASSERT_NO_FATAL_FAILURE(HoldKey("q"));

    ExpectSoundsAt(StopAndRecording(), {kKey48OtherVelocity, kSecondKey48, kKey48OtherVelocity});
}

// A press on the rack away from the selected header takes its frame away,
// so the typed keys play the first instrument again; a press on the page's
// scroll bar leaves it, and they go on playing the clicked one.
TEST_F(MainWindowLive, APressElsewhereInTheRackClearsTheSelectionUnlessOnTheScrollBar)
{
    if (!app_test::HaveSox())
        GTEST_SKIP() << "sox is not installed";
    ASSERT_TRUE(app_test::StoreProgramSettings(home_.path(), [](platform::SettingsStore& store, const std::string& key) {
        store.set(key, "useKBForMIDI", platform::SettingsValue::uint32(1));
    }));
    ASSERT_NO_FATAL_FAILURE(StartWithSecondInstrument());
    // The page's scroll bar, right of the headers, on its track.
    constexpr Box kRackScrollBar{970, 340, 980, 360};
    constexpr Box kEmptyRack{kRestX - 5, kRestY - 5, kRestX + 5, kRestY + 5};

    ASSERT_NO_FATAL_FAILURE(Click(OnSlot(1, kHeaderBackground)));
    ASSERT_NO_FATAL_FAILURE(HoldKey("q"));
    ASSERT_NO_FATAL_FAILURE(Click(kEmptyRack));
    ASSERT_NO_FATAL_FAILURE(HoldKey("q"));
    ASSERT_NO_FATAL_FAILURE(Click(OnSlot(1, kHeaderBackground)));
    ASSERT_NO_FATAL_FAILURE(Click(kRackScrollBar));
    ASSERT_NO_FATAL_FAILURE(HoldKey("q"));

    ExpectSoundsAt(StopAndRecording(), {kSecondKey48, kKey48OtherVelocity, kSecondKey48});
}

// Each of the header's menus opens with its words; the channel page opens its
// port's sub-menu; Escape closes the pages and leaves the header as it was.
TEST_F(MainWindowLive, TheHeadersMenusShowTheirEntriesAndCloseWithoutATrace)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    const testing_support::PngImage before = SettledShot();
    struct Case {
        Box button;
        const char* golden;
    };
    for (const Case& menu : {Case{kMidiChannelMenu, "header-menu-midi-channel"}, Case{kOutputMenu, "header-menu-output"},
                             Case{kPurgeMenu, "header-menu-purge"}}) {
        SCOPED_TRACE(menu.golden);
        ASSERT_NO_FATAL_FAILURE(OpenMenu(OnSlot(0, menu.button)));
        ExpectAreaMatchesGolden(kMenuArea, menu.golden);
        if (menu.golden == std::string("header-menu-midi-channel")) {
            Hover(kMenuRowX, kPortARowY);
            ExpectAreaMatchesGolden(kMenuArea, "header-menu-midi-channel-port-a");
        }
        Keys({"key", "Escape"});
        ASSERT_NO_FATAL_FAILURE(RestPointer());
        EXPECT_TRUE(WaitFor([&] { return Pixels(Shot(), kMenuArea) == Pixels(before, kMenuArea); }))
            << "the closed menu left pixels behind";
    }
}

// While the volume fader is dragged its value shows above it, beside the
// pointer; once the button is up the hint is gone.
TEST_F(MainWindowLive, TheFadersValueShowsWhileItIsDraggedAndGoesOnRelease)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    const testing_support::PngImage before = SettledShot();
    const Box fader = OnSlot(0, kVolumeFader);
    Keys({"mousemove", "--sync", "--window", window_, std::to_string(fader.centreX()), std::to_string(fader.centreY())});
    Keys({"mousedown", "1"});
    Keys({"mousemove_relative", "--sync", "--", "-20", "0"});
    ExpectAreaMatchesGolden(kFaderHintArea, "header-fader-value-hint");
    Keys({"mouseup", "1"});
    ASSERT_NO_FATAL_FAILURE(RestPointer());
    // The fader has moved; above it the header is as it was.
    const Box aboveFader{fader.left - 40, kFaderHintArea.top, fader.right + 40, fader.top};
    EXPECT_TRUE(WaitFor([&] { return Pixels(Shot(), aboveFader) == Pixels(before, aboveFader); }))
        << "the value hint stayed after the release";
    // The moved fader changed the instrument: a quit would ask first.
    run_->Kill();
}

// Notes on channel 3 of the input: unheard while the slot listens on
// channel 1, heard once channel 3 is chosen from the header's menu, and then
// channel 1 is unheard.
TEST_F(MainWindowLive, AChannelChosenFromTheHeadersMenuIsTheOneTheInstrumentAnswersOn)
{
    if (!app_test::HaveSox())
        GTEST_SKIP() << "sox is not installed";
    testing_support::JackTestServer server;
    if (!server.start())
        GTEST_SKIP() << testing_support::JackTestServer::reason();
    ASSERT_NO_FATAL_FAILURE(Start(server.name()));
    testing_support::JackServerScope scope(server.name());
    testing_support::JackTestClient keys("channel-keys");
    ASSERT_NO_FATAL_FAILURE(ConnectToProgram(keys));
    const auto note = [&](uint8_t channel) {
        keys.sendAt(0, 0, {uint8_t(0x90 | channel), 48, 80});
        ASSERT_TRUE(keys.waitSent());
        ASSERT_NO_FATAL_FAILURE(Play(kRate / 2));
        keys.sendAt(0, 0, {uint8_t(0x80 | channel), 48, 0});
        ASSERT_TRUE(keys.waitSent());
        ASSERT_NO_FATAL_FAILURE(Play(kRate / 2));
    };
    ASSERT_NO_FATAL_FAILURE(note(2));
    ASSERT_NO_FATAL_FAILURE(OpenMenu(OnSlot(0, kMidiChannelMenu)));
    const testing_support::PngImage ports = SettledShot();
    Hover(kMenuRowX, kPortARowY);
    // The sub-menu opens after a few ticks beside the page, which is as wide
    // as the names of the ports' inputs: its third row, channel 3, is where
    // that row of the window changed.
    const int channel3 = kFirstChannelRowY + 2 * kPageRowPitch;
    int channelX = -1;
    ASSERT_TRUE(WaitFor([&] { return (channelX = ChangedSpanMiddle(ports, Shot(), channel3)) >= 0; }))
        << "the sub-menu never opened";
    const testing_support::PngImage page = SettledShot();
    Hover(channelX, channel3);
    ASSERT_TRUE(WaitFor([&] { return Pixels(Shot(), kMenuArea) != Pixels(page, kMenuArea); }));
    Press(channelX, channel3);
    ASSERT_NO_FATAL_FAILURE(RestPointer());
    ASSERT_NO_FATAL_FAILURE(note(2));
    ASSERT_NO_FATAL_FAILURE(note(0));

    const std::vector<float> frames = StopAndRecording();
    ExpectOneSoundAt(frames, kKey48Velocity80, "only the note on channel 3 once it is chosen\n" + run_->err());
}

// With the user's outputs "left" and "right" on the program's first and
// second Jack port, a note sounds on the first port alone; once "right" is
// chosen from the header's Output menu, the button shows it and the next
// note sounds on the second port alone.
TEST_F(MainWindowLive, AnOutputChosenFromTheHeadersMenuIsTheOneTheInstrumentPlaysOn)
{
    testing_support::JackTestServer server;
    if (!server.start())
        GTEST_SKIP() << testing_support::JackTestServer::reason();
    ASSERT_NO_FATAL_FAILURE(SaveTwoMonoOutputs(home_.path()));
    ASSERT_NO_FATAL_FAILURE(Start(server.name(), {}, "Jack Audio only (no timeline sync)"));
    testing_support::JackServerScope scope(server.name());
    testing_support::JackTestClient keys("output-keys");
    testing_support::JackTestClient ears("output-ears", 20.0);
    ASSERT_FALSE(ears.addAudioIn("first").empty());
    ASSERT_FALSE(ears.addAudioIn("second").empty());
    ASSERT_TRUE(ears.activate());
    ASSERT_NO_FATAL_FAILURE(ConnectToProgram(keys));
    for (const char* port : {"first", "second"}) {
        const std::string number = port == std::string("first") ? "1" : "2";
        std::vector<std::string> out;
        ASSERT_TRUE(WaitFor([&] {
            out = ears.ports("^Orvelle[^:]*:Out " + number + " - .*$", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
            return out.size() == 1;
        })) << run_->err();
        ASSERT_TRUE(ears.connect(out[0], std::string("output-ears:") + port));
    }
    ears.startRecording();
    ASSERT_TRUE(ears.waitRecorded(2048));
    // Key 48 held half a second; the frames of its note-on and note-off in the recording.
    const auto note = [&](Stretch& held) {
        const uint32_t on = keys.frameTime() + 4 * ears.bufferSize();
        keys.sendAtFrame(0, on, {0x90, 48, 80});
        keys.sendAtFrame(0, on + kRate / 2, {0x80, 48, 0});
        ASSERT_TRUE(keys.waitSent());
        const std::vector<testing_support::JackTestClient::SentEvent> sent = keys.sent();
        ASSERT_GE(sent.size(), 2u);
        held = {sent[sent.size() - 2].frame - ears.recordingStart(), sent.back().frame - ears.recordingStart()};
        ASSERT_TRUE(ears.waitRecorded(uint32_t(held.to) + kRate / 4));
    };
    Stretch before;
    ASSERT_NO_FATAL_FAILURE(note(before));
    const Box caption = OnSlot(0, kOutputMenu);
    const std::vector<uint32_t> leftCaption = Pixels(SettledShot(), caption);
    ASSERT_NO_FATAL_FAILURE(OpenMenu(caption));
    Press(kMenuRowX, kFirstOutputRowY + kPageRowPitch);
    ASSERT_NO_FATAL_FAILURE(RestPointer());
    ASSERT_TRUE(WaitFor([&] { return Pixels(Shot(), caption) != leftCaption; })) << "the caption stayed";
    ExpectAreaMatchesGolden(caption, "header-output-caption-right");
    Stretch after;
    ASSERT_NO_FATAL_FAILURE(note(after));

    const std::vector<float> first = ears.recording(0);
    const std::vector<float> second = ears.recording(1);
    const auto firstSounds = app_test::Sounds(first);
    const auto secondSounds = app_test::Sounds(second);
    ASSERT_EQ(firstSounds.size(), 1u) << "the note before the choice, on the first port";
    ASSERT_EQ(secondSounds.size(), 1u) << "the note after the choice, on the second port";
    EXPECT_GE(firstSounds[0].first, before.from);
    EXPECT_LT(firstSounds[0].first, before.to);
    EXPECT_GE(secondSounds[0].first, after.from);
    EXPECT_LT(secondSounds[0].first, after.to);
    // Each held note by the recording's frames, clear of the cycles about an xrun.
    const struct {
        const std::vector<float>& frames;
        size_t onset;
        Stretch held;
    } heard[] = {{first, firstSounds[0].first, before}, {second, secondSounds[0].first, after}};
    for (const auto& h : heard) {
        const Stretch clear = LongestClearStretch(h.onset + 480, h.held.to, ears.recordingBreaks(), ears.bufferSize());
        ASSERT_GE(clear.to - clear.from, size_t(kRate / 10)) << ears.xruns() << " xruns";
        EXPECT_NEAR(app_test::MeasureSine(app_test::Recording{kRate, h.frames}, clear.from, clear.to).frequency,
                    kKey48Velocity80, 0.5);
    }
}

// Purging the samples from the header's menu empties the memory read-out,
// and reloading them brings it back.
TEST_F(MainWindowLive, ThePurgeMenusCommandsEmptyAndRefillTheSlotsSampleMemory)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    const Box memory = OnSlot(0, kMemoryLabel);
    // The read-out follows the samples as they load: settled, it counts them all.
    const testing_support::PngImage before = SettledShot();

    ASSERT_NO_FATAL_FAILURE(OpenMenu(OnSlot(0, kPurgeMenu)));
    Press(kMenuRowX - 50, kPurgeAllRowY);
    ASSERT_NO_FATAL_FAILURE(RestPointer());
    EXPECT_TRUE(WaitFor([&] { return Pixels(Shot(), memory) != Pixels(before, memory); }))
        << "the memory read-out never changed on the purge";
    ASSERT_NO_FATAL_FAILURE(OpenMenu(OnSlot(0, kPurgeMenu)));
    Press(kMenuRowX - 50, kReloadAllRowY);
    ASSERT_NO_FATAL_FAILURE(RestPointer());
    EXPECT_TRUE(WaitFor([&] { return Pixels(Shot(), memory) == Pixels(before, memory); }))
        << "the memory read-out never came back on the reload";
}

// The "-" by the logo shows only the selected instrument in a window of its
// size, and a second press brings the whole frame back.
TEST_F(MainWindowLive, TheMinimizeButtonShowsOnlyTheInstrumentAndTheFrameAgain)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    const testing_support::PngImage frame = SettledShot();
    constexpr Box kMinimizeButton{86, app_test::kMenuBarHeight + 4, 98, app_test::kMenuBarHeight + 16};
    ASSERT_NO_FATAL_FAILURE(Click(kMinimizeButton));
    app_test::ExpectWindowMatchesGolden([&] { return Shot(); }, "main-window-mini-view",
                                        "MainWindowLive.TheMinimizeButtonShowsOnlyTheInstrumentAndTheFrameAgain");
    ASSERT_NO_FATAL_FAILURE(Click(kMinimizeButton));
    EXPECT_TRUE(WaitFor([&] { return app_test::WithoutLoadReadOuts(Shot()) == app_test::WithoutLoadReadOuts(frame); }))
        << "the frame never came back as it was";
}

} // namespace main_window_live_tests
