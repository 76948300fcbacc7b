// A saved audio device that is not there, on a display: the program asks in
// its audio and MIDI settings dialog, built from its compiled-in forms,
// before it falls back on a device of its own choosing. Where to click comes
// from the forms' sources.
#include "app/tests/GoldenWindow.h"
#include "app/tests/ProgramRun.h"
#include "app/tests/ProgramWindows.h"
#include "app/tests/ResourceFormSource.h"
#include "app/tests/XwdPicture.h"
#include "testing/BesideProgram.h"
#include "testing/JackTestClient.h"
#include "testing/JackTestServer.h"
#include "testing/PngFile.h"
#include "testing/SharedXvfbServer.h"
#include "testing/TempFolder.h"
#include "testing/XCloseRequest.h"

#include <gtest/gtest.h>

#include <jack/jack.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

namespace settings_dialog_on_display_tests {

using app_test::ProgramRun;
using app_test::Eventually;
using app_test::SourceForm;
using app_test::WaitFor;

constexpr const char* kTitle = "Audio and MIDI Settings";
constexpr const char* kWavDevice = "WAV File Audio Device";
constexpr const char* kSavedDevice = "ASIO No Such Audio Device";
constexpr int kMainFormId = 5000;
constexpr int kAudioFormId = 5001;
constexpr int kPagesId = 3;
constexpr int kOkId = 4;
constexpr int kCancelId = 5;
constexpr int kMidiTabId = 104;
constexpr int kDriverMenuId = 1;
constexpr int kDeviceMenuId = 4;
constexpr int kListFormId = 5008;
constexpr int kListId = 1;
constexpr int kOutputsId = 117;
constexpr int kClockOutId = 118;
// The MIDI page's list: its first column's width, and the heights of its
// header and of a row in the list's fonts.
constexpr int kNameColumnWidth = 365;
constexpr int kHeaderHeight = 13;
constexpr int kRowHeight = 19;

// Settings of an earlier run that name a device no driver lists.
void PrepareHome(const std::filesystem::path& home)
{
    ASSERT_TRUE(app_test::SaveEarlierRunSettings(home, {{"AB2 AudioDevice", "ASIO No Such Audio Device"}}));
}

// What `--list-devices` prints for this home.
std::string DeviceListing(const std::filesystem::path& home, const std::string& name, const std::string& jack = {})
{
    ProgramRun list(home, {"--list-devices"}, ProgramRun::Input::kNone, name, jack);
    // A listing still running at the limit says where it stands.
    EXPECT_EQ(list.Wait(), 0) << list.err() << (list.running() ? list.Stacks() : std::string());
    return list.out();
}

// The listing's lines under `heading` that contain `part`.
std::vector<std::string> ListedLines(const std::string& listing, const std::string& heading, const std::string& part)
{
    std::vector<std::string> lines;
    std::istringstream in(listing);
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line[0] != ' ')
            inside = line.rfind(heading, 0) == 0;
        else if (inside && line.find(part) != std::string::npos)
            lines.push_back(line);
    }
    return lines;
}

// The drivers the listing names, each once, in its order: as the driver menu lists them.
std::vector<std::string> ListedDrivers(const std::string& listing)
{
    std::vector<std::string> drivers;
    for (const std::string& line : ListedLines(listing, "Audio devices", "  [driver \"")) {
        const size_t at = line.find("  [driver \"") + 11;
        const std::string driver = line.substr(at, line.find('"', at) - at);
        if (std::find(drivers.begin(), drivers.end(), driver) == drivers.end())
            drivers.push_back(driver);
    }
    return drivers;
}

// The band of rows at column `x`, from `from` down, where `open` differs from
// `closed`: where a menu opened.
struct ChangedBand {
    int top = 0;
    int bottom = 0;
};
ChangedBand FindChangedBand(const testing_support::PngImage& closed, const testing_support::PngImage& open, int x,
                            int from)
{
    ChangedBand band;
    if (open.width != closed.width || open.height != closed.height)
        return band;
    const auto changed = [&](int y) {
        const size_t at = size_t(y) * size_t(open.width) + size_t(x);
        return open.pixels[at] != closed.pixels[at];
    };
    int y = from;
    while (y < open.height && !changed(y))
        ++y;
    band.top = y;
    while (y < open.height && changed(y))
        ++y;
    band.bottom = y;
    return band;
}

// From the first to the last row at column `x`, from `from` down, where
// `open` differs from `closed`: a menu that opened, also over parts of the
// colour of its own background.
ChangedBand FindChangedSpan(const testing_support::PngImage& closed, const testing_support::PngImage& open, int x,
                            int from)
{
    ChangedBand span = FindChangedBand(closed, open, x, from);
    for (int y = span.bottom; y < open.height; ++y)
        if (open.pixels[size_t(y) * size_t(open.width) + size_t(x)] !=
            closed.pixels[size_t(y) * size_t(open.width) + size_t(x)])
            span.bottom = y + 1;
    return span;
}

// Item `item` of the `items` the Audio page's menu `id` holds, chosen as a
// user does: the items are where the open menu changed the dialog's picture,
// one below the other.
void ChooseFromAudioPageMenu(const SourceForm& main, const SourceForm& audio,
                             const std::function<testing_support::PngImage()>& shoot,
                             const std::function<void(int, int)>& click, int id, int item, int items)
{
    const testing_support::PngImage closed = shoot();
    const SourceForm::Control& pages = main.controls.at(kPagesId);
    const SourceForm::Control& button = audio.controls.at(id);
    click(pages.left + button.centreX(), pages.top + button.centreY());
    const int x = pages.left + button.left + 4;
    ChangedBand band;
    ASSERT_TRUE(WaitFor([&] {
        band = FindChangedSpan(closed, shoot(), x, pages.top + button.bottom);
        return band.bottom - band.top > items * 8;
    })) << "the menu does not open";
    click(x + 10, band.top + (2 * item + 1) * (band.bottom - band.top) / (2 * items));
}

class SettingsDialogOnDisplay : public ::testing::Test {
protected:
    void SetUp() override { Start({}); }
    // The program on the test's display, on the Jack server named, or none.
    void Start(const std::string& jack)
    {
        std::string reason;
        x_ = testing_support::sharedXvfbServer(reason);
        if (x_ == nullptr)
            GTEST_SKIP() << reason;
        const std::string resources = testing_support::besideProgramText(TESSARO_APP_RESOURCES);
        main_ = SourceForm::Read(resources + "/settings.txt", kMainFormId);
        audio_ = SourceForm::Read(resources + "/settingsaudio.txt", kAudioFormId);
        for (const int id : {kPagesId, kOkId, kCancelId, kMidiTabId})
            ASSERT_EQ(main_.controls.count(id), 1u) << "control " << id << " of form " << kMainFormId;
        ASSERT_EQ(audio_.controls.count(kDeviceMenuId), 1u);
        ASSERT_EQ(audio_.controls.count(kDriverMenuId), 1u);

        PrepareHome(home_.path());
        listing_ = DeviceListing(home_.path(), "list", jack);
        const std::string& listing = listing_;
        audioDevices_ = ListedLines(listing, "Audio devices", "  [driver ").size();
        midiInputs_ = ListedLines(listing, "MIDI devices", "  input \"").size();
        ASSERT_GT(audioDevices_, 0u) << listing;
        run_ = std::make_unique<ProgramRun>(home_.path(), std::vector<std::string>{}, ProgramRun::Input::kNone,
                                            "display", jack, x_->display());
        ASSERT_TRUE(run_->started());
        ASSERT_TRUE(WaitFor([&] {
            dialog_ = testing_support::findWindowByTitle(*x_, kTitle);
            return !dialog_.empty() || !run_->running();
        }));
        ASSERT_FALSE(dialog_.empty()) << run_->out() << run_->Stacks();
        EXPECT_EQ(run_->out().find("Ctrl-C quits"), std::string::npos) << "plays before the dialog is answered";
        // A click before the dialog is shown and painted is lost.
        ASSERT_TRUE(app_test::WaitUntilViewable(*x_, dialog_));
        app_test::SettledShot([&] { return Shot(); });
    }
    void TearDown() override
    {
        if (run_ && run_->running())
            run_->Signal(SIGTERM);
    }

    testing_support::PngImage Shot() const { return app_test::ReadXwd(x_->output({"xwd", "-id", dialog_, "-silent"})); }
    void Click(int x, int y)
    {
        ASSERT_EQ(x_->run({"xdotool", "mousemove", "--window", dialog_, std::to_string(x), std::to_string(y), "click",
                           "1"}),
                  0);
    }
    void ClickMain(int id) { Click(main_.controls[id].centreX(), main_.controls[id].centreY()); }
    // A control of the Audio page, which the stack shows at its own place.
    void ClickAudio(int id)
    {
        const SourceForm::Control& pages = main_.controls[kPagesId];
        Click(pages.left + audio_.controls[id].centreX(), pages.top + audio_.controls[id].centreY());
    }
    void ChooseFromAudioMenu(int id, int item, int items)
    {
        ChooseFromAudioPageMenu(main_, audio_, [&] { return Shot(); }, [&](int x, int y) { Click(x, y); }, id, item,
                                items);
    }
    // The MIDI page's first row's status menu: for an input "Off", a
    // separator and the instrument's four ports (item 0 "Off", 2 to 5 the
    // ports), for an output "Off" and "On".
    void ChooseStatus(int item, int items = 5, bool separated = true)
    {
        const SourceForm list = SourceForm::Read(
            testing_support::besideProgramText(TESSARO_APP_RESOURCES) + "/settingslist.txt", kListFormId);
        ASSERT_EQ(list.controls.count(kListId), 1u);
        const SourceForm::Control& pages = main_.controls[kPagesId];
        const SourceForm::Control& cells = list.controls.at(kListId);
        const testing_support::PngImage closed = Shot();
        const int x = pages.left + cells.left + kNameColumnWidth + 8;
        const int headerBottom = pages.top + cells.top + kHeaderHeight;
        Click(x, headerBottom + kRowHeight / 2);
        ChangedBand band;
        ASSERT_TRUE(WaitFor([&] {
            band = FindChangedBand(closed, Shot(), x, headerBottom + kRowHeight);
            return band.bottom - band.top > items * 8;
        })) << "the status menu does not open";
        // Frame and margins 9 rows, the separator 3, the items alike.
        const int separator = separated ? 3 : 0;
        const int itemHeight = (band.bottom - band.top - 9 - separator) / items;
        const int top = band.top + 4 +
                        (item == 0 ? 0 : separated ? itemHeight + separator + (item - 2) * itemHeight : item * itemHeight);
        Click(x + 4, top + itemHeight / 2);
        ASSERT_TRUE(WaitFor([&] { return FindChangedBand(closed, Shot(), x, band.top + 1).top >= band.bottom; }))
            << "the status menu stays open";
    }
    // The dialog gone, the program playing on `device`.
    void ExpectPlayingOn(const std::string& device)
    {
        ASSERT_TRUE(run_->WaitForOutput("Ctrl-C quits")) << run_->out() << run_->Stacks();
        EXPECT_TRUE(testing_support::findWindowByTitle(*x_, kTitle).empty());
        EXPECT_NE(run_->out().find("playing on " + device), std::string::npos) << run_->out();
    }
    // The device the program plays on, from its own words.
    std::string PlayingOn() const
    {
        const std::string out = run_->out();
        const size_t at = out.find("playing on ");
        if (at == std::string::npos)
            return {};
        const size_t end = out.find(" (", at);
        return out.substr(at + 11, end - at - 11);
    }
    // The listing's line for the saved audio device while the program plays
    // (it saves what it plays on when it quits), then the program ended.
    std::vector<std::string> SavedAudioDevices()
    {
        const std::vector<std::string> saved =
            ListedLines(DeviceListing(home_.path(), "list-after"), "Audio devices", "(saved");
        EXPECT_EQ(run_->Signal(SIGTERM), 0) << run_->out();
        return saved;
    }

    void ExpectPicture(const std::string& name, const std::string& test)
    {
        const testing_support::PngImage shot =
            app_test::ExpectWindowMatchesGolden([&] { return Shot(); }, name, "SettingsDialogOnDisplay." + test);
        EXPECT_EQ(shot.width, main_.width) << "the dialog takes the form's size";
        EXPECT_EQ(shot.height, main_.height) << "the dialog takes the form's size";
    }

    testing_support::XvfbServer* x_ = nullptr;
    testing_support::TempFolder home_;
    SourceForm main_;
    SourceForm audio_;
    size_t audioDevices_ = 0;
    size_t midiInputs_ = 0;
    std::string listing_;
    std::unique_ptr<ProgramRun> run_;
    std::string dialog_;
};

// The Audio page first, on the device the page opened; the MIDI tab brings
// the MIDI page with the inputs the host found.
TEST_F(SettingsDialogOnDisplay, TheTabsSwitchBetweenTheAudioAndTheMidiPage)
{
    ExpectPicture("settings-dialog-audio-" + std::to_string(audioDevices_) + "-devices", "TheTabsSwitch*");
    ClickMain(kMidiTabId);
    ExpectPicture("settings-dialog-midi-" + std::to_string(midiInputs_) + "-inputs", "TheTabsSwitch*");
}

class SettingsDialogOnJack : public SettingsDialogOnDisplay {
protected:
    void SetUp() override
    {
        testing_support::JackTestServer* server = testing_support::JackTestServer::shared();
        if (server == nullptr)
            GTEST_SKIP() << "no Jack server: " << testing_support::JackTestServer::reason();
        ears_ = std::make_unique<testing_support::JackTestClient>("dialog-ears", 0.0);
        ASSERT_FALSE(ears_->addMidiIn("midi_in").empty());
        ASSERT_TRUE(ears_->activate());
        jack_ = server->name();
        Start(jack_);
    }
    // A receiver the MIDI page lists with the outputs.
    std::unique_ptr<testing_support::JackTestClient> ears_;
    std::string jack_;
};

// The MIDI page lists the MIDI inputs the host finds: here the program's own
// port on the Jack server.
TEST_F(SettingsDialogOnJack, TheMidiPageListsTheHostsMidiInputs)
{
    ASSERT_GT(midiInputs_, 0u) << listing_;
    ClickMain(kMidiTabId);
    ExpectPicture("settings-dialog-midi-jack-" + std::to_string(midiInputs_) + "-inputs", "TheMidiPageLists*");
}

// The MIDI page's first row, the program's own Jack input, runs on Port A.
// Port B from its status menu moves it there; "Off" from it stops it.
TEST_F(SettingsDialogOnJack, TheStatusMenuMovesTheInputToPortBAndSwitchesItOff)
{
    ASSERT_GT(midiInputs_, 0u) << listing_;
    ClickMain(kMidiTabId);
    ExpectPicture("settings-dialog-midi-jack-" + std::to_string(midiInputs_) + "-inputs", "TheStatusMenu*");
    ChooseStatus(3);
    ExpectPicture("settings-dialog-midi-jack-port-b", "TheStatusMenu*");
    ChooseStatus(0);
    ExpectPicture("settings-dialog-midi-jack-off", "TheStatusMenu*");
}

// With the outputs, a Jack client's port switched on from its status menu
// ("Off", "On") and the MIDI clock switch turned on: after OK the port gets
// MIDI clock, and both are saved.
TEST_F(SettingsDialogOnJack, OkKeepsTheMidiOutputAndClockOutChosenOnTheMidiPage)
{
    const SourceForm list =
        SourceForm::Read(testing_support::besideProgramText(TESSARO_APP_RESOURCES) + "/settingslist.txt", kListFormId);
    ASSERT_EQ(list.controls.count(kOutputsId), 1u);
    ASSERT_EQ(list.controls.count(kClockOutId), 1u);
    const SourceForm::Control& pages = main_.controls[kPagesId];
    const auto clickList = [&](int id) {
        Click(pages.left + list.controls.at(id).centreX(), pages.top + list.controls.at(id).centreY());
    };
    ClickMain(kMidiTabId);
    clickList(kOutputsId);
    ExpectPicture("settings-dialog-midi-jack-output-off", "OkKeepsTheMidiOutput*");
    ChooseStatus(1, 2, false);
    clickList(kClockOutId);
    ExpectPicture("settings-dialog-midi-jack-output-clock-out", "OkKeepsTheMidiOutput*");
    ClickMain(kOkId);
    ASSERT_TRUE(run_->WaitForOutput("Ctrl-C quits")) << run_->out();
    ASSERT_TRUE(Eventually([&] {
        const auto received = ears_->received();
        return std::count_if(received.begin(), received.end(),
                             [](const auto& event) { return !event.bytes.empty() && event.bytes[0] == 0xF8; }) >= 24;
    })) << "no MIDI clock reaches the output";
    const std::string listing = DeviceListing(home_.path(), "list-after", jack_);
    EXPECT_FALSE(ListedLines(listing, "MIDI devices", "output \"dialog-ears:midi_in\" (saved)").empty()) << listing;
    EXPECT_EQ(run_->Signal(SIGTERM), 0) << run_->out();
    platform::SettingsStore store((home_.path() / "config" / "Orvelle" / "registry" / "user.settings").string());
    store.load();
    const platform::SettingsValue* clockOut = store.find("Software\\Orvelle\\Tessaro Application", "midiClockOut");
    ASSERT_NE(clockOut, nullptr);
    EXPECT_EQ(clockOut->number, 1u);
}

// The driver menu names each driver as it is on this system ("Null", "WAV
// file", "Jack"), and the device menu holds the devices of the one shown.
TEST_F(SettingsDialogOnDisplay, TheDriverMenuNamesTheDriversAndTheDeviceMenuTheirDevices)
{
    const std::string drivers = std::to_string(ListedDrivers(listing_).size());
    ExpectPicture("settings-dialog-audio-" + std::to_string(audioDevices_) + "-devices", "TheDriverMenu*");
    ClickAudio(kDriverMenuId);
    ExpectPicture("settings-dialog-driver-menu-" + drivers + "-drivers", "TheDriverMenu*");
    ASSERT_EQ(x_->run({"xdotool", "windowfocus", "--sync", dialog_}), 0);
    ASSERT_EQ(x_->run({"xdotool", "key", "Escape"}), 0);
    ExpectPicture("settings-dialog-audio-" + std::to_string(audioDevices_) + "-devices", "TheDriverMenu*");
    ClickAudio(kDeviceMenuId);
    ExpectPicture("settings-dialog-device-menu-null", "TheDriverMenu*");
}

TEST_F(SettingsDialogOnJack, TheDriverMenuNamesJackBesideTheProgramsOwnDevices)
{
    ClickAudio(kDriverMenuId);
    ExpectPicture("settings-dialog-driver-menu-jack-" + std::to_string(ListedDrivers(listing_).size()) + "-drivers",
                  "TheDriverMenuNamesJack*");
}

// A driver chosen from the menu opens its device, and OK keeps it.
TEST_F(SettingsDialogOnDisplay, ADriverChosenFromTheMenuOpensTheDeviceOkSaves)
{
    const std::vector<std::string> drivers = ListedDrivers(listing_);
    const auto wav = std::find(drivers.begin(), drivers.end(), "WAV file");
    ASSERT_NE(wav, drivers.end()) << listing_;
    ExpectPicture("settings-dialog-audio-" + std::to_string(audioDevices_) + "-devices", "ADriverChosen*");
    ChooseFromAudioMenu(kDriverMenuId, int(wav - drivers.begin()), int(drivers.size()));
    ClickMain(kOkId);
    ExpectPlayingOn(kWavDevice);
    const std::vector<std::string> saved = SavedAudioDevices();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].rfind(std::string("  ") + kWavDevice + "  [driver \"WAV file\"", 0), 0u) << saved[0];
}

// The page opens a device of its own when the saved one is absent: OK keeps
// it, saved as `--device` saves it.
TEST_F(SettingsDialogOnDisplay, OkKeepsAndSavesTheDeviceThePageOpened)
{
    ExpectPicture("settings-dialog-audio-" + std::to_string(audioDevices_) + "-devices", "OkKeeps*");
    ClickMain(kOkId);
    ASSERT_TRUE(run_->WaitForOutput("Ctrl-C quits")) << run_->out();
    const std::string device = PlayingOn();
    ASSERT_FALSE(device.empty()) << run_->out();
    const std::vector<std::string> saved = SavedAudioDevices();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].rfind("  " + device + "  [driver ", 0), 0u) << saved[0];
    EXPECT_NE(saved[0].find("(saved)"), std::string::npos) << saved[0];
}

// Nothing saved: the absent device stays the saved one, and the program goes
// on with its own choice.
TEST_F(SettingsDialogOnDisplay, CancelStoresNothing)
{
    ExpectPicture("settings-dialog-audio-" + std::to_string(audioDevices_) + "-devices", "CancelStores*");
    ClickMain(kCancelId);
    ExpectPlayingOn(kWavDevice);
    const std::vector<std::string> saved = SavedAudioDevices();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_NE(saved[0].find(kSavedDevice), std::string::npos) << saved[0];
    EXPECT_NE(saved[0].find("not present"), std::string::npos) << saved[0];
}

TEST_F(SettingsDialogOnDisplay, EscapeStoresNothing)
{
    ExpectPicture("settings-dialog-audio-" + std::to_string(audioDevices_) + "-devices", "EscapeStores*");
    ASSERT_EQ(x_->run({"xdotool", "windowfocus", "--sync", dialog_}), 0);
    ASSERT_EQ(x_->run({"xdotool", "key", "Escape"}), 0);
    ExpectPlayingOn(kWavDevice);
    const std::vector<std::string> saved = SavedAudioDevices();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_NE(saved[0].find(kSavedDevice), std::string::npos) << saved[0];
}

// The close box keeps the changes as OK does.
TEST_F(SettingsDialogOnDisplay, TheCloseBoxSavesLikeOk)
{
    ExpectPicture("settings-dialog-audio-" + std::to_string(audioDevices_) + "-devices", "TheCloseBox*");
    ASSERT_TRUE(testing_support::requestWindowClose(x_->display(), dialog_));
    ASSERT_TRUE(run_->WaitForOutput("Ctrl-C quits")) << run_->out() << run_->Stacks();
    const std::string device = PlayingOn();
    const std::vector<std::string> saved = SavedAudioDevices();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].rfind("  " + device + "  [driver ", 0), 0u) << saved[0];
}

// The dialog opened from the File menu over a device that plays. Opening it
// changes nothing; Cancel, Escape, and Escape after one that closed the
// driver menu leave the device, what it records and the settings file as
// they were; OK keeps the device that plays. Where the menu's rows are comes
// from the toolkit's menu layout, as in the menu bar's own tests.
class SettingsDialogOverThePlayingProgram : public app_test::ProgramOnDisplayTest {
protected:
    enum class Ending { kCancelButton, kEscape, kEscapeAfterTheDriverMenu, kOkButton };
    static constexpr Ending kEndings[] = {Ending::kCancelButton, Ending::kEscape, Ending::kEscapeAfterTheDriverMenu};

    void Start(const std::vector<std::pair<std::string, std::string>>& saved, const std::string& jack)
    {
        const std::string resources = testing_support::besideProgramText(TESSARO_APP_RESOURCES);
        main_ = SourceForm::Read(resources + "/settings.txt", kMainFormId);
        audio_ = SourceForm::Read(resources + "/settingsaudio.txt", kAudioFormId);
        ASSERT_EQ(main_.controls.count(kCancelId), 1u);
        ASSERT_EQ(main_.controls.count(kOkId), 1u);
        ASSERT_EQ(audio_.controls.count(kDriverMenuId), 1u);
        ASSERT_TRUE(app_test::SaveEarlierRunSettings(home_.path(), saved));
        run_ = std::make_unique<ProgramRun>(home_.path(), std::vector<std::string>{}, ProgramRun::Input::kNone,
                                            "display", jack, x_->display());
        ASSERT_NO_FATAL_FAILURE(app_test::WaitForMainWindow(*run_, *x_, window_));
    }
    testing_support::PngImage Shot(const std::string& window) const
    {
        return app_test::ReadXwd(x_->output({"xwd", "-id", window, "-silent"}));
    }
    void Click(const std::string& window, int x, int y)
    {
        ASSERT_EQ(x_->run({"xdotool", "mousemove", "--window", window, std::to_string(x), std::to_string(y), "click",
                           "1"}),
                  0);
    }
    void OpenTheFileMenu() { app_test::OpenTheFileMenu(*x_, window_); }
    // The menu bar's titles and the File menu open under them, with its edge.
    testing_support::PngImage FileMenuArea() const { return testing_support::crop(Shot(window_), 0, 0, 250, 156); }
    // File, then its "Audio and MIDI Settings..." row, as a user does.
    void OpenTheDialog()
    {
        ASSERT_NO_FATAL_FAILURE(OpenTheFileMenu());
        ChooseTheSettingsRow();
    }
    void ChooseTheSettingsRow() { app_test::ChooseAudioAndMidiSettings(*x_, *run_, window_, dialog_); }
    // The window once two shots in a row are the same: drawn before a menu opens over it.
    testing_support::PngImage Settled(const std::string& window) const
    {
        return app_test::SettledShot([&] { return Shot(window); });
    }
    void PressEscape()
    {
        ASSERT_EQ(x_->run({"xdotool", "windowfocus", "--sync", dialog_}), 0);
        ASSERT_EQ(x_->run({"xdotool", "key", "Escape"}), 0);
    }
    void End(Ending ending)
    {
        const SourceForm::Control& pages = main_.controls[kPagesId];
        const SourceForm::Control& driver = audio_.controls[kDriverMenuId];
        switch (ending) {
        case Ending::kCancelButton:
            Click(dialog_, main_.controls[kCancelId].centreX(), main_.controls[kCancelId].centreY());
            break;
        case Ending::kOkButton:
            Click(dialog_, main_.controls[kOkId].centreX(), main_.controls[kOkId].centreY());
            break;
        case Ending::kEscape: PressEscape(); break;
        case Ending::kEscapeAfterTheDriverMenu: {
            const testing_support::PngImage closed = Settled(dialog_);
            Click(dialog_, pages.left + driver.centreX(), pages.top + driver.centreY());
            const int x = pages.left + driver.left + 4;
            ASSERT_TRUE(WaitFor([&] {
                return FindChangedBand(closed, Shot(dialog_), x, pages.top + driver.bottom).bottom >
                       pages.top + driver.bottom + 8;
            })) << "the driver menu does not open";
            PressEscape();
            // Only the menu closed: the dialog shows the page as before it opened.
            ASSERT_TRUE(WaitFor([&] {
                const testing_support::PngImage shot = Shot(dialog_);
                return shot.width == closed.width && shot.pixels == closed.pixels;
            })) << "one Escape did not close just the driver menu";
            PressEscape();
            break;
        }
        }
        ASSERT_TRUE(WaitFor([&] { return testing_support::findWindowByTitle(*x_, kTitle).empty(); }));
        dialog_.clear();
    }
    std::string SettingsFile() const
    {
        std::ifstream in(home_.path() / "config" / "Orvelle" / "registry" / "user.settings", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    SourceForm main_;
    SourceForm audio_;
    std::string dialog_;
};

// The program chose Jack itself (nothing saved yet). A listener's connection
// to its output stays through each way of cancelling, with the ports; OK,
// after those, saves Jack as the device (the program killed then, so that
// only OK can have saved it).
TEST_F(SettingsDialogOverThePlayingProgram, CancelKeepsTheJackDeviceTheProgramChoseAndOkSavesIt)
{
    if (SetUpEnded())
        return;
    // A server of its own, ended with the killed program: a server's clean-up
    // after a killed client holds every other client for half a minute.
    testing_support::JackTestServer own;
    if (!own.start())
        GTEST_SKIP() << "no Jack server: " << testing_support::JackTestServer::reason();
    ASSERT_NO_FATAL_FAILURE(Start({}, own.name()));
    ASSERT_TRUE(run_->WaitForOutput("playing on Audio only (no timeline sync) (Jack)")) << run_->out();
    testing_support::JackServerScope scope(own.name());
    testing_support::JackTestClient ears("dialog-ears", 1.0);
    ASSERT_FALSE(ears.addAudioIn("in").empty());
    ASSERT_TRUE(ears.activate());
    const auto outputs = ears.ports("^Orvelle[^:]*:", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
    ASSERT_FALSE(outputs.empty());
    ASSERT_TRUE(ears.connect(outputs[0], "dialog-ears:in"));
    const std::string settings = SettingsFile();

    for (const Ending ending : kEndings) {
        SCOPED_TRACE(int(ending));
        ASSERT_NO_FATAL_FAILURE(OpenTheDialog());
        ASSERT_NO_FATAL_FAILURE(End(ending));
        // The UI thread is past the dialog's end once it opens the next one.
        ASSERT_NO_FATAL_FAILURE(OpenTheDialog());
        EXPECT_EQ(ears.ports("^Orvelle[^:]*:", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput), outputs);
        EXPECT_TRUE(ears.connected(outputs[0], "dialog-ears:in")) << "the program's Jack ports went and came back";
        EXPECT_TRUE(SettingsFile() == settings) << "the settings file changed";
        ASSERT_NO_FATAL_FAILURE(End(Ending::kEscape));
    }
    for (const std::string& change : ears.clientChanges())
        EXPECT_NE(change.rfind("-Orvelle", 0), 0u) << change;
    EXPECT_EQ(app_test::Occurrences(run_->out(), "playing on"), 1u) << run_->out();

    ASSERT_NO_FATAL_FAILURE(OpenTheDialog());
    Click(dialog_, main_.controls[kOkId].centreX(), main_.controls[kOkId].centreY());
    ASSERT_TRUE(WaitFor([&] { return testing_support::findWindowByTitle(*x_, kTitle).empty(); }));
    // Past OK's save once the next dialog opens.
    ASSERT_NO_FATAL_FAILURE(OpenTheDialog());
    run_->Kill();
    own.stop(true);
    // Listed away from the server.
    const std::vector<std::string> saved = ListedLines(DeviceListing(home_.path(), "list-after"), "Audio devices", "(saved");
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0], "  (saved: \"Jack Audio only (no timeline sync)\", not present)");
}

// A driver chosen in the dialog plays at once. However the dialog ends, the
// next click on File opens its menu (OK and Cancel act on the press: the
// dialog goes before the release comes); Cancel and Escape give way to Jack
// again with the program's ports, OK keeps the chosen driver.
TEST_F(SettingsDialogOverThePlayingProgram, AfterADriverWasChosenTheDialogsEndLeavesTheNextClickToTheFileMenu)
{
    if (SetUpEnded())
        return;
    testing_support::JackTestServer* server = testing_support::JackTestServer::shared();
    if (server == nullptr)
        GTEST_SKIP() << "no Jack server: " << testing_support::JackTestServer::reason();
    const std::vector<std::string> drivers = ListedDrivers(DeviceListing(home_.path(), "list", server->name()));
    const auto wav = std::find(drivers.begin(), drivers.end(), "WAV file");
    ASSERT_NE(wav, drivers.end());
    ASSERT_NO_FATAL_FAILURE(Start({}, server->name()));
    ASSERT_TRUE(run_->WaitForOutput("playing on Audio only (no timeline sync) (Jack)")) << run_->out();
    testing_support::JackServerScope scope(server->name());
    testing_support::JackTestClient ears("dialog-ears", 1.0);
    const auto ours = [&] { return ears.ports("^Orvelle[^:]*:", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput); };
    const std::vector<std::string> outputs = ours();
    ASSERT_FALSE(outputs.empty());

    struct Case {
        Ending ending;
        bool jackAgain;
        const char* name;
    };
    ASSERT_NO_FATAL_FAILURE(OpenTheFileMenu());
    for (const Case& row : {Case{Ending::kCancelButton, true, "Cancel"}, Case{Ending::kEscape, true, "Escape"},
                            Case{Ending::kOkButton, false, "OK"}}) {
        SCOPED_TRACE(row.name);
        ASSERT_NO_FATAL_FAILURE(ChooseTheSettingsRow());
        Settled(dialog_);
        ASSERT_NO_FATAL_FAILURE(ChooseFromAudioPageMenu(
            main_, audio_, [&] { return Shot(dialog_); }, [&](int x, int y) { Click(dialog_, x, y); }, kDriverMenuId,
            int(wav - drivers.begin()), int(drivers.size())));
        EXPECT_TRUE(WaitFor([&] { return std::filesystem::exists(app_test::WavOf(home_.path())); }));
        EXPECT_TRUE(WaitFor([&] { return ours().empty(); })) << "Jack still plays beside the WAV file";
        ASSERT_NO_FATAL_FAILURE(End(row.ending));
        ASSERT_NO_FATAL_FAILURE(OpenTheFileMenu()) << run_->err();
        app_test::ExpectWindowMatchesGolden([&] { return FileMenuArea(); }, "file-menu-open",
                                            "SettingsDialogOverThePlayingProgram.AfterADriverWasChosen*");
        if (row.jackAgain)
            EXPECT_TRUE(WaitFor([&] { return ours() == outputs; })) << "Jack did not come back";
        else
            EXPECT_TRUE(ours().empty()) << "OK did not keep the chosen driver";
    }
    EXPECT_EQ(run_->Signal(SIGTERM), 0) << run_->out() << run_->err();
}

// A saved WAV-file device records from the start: each way of cancelling
// leaves its recording growing from where it was, not rewritten from zero.
TEST_F(SettingsDialogOverThePlayingProgram, CancelLeavesTheSavedWavFileRecordingGrowing)
{
    if (SetUpEnded())
        return;
    ASSERT_NO_FATAL_FAILURE(Start({{"AB2 AudioDevice", std::string("ASIO ") + kWavDevice}}, {}));
    ASSERT_TRUE(run_->WaitForOutput(std::string("playing on ") + kWavDevice)) << run_->out();
    const std::filesystem::path wav = app_test::WavOf(home_.path());
    const auto size = [&] {
        std::error_code error;
        const uintmax_t bytes = std::filesystem::file_size(wav, error);
        return error ? uintmax_t(0) : bytes;
    };
    // Four seconds of 48 kHz stereo floats: a recording begun anew takes as
    // long to come back to it.
    constexpr uintmax_t kFourSeconds = 4 * 48000 * 2 * 4;
    ASSERT_TRUE(Eventually([&] { return size() > kFourSeconds; })) << run_->out();
    const std::string settings = SettingsFile();

    for (const Ending ending : kEndings) {
        SCOPED_TRACE(int(ending));
        const uintmax_t before = size();
        ASSERT_NO_FATAL_FAILURE(OpenTheDialog());
        ASSERT_NO_FATAL_FAILURE(End(ending));
        ASSERT_NO_FATAL_FAILURE(OpenTheDialog());
        EXPECT_GE(size(), before) << "the recording began anew";
        EXPECT_TRUE(SettingsFile() == settings) << "the settings file changed";
        ASSERT_NO_FATAL_FAILURE(End(Ending::kEscape));
        EXPECT_TRUE(Eventually([&] { return size() > before + kFourSeconds / 8; })) << "the recording stopped";
    }
    EXPECT_EQ(app_test::Occurrences(run_->out(), "playing on"), 1u) << run_->out();
}

} // namespace settings_dialog_on_display_tests
