// A rack slot carried by its header in the running program on a test X
// server, playing on the WAV-file device: the header lifted off the page
// with the line where it will land, the page in its new order after the
// release, and the solo switch of the header now second soloing the
// instrument that moved there, which "z" (MIDI channel 1, the first slot's)
// then plays.

#include "app/InstrumentMaker.h"
#include "app/tests/RackOnDisplayTest.h"
#include "app/tests/RecordedWav.h"
#include "engine/core/BInstrument.h"
#include "engine/patch/BBank.h"
#include "formats/files/BPath.h"
#include "testing/SineMeasure.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace rack_slot_drag_on_display_tests {

using app_test::WaitFor;

constexpr uint32_t kRate = 48000;
// The tones at root key 60; "z" plays key 48, an octave under.
constexpr double kFirstPitch = 400.0;
constexpr double kSecondPitch = 640.0;
// In rack coordinates: the first header's top, a spot on its background
// (no control there), the pitch from one header to the next and the solo
// switch of the second header.
constexpr int kFirstHeaderTop = 34;
constexpr int kBackgroundX = 300;
constexpr int kBackgroundY = kFirstHeaderTop + 32;
constexpr int kSlotPitch = 70;
constexpr int kSoloX = 44;
constexpr int kSoloY = kFirstHeaderTop + kSlotPitch + 11;
constexpr uint32_t kInsertionLine = 0xFFFF8000u;

class RackSlotDragOnDisplay : public app_test::RackOnDisplayTest {
protected:
    void SetUp() override
    {
        if (!SetUpHeard())
            return;
        shotHeight_ = 200;
    }
    // A multi of the two instruments in slots 0 and 1; the program started on it.
    void StartOnMulti()
    {
        BInstrument engine(nullptr);
        EXPECT_EQ(engine.LoadInstrument(0, 0, BPath::FromFileSystemPath(ToneFile("First", kRate, kFirstPitch)), 1),
                  0);
        EXPECT_EQ(engine.LoadInstrument(BBank::kProgramsPerSlot, 0,
                                        BPath::FromFileSystemPath(ToneFile("Second", kRate, kSecondPitch)), 1),
                  0);
        const std::filesystem::path multi = home_.path() / "pair.qzm";
        ASSERT_EQ(engine.SaveProgram(-1, BPath::FromFileSystemPath(multi), BPath(), 0, 0, -1, 0, 0), 0);
        run_ = std::make_unique<app_test::ProgramRun>(
            home_.path(), std::vector<std::string>{"--device", platform::audio::kWavFileDeviceName, multi.string()},
            app_test::ProgramRun::Input::kNone, "slotdrag", std::string(), x_->display());
        ASSERT_NO_FATAL_FAILURE(app_test::WaitForMainWindow(*run_, *x_, window_));
        WaitUntilSettled();
    }
};

// The first header pressed on its background and carried down past the
// middle of the second: while it is held, the second has closed up to the
// top and the orange line lies under it; released there, the first slot
// shows second. The solo switch of the second header then solos the first
// instrument, which "z" plays; had the slots kept their places, it would
// have soloed the other one and "z" (the first slot's channel) been silent.
TEST_F(RackSlotDragOnDisplay, AHeaderCarriedBelowTheNextPutsItsSlotSecond)
{
    ASSERT_NO_FATAL_FAILURE(StartOnMulti());
    MoveTo(kBackgroundX, kBackgroundY);
    Xdo({"mousedown", "1"});
    const int dropY = kFirstHeaderTop + kSlotPitch + 40;
    GlideTo(kBackgroundX, kBackgroundY, kBackgroundX + 20, dropY);
    ASSERT_TRUE(WaitFor([&] { return Shot().at(200, kFirstHeaderTop + kSlotPitch) == kInsertionLine; }))
        << "no line where the slot would land";
    ExpectGolden("rack-slot-carried");

    Xdo({"mouseup", "1"});
    ExpectGolden("rack-slot-dropped");

    ClickAt(kSoloX, kSoloY);
    ExpectGolden("rack-slot-dropped-soloed");
    const std::optional<app_test::Recording> recording = RecordZHeld(kRate);
    ASSERT_TRUE(recording.has_value());
    const auto sounds = app_test::Sounds(recording->frames);
    ASSERT_EQ(sounds.size(), 1u) << run_->out() << run_->err();
    const size_t from = sounds.front().first + 2400;
    const size_t to = from + kRate / 4;
    EXPECT_NEAR(app_test::MeasureSine(*recording, from, to).frequency, kFirstPitch / 2, 1.5);
    const double level = testing_support::ToneLevelDb(recording->frames, kRate, from, to, kFirstPitch / 2);
    EXPECT_GT(level, -30.0);
    EXPECT_LT(testing_support::ToneLevelDb(recording->frames, kRate, from, to, kSecondPitch / 2), level - 40.0);
}

} // namespace rack_slot_drag_on_display_tests
