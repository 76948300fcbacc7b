// The effect types' own panels in the running program on a test X server,
// playing on the WAV-file device: an effect in the group's chain opens its
// panel from the chain's slot; its first knob dragged from one place to
// another is heard in the tone's third harmonic, and its preset button opens
// the preset menu.

#include "app/InstrumentMaker.h"
#include "app/tests/RackOnDisplayTest.h"
#include "app/tests/RecordedWav.h"
#include "testing/SharedXvfbServer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

namespace effect_panel_on_display_tests {

constexpr uint32_t kRate = 48000;
constexpr double kTonePitch = 480.0;

// Rack coordinates: the header's edit switch, the group chain's slot 1 (the
// instrument maker puts its group effect there),
// the panel's first dial (knob 2 of each form) and its preset button.
constexpr int kEditSwitchX = 19;
constexpr int kEditSwitchY = 45;
constexpr int kSlotX = 162;
constexpr int kSlotY = 259;
constexpr int kKnobX = 57;
constexpr int kKnobY = 370;
constexpr int kPresetX = 550;
constexpr int kPresetY = 320;

// What the knob changes: the third harmonic, or the level.
enum class Heard { kHarmonic, kLevel };

struct EffectPanelCase {
    int32_t effectType;
    const char* name;
    // The knob dragged by so many pixels (up for positive), then by the second.
    int firstDrag, secondDrag;
    Heard heard = Heard::kHarmonic;
    // The dragged knob's centre across the panel.
    int knobX = kKnobX;
};

class EffectPanelOnDisplay : public app_test::RackOnDisplayTest,
                             public testing::WithParamInterface<EffectPanelCase> {
protected:
    void SetUp() override
    {
        if (!SetUpHeard())
            return;
        InstrumentSpec instrument = ToneInstrument("Driven", kRate, kTonePitch);
        instrument.groupEffect = GetParam().effectType;
        ASSERT_NO_FATAL_FAILURE(StartWith(instrument, "driven.qzi", "fxpanel"));
    }
    // "z" held for a second of the recording, the keyboard back with the window.
    void PlayNote()
    {
        Xdo({"windowfocus", "--sync", window_});
        HoldKey("z", kRate);
    }
    // The panel opened from its slot in the edit view.
    void OpenPanel()
    {
        ClickAt(kEditSwitchX, kEditSwitchY);
        TypeKeyboardSwitchWord();
        ClickAt(kSlotX, kSlotY);
    }
    // The dial pressed and moved by dy pixels (up for a positive dy) in small steps.
    void DragKnob(int dy)
    {
        const int x = GetParam().knobX;
        MoveTo(x, kKnobY);
        Xdo({"mousedown", "1"});
        const int step = dy > 0 ? 4 : -4;
        for (int d = step; std::abs(d) <= std::abs(dy); d += step) DragTo(x, kKnobY - d);
        Xdo({"mouseup", "1"});
    }
};

// The third harmonic against the tone (half the sample's pitch on "z") over
// 48 whole periods from `from`, in dB.
double ThirdHarmonicDb(const std::vector<float>& frames, size_t from)
{
    constexpr double kHeard = kTonePitch * 0.5;
    auto bin = [&](double hz) {
        std::complex<double> sum;
        for (size_t i = 0; i < 9600; ++i)
            sum += double(frames[from + i]) * std::polar(1.0, -2.0 * M_PI * hz * double(i) / double(kRate));
        return std::abs(sum);
    };
    return 20.0 * std::log10(bin(3.0 * kHeard) / bin(kHeard) + 1e-12);
}

// The level over the same frames.
double LevelOverHarmonicFrames(const std::vector<float>& frames, size_t from)
{
    return app_test::LevelDb(frames, from);
}

TEST_P(EffectPanelOnDisplay, ThePanelOpensFromItsSlotAndItsFirstKnobIsHeard)
{
    const EffectPanelCase& row = GetParam();
    const std::string name = std::string("effect-panel-") + row.name;
    OpenPanel();
    MoveTo(kSlotX + 200, kSlotY + 180);
    ExpectGolden(name);

    DragKnob(row.firstDrag);
    ASSERT_NO_FATAL_FAILURE(PlayNote());
    DragKnob(row.secondDrag);
    ExpectGolden(name + "-dragged");
    ASSERT_NO_FATAL_FAILURE(PlayNote());

    // The preset menu opens over the panel with both trees and the save entry.
    ClickAt(kPresetX, kPresetY);
    ExpectGolden(name + "-preset-menu");
    Xdo({"key", "Escape"});

    EXPECT_EQ(run_->Signal(SIGTERM), 0) << run_->out() << run_->err();
    const std::optional<app_test::Recording> recording = app_test::DecodeWithSox(app_test::WavOf(home_.path()));
    ASSERT_TRUE(recording.has_value());
    const auto sounds = app_test::Sounds(recording->frames);
    ASSERT_EQ(sounds.size(), 2u) << run_->out() << run_->err();
    const auto measure = row.heard == Heard::kLevel ? &LevelOverHarmonicFrames : &ThirdHarmonicDb;
    const double before = measure(recording->frames, sounds[0].first + 4800);
    const double after = measure(recording->frames, sounds[1].first + 4800);
    EXPECT_GT(std::fabs(after - before), 6.0) << before << " dB, then " << after << " dB";
}

// Distortion and Grindle: the drive from none to full; Lo-Fi: the bits from
// about thirteen to about two (a group's lo-fi takes none above fifteen);
// the compressor: the threshold from its top to its bottom; Punchwright: its
// input (the third dial) from the bottom to the top.
INSTANTIATE_TEST_SUITE_P(EffectTypes, EffectPanelOnDisplay,
                         testing::Values(EffectPanelCase{11, "distortion", -120, 100},
                                         EffectPanelCase{9, "lofi", 20, -40},
                                         EffectPanelCase{13, "grindle", -120, 100},
                                         EffectPanelCase{2, "compressor", 120, -240, Heard::kLevel},
                                         EffectPanelCase{25, "punchwright", -120, 240, Heard::kLevel, 237}),
                         [](const testing::TestParamInfo<EffectPanelCase>& info) { return info.param.name; });

class MeteredPanelOnDisplay : public EffectPanelOnDisplay {};

// The limiter's attenuation meter: the middle row of its bar, across the panel.
constexpr int kMeterLeft = 205;
constexpr int kMeterRight = 335;
constexpr int kMeterY = 374;

// Lit pixels of the meter's bar in a shot of the rack.
int LitMeterPixels(const testing_support::PngImage& shot)
{
    int lit = 0;
    for (int x = kMeterLeft; x < kMeterRight; ++x) {
        const uint32_t p = shot.at(x, kMeterY);
        lit += ((p >> 16) & 0xFF) > 0xE0 && ((p >> 8) & 0xFF) > 0xE0 && (p & 0xFF) > 0xE0 ? 1 : 0;
    }
    return lit;
}

// The limiter's input gain from its bottom to its top, pictured during and
// after the drag: the second note is louder, and while it plays the meter's
// bar, the gain left, shortens by the attenuation and grows back once the
// note has ended.
TEST_P(MeteredPanelOnDisplay, TheMeterMovesWhileANotePlaysAndFallsBackAfter)
{
    OpenPanel();
    DragKnob(-120);
    MoveTo(kSlotX + 200, kSlotY + 180);
    ExpectGolden("metered-panel-limiter");
    ASSERT_NO_FATAL_FAILURE(PlayNote());
    const int full = LitMeterPixels(Shot());
    EXPECT_GT(full, (kMeterRight - kMeterLeft) * 3 / 4) << "nothing attenuated: the whole gain left";

    const int x = GetParam().knobX;
    MoveTo(x, kKnobY);
    Xdo({"mousedown", "1"});
    for (int d = 4; d <= 20; d += 4) DragTo(x, kKnobY - d);
    ExpectGolden("metered-panel-limiter-dragging");
    for (int d = 24; d <= 240; d += 4) DragTo(x, kKnobY - d);
    Xdo({"mouseup", "1"});
    ExpectGolden("metered-panel-limiter-dragged");

    Xdo({"windowfocus", "--sync", window_});
    Xdo({"keydown", "z"});
    ASSERT_NO_FATAL_FAILURE(Play(kRate / 2));
    const int lit = LitMeterPixels(Shot());
    Xdo({"keyup", "z"});
    EXPECT_LT(lit, full - 10) << "the attenuation shown while the note plays";
    ASSERT_NO_FATAL_FAILURE(Play(kRate));
    // The bar grows back with the window's ticks.
    EXPECT_TRUE(app_test::WaitFor([&] { return LitMeterPixels(Shot()) == full; })) << "back after the note";
    ExpectGolden("metered-panel-limiter-fallen");

    EXPECT_EQ(run_->Signal(SIGTERM), 0) << run_->out() << run_->err();
    const std::optional<app_test::Recording> recording = app_test::DecodeWithSox(app_test::WavOf(home_.path()));
    ASSERT_TRUE(recording.has_value());
    const auto sounds = app_test::Sounds(recording->frames);
    ASSERT_EQ(sounds.size(), 2u) << run_->out() << run_->err();
    const double before = app_test::LevelDb(recording->frames, sounds[0].first + 4800);
    const double after = app_test::LevelDb(recording->frames, sounds[1].first + 4800);
    EXPECT_GT(after, before + 3.0) << before << " dB, then " << after << " dB";
}

// The limiter's input gain is its first dial.
INSTANTIATE_TEST_SUITE_P(Limiter, MeteredPanelOnDisplay, testing::Values(EffectPanelCase{3, "limiter", 0, 0}),
                         [](const testing::TestParamInfo<EffectPanelCase>& info) { return info.param.name; });

// A Preset button, the Save and User rows of its menu and the first preset
// of the User sub-menu; `pictures` begins the names of the menu's pictures.
struct PresetMenuPlaces {
    int buttonX, buttonY, menuX, userRowY, saveRowY, userPresetX, userPresetY;
    const char* pictures;
};

class EffectPresetMenuOnDisplay : public EffectPanelOnDisplay {
protected:
    // The menu's Save row chosen by the pointer; `dialog` is the save dialog.
    void OpenSaveDialog(const PresetMenuPlaces& at, std::string& dialog)
    {
        ClickAt(at.buttonX, at.buttonY);
        GlideTo(at.buttonX, at.buttonY, at.menuX, at.saveRowY);
        ExpectGolden(std::string(at.pictures) + "-save-lit");
        Xdo({"click", "1"});
        ASSERT_TRUE(app_test::WaitFor([&] {
            dialog = testing_support::findWindowByTitle(*x_, "Save Preset");
            return !dialog.empty();
        })) << run_->err();
    }
    // The sound turned off and heard, the saved preset chosen back from the
    // User sub-menu by the pointer and heard again.
    void ChooseTheSavedPresetBack(const PresetMenuPlaces& at)
    {
        DragKnob(-120);
        ASSERT_NO_FATAL_FAILURE(PlayNote());
        ClickAt(at.buttonX, at.buttonY);
        // The sub-menu opens a few ticks after its row lights, under a pointer
        // that waits there as a hand would.
        GlideTo(at.buttonX, at.buttonY, at.menuX, at.userRowY);
        ExpectGolden(std::string(at.pictures) + "-user-open");
        GlideTo(at.menuX, at.userRowY, at.userPresetX, at.userPresetY);
        ExpectGolden(std::string(at.pictures) + "-user-preset-lit");
        Xdo({"click", "1"});
        ASSERT_NO_FATAL_FAILURE(PlayNote());
    }
    // Return in the save dialog; `saved` is the file it wrote.
    void SaveAsNewPreset(const std::string& dialog, std::filesystem::path& saved)
    {
        Xdo({"windowfocus", "--sync", dialog});
        Xdo({"key", "Return"});
        ASSERT_TRUE(app_test::WaitFor([&] {
            for (const auto& entry : std::filesystem::recursive_directory_iterator(home_.path()))
                if (entry.path().filename() == "new preset.qzp") saved = entry.path();
            return !saved.empty();
        })) << "no preset saved";
    }
    // The program ended: its second note, played after the preset came back,
    // is distorted again, the first (the knob turned down) clean.
    void ExpectTheSecondNoteDistorted()
    {
        EXPECT_EQ(run_->Signal(SIGTERM), 0) << run_->out() << run_->err();
        const std::optional<app_test::Recording> recording = app_test::DecodeWithSox(app_test::WavOf(home_.path()));
        ASSERT_TRUE(recording.has_value());
        const auto sounds = app_test::Sounds(recording->frames);
        ASSERT_EQ(sounds.size(), 2u) << run_->out() << run_->err();
        const double clean = ThirdHarmonicDb(recording->frames, sounds[0].first + 4800);
        const double loaded = ThirdHarmonicDb(recording->frames, sounds[1].first + 4800);
        EXPECT_GT(loaded, clean + 6.0) << clean << " dB clean, then " << loaded << " dB";
    }
};

// Rows of the preset menu below its button, and of the User sub-menu, which
// opens left of it: the rack ends too near for it on the right.
constexpr PresetMenuPlaces kPanelPresetMenu{kPresetX, kPresetY, 520, 353, 370, 420, 336, "effect-preset-menu"};
// The dialog's first row shows the folder, which lies in the test's own home.
constexpr int kDialogFolderRowHeight = 26;

// The drive saved as a preset by the pointer through the save dialog, turned
// off, and chosen back from the User sub-menu by the pointer: heard again.
TEST_P(EffectPresetMenuOnDisplay, APresetSavedAndChosenByThePointerBringsTheDriveBack)
{
    OpenPanel();
    // The drive up to its top (the panel opens at a quarter).
    DragKnob(100);
    std::string dialog;
    ASSERT_NO_FATAL_FAILURE(OpenSaveDialog(kPanelPresetMenu, dialog));
    app_test::ExpectWindowMatchesGolden(
        [&] {
            const testing_support::PngImage shot = app_test::ReadXwd(x_->output({"xwd", "-id", dialog, "-silent"}));
            return testing_support::crop(shot, 0, kDialogFolderRowHeight, shot.width,
                                         shot.height - kDialogFolderRowHeight);
        },
        "effect-preset-save-dialog",
        "EffectPresetMenuOnDisplay.APresetSavedAndChosenByThePointerBringsTheDriveBack");
    std::filesystem::path saved;
    ASSERT_NO_FATAL_FAILURE(SaveAsNewPreset(dialog, saved));
    EXPECT_NE(saved.string().find("Distortion"), std::string::npos) << saved;

    ASSERT_NO_FATAL_FAILURE(ChooseTheSavedPresetBack(kPanelPresetMenu));

    ASSERT_NO_FATAL_FAILURE(ExpectTheSecondNoteDistorted());
}

// The chain's caption, left of its slots.
constexpr int kChainCaptionX = 40;
// The slot menu's Dynamics row, and its sub-menu's first row (the compressor).
constexpr int kSlotMenuX = 310;
constexpr int kDynamicsRowY = 305;
constexpr int kCompressorRowX = 400;
constexpr int kCompressorRowY = 287;
// The slot three places on from the distortion's, empty.
constexpr int kEmptySlotX = kSlotX + 2 * 57;

// A double click on the distortion's slot closes its panel and another opens
// it again; the right button on an empty slot opens that slot's menu at the
// pointer, from which the pointer puts a compressor there, whose panel shows.
TEST_P(EffectPresetMenuOnDisplay, ADoubleClickTogglesThePanelAndTheRightButtonOpensASlotsMenu)
{
    // The display counts a click at the same place soon after another as its
    // second: a click on the chain's caption first starts a new run.
    auto doubleClickSlot = [&] {
        ClickAt(kChainCaptionX, kSlotY);
        MoveTo(kSlotX, kSlotY);
        Xdo({"click", "--repeat", "2", "--delay", "80", "1"});
    };
    OpenPanel();
    doubleClickSlot();
    ExpectGolden("effect-chain-double-clicked");
    doubleClickSlot();
    // The pointer away from the slot, as the panel's own picture has it.
    MoveTo(kSlotX + 200, kSlotY + 180);
    ExpectGolden("effect-panel-distortion");

    MoveTo(kEmptySlotX, kSlotY);
    Xdo({"click", "3"});
    ExpectGolden("effect-chain-slot-menu-at-pointer");
    GlideTo(kEmptySlotX, kSlotY, kSlotMenuX, kDynamicsRowY);
    ExpectGolden("effect-chain-slot-menu-dynamics");
    GlideTo(kSlotMenuX, kDynamicsRowY, kCompressorRowX, kCompressorRowY);
    Xdo({"click", "1"});
    MoveTo(kSlotX + 200, kSlotY + 180);
    ExpectGolden("effect-chain-compressor-from-slot-menu");
}

// The group chain's preset button, and the rows of its menu and of its User
// sub-menu, which open as the panel's do, from the chain's right end.
constexpr PresetMenuPlaces kChainPresetMenu{577, 258, 600, 291, 308, 470, 274, "effect-chain-preset-menu"};

// The whole group chain, its distortion driven, saved as a chain preset by
// the pointer through the save dialog; the drive turned off; the chain
// preset chosen back from the User sub-menu brings the driven sound back.
TEST_P(EffectPresetMenuOnDisplay, AChainPresetSavedAndChosenByThePointerBringsTheChainBack)
{
    OpenPanel();
    DragKnob(100);
    std::string dialog;
    ASSERT_NO_FATAL_FAILURE(OpenSaveDialog(kChainPresetMenu, dialog));
    std::filesystem::path saved;
    ASSERT_NO_FATAL_FAILURE(SaveAsNewPreset(dialog, saved));
    EXPECT_NE(saved.string().find("Effect Chains (insert)"), std::string::npos) << saved;

    ASSERT_NO_FATAL_FAILURE(ChooseTheSavedPresetBack(kChainPresetMenu));

    ASSERT_NO_FATAL_FAILURE(ExpectTheSecondNoteDistorted());
}

INSTANTIATE_TEST_SUITE_P(Distortion, EffectPresetMenuOnDisplay, testing::Values(EffectPanelCase{11, "distortion", 0, 0}),
                         [](const testing::TestParamInfo<EffectPanelCase>& info) { return info.param.name; });

} // namespace effect_panel_on_display_tests
