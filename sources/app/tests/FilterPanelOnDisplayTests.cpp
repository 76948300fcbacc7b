// The filter panel in the running program on a test X server, playing on the
// WAV-file device: the group filter's panel opens from its chain slot, its
// filter type menu opens on a click with its seven categories, and the
// pointer's choice of the console equaliser replaces the filter, heard; from
// a legacy filter and from a ladder one.

#include "app/InstrumentMaker.h"
#include "app/tests/RackOnDisplayTest.h"
#include "app/tests/RecordedWav.h"
#include "testing/SharedXvfbServer.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

namespace filter_panel_on_display_tests {

constexpr uint32_t kRate = 48000;
constexpr double kTonePitch = 480.0;
// "Legacy LP2", the instrument maker's group filter, and "Ladder LP1".
constexpr int32_t kLegacyLowPass = 6;
constexpr int32_t kLadderLowPass = 22;

// Rack coordinates: the header's edit switch, the group chain's slot 0 (the
// filter's), the panel's filter type menu, and in the open menu the "EQ "
// row and the first row of its sub-menu, "Ferrum G-EQ".
constexpr int kEditSwitchX = 19;
constexpr int kEditSwitchY = 45;
constexpr int kSlotX = 105;
constexpr int kSlotY = 259;
constexpr int kTypeMenuX = 380;
constexpr int kTypeMenuY = 320;
constexpr int kEqRowX = 340;
constexpr int kEqRowY = 437;
constexpr int kEqualiserRowX = 460;
constexpr int kEqualiserRowY = 420;

class FilterPanelOnDisplay : public app_test::RackOnDisplayTest {
protected:
    void SetUp() override
    {
        if (!SetUpHeard())
            return;
        InstrumentSpec instrument = ToneInstrument("Filtered", kRate, kTonePitch);
        instrument.groupFilter = GroupFilter();
        ASSERT_NO_FATAL_FAILURE(StartWith(instrument, "filtered.qzi", "filterpanel"));
    }
    virtual int32_t GroupFilter() const { return kLegacyLowPass; }
    void PlayNote()
    {
        Xdo({"windowfocus", "--sync", window_});
        HoldKey("z", kRate);
    }
    // Opens the group filter's panel, plays, chooses the console equaliser
    // from the type menu with the pointer and plays again; the two notes
    // sound apart. The pictures of the panel and the open menu by name.
    void ChooseTheEqualiserHeard(const std::string& panelGolden, const std::string& menuGolden)
    {
        ClickAt(kEditSwitchX, kEditSwitchY);
        TypeKeyboardSwitchWord();
        ClickAt(kSlotX, kSlotY);
        MoveTo(kSlotX + 260, kSlotY + 180);
        ExpectGolden(panelGolden);
        ASSERT_NO_FATAL_FAILURE(PlayNote());

        ClickAt(kTypeMenuX, kTypeMenuY);
        ExpectGolden(menuGolden);
        GlideTo(kTypeMenuX, kTypeMenuY, kEqRowX, kEqRowY);
        ExpectGolden(menuGolden + "-eq");
        GlideTo(kEqRowX, kEqRowY, kEqualiserRowX, kEqualiserRowY);
        Xdo({"click", "1"});
        MoveTo(kSlotX + 260, kSlotY + 180);
        shotHeight_ = 560;
        ExpectGolden("filter-panel-ferrum-geq");
        ASSERT_NO_FATAL_FAILURE(PlayNote());

        EXPECT_EQ(run_->Signal(SIGTERM), 0) << run_->out() << run_->err();
        const std::optional<app_test::Recording> recording = app_test::DecodeWithSox(app_test::WavOf(home_.path()));
        ASSERT_TRUE(recording.has_value());
        const auto sounds = app_test::Sounds(recording->frames);
        ASSERT_EQ(sounds.size(), 2u) << run_->out() << run_->err();
        const double filtered = app_test::LevelDb(recording->frames, sounds[0].first + 4800);
        const double equalised = app_test::LevelDb(recording->frames, sounds[1].first + 4800);
        EXPECT_GT(std::fabs(equalised - filtered), 1.0) << filtered << " dB filtered, then " << equalised << " dB";
    }
};

class LadderFilterPanelOnDisplay : public FilterPanelOnDisplay {
protected:
    int32_t GroupFilter() const override { return kLadderLowPass; }
};

TEST_F(FilterPanelOnDisplay, TheTypeMenuChosenByThePointerReplacesTheFilterHeard)
{
    ChooseTheEqualiserHeard("filter-panel-legacy", "filter-panel-type-menu");
}

// "Ladder LP1" shows the ladder panel; its type menu leads to the Ferrum G-EQ
// as the legacy panel's does.
TEST_F(LadderFilterPanelOnDisplay, TheLadderPanelsTypeMenuTurnsItIntoTheConsoleEqualiserHeard)
{
    ChooseTheEqualiserHeard("filter-panel-ladder", "filter-panel-ladder-type-menu");
}

} // namespace filter_panel_on_display_tests
