// The edit view's bus section in the running program on a test X server,
// playing on the WAV-file device: its switch opens the bus menu and the
// chosen bus's chain; a distortion put into that chain by the pointer is
// heard on the bus the group plays into.

#include "app/InstrumentMaker.h"
#include "app/tests/RackOnDisplayTest.h"
#include "app/tests/RecordedWav.h"
#include "testing/SharedXvfbServer.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

namespace bus_section_on_display_tests {

constexpr uint32_t kRate = 48000;
constexpr double kTonePitch = 480.0;
// The group plays into bus 3.
constexpr int32_t kBusOutput = 1024 + 2;

// Rack coordinates: the header's edit switch, the bus section's switch, the
// bus menu's button and its third row (the menu opens over the button); then,
// with the view scrolled by seven notches (70 pixels), the bus chain's first
// slot.
constexpr int kEditSwitchX = 19;
constexpr int kEditSwitchY = 45;
constexpr int kSectionSwitchX = 323;
constexpr int kSectionSwitchY = 317;
constexpr int kBusMenuX = 167;
constexpr int kBusMenuY = 340;
constexpr int kBusRowX = 110;
constexpr int kThirdBusY = 346;
constexpr int kScrollNotches = 7;
constexpr int kSlotX = 103;
constexpr int kSlotY = 361;
// The slot menu's Stomps row and its sub-menu's Gnarlix row.
constexpr int kSlotMenuX = 150;
constexpr int kStompsRowY = 441;
constexpr int kGnarlixRowX = 260;
constexpr int kGnarlixRowY = 475;

class BusSectionOnDisplay : public app_test::RackOnDisplayTest {
protected:
    void SetUp() override
    {
        RackOnDisplayTest::SetUp();
        if (SetUpEnded())
            return;
        if (!app_test::HaveSox())
            GTEST_SKIP() << "sox is not installed";
        InstrumentSpec instrument = ToneInstrument("Bussed", kRate, kTonePitch);
        instrument.groupOutput = kBusOutput;
        shotHeight_ = 560;
        ASSERT_NO_FATAL_FAILURE(StartWith(instrument, "bussed.qzi", "bussection"));
    }
    void PlayNote()
    {
        Xdo({"windowfocus", "--sync", window_});
        HoldKey("z", kRate);
    }
};

TEST_F(BusSectionOnDisplay, TheSectionsBusMenuAndChainPutAnEffectOnTheBusTheGroupPlaysInto)
{
    ClickAt(kEditSwitchX, kEditSwitchY);
    // The computer keyboard plays once the word is typed.
    Xdo({"windowfocus", "--sync", window_});
    Xdo({"key", "--delay", "30", "p", "l", "a", "y", "t", "y", "p", "i", "n", "g"});
    ASSERT_NO_FATAL_FAILURE(PlayNote());

    ClickAt(kSectionSwitchX, kSectionSwitchY);
    MoveTo(kSectionSwitchX + 200, kSectionSwitchY + 200);
    ExpectGolden("bus-section-open");
    ClickAt(kBusMenuX, kBusMenuY);
    GlideTo(kBusMenuX, kBusMenuY, kBusRowX, kThirdBusY);
    ExpectGolden("bus-section-menu-third-lit");
    Xdo({"click", "1"});

    MoveTo(kSectionSwitchX, 250);
    for (int n = 0; n < kScrollNotches; ++n) Xdo({"click", "5"});
    MoveTo(kSlotX, kSlotY);
    Xdo({"click", "3"});
    GlideTo(kSlotX, kSlotY, kSlotMenuX, kStompsRowY);
    ExpectGolden("bus-section-slot-menu-stomps");
    GlideTo(kSlotMenuX, kStompsRowY, kGnarlixRowX, kGnarlixRowY);
    Xdo({"click", "1"});
    MoveTo(kSectionSwitchX + 200, kSectionSwitchY + 200);
    ExpectGolden("bus-section-gnarlix-on-bus-3");
    ASSERT_NO_FATAL_FAILURE(PlayNote());

    EXPECT_EQ(run_->Signal(SIGTERM, std::chrono::seconds(60)), 0) << run_->out() << run_->err();
    const std::optional<app_test::Recording> recording = app_test::DecodeWithSox(app_test::WavOf(home_.path()));
    ASSERT_TRUE(recording.has_value());
    const auto sounds = app_test::Sounds(recording->frames);
    ASSERT_EQ(sounds.size(), 2u) << run_->out() << run_->err();
    const double dry = app_test::LevelDb(recording->frames, sounds[0].first + 4800);
    const double wet = app_test::LevelDb(recording->frames, sounds[1].first + 4800);
    EXPECT_LT(wet, dry - 6.0) << dry << " dB dry, then " << wet << " dB";
}

} // namespace bus_section_on_display_tests
