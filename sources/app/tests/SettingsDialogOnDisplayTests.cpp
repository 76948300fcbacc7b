// A saved audio device that is not there, on a display: the program asks in
// its audio and MIDI settings dialog, built from its compiled-in forms,
// before it falls back on a device of its own choosing. Where to click comes
// from the forms' sources.
#include "app/tests/GoldenWindow.h"
#include "app/tests/ProgramRun.h"
#include "app/tests/XwdPicture.h"
#include "testing/JackTestClient.h"
#include "testing/JackTestServer.h"
#include "testing/PngFile.h"
#include "testing/SharedXvfbServer.h"
#include "testing/TempFolder.h"
#include "testing/XCloseRequest.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

namespace settings_dialog_on_display_tests {

using app_test::ProgramRun;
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

// Words split at blanks; a text in double quotes is one word.
std::vector<std::string> SourceWords(const std::string& line)
{
    std::vector<std::string> words;
    size_t at = 0;
    while ((at = line.find_first_not_of(" \t\r", at)) != std::string::npos) {
        if (line[at] == '#')
            break;
        if (line[at] == '"') {
            const size_t close = line.find('"', at + 1);
            words.push_back(line.substr(at + 1, close - at - 1));
            at = close == std::string::npos ? line.size() : close + 1;
        } else {
            const size_t end = std::min(line.find_first_of(" \t\r", at), line.size());
            words.push_back(line.substr(at, end - at));
            at = end;
        }
    }
    return words;
}

// A form of the program's resource source as the dialog lays it out.
struct SourceForm {
    struct Control {
        int left = 0, top = 0, right = 0, bottom = 0;
        std::map<std::string, std::string> properties; // the first word after each
        int centreX() const { return (left + right) / 2; }
        int centreY() const { return (top + bottom) / 2; }
    };
    int width = 0;
    int height = 0;
    std::map<int, Control> controls;

    static SourceForm Read(const std::string& path, int id)
    {
        SourceForm form;
        std::ifstream in(path);
        bool inForm = false;
        for (std::string line; std::getline(in, line);) {
            const std::vector<std::string> words = SourceWords(line);
            if (words.empty())
                continue;
            if (words[0] == "form")
                inForm = words.size() > 1 && std::stoi(words[1]) == id;
            else if (inForm && words[0] == "size" && words.size() >= 3) {
                form.width = std::stoi(words[1]);
                form.height = std::stoi(words[2]);
            } else if (inForm && words[0] == "control" && words.size() >= 12 && words[3] == "rect") {
                Control control{std::stoi(words[4]), std::stoi(words[5]), std::stoi(words[6]), std::stoi(words[7]), {}};
                for (size_t i = 12; i + 1 < words.size(); ++i)
                    control.properties.emplace(words[i], words[i + 1]);
                form.controls[std::stoi(words[2])] = control;
            }
        }
        return form;
    }
};

// Settings of an earlier run that name a device no driver lists.
void PrepareHome(const std::filesystem::path& home)
{
    ASSERT_TRUE(app_test::SaveEarlierRunSettings(home, {{"AB2 AudioDevice", "ASIO No Such Audio Device"}}));
}

// What `--list-devices` prints for this home.
std::string DeviceListing(const std::filesystem::path& home, const std::string& name, const std::string& jack = {})
{
    ProgramRun list(home, {"--list-devices"}, ProgramRun::Input::kNone, name, jack);
    EXPECT_EQ(list.Wait(), 0) << list.err();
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
        const std::string resources = TESSARO_APP_RESOURCES;
        main_ = SourceForm::Read(resources + "/settings.txt", kMainFormId);
        audio_ = SourceForm::Read(resources + "/settingsaudio.txt", kAudioFormId);
        for (const int id : {kPagesId, kOkId, kCancelId, kMidiTabId})
            ASSERT_EQ(main_.controls.count(id), 1u) << "control " << id << " of form " << kMainFormId;
        ASSERT_EQ(audio_.controls.count(kDeviceMenuId), 1u);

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
        ASSERT_FALSE(dialog_.empty()) << run_->out();
        EXPECT_EQ(run_->out().find("Ctrl-C quits"), std::string::npos) << "plays before the dialog is answered";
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
    // The MIDI page's first row's status menu: for an input "Off", a
    // separator and the instrument's four ports (item 0 "Off", 2 to 5 the
    // ports), for an output "Off" and "On".
    void ChooseStatus(int item, int items = 5, bool separated = true)
    {
        const SourceForm list = SourceForm::Read(std::string(TESSARO_APP_RESOURCES) + "/settingslist.txt", kListFormId);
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
        ASSERT_TRUE(run_->WaitForOutput("Ctrl-C quits")) << run_->out();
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
    const SourceForm list = SourceForm::Read(std::string(TESSARO_APP_RESOURCES) + "/settingslist.txt", kListFormId);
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
    ASSERT_TRUE(WaitFor([&] {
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

// The device menu holds the devices of the driver the page shows.
TEST_F(SettingsDialogOnDisplay, TheDeviceMenuListsTheDriversDevices)
{
    ExpectPicture("settings-dialog-audio-" + std::to_string(audioDevices_) + "-devices", "TheDeviceMenu*");
    ClickAudio(kDeviceMenuId);
    ExpectPicture("settings-dialog-device-menu-" + std::to_string(audioDevices_) + "-devices", "TheDeviceMenu*");
}

// The device chosen from the menu is the one OK keeps. The menu's items are
// where the open menu changed the picture, one below the other.
TEST_F(SettingsDialogOnDisplay, ADeviceChosenFromTheMenuIsTheOneOkSaves)
{
    const std::vector<std::string> names = [&] {
        std::vector<std::string> found;
        for (const std::string& line : ListedLines(DeviceListing(home_.path(), "names"), "Audio devices", "[driver \"ASIO\""))
            found.push_back(line.substr(2, line.find("  [driver ") - 2));
        return found;
    }();
    const auto wav = std::find(names.begin(), names.end(), kWavDevice);
    ASSERT_NE(wav, names.end());
    ExpectPicture("settings-dialog-audio-" + std::to_string(audioDevices_) + "-devices", "ADeviceChosen*");
    const testing_support::PngImage closed = Shot();
    ClickAudio(kDeviceMenuId);
    const SourceForm::Control& pages = main_.controls[kPagesId];
    const int x = pages.left + audio_.controls[kDeviceMenuId].left + 4;
    int top = 0;
    int bottom = 0;
    ASSERT_TRUE(WaitFor([&] {
        const testing_support::PngImage open = Shot();
        if (open.width != closed.width || open.height != closed.height)
            return false;
        const auto changed = [&](int y) {
            const size_t at = size_t(y) * size_t(open.width) + size_t(x);
            return open.pixels[at] != closed.pixels[at];
        };
        int y = pages.top + audio_.controls[kDeviceMenuId].bottom;
        while (y < open.height && !changed(y))
            ++y;
        top = y;
        while (y < open.height && changed(y))
            ++y;
        bottom = y;
        return bottom - top > int(names.size()) * 8;
    })) << "the device menu does not open";
    const int item = int(wav - names.begin());
    Click(x + 10, top + (2 * item + 1) * (bottom - top) / (2 * int(names.size())));
    ClickMain(kOkId);
    ExpectPlayingOn(kWavDevice);
    const std::vector<std::string> saved = SavedAudioDevices();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].rfind(std::string("  ") + kWavDevice + "  [driver ", 0), 0u) << saved[0];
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
    ASSERT_TRUE(run_->WaitForOutput("Ctrl-C quits")) << run_->out();
    const std::string device = PlayingOn();
    const std::vector<std::string> saved = SavedAudioDevices();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].rfind("  " + device + "  [driver ", 0), 0u) << saved[0];
}

} // namespace settings_dialog_on_display_tests
