// The load dialog in the running program on a test X server, playing on the
// WAV-file device: Ctrl+O opens it over the main window, a typed path and
// Enter load a second instrument into the next free slot, and both
// instruments then play, as the recording shows; Cancel in the "Content
// Missing" dialog of an instrument whose sample was moved leaves the rack as
// it was, and so does Cancel in the progress window of an older text
// patch's load, once the question after it is answered Yes.

#include "app/InstrumentMaker.h"
#include "app/tests/ProgramRun.h"
#include "app/tests/ProgramWindows.h"
#include "app/tests/RecordedWav.h"
#include "app/tests/SineBurstWav.h"
#include "app/tests/XwdPicture.h"
#include "formats/patch/tests/Ts1PatchTestSupport.h"
#include "platform/SettingsStore.h"
#include "platform/WavFileAudioDriver.h"
#include "testing/PngFile.h"
#include "testing/SharedXvfbServer.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace load_dialog_on_display_tests {

using app_test::ProgramRun;
using app_test::Eventually;
using app_test::WaitFor;

constexpr uint32_t kRate = 48000;
// Each instrument plays one key at its own pitch: Z plays the first, Q the second.
constexpr double kFirstPitch = 480.0;
constexpr double kSecondPitch = 400.0;
// Zones enough for a read that lasts well past the progress window's delay.
constexpr size_t kOldPatchZones = 60000;
// A point of the progress window's first Cancel button (light grey, on the dark window).
constexpr int kCancelX = 360;
constexpr int kCancelY = 39;

// An instrument of one looped sine on one key.
std::filesystem::path MakeInstrument(const testing_support::TempFolder& home, const std::string& name, int16_t key,
                                     double pitch)
{
    home.write(name + ".wav", app_test::SineBurstWav(kRate, kRate, 0, pitch, 0.5));
    InstrumentSpec instrument;
    instrument.name = name;
    InstrumentZoneSpec& zone = instrument.zones.emplace_back();
    zone.sample = home.path() / (name + ".wav");
    zone.root = key;
    zone.low = zone.high = key;
    zone.loop = InstrumentLoopSpec{0, int32_t(kRate), 0, false};
    std::string error;
    const std::filesystem::path file = home.path() / (name + ".qzi");
    EXPECT_TRUE(MakeSampleInstrument(file, instrument, error)) << error;
    return file;
}

using app_test::RecordedFrames;

class LoadDialogOnDisplay : public app_test::ProgramOnDisplayTest {
protected:
    void SetUp() override
    {
        ProgramOnDisplayTest::SetUp();
        if (SetUpEnded())
            return;
        if (!app_test::HaveSox())
            GTEST_SKIP() << "sox is not installed";
        // New slots listen on every channel, so that the typed keys reach both.
        ASSERT_TRUE(app_test::StoreProgramSettings(home_.path(), [](platform::SettingsStore& store, const std::string& key) {
            store.set(key, "midiChannelAssignment", platform::SettingsValue::uint32(1));
        }));
        first_ = MakeInstrument(home_, "first", 48, kFirstPitch);
        second_ = MakeInstrument(home_, "second", 60, kSecondPitch);
    }
    void Play(size_t frames)
    {
        const size_t from = RecordedFrames(wav());
        ASSERT_TRUE(Eventually([&] { return RecordedFrames(wav()) >= from + frames; })) << run_->err();
    }
    void PointIntoMainWindow()
    {
        // From elsewhere first: a move to where the pointer is already never syncs.
        Xdo({"mousemove", "1", "1"});
        Xdo({"mousemove", "--sync", "--window", window_, "480", "60"});
    }
    std::filesystem::path wav() const { return app_test::WavOf(home_.path()); }
    testing_support::PngImage Shot() const
    {
        return app_test::ReadXwd(x_->output({"xwd", "-id", window_, "-silent"}));
    }
    // The rack, right of the browser, below the header bar (its load figures
    // live) down to the info bar (the status bar below it shows the hint of
    // whatever the pointer is over).
    static testing_support::PngImage Rack(const testing_support::PngImage& window)
    {
        testing_support::PngImage part;
        part.width = window.width - app_test::kBrowserWidth;
        part.height = app_test::kMainFormHeight - 100 - app_test::kHeaderHeight;
        const int top = app_test::kMenuBarHeight + app_test::kHeaderHeight;
        for (int y = top; y < top + part.height; ++y)
            for (int x = app_test::kBrowserWidth; x < window.width; ++x)
                part.pixels.push_back(window.pixels[size_t(y * window.width + x)]);
        return part;
    }
    // The window once the program has settled with the first instrument.
    void RestingWindow(testing_support::PngImage& window) const
    {
        window = app_test::SettledShot([&] { return Shot(); });
        ASSERT_GT(window.width, 0);
    }
    void ExpectRackAsBefore(const testing_support::PngImage& before)
    {
        const testing_support::PngImage after = Shot();
        ASSERT_EQ(after.width, before.width);
        ASSERT_EQ(after.height, before.height);
        EXPECT_EQ(testing_support::countDifferentPixels(Rack(before), Rack(after), 48), 0u) << "the rack changed";
    }

    std::filesystem::path first_;
    std::filesystem::path second_;
};

TEST_F(LoadDialogOnDisplay, CtrlOATypedPathAndEnterLoadASecondInstrumentThatPlaysBesideTheFirst)
{
    run_ = std::make_unique<ProgramRun>(
        home_.path(), std::vector<std::string>{"--device", platform::audio::kWavFileDeviceName, first_.string()},
        ProgramRun::Input::kNone, "load", std::string(), x_->display());
    ASSERT_NO_FATAL_FAILURE(app_test::WaitForMainWindow(*run_, *x_, window_));
    ASSERT_NO_FATAL_FAILURE(PointIntoMainWindow());
    ASSERT_NO_FATAL_FAILURE(app_test::LoadThroughTheDialog(*x_, *run_, second_.string()));

    // Both instruments play their keys.
    Xdo({"windowfocus", "--sync", window_});
    ASSERT_NO_FATAL_FAILURE(PointIntoMainWindow());
    TypeKeyboardSwitchWord();
    ASSERT_NO_FATAL_FAILURE(Play(kRate / 4));
    for (const char* key : {"z", "q"}) {
        Xdo({"keydown", key});
        ASSERT_NO_FATAL_FAILURE(Play(kRate / 2));
        Xdo({"keyup", key});
        ASSERT_NO_FATAL_FAILURE(Play(kRate / 4));
    }
    EXPECT_EQ(run_->Signal(SIGTERM), 0) << run_->out() << run_->err();
    const std::optional<app_test::Recording> recording = app_test::DecodeWithSox(wav());
    ASSERT_TRUE(recording.has_value());
    const auto sounds = app_test::Sounds(recording->frames);
    ASSERT_EQ(sounds.size(), 2u) << "Z on the first instrument, Q on the second\n" << run_->out() << run_->err();
    const double expected[] = {kFirstPitch, kSecondPitch};
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const app_test::SineMeasure measure = testing_support::MeasureSine(
            recording->frames, kRate, sounds[i].first + 480, std::min(sounds[i].second, sounds[i].first + 4000));
        EXPECT_NEAR(measure.frequency, expected[i], 0.5);
    }
}

// The second instrument's sample moved away: its load asks in "Content
// Missing", and Cancel there ends the load; the rack shows what it showed
// before and nothing of the second instrument was loaded.
TEST_F(LoadDialogOnDisplay, CancelInContentMissingLeavesTheRackAsItWas)
{
    std::filesystem::rename(home_.path() / "second.wav", home_.path() / "moved.wav");
    run_ = std::make_unique<ProgramRun>(
        home_.path(), std::vector<std::string>{"--device", platform::audio::kWavFileDeviceName, first_.string()},
        ProgramRun::Input::kNone, "cancel", std::string(), x_->display());
    ASSERT_NO_FATAL_FAILURE(app_test::WaitForMainWindow(*run_, *x_, window_));
    ASSERT_NO_FATAL_FAILURE(PointIntoMainWindow());
    testing_support::PngImage before;
    ASSERT_NO_FATAL_FAILURE(RestingWindow(before));

    ASSERT_EQ(x_->run({"xdotool", "key", "ctrl+o"}), 0);
    std::string dialog;
    ASSERT_TRUE(WaitFor([&] {
        dialog = testing_support::findWindowByTitle(*x_, "Load Patch");
        return !dialog.empty() || !run_->running();
    })) << run_->out() << run_->err();
    Xdo({"windowfocus", "--sync", dialog});
    Xdo({"mousemove", "--sync", "--window", dialog, "200", "61", "click", "1"});
    Xdo({"type", "--delay", "20", second_.string()});
    Xdo({"key", "Return"});
    std::string missing;
    ASSERT_TRUE(WaitFor([&] {
        missing = testing_support::findWindowByTitle(*x_, "Content Missing");
        return !missing.empty() || !run_->running();
    })) << run_->out() << run_->err();
    // Cancel, left of Ignore this time in the dialog's bottom row.
    Xdo({"windowfocus", "--sync", missing});
    Xdo({"mousemove", "--sync", "--window", missing, "360", "375", "click", "1"});
    ASSERT_TRUE(WaitFor([&] { return testing_support::findWindowByTitle(*x_, "Content Missing").empty(); }))
        << "Cancel did not end the dialog";
    ASSERT_TRUE(WaitFor([&] { return testing_support::findWindowByTitle(*x_, "Load Patch").empty(); }));

    ASSERT_NO_FATAL_FAILURE(ExpectRackAsBefore(before));
    EXPECT_EQ(run_->Signal(SIGTERM), 0) << run_->out() << run_->err();
    EXPECT_EQ(run_->out().find("loaded " + second_.string()), std::string::npos) << run_->out();
    EXPECT_EQ(run_->err().find("sample not found"), std::string::npos) << run_->err();
}

// An older text patch of many zones, loaded through the dialog, reads while
// the progress window shows its Cancel: pressed, it asks "Do you really want
// to cancel?", and Yes (the default, Enter) stops the read. Nothing of the
// old instrument stays, and the rack shows what it showed before.
TEST_F(LoadDialogOnDisplay, CancelInTheProgressWindowStopsAnOlderTextPatchAfterTheQuestion)
{
    std::vector<V1Zone> zones(kOldPatchZones);
    for (size_t i = 0; i < zones.size(); ++i) {
        const std::string key = std::to_string(i % 128);
        zones[i].parameters = V1("lowKey", key) + V1("highKey", key) + V1("rootKey", "60");
        zones[i].sample = V1("file", "first.wav");
    }
    home_.write("old.qzi", V1FileBytes(V1ProgramXml("1.0", V1("masterVolume", "0.5"), zones)));
    run_ = std::make_unique<ProgramRun>(
        home_.path(), std::vector<std::string>{"--device", platform::audio::kWavFileDeviceName, first_.string()},
        ProgramRun::Input::kNone, "old", std::string(), x_->display());
    ASSERT_NO_FATAL_FAILURE(app_test::WaitForMainWindow(*run_, *x_, window_));
    ASSERT_NO_FATAL_FAILURE(PointIntoMainWindow());
    testing_support::PngImage before;
    ASSERT_NO_FATAL_FAILURE(RestingWindow(before));

    ASSERT_NO_FATAL_FAILURE(app_test::LoadThroughTheDialog(*x_, *run_, (home_.path() / "old.qzi").string()));
    std::string progress;
    ASSERT_TRUE(WaitFor([&] {
        progress = testing_support::findWindowByTitle(*x_, "Progress");
        return !progress.empty() || !run_->running();
    })) << run_->out() << run_->err();
    // The scan for missing files comes first, without a button; the read
    // then shows the first row's Cancel, right of its bar.
    const auto cancelShown = [&] {
        const testing_support::PngImage window = app_test::ReadXwd(x_->output({"xwd", "-id", progress, "-silent"}));
        return window.width > kCancelX && window.height > kCancelY &&
               (window.at(kCancelX, kCancelY) & 0xFFu) > 0xC0u;
    };
    ASSERT_TRUE(WaitFor(cancelShown)) << run_->out() << run_->err();
    Xdo({"mousemove", "--sync", "--window", progress, std::to_string(kCancelX), std::to_string(kCancelY), "click", "1"});
    std::string question;
    ASSERT_TRUE(WaitFor([&] { return !(question = app_test::FindBox(*x_)).empty() || !run_->running(); }))
        << run_->out() << run_->err();
    Xdo({"windowfocus", "--sync", question});
    Xdo({"key", "Return"});
    ASSERT_TRUE(WaitFor([&] { return testing_support::findWindowByTitle(*x_, "Progress").empty(); }))
        << "the load did not stop";
    ASSERT_TRUE(app_test::FindBox(*x_).empty()) << "a box after the stop";
    ASSERT_NO_FATAL_FAILURE(ExpectRackAsBefore(before));
    EXPECT_EQ(run_->Signal(SIGTERM), 0) << run_->out() << run_->err();
}

} // namespace load_dialog_on_display_tests
