#pragma once
// The program on the test's display with an instrument of the test's own,
// driven by xdotool over the rack beside the browser: pointer moves in rack
// coordinates, pictures of the rack, and the frames its recording holds.

#include "app/InstrumentMaker.h"
#include "app/tests/GoldenWindow.h"
#include "app/tests/ProgramRun.h"
#include "app/tests/ProgramWindows.h"
#include "app/tests/RecordedWav.h"
#include "app/tests/SineBurstWav.h"
#include "app/tests/XwdPicture.h"
#include "platform/WavFileAudioDriver.h"
#include "testing/PngFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace app_test {

class RackOnDisplayTest : public ProgramOnDisplayTest {
protected:
    // The set-up of a test that measures what it hears: false when the test
    // ends here (the set-up failed, or sox is missing and the test is skipped).
    bool SetUpHeard()
    {
        ProgramOnDisplayTest::SetUp();
        if (SetUpEnded())
            return false;
        if (!HaveSox()) {
            SkipWithoutSox();
            return false;
        }
        return true;
    }
    static void SkipWithoutSox() { GTEST_SKIP() << "sox is not installed"; }
    static constexpr int kRackLeft = kBrowserWidth;
    static constexpr int kRackTop = kMenuBarHeight + kHeaderHeight;
    static constexpr int kRackWidth = 664;
    static constexpr int kShotHeight = 460;

    // Writes the instrument to `fileName` in the home and starts the program
    // on it, recording to its WAV file, or playing on the Jack server named;
    // `environment` as ProgramRun takes it.
    void StartWith(const InstrumentSpec& instrument, const std::string& fileName, const std::string& runName,
                   const std::string& jackServer = {}, const std::vector<std::string>& environment = {})
    {
        std::string error;
        file_ = home_.path() / fileName;
        ASSERT_TRUE(MakeSampleInstrument(file_, instrument, error)) << error;
        const std::string device =
            jackServer.empty() ? platform::audio::kWavFileDeviceName : "Jack Audio only (no timeline sync)";
        run_ = std::make_unique<ProgramRun>(home_.path(), std::vector<std::string>{"--device", device, file_.string()},
                                            ProgramRun::Input::kNone, runName, jackServer, x_->display(), environment);
        ASSERT_NO_FATAL_FAILURE(WaitForMainWindow(*run_, *x_, window_));
    }
    // One zone from key `low` up playing a second of a 480 Hz burst at `rate`
    // ("beats.wav" in the home); the program started on it with the home as
    // its HOME.
    void StartWithBeats(uint32_t rate, int16_t low, const std::string& runName)
    {
        InstrumentSpec instrument;
        instrument.name = "Beats";
        home_.write("beats.wav", SineBurstWav(rate, rate, 0, 480.0, 0.3));
        InstrumentZoneSpec& zone = instrument.zones.emplace_back();
        zone.sample = home_.path() / "beats.wav";
        zone.low = low;
        StartWith(instrument, "beats.qzi", runName, {}, {"HOME=" + home_.path().string()});
    }
    // One zone over the whole keyboard, root key 60, looping a second of a
    // sine of `pitch` Hz at `rate`, written as `sampleName` into the home.
    InstrumentSpec ToneInstrument(const std::string& name, uint32_t rate, double pitch,
                                  const std::string& sampleName = "tone.wav")
    {
        InstrumentSpec instrument;
        instrument.name = name;
        home_.write(sampleName, SineBurstWav(rate, rate, 0, pitch, 0.5));
        InstrumentZoneSpec& zone = instrument.zones.emplace_back();
        zone.sample = home_.path() / sampleName;
        zone.low = 0;
        zone.high = 127;
        zone.root = 60;
        zone.loop = InstrumentLoopSpec{0, int32_t(rate), 0, false};
        return instrument;
    }
    // NAME.qzi in the home over one zone looping a sine of `pitch` at `rate`,
    // its sample NAME.wav beside it.
    std::filesystem::path ToneFile(const std::string& name, uint32_t rate, double pitch)
    {
        const InstrumentSpec spec = ToneInstrument(name, rate, pitch, name + ".wav");
        const std::filesystem::path file = home_.path() / (name + ".qzi");
        std::string error;
        EXPECT_TRUE(MakeSampleInstrument(file, spec, error)) << error;
        return file;
    }
    // Waits until the recording holds `frames` more frames.
    void Play(size_t frames)
    {
        const size_t from = RecordedFrames();
        ASSERT_TRUE(Eventually([&] { return RecordedFrames() >= from + frames; })) << run_->err();
    }
    // Holds the computer keyboard's `key` for `frames` of the recording, then
    // waits half as long with it released.
    void HoldKey(const std::string& key, size_t frames)
    {
        Xdo({"keydown", key});
        ASSERT_NO_FATAL_FAILURE(Play(frames));
        Xdo({"keyup", key});
        ASSERT_NO_FATAL_FAILURE(Play(frames / 2));
    }
    // The switch word that lets the computer keyboard play, then "z" (key
    // 48) held for a second at `rate`; the run ends and its recording, read
    // by sox, is handed back.
    std::optional<Recording> RecordZHeld(uint32_t rate)
    {
        TypeKeyboardSwitchWord();
        Play(rate / 4);
        if (!HasFatalFailure())
            HoldKey("z", rate);
        EXPECT_EQ(run_->Signal(SIGTERM), 0) << run_->out() << run_->err();
        return DecodeWithSox(WavOf(home_.path()));
    }
    // Rack coordinates; from elsewhere first, as a move to where the pointer
    // is already never syncs.
    void MoveTo(int x, int y)
    {
        Xdo({"mousemove", "--sync", "--window", window_, std::to_string(kRackLeft + x), std::to_string(kRackTop + y - 3)});
        DragTo(x, y);
    }
    void DragTo(int x, int y)
    {
        Xdo({"mousemove", "--sync", "--window", window_, std::to_string(kRackLeft + x), std::to_string(kRackTop + y)});
    }
    // In steps of a few pixels, as a hand moves: a menu lights a row only
    // once the pointer has moved a little from where the menu first saw it.
    void GlideTo(int fromX, int fromY, int x, int y)
    {
        constexpr int kSteps = 8;
        for (int s = 1; s <= kSteps; ++s)
            DragTo(fromX + (x - fromX) * s / kSteps, fromY + (y - fromY) * s / kSteps);
    }
    void ClickAt(int x, int y)
    {
        MoveTo(x, y);
        Xdo({"click", "1"});
    }
    // Until the program has done what the test did, its timer passes too: an
    // editor a click opens is built on the next pass, and a gesture sent
    // before that would meet the place without it. Never under a question
    // box, whose own loop does not answer.
    void WaitUntilSettled() { ASSERT_TRUE(run_->Settle()) << run_->out() << run_->err(); }
    // The edit view's Script Editor switch, which shows the script slots,
    // once they are there; the click that opened the edit view has been
    // taken first, as the switch is built with the view.
    void OpenScriptEditor()
    {
        WaitUntilSettled();
        ClickAt(kScriptEditorSwitchX, kScriptEditorSwitchY);
        WaitUntilSettled();
    }
    static constexpr int kScriptEditorSwitchX = 323;
    static constexpr int kScriptEditorSwitchY = 119;
    testing_support::PngImage Shot() const
    {
        return testing_support::crop(WindowShot(), kRackLeft, kRackTop, kRackWidth, shotHeight_);
    }
    void ExpectGolden(const std::string& name)
    {
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        ExpectWindowMatchesGolden([&] { return Shot(); }, name,
                                  std::string(test->test_suite_name()) + "." + test->name());
    }
    size_t RecordedFrames() const { return app_test::RecordedFrames(WavOf(home_.path())); }

    std::filesystem::path file_;
    // How much of the rack a picture holds, from its top.
    int shotHeight_ = kShotHeight;
};

} // namespace app_test
