// The "Options" dialog in the running program on a test X server, playing on
// the WAV-file device: the File menu's "Options..." and the header's Options
// button open it on the page shown last, each page button lights itself and
// shows its page, the Audio and MIDI pages show the audio host's own forms,
// the page shown last is opened again after a restart, and the Usage Data
// page gives the user's consent.
#include "app/tests/GoldenWindow.h"
#include "app/tests/ProgramRun.h"
#include "app/tests/ProgramWindows.h"
#include "app/tests/XwdPicture.h"
#include "formats/files/BPath.h"
#include "platform/SettingsStore.h"
#include "platform/SimulatedAudioDriver.h"
#include "testing/PngFile.h"
#include "testing/SharedXvfbServer.h"
#include "testing/UsageTestServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace options_dialog_on_display_tests {

using app_test::ProgramRun;
using app_test::WaitFor;

constexpr const char* kTitle = "Options";
// The File menu's "Options..." row once the menu opened under its title.
constexpr int kOptionsRowY = app_test::kAudioSettingsRowY + 30;
// The header's Options button, in main window coordinates.
constexpr int kHeaderOptionsX = 656;
constexpr int kHeaderOptionsY = 50;
// Dialog coordinates: the page buttons' column, 80 x 21 each, and Close.
constexpr int kButtonLeft = 5;
constexpr int kButtonWidth = 80;
constexpr int kButtonHeight = 21;
constexpr int kCloseX = 548;
constexpr int kCloseY = 287;
constexpr uint32_t kLitColour = 0xFFF0A030u;
// The page shown by each button of the column, top to bottom.
constexpr int kColumn[] = {0, 1, 2, 3, 4, 9, 5, 6, 7, 8};
constexpr int kAudioPage = 7;
constexpr int kMidiPage = 8;

int ButtonTop(int page)
{
    for (int row = 0; row < 10; ++row)
        if (kColumn[row] == page) return 7 + row * 22;
    return -1;
}

class OptionsDialogOnDisplay : public app_test::ProgramOnDisplayTest {
protected:
    void Start()
    {
        run_ = std::make_unique<ProgramRun>(
            home_.path(), std::vector<std::string>{"--device", platform::audio::kWavFileDeviceName},
            ProgramRun::Input::kNone, "options", std::string(), x_->display());
        ASSERT_NO_FATAL_FAILURE(app_test::WaitForMainWindow(*run_, *x_, window_));
    }
    // Ends the program as a user does; its settings are written at exit.
    void Quit()
    {
        EXPECT_EQ(run_->Signal(SIGTERM), 0) << run_->out() << run_->err();
    }
    void WaitForDialog()
    {
        ASSERT_TRUE(WaitFor([&] {
            dialog_ = testing_support::findWindowByTitle(*x_, kTitle);
            return !dialog_.empty() || !run_->running();
        })) << run_->out() << run_->err();
        ASSERT_FALSE(dialog_.empty()) << run_->out() << run_->err();
        Xdo({"windowfocus", "--sync", dialog_});
    }
    void OpenFromTheFileMenu()
    {
        ClickOn(20, 10);
        ClickOn(40, kOptionsRowY);
        ASSERT_NO_FATAL_FAILURE(WaitForDialog());
    }
    void OpenFromTheHeader()
    {
        ClickOn(kHeaderOptionsX, kHeaderOptionsY);
        ASSERT_NO_FATAL_FAILURE(WaitForDialog());
    }
    void InDialog(int x, int y)
    {
        Xdo({"mousemove", "--sync", "--window", dialog_, std::to_string(x), std::to_string(y - 3)});
        Xdo({"mousemove", "--sync", "--window", dialog_, std::to_string(x), std::to_string(y)});
    }
    void PressButton(int page)
    {
        InDialog(kButtonLeft + kButtonWidth / 2, ButtonTop(page) + kButtonHeight / 2);
        Xdo({"click", "1"});
        // Away from the buttons, so that no hover look is in the picture.
        InDialog(300, 290);
    }
    void WaitForClosed()
    {
        ASSERT_TRUE(WaitFor([&] { return testing_support::findWindowByTitle(*x_, kTitle).empty(); }));
        dialog_.clear();
    }
    void CloseButton()
    {
        InDialog(kCloseX, kCloseY);
        Xdo({"click", "1"});
        ASSERT_NO_FATAL_FAILURE(WaitForClosed());
    }
    testing_support::PngImage DialogShot() const
    {
        return app_test::ReadXwd(x_->output({"xwd", "-id", dialog_, "-silent"}));
    }
    // The pages whose button shows lit: its rim and the left of its inside
    // in the lit colour (the text's highlight covers the rest).
    std::vector<int> LitPages(const testing_support::PngImage& shot) const
    {
        std::vector<int> lit;
        for (int page = 0; page < 10; ++page) {
            int count = 0;
            const int top = ButtonTop(page);
            for (int y = top; y < top + kButtonHeight && y < shot.height; ++y)
                for (int x = kButtonLeft; x < kButtonLeft + kButtonWidth && x < shot.width; ++x)
                    count += shot.at(x, y) == kLitColour ? 1 : 0;
            if (count > kButtonWidth) lit.push_back(page);
        }
        return lit;
    }
    // Waits until exactly the page's button shows lit (none for -1).
    void ExpectLit(int page)
    {
        const std::vector<int> expected = page < 0 ? std::vector<int>{} : std::vector<int>{page};
        std::vector<int> lit;
        EXPECT_TRUE(WaitFor([&] {
            lit = LitPages(DialogShot());
            return lit == expected;
        })) << "page " << page << ", lit: " << ::testing::PrintToString(lit);
    }
    void ExpectDialogGolden(const std::string& name)
    {
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        app_test::ExpectWindowMatchesGolden([&] { return DialogShot(); }, name,
                                            std::string(test->test_suite_name()) + "." + test->name());
    }

    std::string dialog_;
};

// A first start opens the Engine page; every button of the column then
// lights itself alone. The Audio and MIDI pages show the host's forms on the
// program's device; the header's button opens the dialog on the page it was
// closed on, and so does the next start.
TEST_F(OptionsDialogOnDisplay, TheMenuAndTheHeaderOpenItOnThePageLastShownWhichTheNextStartKeeps)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(OpenFromTheFileMenu());
    ExpectLit(1);
    for (const int page : kColumn) {
        SCOPED_TRACE(page);
        ASSERT_NO_FATAL_FAILURE(PressButton(page));
        ExpectLit(page);
        if (page == kAudioPage) ExpectDialogGolden("options-audio-page");
    }
    ExpectDialogGolden("options-midi-page");
    ASSERT_NO_FATAL_FAILURE(CloseButton());

    ASSERT_NO_FATAL_FAILURE(OpenFromTheHeader());
    ExpectDialogGolden("options-midi-page");
    // The shown page's button pressed again keeps it lit and its page.
    ASSERT_NO_FATAL_FAILURE(PressButton(kMidiPage));
    ExpectDialogGolden("options-midi-page");
    ASSERT_NO_FATAL_FAILURE(PressButton(kAudioPage));
    ExpectLit(kAudioPage);
    Xdo({"key", "Escape"});
    ASSERT_NO_FATAL_FAILURE(WaitForClosed());
    EXPECT_TRUE(run_->running());
    ASSERT_NO_FATAL_FAILURE(Quit());
    EXPECT_EQ(app_test::StoredProgramNumber(home_.path(), "idxCurOptionPane"), uint64_t(kAudioPage));

    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(OpenFromTheHeader());
    ExpectDialogGolden("options-audio-page");
    ASSERT_NO_FATAL_FAILURE(CloseButton());
    ASSERT_NO_FATAL_FAILURE(Quit());
}

struct Place {
    int x = 0;
    int y = 0;
};

// Where `window` lies on `under`'s client area.
Place Offset(const testing_support::XvfbServer& x, const std::string& window, const std::string& under)
{
    return {app_test::WindowInfoValue(x, window, "Absolute upper-left X:") -
                app_test::WindowInfoValue(x, under, "Absolute upper-left X:"),
            app_test::WindowInfoValue(x, window, "Absolute upper-left Y:") -
                app_test::WindowInfoValue(x, under, "Absolute upper-left Y:")};
}

// The pixels of `after` that differ from `before` within the rectangle a
// closed window covered: what of its picture stayed.
size_t LeftOver(const testing_support::PngImage& before, const testing_support::PngImage& after, Place at,
                int width, int height)
{
    if (before.width != after.width || before.height != after.height) return size_t(width) * size_t(height);
    size_t left = 0;
    for (int y = std::max(at.y, 0); y < std::min(at.y + height, after.height); ++y)
        for (int x = std::max(at.x, 0); x < std::min(at.x + width, after.width); ++x)
            left += after.at(x, y) != before.at(x, y) ? 1 : 0;
    return left;
}

// A window closed over the main window (the Options dialog) and over the
// Options dialog (the notice that a change needs a restart): each window
// under it draws again what lay there, and no pixel of the closed one stays.
TEST_F(OptionsDialogOnDisplay, AWindowClosedOverTheMainWindowOrTheDialogLeavesNoPixelOfItsPicture)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    // The pointer on a spot without a hover look, for both pictures.
    const auto rest = [&] { PointTo(4, 400); };
    rest();
    const testing_support::PngImage main = app_test::SettledShot([&] { return WindowShot(); });
    ASSERT_NO_FATAL_FAILURE(OpenFromTheHeader());
    const testing_support::PngImage options = app_test::SettledShot([&] { return DialogShot(); });
    const Place optionsAt = Offset(*x_, dialog_, window_);

    // The notice comes over the Engine page; the page's volume buttons it
    // does not cover show the new choice.
    ASSERT_NO_FATAL_FAILURE(PressButton(1));
    const testing_support::PngImage page = app_test::SettledShot([&] { return DialogShot(); });
    InDialog(88 + 462, 7 + 17);
    Xdo({"click", "1"});
    InDialog(300, 290);
    std::string box;
    ASSERT_TRUE(WaitFor([&] { return !(box = app_test::FindBox(*x_)).empty() || !run_->running(); }));
    // Read while it shows: the program answers nothing until it is closed.
    const Place boxAt = Offset(*x_, box, dialog_);
    const int boxWidth = app_test::WindowInfoValue(*x_, box, "Width:");
    const int boxHeight = app_test::WindowInfoValue(*x_, box, "Height:");
    ASSERT_GT(boxWidth, 0);
    Xdo({"windowfocus", "--sync", box});
    Xdo({"key", "Return"});
    ASSERT_TRUE(WaitFor([&] { return app_test::FindBox(*x_).empty(); }));
    Xdo({"windowfocus", "--sync", dialog_});
    testing_support::PngImage shot;
    EXPECT_TRUE(WaitFor([&] { return LeftOver(page, shot = DialogShot(), boxAt, boxWidth, boxHeight) == 0; }))
        << LeftOver(page, shot, boxAt, boxWidth, boxHeight) << " pixels of the notice stayed on the dialog";

    ASSERT_NO_FATAL_FAILURE(CloseButton());
    rest();
    EXPECT_TRUE(WaitFor([&] {
        return LeftOver(main, shot = WindowShot(), optionsAt, options.width, options.height) == 0;
    })) << LeftOver(main, shot, optionsAt, options.width, options.height)
        << " pixels of the dialog stayed on the main window";
    ASSERT_NO_FATAL_FAILURE(Quit());
}

// A stored page the dialog does not have (an edited settings file) shows the
// Engine page with no button lit, until a button is pressed.
TEST_F(OptionsDialogOnDisplay, AStoredPageOutsideTheTableShowsTheEnginePageWithNoButtonLit)
{
    ASSERT_TRUE(app_test::StoreProgramSettings(home_.path(), [](platform::SettingsStore& store, const std::string& key) {
        store.set(key, "idxCurOptionPane", platform::SettingsValue::uint32(42));
    }));
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(OpenFromTheHeader());
    ExpectLit(-1);
    ASSERT_NO_FATAL_FAILURE(PressButton(kMidiPage));
    ExpectLit(kMidiPage);
    ExpectDialogGolden("options-midi-page");
    ASSERT_NO_FATAL_FAILURE(CloseButton());
    ASSERT_NO_FATAL_FAILURE(Quit());
    EXPECT_EQ(app_test::StoredProgramNumber(home_.path(), "idxCurOptionPane"), uint64_t(kMidiPage));
}

// Undo starts off; the Handling page's "Enable undo" switches it on, and
// the setting stored at exit says so.
TEST_F(OptionsDialogOnDisplay, TheHandlingPagesEnableUndoSwitchesUndoOn)
{
    constexpr int kHandlingPage = 2;
    // The switch in dialog coordinates: the page lies at 88, 7.
    constexpr int kEnableUndoX = 106;
    constexpr int kEnableUndoY = 159;
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(OpenFromTheFileMenu());
    ASSERT_NO_FATAL_FAILURE(PressButton(kHandlingPage));
    ExpectLit(kHandlingPage);
    ExpectDialogGolden("options-handling-page");
    InDialog(kEnableUndoX, kEnableUndoY);
    Xdo({"click", "1"});
    InDialog(300, 290);
    ExpectDialogGolden("options-handling-undo-on");
    ASSERT_NO_FATAL_FAILURE(CloseButton());
    ASSERT_NO_FATAL_FAILURE(Quit());
    EXPECT_EQ(app_test::StoredProgramNumber(home_.path(), "disableUndo"), uint64_t(0));
}

// Each settings page from the File menu's dialog: a click on a control
// changes its setting at once, which the settings stored at exit say.
class OptionsPagesOnDisplay : public OptionsDialogOnDisplay {
protected:
    // A control of the shown page, in page coordinates.
    void ClickPage(int x, int y)
    {
        InDialog(kPageLeft + x, kPageTop + y);
        Xdo({"click", "1"});
        InDialog(300, 290);
    }
    // An open menu's row, in page coordinates: the menu follows the pointer
    // once it has moved a few pixels over it.
    void ChooseInMenu(int x, int y)
    {
        for (int over = y - 12; over <= y; over += 4) InDialog(kPageLeft + x, kPageTop + over);
        Xdo({"click", "1"});
        InDialog(300, 290);
    }
    // The restart notice the change asks for, answered with its OK.
    void AnswerTheNotice()
    {
        std::string box;
        ASSERT_TRUE(WaitFor([&] { return !(box = app_test::FindBox(*x_)).empty() || !run_->running(); }))
            << run_->out() << run_->err();
        Xdo({"windowfocus", "--sync", box});
        Xdo({"key", "Return"});
        ASSERT_TRUE(WaitFor([&] { return app_test::FindBox(*x_).empty(); })) << "the notice stayed";
        Xdo({"windowfocus", "--sync", dialog_});
    }
    // Paths every machine has, so that the pictures show the same fields.
    void StoreFixedPaths()
    {
        const std::string usr = BPath::FromFileSystemPath("/usr").GetPersistentText().c_str();
        ASSERT_TRUE(app_test::StoreProgramSettings(home_.path(), [&](platform::SettingsStore& store, const std::string& key) {
            store.set(key, "volatileSamplesPath", platform::SettingsValue::text(usr));
            store.set(key, "defaultSampleBasePath", platform::SettingsValue::text(usr));
            // A count every test machine offers, for the same caption.
            store.set(key, "numCPUs", platform::SettingsValue::uint32(2));
        }));
    }
    std::string StoredText(const char* name) const
    {
        platform::SettingsStore store((home_.path() / "config" / "Orvelle" / "registry" / "user.settings").string());
        store.load();
        const platform::SettingsValue* value = store.find("Software\\Orvelle\\Tessaro Application", name);
        return value != nullptr && value->type == platform::SettingsValueType::kString ? value->bytes : "<none>";
    }
    std::optional<uint64_t> Stored(const char* name) const { return app_test::StoredProgramNumber(home_.path(), name); }

    static constexpr int kPageLeft = 88;
    static constexpr int kPageTop = 7;
};

TEST_F(OptionsPagesOnDisplay, TheInterfaceHandlingAndLoadImportPagesWriteTheirSettings)
{
    ASSERT_NO_FATAL_FAILURE(StoreFixedPaths());
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(OpenFromTheFileMenu());
    ASSERT_NO_FATAL_FAILURE(PressButton(0));
    ExpectDialogGolden("options-interface-page");
    // "Show mapping and keyswitches on keyboard" off.
    ClickPage(18, 42);
    // The language menu, and "Deutsch" in it: stored at once, in force after a restart.
    ClickPage(380, 89);
    ExpectDialogGolden("options-interface-language-menu");
    ChooseInMenu(380, 123);
    ASSERT_NO_FATAL_FAILURE(AnswerTheNotice());
    EXPECT_EQ(StoredText("Locale"), "de");
    ExpectDialogGolden("options-interface-changed");

    ASSERT_NO_FATAL_FAILURE(PressButton(2));
    // "Browser: Show files before folders" off, solo mode "Latch".
    ClickPage(18, 82);
    ClickPage(435, 37);
    // The channel menu open over the page.
    ClickPage(365, 126);
    ExpectDialogGolden("options-handling-channel-menu");
    Xdo({"key", "Escape"});
    ExpectDialogGolden("options-handling-changed");

    ASSERT_NO_FATAL_FAILURE(PressButton(3));
    // "Convert 3rd party samples (e.g. REX files) to WAV when saving" off.
    ClickPage(18, 60);
    ExpectDialogGolden("options-loadimport-changed");
    ASSERT_NO_FATAL_FAILURE(CloseButton());
    ASSERT_NO_FATAL_FAILURE(Quit());
    EXPECT_EQ(Stored("showMappingOnMasterKB"), uint64_t(0));
    EXPECT_EQ(Stored("showFilesBeforeFoldersInBrowser"), uint64_t(0));
    EXPECT_EQ(Stored("soloMode"), uint64_t(1));
    EXPECT_EQ(Stored("reWriteWAV"), uint64_t(0));
}

// The Engine page's "0dB" asks for a restart; the DFD page's slider dragged
// to its right end with the override on shows and stores the largest size;
// the consent to usage data is in the settings file the moment it is given.
TEST_F(OptionsPagesOnDisplay, TheEngineDFDAndUsageDataPagesWriteTheirSettings)
{
    ASSERT_NO_FATAL_FAILURE(StoreFixedPaths());
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(OpenFromTheFileMenu());
    ASSERT_NO_FATAL_FAILURE(PressButton(1));
    ExpectDialogGolden("options-engine-page");
    ClickPage(462, 17);
    ASSERT_NO_FATAL_FAILURE(AnswerTheNotice());
    ExpectDialogGolden("options-engine-0db");

    ASSERT_NO_FATAL_FAILURE(PressButton(5));
    ExpectDialogGolden("options-dfd-page");
    ClickPage(258, 42);
    // From the handle at 60 kB to beyond the slider's right end.
    InDialog(kPageLeft + 86, kPageTop + 67);
    Xdo({"mousedown", "1"});
    InDialog(kPageLeft + 200, kPageTop + 67);
    InDialog(kPageLeft + 400, kPageTop + 67);
    Xdo({"mouseup", "1"});
    InDialog(300, 290);
    ExpectDialogGolden("options-dfd-largest");

    ASSERT_NO_FATAL_FAILURE(PressButton(6));
    ExpectDialogGolden("options-usagedata-page");
    ClickPage(18, 144);
    ExpectDialogGolden("options-usagedata-yes");
    EXPECT_EQ(Stored("zelk-allow-transfer"), uint64_t(1));
    ASSERT_NO_FATAL_FAILURE(CloseButton());
    ASSERT_NO_FATAL_FAILURE(Quit());
    EXPECT_EQ(Stored("defaultVolume"), uint64_t(0));
    EXPECT_EQ(Stored("overrideInstDFD"), uint64_t(1));
    EXPECT_EQ(Stored("overrideInstPreloadSize"), uint64_t(245760));
}

// A click on a library's row flips its tick and the library's state in the
// settings file at once; a second click brings both back.
TEST_F(OptionsPagesOnDisplay, TheLibrariesPagesTickFlipsTheLibraryAtOnce)
{
    // Two installed libraries the browser lists, their content folders empty.
    for (const auto& library : {std::pair{"ts2lib0141", "Test Pads"}, std::pair{"ts2lib0140", "Test Keys"}}) {
        const std::string value = library.first;
        const std::string name = library.second;
        const std::filesystem::path content = home_.path() / "Libraries" / name;
        std::filesystem::create_directories(content);
        ASSERT_TRUE(app_test::StoreProgramSettings(home_.path(), [&](platform::SettingsStore& store, const std::string&) {
            store.set("Software\\Orvelle\\Content", value, platform::SettingsValue::text(name));
            const std::string key = std::string("Software\\Orvelle\\") + name;
            store.set(key, "ContentDir", platform::SettingsValue::text(content.string() + "/"));
            store.set(key, "Visibility", platform::SettingsValue::uint32(3));
        }));
    }
    const auto removed = [&] {
        platform::SettingsStore store((home_.path() / "config" / "Orvelle" / "registry" / "user.settings").string());
        store.load();
        const platform::SettingsValue* value = store.find("Software\\Orvelle\\Test Keys", "UserRemoved");
        return value != nullptr ? int64_t(value->number) : int64_t(-1);
    };
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(OpenFromTheFileMenu());
    ASSERT_NO_FATAL_FAILURE(PressButton(9));
    ExpectDialogGolden("options-libraries-page");
    // The first row is "Test Keys".
    ClickPage(60, 80);
    ExpectDialogGolden("options-libraries-unticked");
    EXPECT_EQ(removed(), 1);
    ClickPage(60, 80);
    ExpectDialogGolden("options-libraries-ticked-again");
    EXPECT_EQ(removed(), 0);
    ASSERT_NO_FATAL_FAILURE(CloseButton());
    ASSERT_NO_FATAL_FAILURE(Quit());
}

// Without the user's choice nothing leaves: the Usage Data page shows "No";
// "Yes" stores the consent, and the events waiting since the start reach the
// usage-data service.
TEST_F(OptionsDialogOnDisplay, TheUsageDataPagesYesSendsWhatWaitedAndIsStored)
{
    constexpr int kUsageDataPage = 6;
    // The "Yes" switch in dialog coordinates: the page lies at 88, 7.
    constexpr int kConsentOnX = 106;
    constexpr int kConsentOnY = 151;
    testing_support::UsageTestServer server(home_.path() / "service");
    ASSERT_TRUE(app_test::StoreProgramSettings(home_.path(), [&](platform::SettingsStore& store, const std::string&) {
        store.set("Software\\Orvelle\\Shared", "zelk-configuration-url",
                  platform::SettingsValue::text(server.url("/tracking.cfg")));
    }));
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(OpenFromTheFileMenu());
    ASSERT_NO_FATAL_FAILURE(PressButton(kUsageDataPage));
    ExpectLit(kUsageDataPage);
    ExpectDialogGolden("options-usagedata-page");
    EXPECT_TRUE(server.requests().empty());
    InDialog(kConsentOnX, kConsentOnY);
    Xdo({"click", "1"});
    InDialog(300, 290);
    ExpectDialogGolden("options-usagedata-yes");
    // The configuration, the alias, then the start event that waited.
    ASSERT_TRUE(server.waitForRequests(4)) << run_->err();
    const testing_support::UsageRequest posted = server.requests().back();
    EXPECT_NE(testing_support::decodeUploadBody(posted.body).find("\"event\":\"Application start\""), std::string::npos);
    ASSERT_NO_FATAL_FAILURE(CloseButton());
    ASSERT_NO_FATAL_FAILURE(Quit());
    EXPECT_EQ(app_test::StoredProgramNumber(home_.path(), "zelk-allow-transfer"), uint64_t(1));
}

} // namespace options_dialog_on_display_tests
