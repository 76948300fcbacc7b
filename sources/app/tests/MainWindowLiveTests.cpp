// The program's main window alive on a test X server, on the WAV-file device
// with an instrument of its own: a note from the MIDI input sounds and shows
// in the zone map, typed keys play once the switch word was typed (on a US
// and a German layout), and a dragged volume knob changes the level heard,
// by the fine factor with Shift. Every sound is measured in the recording.

#include "app/InstrumentMaker.h"
#include "app/tests/SineBurstWav.h"
#include "app/tests/GoldenWindow.h"
#include "app/tests/ProgramRun.h"
#include "app/tests/ProgramWindows.h"
#include "app/tests/RecordedWav.h"
#include "app/tests/XwdPicture.h"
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

using app_test::ProgramRun;
using app_test::WaitFor;

constexpr uint32_t kRate = 48000;
// Each sample's pitch tells which zone played: the key and velocity.
constexpr double kKey48Velocity80 = 480.0;
constexpr double kKey48OtherVelocity = 300.0;
constexpr double kKey60Burst = 400.0;
constexpr double kKey103 = 600.0;
constexpr int kBurstFrames = 4800;
// The map's rectangle in the window (form 104 below the menu bar) and its keys' width (500 / 128).
// The panel sits at the rack's top left, right of the browser and below the header.
constexpr int kPanelLeft = app_test::kBrowserWidth;
constexpr int kPanelTop = app_test::kMenuBarHeight + app_test::kHeaderHeight;
constexpr int kMapLeft = kPanelLeft + 10;
constexpr int kMapTop = kPanelTop + 134;
constexpr int kMapRight = kPanelLeft + 510;
constexpr int kMapBottom = kPanelTop + 240;
constexpr int kKeyWidth = 3;
// The output meters in the window.
constexpr int kLeftMeterLeft = kPanelLeft + 400;
constexpr int kRightMeterLeft = kPanelLeft + 430;
constexpr int kMeterWidth = 20;
constexpr int kMeterTop = kPanelTop + 10;
constexpr int kMeterBottom = kPanelTop + 124;
// The volume knob's dial in the window, and its drag length (the dial's height - 1).
constexpr int kVolumeDialX = kPanelLeft + 10 + 7 + 28;
constexpr int kVolumeDialY = kPanelTop + 44 + 28;
constexpr double kDialDragLength = 55.0;
constexpr double kFineFactor = 0.2;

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
    instrument.masterVolume = 0.5f;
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

// Channel 1 of the recording so far: the WAV-file device writes floats of
// two channels after a 58-byte header as it plays.
std::vector<float> RecordedSoFar(const std::filesystem::path& wav)
{
    std::ifstream in(wav, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> frames;
    for (size_t at = 58; at + 8 <= bytes.size(); at += 8) {
        float left = 0.0f;
        std::memcpy(&left, bytes.data() + at, sizeof left);
        frames.push_back(left);
    }
    return frames;
}

bool Audible(float x) { return std::fabs(x) > 1e-3f; }

// The sounds of a recording: [start, end) of each run of audible frames that
// follows at least 1000 silent ones.
std::vector<std::pair<size_t, size_t>> Sounds(const std::vector<float>& frames)
{
    std::vector<std::pair<size_t, size_t>> sounds;
    size_t quiet = 1000;
    for (size_t i = 0; i < frames.size(); ++i) {
        if (!Audible(frames[i])) {
            ++quiet;
            continue;
        }
        if (quiet >= 1000)
            sounds.emplace_back(i, i + 1);
        else
            sounds.back().second = i + 1;
        quiet = 0;
    }
    return sounds;
}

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

    void Start(const std::string& jackServer = {})
    {
        run_ = std::make_unique<ProgramRun>(
            home_.path(), std::vector<std::string>{"--device", platform::audio::kWavFileDeviceName, instrument_.string()},
            ProgramRun::Input::kNone, "live", jackServer, x_->display());
        ASSERT_NO_FATAL_FAILURE(app_test::WaitForMainWindow(*run_, *x_, window_));
        // Keys go where the pointer is: into the window, over its background.
        // From elsewhere first: a move to where the pointer is already never syncs.
        ASSERT_EQ(x_->run({"xdotool", "mousemove", "1", "1"}), 0);
        ASSERT_EQ(x_->run({"xdotool", "mousemove", "--sync", "--window", window_, std::to_string(kPanelLeft + 480),
                           std::to_string(kPanelTop + 39)}),
                  0);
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
        const size_t from = RecordedSoFar(wav()).size();
        ASSERT_TRUE(WaitFor([&] { return RecordedSoFar(wav()).size() >= from + frames; })) << run_->err();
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
        EXPECT_EQ(run_->Signal(SIGTERM, std::chrono::seconds(60)), 0) << run_->out() << run_->err();
        const std::optional<app_test::Recording> recording = app_test::DecodeWithSox(wav());
        EXPECT_TRUE(recording.has_value());
        return recording ? recording->frames : std::vector<float>{};
    }
    testing_support::PngImage Shot() const { return app_test::ReadXwd(x_->output({"xwd", "-id", window_, "-silent"})); }
    // A shot once the window is painted and holds still: the same twice in a row.
    testing_support::PngImage SettledShot() const
    {
        testing_support::PngImage shot = Shot();
        EXPECT_TRUE(WaitFor([&] {
            const testing_support::PngImage next = Shot();
            const bool same = next.width > 0 && next.pixels == shot.pixels;
            shot = next;
            return same;
        }));
        return shot;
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

// The pixels of the map that differ between two shots, as key columns.
std::vector<int> ChangedKeys(const testing_support::PngImage& a, const testing_support::PngImage& b)
{
    std::vector<int> keys;
    if (a.width != b.width || a.height != b.height || a.width < kMapRight || a.height < kMapBottom)
        return {-1};
    for (int y = kMapTop; y < kMapBottom; ++y)
        for (int x = kMapLeft; x < kMapRight; ++x) {
            const size_t at = size_t(y) * size_t(a.width) + size_t(x);
            const int key = (x - kMapLeft) / kKeyWidth;
            if (a.pixels[at] != b.pixels[at] && std::find(keys.begin(), keys.end(), key) == keys.end())
                keys.push_back(key);
        }
    return keys;
}

// The instrument's name, its knobs where its parameters are, its zones in the map.
TEST_F(MainWindowLive, ShowsTheInstrumentsNameParametersAndZones)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    app_test::ExpectWindowMatchesGolden([&] { return Shot(); }, "main-window-instrument",
                                        "MainWindowLive.ShowsTheInstrumentsNameParametersAndZones");
}

TEST_F(MainWindowLive, ANoteFromTheMidiInputSoundsAndShowsOnItsKeyInTheZoneMapAndTheMeters)
{
    if (!app_test::HaveSox())
        GTEST_SKIP() << "sox is not installed";
    testing_support::JackTestServer server("tessaro-live-" + std::to_string(getpid()));
    if (!server.start())
        GTEST_SKIP() << testing_support::JackTestServer::reason();
    ASSERT_NO_FATAL_FAILURE(Start(server.name()));
    testing_support::JackServerScope scope(server.name());
    testing_support::JackTestClient keys("live-keys");
    ASSERT_NO_FATAL_FAILURE(ConnectToProgram(keys));

    const testing_support::PngImage before = SettledShot();
    keys.sendAt(0, 0, {0x90, 48, 80});
    ASSERT_TRUE(keys.waitSent());
    // The map marks the note on key 48's strip and nowhere else.
    std::vector<int> changed;
    EXPECT_TRUE(WaitFor([&] {
        changed = ChangedKeys(before, Shot());
        return !changed.empty();
    })) << "the zone map never showed the note";
    EXPECT_EQ(changed, std::vector<int>{48});
    // Both output meters rise with it.
    EXPECT_TRUE(WaitFor([&] {
        const testing_support::PngImage shot = Shot();
        const auto risen = [&](int left) {
            for (int y = kMeterTop; y < kMeterBottom; ++y)
                for (int x = left; x < left + kMeterWidth; ++x) {
                    const size_t at = size_t(y) * size_t(shot.width) + size_t(x);
                    if (shot.pixels.size() == before.pixels.size() && shot.pixels[at] != before.pixels[at])
                        return true;
                }
            return false;
        };
        return risen(kLeftMeterLeft) && risen(kRightMeterLeft);
    })) << "the meters never moved";
    ASSERT_NO_FATAL_FAILURE(Play(kRate / 2));
    keys.sendAt(0, 0, {0x80, 48, 0});
    ASSERT_TRUE(keys.waitSent());
    EXPECT_TRUE(WaitFor([&] { return ChangedKeys(before, Shot()).empty(); })) << "the note stayed in the map";
    ASSERT_NO_FATAL_FAILURE(Play(kRate / 4));

    const std::vector<float> sound = StopAndRecording();
    const auto sounds = Sounds(sound);
    ASSERT_EQ(sounds.size(), 1u) << "the note, once";
    const app_test::Recording recording{kRate, sound};
    const app_test::SineMeasure note = app_test::MeasureSine(recording, sounds[0].first + 480);
    EXPECT_NEAR(note.frequency, kKey48Velocity80, 0.5) << "key 48 at velocity 80";
    // The sample's -6 dB through the instrument's volume (-6 dB) and the output (-6 dB).
    EXPECT_NEAR(Decibels(note.peak), -18.06, 0.5);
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
    const auto sounds = Sounds(frames);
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
    const auto sounds = Sounds(frames);
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_NEAR(testing_support::MeasureSine(frames, kRate, sounds[0].first + 480, sounds[0].first + 4800).frequency,
                kKey48Velocity80, 0.5);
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
    EXPECT_TRUE(Sounds(frames).empty());
}

// The volume knob dragged down 11 pixels turns 411 by 0.2 of its range, with
// Shift by the fine factor of that: the level heard follows the gain curve
// (4 n^3) from the instrument's 0.5.
TEST_F(MainWindowLive, DraggingTheVolumeKnobChangesTheLevelHeardAndShiftDragsFine)
{
    if (!app_test::HaveSox())
        GTEST_SKIP() << "sox is not installed";
    testing_support::JackTestServer server("tessaro-knob-" + std::to_string(getpid()));
    if (!server.start())
        GTEST_SKIP() << testing_support::JackTestServer::reason();
    ASSERT_NO_FATAL_FAILURE(Start(server.name()));
    testing_support::JackServerScope scope(server.name());
    testing_support::JackTestClient keys("knob-keys");
    ASSERT_NO_FATAL_FAILURE(ConnectToProgram(keys));
    keys.sendAt(0, 0, {0x90, 48, 80});
    ASSERT_TRUE(keys.waitSent());

    // The level of the last 4800 frames once it has held still for as long.
    const auto settledLevel = [&](double away) {
        double level = 0.0;
        EXPECT_TRUE(WaitFor([&] {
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
    const auto drag = [&](bool shift) {
        Keys({"mousemove", "--sync", "--window", window_, std::to_string(kVolumeDialX), std::to_string(kVolumeDialY)});
        if (shift)
            Keys({"keydown", "shift"});
        Keys({"mousedown", "1"});
        Keys({"mousemove_relative", "--sync", "0", "11"});
        Keys({"mouseup", "1"});
        if (shift)
            Keys({"keyup", "shift"});
    };
    drag(false);
    const double plain = settledLevel(start);
    drag(true);
    const double fine = settledLevel(plain);
    keys.sendAt(0, 0, {0x80, 48, 0});
    ASSERT_TRUE(keys.waitSent());

    const double n0 = 0.5;
    const double n1 = n0 - 11.0 / kDialDragLength;
    const double n2 = n1 - kFineFactor * 11.0 / kDialDragLength;
    EXPECT_NEAR(start, -18.06, 0.5);
    EXPECT_NEAR(plain - start, 60.0 * std::log10(n1 / n0), 0.3);
    EXPECT_NEAR(fine - plain, 60.0 * std::log10(n2 / n1), 0.3);
}

} // namespace main_window_live_tests
