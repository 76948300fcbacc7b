// The instrument options dialog in the running program on a test X server,
// playing on the WAV-file device: the header's right-button menu opens it,
// the instrument page takes a typed highest key and its Close ends it. A
// note above the new key range is not heard; before the change it was.
// What is typed into the dialog plays no notes, nor do the arrow keys and
// Return that choose the menu's row. The controller page's boxes,
// the snapshot page and the infos page show what the instrument holds; the
// author typed keeps eight characters. The voice page takes a typed
// time-stretch voice limit, the streaming page's box turns background loading
// off; both are shown again when the dialog opens anew. The instrument
// page's wallpaper is chosen by a click on its name, and its Create packs a
// resource container from the folder beside the typed name.

#include "app/InstrumentMaker.h"
#include "app/tests/GoldenWindow.h"
#include "app/tests/ProgramRun.h"
#include "app/tests/ProgramWindows.h"
#include "app/tests/RackOnDisplayTest.h"
#include "app/tests/RecordedWav.h"
#include "app/tests/XwdPicture.h"
#include "testing/PngFile.h"
#include "platform/SettingsStore.h"
#include "testing/SharedXvfbServer.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace instrument_options_on_display_tests {

using app_test::WaitFor;

constexpr uint32_t kRate = 48000;
constexpr double kTonePitch = 480.0;
// An empty spot of the first slot's header, in rack coordinates.
constexpr int kHeaderSpotX = 307;
constexpr int kHeaderSpotY = 64;
// The menu's "instrument options..." row, opened there.
constexpr int kOptionsRowX = 370;
constexpr int kOptionsRowY = 93;
// Dialog coordinates: the highest key's edit, the voice handling tab, Close.
constexpr int kHighKeyX = 426;
constexpr int kHighKeyY = 81;
constexpr int kVoiceTabX = 58;
constexpr int kVoiceTabY = 42;
constexpr int kCloseX = 512;
constexpr int kCloseY = 281;
constexpr int kControllerTabX = 58;
constexpr int kControllerTabY = 90;
constexpr int kSnapshotTabX = 58;
constexpr int kSnapshotTabY = 114;
constexpr int kInfosTabX = 58;
constexpr int kInfosTabY = 138;
constexpr int kDfdTabX = 58;
constexpr int kDfdTabY = 66;
// The streaming page's background loading box and the voice page's
// standard-mode time-stretch voice limit.
constexpr int kBackgroundBoxX = 136;
constexpr int kBackgroundBoxY = 219;
constexpr int kStretchLimitX = 356;
constexpr int kStretchLimitY = 143;
// The infos page's icon strip, scrolled to the new instrument's icon (the
// last): icon 20, the square wave, is the third one the strip shows.
constexpr int kSquareIconX = 201;
constexpr int kSquareIconY = 50;
// The infos page's author field.
constexpr int kAuthorX = 354;
constexpr int kAuthorY = 175;
// The controller page's "Accept standard controllers for Volume and Pan" box.
constexpr int kVolumePanBoxX = 136;
constexpr int kVolumePanBoxY = 86;
// The instrument page's wallpaper name, its clear button and the resource
// container's Create.
constexpr int kWallpaperNameX = 316;
constexpr int kWallpaperNameY = 161;
constexpr int kClearWallpaperX = 525;
constexpr int kClearWallpaperY = 161;
constexpr int kCreateContainerX = 500;
constexpr int kCreateContainerY = 192;
// The user folder's two lines on the snapshot page: the test's home, which
// differs from run to run, is left out of the picture.
struct MaskedArea {
    int left, top, right, bottom;
};
constexpr MaskedArea kUserPath{128, 44, 476, 76};
// The library page's instrument folder, below the home too.
constexpr MaskedArea kInstrumentFolder{244, 42, 540, 60};

class InstrumentOptionsOnDisplay : public app_test::RackOnDisplayTest {
protected:
    void SetUp() override
    {
        RackOnDisplayTest::SetUp();
        if (SetUpEnded()) return;
        if (!app_test::HaveSox()) GTEST_SKIP() << "sox is not installed";
        InstrumentSpec instrument = ToneInstrument("Ranged", kRate, kTonePitch);
        ASSERT_NO_FATAL_FAILURE(PrepareHome(instrument));
        ASSERT_NO_FATAL_FAILURE(StartWith(instrument, "ranged.qzi", "options"));
    }
    // What the home holds before the program starts, beside the instrument.
    virtual void PrepareHome(InstrumentSpec&) {}
    // Holds the computer keyboard's "z" (key 48) for a second of the recording.
    void PlayNote()
    {
        Xdo({"windowfocus", "--sync", window_});
        HoldKey("z", kRate);
    }
    void InDialog(int x, int y)
    {
        Xdo({"mousemove", "--sync", "--window", dialog_, std::to_string(x), std::to_string(y - 3)});
        Xdo({"mousemove", "--sync", "--window", dialog_, std::to_string(x), std::to_string(y)});
    }
    void ExpectDialogGolden(const std::string& name, const MaskedArea* mask = nullptr)
    {
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        app_test::ExpectWindowMatchesGolden(
            [&] {
                testing_support::PngImage shot = app_test::ReadXwd(x_->output({"xwd", "-id", dialog_, "-silent"}));
                if (mask != nullptr && shot.width >= mask->right && shot.height >= mask->bottom)
                    for (int y = mask->top; y < mask->bottom; ++y)
                        for (int x = mask->left; x < mask->right; ++x)
                            shot.pixels[size_t(y) * size_t(shot.width) + size_t(x)] = app_test::kGoldenMaskPixel;
                return shot;
            },
            name, std::string(test->test_suite_name()) + "." + test->name());
    }
    // With a picture of the header's menu when `menuGolden` is given.
    void OpenFromTheHeader(const char* menuGolden = nullptr)
    {
        MoveTo(kHeaderSpotX, kHeaderSpotY);
        Xdo({"click", "3"});
        if (menuGolden != nullptr) ExpectGolden(menuGolden);
        // The menu follows the pointer once it has moved a few pixels over it.
        for (int y = kOptionsRowY - 12; y <= kOptionsRowY; y += 4) DragTo(kOptionsRowX, y);
        Xdo({"click", "1"});
        ASSERT_TRUE(WaitFor([&] {
            dialog_ = testing_support::findWindowByTitle(*x_, "Instrument Options");
            return !dialog_.empty();
        })) << run_->err();
        Xdo({"windowfocus", "--sync", dialog_});
    }
    // Ends the program and reads its recording.
    void EndRecording()
    {
        EXPECT_EQ(run_->Signal(SIGTERM), 0) << run_->out() << run_->err();
        recording_ = app_test::DecodeWithSox(app_test::WavOf(home_.path()));
        ASSERT_TRUE(recording_.has_value());
    }
    void CloseDialog()
    {
        InDialog(kCloseX, kCloseY);
        Xdo({"click", "1"});
        ASSERT_TRUE(WaitFor([&] { return testing_support::findWindowByTitle(*x_, "Instrument Options").empty(); }));
    }

    std::string dialog_;
    std::optional<app_test::Recording> recording_;
};

TEST_F(InstrumentOptionsOnDisplay, TheHeadersMenuOpensTheDialogWhoseHighestKeySilencesTheNotesAboveIt)
{
    TypeKeyboardSwitchWord();
    ASSERT_NO_FATAL_FAILURE(Play(kRate / 4));
    ASSERT_NO_FATAL_FAILURE(PlayNote());

    ASSERT_NO_FATAL_FAILURE(OpenFromTheHeader("instrument-options-header-menu"));
    ExpectDialogGolden("instrument-options-instrument-page");

    InDialog(kHighKeyX, kHighKeyY);
    Xdo({"click", "--repeat", "2", "1"});
    Xdo({"key", "ctrl+a"});
    Xdo({"type", "--delay", "20", "47"});
    Xdo({"key", "Return"});
    ExpectDialogGolden("instrument-options-highest-key-typed");
    InDialog(kVoiceTabX, kVoiceTabY);
    Xdo({"click", "1"});
    ExpectDialogGolden("instrument-options-voice-page");
    ASSERT_NO_FATAL_FAILURE(CloseDialog());

    ASSERT_NO_FATAL_FAILURE(PlayNote());
    ASSERT_NO_FATAL_FAILURE(EndRecording());
    const std::vector<std::pair<size_t, size_t>> sounds = app_test::Sounds(recording_->frames);
    // Nor did the "7" typed into the dialog play a note.
    ASSERT_EQ(sounds.size(), 1u) << "the note before the change only\n" << run_->out() << run_->err();
    EXPECT_NEAR(app_test::MeasureSine(*recording_, sounds[0].first + 480, sounds[0].first + 9600).frequency,
                kTonePitch * 0.5, 1.5);
}

TEST_F(InstrumentOptionsOnDisplay, TheHeadersMenuChosenWithTheKeysPlaysNoNote)
{
    TypeKeyboardSwitchWord();
    ASSERT_NO_FATAL_FAILURE(Play(kRate / 4));
    ASSERT_NO_FATAL_FAILURE(PlayNote());

    // Each row lit with Down and chosen with Return opens its dialog; that
    // dialog's own key closes it again.
    struct Row {
        int downs;
        const char* title;
        bool closedByEscape;
    };
    for (const Row& row : {Row{1, "Save Instrument", true}, Row{2, "Instrument Options", false}}) {
        SCOPED_TRACE(row.title);
        Xdo({"windowfocus", "--sync", window_});
        MoveTo(kHeaderSpotX, kHeaderSpotY);
        Xdo({"click", "3"});
        for (int down = 0; down < row.downs; ++down) Xdo({"key", "Down"});
        if (row.downs == 2) ExpectGolden("instrument-options-header-menu-keys");
        Xdo({"key", "Return"});
        ASSERT_TRUE(WaitFor([&] {
            dialog_ = testing_support::findWindowByTitle(*x_, row.title);
            return !dialog_.empty();
        })) << run_->err();
        ASSERT_NO_FATAL_FAILURE(Play(kRate / 2));
        if (row.closedByEscape) {
            Xdo({"windowfocus", "--sync", dialog_});
            Xdo({"key", "Escape"});
            ASSERT_TRUE(WaitFor([&] { return testing_support::findWindowByTitle(*x_, row.title).empty(); }));
        } else {
            ASSERT_NO_FATAL_FAILURE(CloseDialog());
        }
        ASSERT_NO_FATAL_FAILURE(Play(kRate / 2));
    }

    ASSERT_NO_FATAL_FAILURE(PlayNote());
    ASSERT_NO_FATAL_FAILURE(EndRecording());
    const std::vector<std::pair<size_t, size_t>> sounds = app_test::Sounds(recording_->frames);
    ASSERT_EQ(sounds.size(), 2u) << "the notes before and after the menu only\n" << run_->out() << run_->err();
    for (const auto& [begin, end] : sounds) {
        EXPECT_GE(end - begin, size_t(kRate / 2));
        EXPECT_NEAR(app_test::MeasureSine(*recording_, begin + 480, begin + 9600).frequency, kTonePitch * 0.5, 1.5);
    }
}

TEST_F(InstrumentOptionsOnDisplay, TheControllerSnapshotAndInfosPagesOpenFromTheirTabs)
{
    ASSERT_NO_FATAL_FAILURE(OpenFromTheHeader());
    InDialog(kControllerTabX, kControllerTabY);
    Xdo({"click", "1"});
    // A new instrument takes both kinds of controllers: both boxes on.
    ExpectDialogGolden("instrument-options-controller-page");
    InDialog(kVolumePanBoxX, kVolumePanBoxY);
    Xdo({"click", "1"});
    ExpectDialogGolden("instrument-options-controller-volume-pan-off");
    InDialog(kSnapshotTabX, kSnapshotTabY);
    Xdo({"click", "1"});
    ExpectDialogGolden("instrument-options-snapshot-page", &kUserPath);
    // Opened again, the dialog shows the page it was left on.
    ASSERT_NO_FATAL_FAILURE(CloseDialog());
    ASSERT_NO_FATAL_FAILURE(OpenFromTheHeader());
    ExpectDialogGolden("instrument-options-snapshot-page", &kUserPath);

    InDialog(kInfosTabX, kInfosTabY);
    Xdo({"click", "1"});
    ExpectDialogGolden("instrument-options-infos-page");
    InDialog(kAuthorX, kAuthorY);
    Xdo({"click", "1"});
    Xdo({"key", "ctrl+a"});
    Xdo({"type", "--delay", "20", "Anna Maria"});
    Xdo({"key", "Return"});
    ExpectDialogGolden("instrument-options-infos-author-cut");
}

// The infos page's strip shows the new instrument's icon lit at its right
// end; a click on another icon lights that one and the header shows it once
// the dialog is closed.
TEST_F(InstrumentOptionsOnDisplay, AnIconChosenOnTheInfosPageIsTheHeadersIcon)
{
    shotHeight_ = 80;
    ExpectGolden("instrument-options-header-icon-new");
    ASSERT_NO_FATAL_FAILURE(OpenFromTheHeader());
    InDialog(kInfosTabX, kInfosTabY);
    Xdo({"click", "1"});
    InDialog(kSquareIconX, kSquareIconY);
    Xdo({"click", "1"});
    ExpectDialogGolden("instrument-options-infos-icon-chosen");
    ASSERT_NO_FATAL_FAILURE(CloseDialog());
    ExpectGolden("instrument-options-header-icon-chosen");
}

TEST_F(InstrumentOptionsOnDisplay, TheVoiceAndStreamingPagesTakeTheStretchLimitAndBackgroundLoading)
{
    ASSERT_NO_FATAL_FAILURE(OpenFromTheHeader());
    InDialog(kVoiceTabX, kVoiceTabY);
    Xdo({"click", "1"});
    InDialog(kStretchLimitX, kStretchLimitY);
    Xdo({"click", "--repeat", "2", "1"});
    Xdo({"key", "ctrl+a"});
    Xdo({"type", "--delay", "20", "3"});
    Xdo({"key", "Return"});
    ExpectDialogGolden("instrument-options-voice-stretch-limit-typed");
    InDialog(kDfdTabX, kDfdTabY);
    Xdo({"click", "1"});
    ExpectDialogGolden("instrument-options-dfd-page");
    InDialog(kBackgroundBoxX, kBackgroundBoxY);
    Xdo({"click", "1"});
    ExpectDialogGolden("instrument-options-dfd-background-off");
    ASSERT_NO_FATAL_FAILURE(CloseDialog());
    ASSERT_NO_FATAL_FAILURE(OpenFromTheHeader());
    ExpectDialogGolden("instrument-options-dfd-background-off");
    InDialog(kVoiceTabX, kVoiceTabY);
    Xdo({"click", "1"});
    ExpectDialogGolden("instrument-options-voice-stretch-limit-typed");
}

// A picture of four upright bands: red, green, blue, white.
testing_support::PngImage FourBands(int width, int height)
{
    const uint32_t bands[4] = {0xFFE02020u, 0xFF20C020u, 0xFF2040E0u, 0xFFF0F0F0u};
    testing_support::PngImage picture{width, height, {}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) picture.pixels.push_back(bands[x * 4 / width]);
    return picture;
}

// A picture to choose and a resource folder with one script to pack.
class InstrumentFilesOnDisplay : public InstrumentOptionsOnDisplay {
protected:
    void PrepareHome(InstrumentSpec&) override
    {
        std::filesystem::create_directories(home_.path() / "Pictures");
        ASSERT_TRUE(testing_support::writePng((home_.path() / "Pictures" / "wood.png").string(), FourBands(16, 8)));
        std::filesystem::create_directories(home_.path() / "Keys" / "Resources" / "scripts");
        home_.write("Keys/Resources/scripts/main.txt", "on init\nend on\n");
        std::filesystem::create_directories(home_.path() / "Fresh");
    }
    // Over the dialog, which has the keyboard again once a file dialog closed.
    void Click(int x, int y)
    {
        Xdo({"windowfocus", "--sync", dialog_});
        InDialog(x, y);
        Xdo({"click", "1"});
    }
    // The program's box answered with the key.
    void AnswerBox(const char* key)
    {
        std::string box;
        ASSERT_TRUE(WaitFor([&] { return !(box = app_test::FindBox(*x_)).empty() || !run_->running(); }))
            << run_->out() << run_->err();
        ASSERT_TRUE(app_test::WaitUntilViewable(*x_, box));
        Xdo({"key", "--window", box, key});
        ASSERT_TRUE(WaitFor([&] { return app_test::FindBox(*x_).empty(); }));
    }
};

TEST_F(InstrumentFilesOnDisplay, TheWallpaperIsChosenByItsNameAndCreatePacksTheResourcesFolder)
{
    ASSERT_NO_FATAL_FAILURE(OpenFromTheHeader());
    Click(kWallpaperNameX, kWallpaperNameY);
    ASSERT_NO_FATAL_FAILURE(
        app_test::AnswerFileDialog(*x_, *run_, "Locate Picture File", (home_.path() / "Pictures" / "wood.png").string()));

    // No folders wanted (the question's default): nothing is made.
    Click(kCreateContainerX, kCreateContainerY);
    ASSERT_NO_FATAL_FAILURE(
        app_test::AnswerFileDialog(*x_, *run_, "Create Resource Container", (home_.path() / "Fresh" / "fresh").string()));
    ASSERT_NO_FATAL_FAILURE(AnswerBox("Return"));
    EXPECT_FALSE(std::filesystem::exists(home_.path() / "Fresh" / "Resources"));
    EXPECT_FALSE(std::filesystem::exists(home_.path() / "Fresh" / "fresh.qzr"));

    // Beside a "Resources" folder the container is packed at once; the report is closed.
    Click(kCreateContainerX, kCreateContainerY);
    ASSERT_NO_FATAL_FAILURE(
        app_test::AnswerFileDialog(*x_, *run_, "Create Resource Container", (home_.path() / "Keys" / "keys").string()));
    ASSERT_NO_FATAL_FAILURE(AnswerBox("Return"));
    EXPECT_TRUE(std::filesystem::is_regular_file(home_.path() / "Keys" / "keys.qzr"));
    ExpectDialogGolden("instrument-options-wallpaper-and-container");

    Click(kClearWallpaperX, kClearWallpaperY);
    ASSERT_NO_FATAL_FAILURE(CloseDialog());
    ASSERT_NO_FATAL_FAILURE(OpenFromTheHeader());
    ExpectDialogGolden("instrument-options-wallpaper-cleared");
}

// The instrument belongs to a library installed as its installer registers
// it, with a copyright, a description and the library's first picture.
class LibraryInfoOnDisplay : public InstrumentOptionsOnDisplay {
protected:
    void PrepareHome(InstrumentSpec& instrument) override
    {
        const std::filesystem::path content = home_.path() / "Libraries" / "Test Keys";
        std::filesystem::create_directories(content / "Info" / "pictures");
        home_.write("Libraries/Test Keys/Info/LibCopyright.txt", "(c) 2026 Test Keys");
        home_.write("Libraries/Test Keys/Info/LibDescription.txt", "Felt piano, recorded close.\nFour layers.");
        ASSERT_TRUE(testing_support::writePng((content / "Info" / "pictures" / "AboutIconLibrary.png").string(),
                                              FourBands(240, 160)));
        ASSERT_TRUE(app_test::StoreProgramSettings(home_.path(), [&](platform::SettingsStore& store, const std::string&) {
            store.set("Software\\Orvelle\\Content", "ts2lib0140", platform::SettingsValue::text("Test Keys"));
            store.set("Software\\Orvelle\\Test Keys", "ContentDir", platform::SettingsValue::text(content.string() + "/"));
            store.set("Software\\Orvelle\\Test Keys", "Visibility", platform::SettingsValue::uint32(3));
        }));
        // "ts2lib0140" registers the coded id 0x140.
        instrument.libraryId = 0x140;
    }
};

// The infos tab of an instrument of that library shows the library's page:
// its name, the instrument's folder (left out of the picture: the home
// differs from run to run), the texts and the picture in its frame. The
// instrument plays as before.
TEST_F(LibraryInfoOnDisplay, TheInfosTabShowsTheLibrarysNameTextsAndPicture)
{
    TypeKeyboardSwitchWord();
    ASSERT_NO_FATAL_FAILURE(OpenFromTheHeader());
    InDialog(kInfosTabX, kInfosTabY);
    Xdo({"click", "1"});
    ExpectDialogGolden("instrument-options-library-infos-page", &kInstrumentFolder);
    ASSERT_NO_FATAL_FAILURE(CloseDialog());
    ASSERT_NO_FATAL_FAILURE(Play(kRate / 4));
    ASSERT_NO_FATAL_FAILURE(PlayNote());
    ASSERT_NO_FATAL_FAILURE(EndRecording());
    const std::vector<std::pair<size_t, size_t>> sounds = app_test::Sounds(recording_->frames);
    ASSERT_EQ(sounds.size(), 1u) << run_->out() << run_->err();
    EXPECT_NEAR(app_test::MeasureSine(*recording_, sounds[0].first + 480, sounds[0].first + 9600).frequency,
                kTonePitch * 0.5, 1.5);
}

} // namespace instrument_options_on_display_tests
