// The group amplifier's modulation rows in the running program on a test X
// server, playing on the WAV-file device: the amplifier's Mod switch shows
// the add row, whose menu gives an LFO on the volume, heard as a level that
// moves; the row selected and deleted, with the Delete key or from its
// right-click menu, leaves the level steady again; the row's table saved as
// a preset from its Preset menu and chosen back is the row's table again; a
// note played straight after the table was drawn sounds whole.

#include "app/InstrumentMaker.h"
#include "app/tests/RackOnDisplayTest.h"
#include "app/tests/RecordedWav.h"
#include "testing/SharedXvfbServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace router_on_display_tests {

constexpr uint32_t kRate = 48000;
constexpr double kTonePitch = 480.0;

// Rack coordinates: the header's edit switch, the amplifier's Mod switch,
// the add row's button under the amplifier and the menu's LFOs row; a free
// spot of the row the LFO gets, between its rescaler switch and what an
// external source shows left of it.
constexpr int kEditSwitchX = 19;
constexpr int kEditSwitchY = 45;
constexpr int kAmpModX = 157;
constexpr int kAmpModY = 319;
constexpr int kAddX = 90;
constexpr int kAddY = 425;
constexpr int kMenuX = 110;
constexpr int kLfosY = 459;
constexpr int kRowFreeX = 538;
constexpr int kRowFreeY = 450;
constexpr int kGoToX = 604;
constexpr int kGoToY = 446;
// The row's rescaler switch; once the area is open and the view scrolled
// down by kScrollNotches, its "Active", "Table" and Preset switches, the
// table (the rows of three quarters, of a quarter and of the top), the
// Preset menu's "Save Preset..." and User rows and the User list's first row.
constexpr int kRescalerSwitchX = 558;
constexpr int kRescalerSwitchY = 446;
constexpr int kScrollNotches = 6;
constexpr int kScrolled = 60;
constexpr int kAreaSwitchX = 585;
constexpr int kActiveY = 408;
constexpr int kTableY = 428;
constexpr int kPresetY = 448;
constexpr int kTableLeft = 18;
constexpr int kTableRight = 529;
constexpr int kThreeQuartersY = 432;
constexpr int kRampLowY = 500;
constexpr int kTableTopY = 400;
constexpr int kPresetMenuX = 590;
constexpr int kSaveRowY = 497;
constexpr int kUserRowY = 480;
constexpr int kUserPresetX = 463;
constexpr int kUserPresetY = 462;

class RouterOnDisplay : public app_test::RackOnDisplayTest {
protected:
    void SetUp() override
    {
        if (!SetUpHeard())
            return;
        shotHeight_ = 560;
        ASSERT_NO_FATAL_FAILURE(StartWith(ToneInstrument("Routed", kRate, kTonePitch), "routed.qzi", "router"));
    }
    void PlayNote()
    {
        Xdo({"windowfocus", "--sync", window_});
        HoldKey("z", kRate);
    }
    void Away() { MoveTo(kAddX + 300, kAddY + 120); }
    // A note before anything, then an LFO on the volume from the amplifier's
    // add row and a note with it.
    void PlayThenAddTheLfo()
    {
        ClickAt(kEditSwitchX, kEditSwitchY);
        TypeKeyboardSwitchWord();
        ASSERT_NO_FATAL_FAILURE(PlayNote());

        ClickAt(kAmpModX, kAmpModY);
        ClickAt(kAddX, kAddY);
        GlideTo(kAddX, kAddY, kMenuX, kLfosY);
        // The LFOs' sub-menu opens under the resting pointer; Down lights its
        // first row, sine, and Return chooses it.
        ExpectGolden("router-add-menu-lfos");
        Xdo({"key", "Down"});
        ExpectGolden("router-add-menu-sine-lit");
        Xdo({"key", "Return"});
        Away();
        ExpectGolden("router-lfo-on-volume");
        ASSERT_NO_FATAL_FAILURE(PlayNote());
    }
    // The first note steady, the second moved by the LFO, the last, after
    // the row went, steady again at the first one's level.
    void ExpectHeardLfoUntilDeleted();
    // The LFO's row with its rescaler area open, the view scrolled down to
    // it, and "Active" and "Table" on.
    void OpenTheRowsTable()
    {
        ClickAt(kRescalerSwitchX, kRescalerSwitchY);
        MoveTo(300, 250);
        for (int n = 0; n < kScrollNotches; ++n) Xdo({"click", "5"});
        ClickAt(kAreaSwitchX, kActiveY);
        ClickAt(kAreaSwitchX, kTableY);
    }
    // Dragged with the left button across the table from the height fromY
    // at its left to toY at its right.
    void DrawTable(int fromY, int toY)
    {
        MoveTo(kTableLeft, fromY);
        Xdo({"mousedown", "1"});
        // A fast drag fills the steps it skips.
        for (int x = kTableLeft; x <= kTableRight; x += 32)
            DragTo(x, fromY + (toY - fromY) * (x - kTableLeft) / (kTableRight - kTableLeft));
        DragTo(kTableRight, toY);
        Xdo({"mouseup", "1"});
    }
};

// The levels of 10 ms windows over half a second of a sound: their spread in dB.
double LevelSpreadDb(const std::vector<float>& frames, size_t from)
{
    double low = 1e9, high = -1e9;
    for (size_t at = from; at + 480 <= from + kRate / 2; at += 480) {
        const double level = app_test::LevelDb(frames, at, 480);
        low = std::min(low, level);
        high = std::max(high, level);
    }
    return high - low;
}

TEST_F(RouterOnDisplay, AnLfoAddedOnTheVolumeMovesTheLevelUntilItsRowIsDeleted)
{
    ASSERT_NO_FATAL_FAILURE(PlayThenAddTheLfo());
    ClickAt(kRowFreeX, kRowFreeY);
    Xdo({"key", "Delete"});
    Away();
    ExpectGolden("router-lfo-deleted");
    ASSERT_NO_FATAL_FAILURE(PlayNote());
    ExpectHeardLfoUntilDeleted();
}

// The row's right-click menu: Down lights "  Delete  " and Return chooses it.
TEST_F(RouterOnDisplay, AnLfoRowsRightClickMenuDeletesIt)
{
    ASSERT_NO_FATAL_FAILURE(PlayThenAddTheLfo());
    MoveTo(kRowFreeX, kRowFreeY);
    Xdo({"click", "3"});
    ExpectGolden("router-row-context-menu");
    Xdo({"key", "Down"});
    Xdo({"key", "Return"});
    Away();
    ExpectGolden("router-lfo-deleted");
    ASSERT_NO_FATAL_FAILURE(PlayNote());
    ExpectHeardLfoUntilDeleted();
}

// "Go to" on the row opens the modulation section and scrolls the LFO's
// panel into view, framed.
TEST_F(RouterOnDisplay, GoToOnTheLfosRowShowsItsPanel)
{
    ASSERT_NO_FATAL_FAILURE(PlayThenAddTheLfo());
    ClickAt(kGoToX, kGoToY);
    Away();
    ExpectGolden("router-goto-lfo-panel");
}

// The row's rescaler area opened by its switch (the view scrolled down to
// it), "Active" and "Table" on, and the table drawn flat at three quarters:
// the Preset menu's "Save Preset..." saves it through the save dialog into
// the user's "Tables" folder. The table drawn as a ramp, the saved shape
// chosen back from the menu's User list by the pointer: the table is flat
// again. (What the shapes do to the sound is heard in the row's own tests.)
TEST_F(RouterOnDisplay, ARowsShapeSavedAsAPresetComesBackFromItsUserList)
{
    ASSERT_NO_FATAL_FAILURE(PlayThenAddTheLfo());
    OpenTheRowsTable();
    DrawTable(kThreeQuartersY, kThreeQuartersY);

    ClickAt(kAreaSwitchX, kPresetY);
    GlideTo(kAreaSwitchX, kPresetY, kPresetMenuX, kSaveRowY);
    ExpectGolden("router-shape-preset-save-lit");
    Xdo({"click", "1"});
    std::string dialog;
    ASSERT_TRUE(app_test::WaitFor([&] {
        dialog = testing_support::findWindowByTitle(*x_, "Save Preset");
        return !dialog.empty();
    })) << run_->err();
    Xdo({"windowfocus", "--sync", dialog});
    Xdo({"key", "Return"});
    std::filesystem::path saved;
    ASSERT_TRUE(app_test::WaitFor([&] {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(home_.path()))
            if (entry.path().filename() == "new preset.qzp") saved = entry.path();
        return !saved.empty();
    })) << "no preset saved";
    EXPECT_EQ(saved.parent_path().filename(), "Tables");

    DrawTable(kRampLowY, kTableTopY);
    ClickAt(kAreaSwitchX, kPresetY);
    GlideTo(kAreaSwitchX, kPresetY, kPresetMenuX, kUserRowY);
    // The ramp under the menu, whose User list holds the preset saved.
    ExpectGolden("router-shape-preset-user-open");
    GlideTo(kPresetMenuX, kUserRowY, kUserPresetX, kUserPresetY);
    Xdo({"click", "1"});
    Away();
    ExpectGolden("router-shape-preset-loaded");
}

// The table drawn flat with the pointer, a note played on the computer
// keyboard sounds for as long as its key is held, at a steady level: the
// flat table leaves the LFO nothing to move.
TEST_F(RouterOnDisplay, ANoteSoundsWholeThroughATableDrawnFlat)
{
    ASSERT_NO_FATAL_FAILURE(PlayThenAddTheLfo());
    OpenTheRowsTable();
    // Played at once, with no wait for the program to settle: a window
    // still busy with the drawing would take the key's press and release
    // late and together, a blip.
    DrawTable(kThreeQuartersY, kThreeQuartersY);
    ASSERT_NO_FATAL_FAILURE(PlayNote());
    EXPECT_EQ(run_->Signal(SIGTERM), 0) << run_->out() << run_->err();
    const std::optional<app_test::Recording> recording = app_test::DecodeWithSox(app_test::WavOf(home_.path()));
    ASSERT_TRUE(recording.has_value());
    const auto sounds = app_test::Sounds(recording->frames);
    ASSERT_GE(sounds.size(), 3u) << run_->out() << run_->err();
    const auto& last = sounds.back();
    // The key is held for a second of frames; the release tail adds to it.
    EXPECT_GE(last.second - last.first, size_t(kRate * 9 / 10)) << "the note sounds as long as its key is held";
    ASSERT_GE(recording->frames.size(), last.first + 4800 + kRate / 2);
    const double level = app_test::LevelDb(recording->frames, last.first + 4800);
    const double dry = app_test::LevelDb(recording->frames, sounds[0].first + 4800);
    EXPECT_GT(level, dry - 20.0) << "the drawn table's note is heard";
    EXPECT_LT(LevelSpreadDb(recording->frames, last.first + 4800), 1.0) << "and steady";
    std::printf("[ measured ] %zu frames at %.2f dB through the drawn table, %.2f dB without the LFO\n",
                last.second - last.first, level, dry);
}

void RouterOnDisplay::ExpectHeardLfoUntilDeleted()
{
    EXPECT_EQ(run_->Signal(SIGTERM), 0) << run_->out() << run_->err();
    const std::optional<app_test::Recording> recording = app_test::DecodeWithSox(app_test::WavOf(home_.path()));
    ASSERT_TRUE(recording.has_value());
    const auto sounds = app_test::Sounds(recording->frames);
    // The LFO may take the level down far enough to split its note in two.
    ASSERT_GE(sounds.size(), 3u) << run_->out() << run_->err();
    const size_t settled = 4800;
    const double dry = LevelSpreadDb(recording->frames, sounds[0].first + settled);
    const double modulated = LevelSpreadDb(recording->frames, sounds[1].first + settled);
    const double after = LevelSpreadDb(recording->frames, sounds.back().first + settled);
    EXPECT_LT(dry, 1.0);
    EXPECT_GT(modulated, 3.0) << "the LFO moves the level";
    EXPECT_LT(after, 1.0) << "steady again";
    EXPECT_NEAR(app_test::LevelDb(recording->frames, sounds.back().first + settled),
                app_test::LevelDb(recording->frames, sounds[0].first + settled), 0.5);
}

} // namespace router_on_display_tests
