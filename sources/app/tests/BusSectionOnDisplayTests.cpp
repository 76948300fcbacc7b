// The edit view's bus section in the running program on a test X server,
// playing on the WAV-file device: its switch opens the bus menu and the
// chosen bus's chain; a distortion put into that chain by the pointer is
// heard on the bus the group plays into. A bus chosen by its label and named
// by typing, the bus amplifier's volume knob dragged down, and "Bus Solo"
// silencing the group's bus while another bus is selected. The send and main
// section bars closing and opening their sections.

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
// bus menu's button and its third row (the menu, too long for the room below
// the button, opens higher up); then,
// with the view scrolled by eighteen notches (180 pixels), the bus chain's
// first slot.
constexpr int kEditSwitchX = 19;
constexpr int kEditSwitchY = 45;
constexpr int kSectionSwitchX = 323;
constexpr int kSectionSwitchY = 423;
constexpr int kBusMenuX = 167;
constexpr int kBusMenuY = 446;
constexpr int kBusRowX = 110;
constexpr int kThirdBusY = 346;
constexpr int kScrollNotches = 18;
constexpr int kSlotX = 103;
constexpr int kSlotY = 357;
// The slot menu's Stomps row and its sub-menu's Gnarlix row.
constexpr int kSlotMenuX = 150;
constexpr int kStompsRowY = 437;
constexpr int kGnarlixRowX = 260;
constexpr int kGnarlixRowY = 471;
// The name field and the labels of buses 3 and 6; with the view scrolled,
// the bus amplifier's volume dial and the solo switch.
constexpr int kNameX = 333;
constexpr int kNameY = 447;
constexpr int kThirdLabelX = 113;
constexpr int kSixthLabelX = 227;
constexpr int kLabelY = 468;
constexpr int kScrolled = 180;
constexpr int kVolumeX = 129;
constexpr int kVolumeY = 638 - kScrolled;
constexpr int kSoloX = 553;
constexpr int kSoloY = 447 - kScrolled;

// The send and main section bars: the send bar, and the main bar under it
// while the send section is open or closed.
constexpr int kSendBarY = 521;
constexpr int kMainBarY = 602;
constexpr int kMainBarUnderClosedSendY = 538;
// The modulation bar's back button while both sections are closed.
constexpr int kBackX = 615;
constexpr int kBackUnderClosedSectionsY = 555;

class BusSectionOnDisplay : public app_test::RackOnDisplayTest {
protected:
    void SetUp() override
    {
        if (!SetUpHeard())
            return;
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
    void OpenEditView()
    {
        ClickAt(kEditSwitchX, kEditSwitchY);
        // The computer keyboard plays once the word is typed.
        TypeKeyboardSwitchWord();
    }
    void ScrollDown()
    {
        MoveTo(kSectionSwitchX, 250);
        for (int n = 0; n < kScrollNotches; ++n) Xdo({"click", "5"});
    }
    // Below the rack, over no control that shows a hint.
    void Away() { MoveTo(kSectionSwitchX + 200, kSectionSwitchY + 200); }
};

TEST_F(BusSectionOnDisplay, TheSectionsBusMenuAndChainPutAnEffectOnTheBusTheGroupPlaysInto)
{
    OpenEditView();
    ASSERT_NO_FATAL_FAILURE(PlayNote());

    ClickAt(kSectionSwitchX, kSectionSwitchY);
    Away();
    ExpectGolden("bus-section-open");
    ClickAt(kBusMenuX, kBusMenuY);
    GlideTo(kBusMenuX, kBusMenuY, kBusRowX, kThirdBusY);
    ExpectGolden("bus-section-menu-third-lit");
    Xdo({"click", "1"});

    ScrollDown();
    MoveTo(kSlotX, kSlotY);
    Xdo({"click", "3"});
    GlideTo(kSlotX, kSlotY, kSlotMenuX, kStompsRowY);
    ExpectGolden("bus-section-slot-menu-stomps");
    GlideTo(kSlotMenuX, kStompsRowY, kGnarlixRowX, kGnarlixRowY);
    Xdo({"click", "1"});
    Away();
    ExpectGolden("bus-section-gnarlix-on-bus-3");
    ASSERT_NO_FATAL_FAILURE(PlayNote());

    EXPECT_EQ(run_->Signal(SIGTERM), 0) << run_->out() << run_->err();
    const std::optional<app_test::Recording> recording = app_test::DecodeWithSox(app_test::WavOf(home_.path()));
    ASSERT_TRUE(recording.has_value());
    const auto sounds = app_test::Sounds(recording->frames);
    ASSERT_EQ(sounds.size(), 2u) << run_->out() << run_->err();
    const double dry = app_test::LevelDb(recording->frames, sounds[0].first + 4800);
    const double wet = app_test::LevelDb(recording->frames, sounds[1].first + 4800);
    EXPECT_LT(wet, dry - 6.0) << dry << " dB dry, then " << wet << " dB";
}

TEST_F(BusSectionOnDisplay, TheNamedBussVolumeDraggedDownIsHeardAndBusSoloSilencesItUnderAnotherBus)
{
    OpenEditView();
    ASSERT_NO_FATAL_FAILURE(PlayNote());

    ClickAt(kSectionSwitchX, kSectionSwitchY);
    ClickAt(kThirdLabelX, kLabelY);
    ClickAt(kNameX, kNameY);
    Xdo({"key", "ctrl+a"});
    Xdo({"type", "--delay", "30", "Drums"});
    Xdo({"key", "Return"});
    Away();
    // A second of the recording: the first note's meters have fallen.
    ASSERT_NO_FATAL_FAILURE(Play(kRate));
    ExpectGolden("bus-section-third-named");

    ScrollDown();
    Away();
    ExpectGolden("bus-amp-scrolled");
    MoveTo(kVolumeX, kVolumeY);
    Xdo({"mousedown", "1"});
    for (int d = 2; d <= 8; d += 2) DragTo(kVolumeX, kVolumeY + d);
    ExpectGolden("bus-amp-volume-during-drag");
    Xdo({"mouseup", "1"});
    Away();
    ExpectGolden("bus-amp-volume-after-drag");
    ASSERT_NO_FATAL_FAILURE(PlayNote());

    // Solo with bus 6 selected: the group's bus 3 is silent; bus 3's label
    // pressed, it is heard again.
    ClickAt(kSixthLabelX, kLabelY - kScrolled);
    ClickAt(kSoloX, kSoloY);
    ASSERT_NO_FATAL_FAILURE(PlayNote());
    ClickAt(kThirdLabelX, kLabelY - kScrolled);
    Away();
    ExpectGolden("bus-solo-on-bus-3");
    ASSERT_NO_FATAL_FAILURE(PlayNote());

    EXPECT_EQ(run_->Signal(SIGTERM), 0) << run_->out() << run_->err();
    const std::optional<app_test::Recording> recording = app_test::DecodeWithSox(app_test::WavOf(home_.path()));
    ASSERT_TRUE(recording.has_value());
    const auto sounds = app_test::Sounds(recording->frames);
    ASSERT_EQ(sounds.size(), 3u) << "the note under solo of another bus is silent; " << run_->out() << run_->err();
    const double dry = app_test::LevelDb(recording->frames, sounds[0].first + 4800);
    const double lowered = app_test::LevelDb(recording->frames, sounds[1].first + 4800);
    const double soloed = app_test::LevelDb(recording->frames, sounds[2].first + 4800);
    EXPECT_LT(lowered, dry - 3.0) << dry << " dB, then " << lowered << " dB";
    EXPECT_NEAR(soloed, lowered, 0.5) << "bus 3 soloed plays at its own volume";
    // The silent note lies between the second and the third sound.
    EXPECT_GT(sounds[2].first - sounds[1].second, size_t(kRate)) << "a held note's length of silence";
}

// The section bars close and open their sections where a user clicks
// them; what follows moves up under the bar and back.
TEST_F(BusSectionOnDisplay, TheSendAndMainBarsCloseAndOpenTheirSections)
{
    OpenEditView();
    Away();
    ExpectGolden("edit-view-sections-open");
    ClickAt(kSectionSwitchX, kSendBarY);
    Away();
    ExpectGolden("edit-view-send-closed");
    ClickAt(kSectionSwitchX, kMainBarUnderClosedSendY);
    Away();
    ExpectGolden("edit-view-send-and-main-closed");
    // Nothing was navigated from: the back button changes nothing, nor does
    // its click reach the bar's switch under it.
    ClickAt(kBackX, kBackUnderClosedSectionsY);
    Away();
    ExpectGolden("edit-view-send-and-main-closed");
    ClickAt(kSectionSwitchX, kSendBarY);
    Away();
    ExpectGolden("edit-view-main-closed");
    ClickAt(kSectionSwitchX, kMainBarY);
    Away();
    ExpectGolden("edit-view-sections-open");
    ASSERT_NO_FATAL_FAILURE(PlayNote());
    EXPECT_EQ(run_->Signal(SIGTERM), 0) << run_->out() << run_->err();
    const std::optional<app_test::Recording> recording = app_test::DecodeWithSox(app_test::WavOf(home_.path()));
    ASSERT_TRUE(recording.has_value());
    EXPECT_EQ(app_test::Sounds(recording->frames).size(), 1u) << "the instrument still plays";
}

} // namespace bus_section_on_display_tests
