// A saved audio device that is not there, on a display: the program asks in
// its audio settings dialog, built from its compiled-in settings form, before
// it falls back on a device of its own choosing. Where to click comes from
// the form's source; the rows' height from the picture itself.

#include "app/tests/ProgramRun.h"
#include "app/tests/XwdPicture.h"
#include "platform/SettingsStore.h"
#include "testing/PngFile.h"
#include "testing/SharedXvfbServer.h"
#include "testing/TempFolder.h"
#include "testing/XCloseRequest.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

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
constexpr const char* kNullDevice = "Null Audio Device";
constexpr int kFormId = 103;
constexpr int kNameCaptionId = 2;
constexpr int kListId = 10;
constexpr int kOkId = 4;
constexpr int kCancelId = 5;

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
    platform::SettingsStore store((home / "config" / "Orvelle" / "registry" / "user.settings").string());
    store.load();
    const char* key = "Software\\Orvelle\\Tessaro Application";
    store.set(key, "Locale", platform::SettingsValue::text("en"));
    store.set(key, "AB2 AudioDevice", platform::SettingsValue::text("ASIO No Such Audio Device"));
    ASSERT_TRUE(store.save());
}

// The audio devices in the order the program lists them, which is the rows' order.
std::vector<std::string> ListedDevices(const std::filesystem::path& home)
{
    ProgramRun list(home, {"--list-devices"}, ProgramRun::Input::kNone, "list");
    EXPECT_EQ(list.Wait(), 0) << list.err();
    std::vector<std::string> devices;
    std::istringstream lines(list.out());
    bool audio = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("Audio devices", 0) == 0) {
            audio = true;
        } else if (line.rfind("MIDI devices", 0) == 0) {
            audio = false;
        } else if (const size_t end = line.find("  [driver "); audio && end != std::string::npos) {
            // Listed devices only: the saved one that is absent has no driver.
            devices.push_back(line.substr(2, end - 2));
        }
    }
    return devices;
}

class SettingsDialogOnDisplay : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string reason;
        x_ = testing_support::sharedXvfbServer(reason);
        if (x_ == nullptr)
            GTEST_SKIP() << reason;
        form_ = SourceForm::Read(std::string(TESSARO_APP_RESOURCES) + "/settings.txt", kFormId);
        for (const int id : {kNameCaptionId, kListId, kOkId, kCancelId})
            ASSERT_EQ(form_.controls.count(id), 1u) << "control " << id << " of form " << kFormId;
        const SourceForm::Control& list = form_.controls[kListId];
        ASSERT_EQ(list.properties.count("selectedColour"), 1u);
        highlight_ = 0xFF000000u | uint32_t(std::stoul(list.properties.at("selectedColour"), nullptr, 16));
        ASSERT_EQ(list.properties.count("backgroundColour"), 1u);
        listBackground_ = 0xFF000000u | uint32_t(std::stoul(list.properties.at("backgroundColour"), nullptr, 16));
        rowGap_ = list.properties.count("rowSpacing") != 0 ? std::stoi(list.properties.at("rowSpacing")) : 0;
        // Right in the name column, past the names' text.
        listX_ = list.left + form_.controls[kNameCaptionId].right - form_.controls[kNameCaptionId].left - 6;

        PrepareHome(home_.path());
        devices_ = ListedDevices(home_.path());
        ASSERT_FALSE(devices_.empty());
        run_ = std::make_unique<ProgramRun>(home_.path(), std::vector<std::string>{}, ProgramRun::Input::kNone,
                                            "display", std::string(), x_->display());
        ASSERT_TRUE(run_->started());
        ASSERT_TRUE(WaitFor([&] {
            dialog_ = testing_support::findWindowByTitle(*x_, kTitle);
            return !dialog_.empty() || !run_->running();
        }));
        ASSERT_FALSE(dialog_.empty()) << run_->out() << run_->err();
        EXPECT_EQ(run_->out().find("Ctrl-C quits"), std::string::npos) << "plays before the dialog is answered";
    }
    void TearDown() override
    {
        if (run_ && run_->running())
            run_->Signal(SIGTERM);
    }

    testing_support::PngImage Shot() const { return app_test::ReadXwd(x_->output({"xwd", "-id", dialog_, "-silent"})); }
    static uint32_t PixelAt(const testing_support::PngImage& shot, int x, int y)
    {
        return x >= 0 && y >= 0 && x < shot.width && y < shot.height
                   ? shot.pixels[size_t(y) * size_t(shot.width) + size_t(x)]
                   : 0;
    }
    void Click(int x, int y, int clicks = 1)
    {
        ASSERT_EQ(x_->run({"xdotool", "mousemove", "--window", dialog_, std::to_string(x), std::to_string(y), "click",
                           "--repeat", std::to_string(clicks), "--delay", "60", "1"}),
                  0);
    }
    // Waits until the point shows the selected rows' colour.
    bool ShowsSelected(int y)
    {
        return WaitFor([&] { return PixelAt(Shot(), listX_, y) == highlight_; }, std::chrono::seconds(20));
    }
    // The first row's band on the list's background: where the rows begin
    // and how high they are, as drawn with the fonts of this system.
    void MeasureRows()
    {
        const int listTop = form_.controls[kListId].top;
        const int listBottom = form_.controls[kListId].bottom;
        ASSERT_TRUE(WaitFor(
            [&] {
                const testing_support::PngImage shot = Shot();
                int y = listTop;
                while (y < listBottom && PixelAt(shot, listX_, y) == listBackground_)
                    ++y;
                const int top = y;
                while (y < listBottom && PixelAt(shot, listX_, y) != listBackground_)
                    ++y;
                rowsTop_ = top;
                rowHeight_ = y - top;
                return rowHeight_ > 0 && y < listBottom;
            },
            std::chrono::seconds(20)))
            << "no rows drawn in the list";
    }
    int RowOf(const std::string& device) const
    {
        for (size_t i = 0; i < devices_.size(); ++i)
            if (devices_[i] == device)
                return int(i);
        return -1;
    }
    int RowY(const std::string& device) const { return rowsTop_ + RowOf(device) * (rowHeight_ + rowGap_) + rowHeight_ / 2; }
    // Clicks the device's row and waits until it shows as selected.
    void ChooseRow(const std::string& device)
    {
        ASSERT_GE(RowOf(device), 0) << device;
        MeasureRows();
        Click(listX_, RowY(device));
        EXPECT_TRUE(ShowsSelected(RowY(device))) << "the row of " << device << " is not shown selected";
    }
    void Key(const char* key)
    {
        ASSERT_EQ(x_->run({"xdotool", "windowfocus", "--sync", dialog_}), 0);
        ASSERT_EQ(x_->run({"xdotool", "key", key}), 0);
    }
    void ClickSwitch(int id) { Click(form_.controls[id].centreX(), form_.controls[id].centreY()); }
    // The dialog gone, the program playing on `device`.
    void ExpectPlayingOn(const std::string& device)
    {
        ASSERT_TRUE(run_->WaitForOutput("Ctrl-C quits")) << run_->out() << run_->err();
        EXPECT_TRUE(testing_support::findWindowByTitle(*x_, kTitle).empty());
        EXPECT_NE(run_->out().find("playing on " + device), std::string::npos) << run_->out();
        EXPECT_EQ(run_->err().find("You have to set at least a valid audio interface"), std::string::npos)
            << run_->err();
    }

    testing_support::XvfbServer* x_ = nullptr;
    testing_support::TempFolder home_;
    SourceForm form_;
    uint32_t highlight_ = 0;
    uint32_t listBackground_ = 0;
    int rowGap_ = 0;
    int listX_ = 0;
    int rowsTop_ = 0;
    int rowHeight_ = 0;
    std::vector<std::string> devices_;
    std::unique_ptr<ProgramRun> run_;
    std::string dialog_;
};

// The reference was drawn with FreeType 2.12.1, where it matches exactly;
// other versions place glyph edges a little differently: up to 40 levels a
// channel on at most 1% of the pixels.
TEST_F(SettingsDialogOnDisplay, ShowsTheHostsDevicesInTheSettingsForm)
{
    const bool sameFreeType = FREETYPE_MAJOR == 2 && FREETYPE_MINOR == 12 && FREETYPE_PATCH == 1;
    const int tolerance = sameFreeType ? 0 : 40;
    const std::string golden =
        std::string(TESSARO_APP_TEST_DATA) + "/settings-dialog-" + std::to_string(devices_.size()) + "-rows.png";
    testing_support::PngImage expected = testing_support::readPng(golden);
    const auto allowed = [&] { return sameFreeType ? size_t(0) : expected.pixels.size() / 100; };
    const auto different = [&](const testing_support::PngImage& shot) {
        return shot.width == expected.width && shot.height == expected.height
                   ? testing_support::countDifferentPixels(shot, expected, tolerance)
                   : shot.pixels.size() + 1;
    };
    testing_support::PngImage shot;
    // The first picture may come before the first paint has reached the server.
    WaitFor(
        [&] {
            shot = Shot();
            return expected.width > 0 && different(shot) <= allowed();
        },
        std::chrono::seconds(30));
    ASSERT_GT(shot.width, 0);
    EXPECT_EQ(shot.width, form_.width) << "the dialog takes the form's size";
    EXPECT_EQ(shot.height, form_.height) << "the dialog takes the form's size";
    if (std::getenv("TESSARO_WRITE_GOLDEN") != nullptr) {
        ASSERT_TRUE(testing_support::writePng(golden, shot));
        expected = testing_support::readPng(golden);
    }
    ASSERT_GT(expected.width, 0) << "no reference " << golden
                                 << "; make it with TESSARO_WRITE_GOLDEN=1 tessaroapp_tests "
                                    "--gtest_filter=SettingsDialogOnDisplay.ShowsTheHostsDevicesInTheSettingsForm";
    const size_t got = different(shot);
    if (got > allowed())
        testing_support::writePng(golden + ".got.png", shot);
    EXPECT_LE(got, allowed()) << "the picture it got is beside the reference: " << golden << ".got.png";
}

TEST_F(SettingsDialogOnDisplay, ADoubleClickOnARowStartsThatDevice)
{
    ASSERT_GE(RowOf(kWavDevice), 0);
    MeasureRows();
    Click(listX_, RowY(kWavDevice), 2);
    ExpectPlayingOn(kWavDevice);
    const std::filesystem::path wav = app_test::WavOf(home_.path());
    uintmax_t first = 0;
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(wav) && (first = std::filesystem::file_size(wav)) > 0; }));
    EXPECT_TRUE(WaitFor([&] { return std::filesystem::file_size(wav) > first; })) << "the recording does not grow";
    EXPECT_EQ(run_->Signal(SIGTERM), 0) << run_->out() << run_->err();
}

// The program on its own would never choose the null device; the next
// starts keep the choice.
TEST_F(SettingsDialogOnDisplay, AClickedRowAndOkStartTheChosenDeviceAndSaveIt)
{
    ChooseRow(kNullDevice);
    ClickSwitch(kOkId);
    ExpectPlayingOn(kNullDevice);
    EXPECT_EQ(run_->Signal(SIGTERM), 0) << run_->out() << run_->err();
    ProgramRun list(home_.path(), {"--list-devices"}, ProgramRun::Input::kNone, "list-after");
    EXPECT_EQ(list.Wait(), 0) << list.err();
    EXPECT_NE(list.out().find(std::string("  ") + kNullDevice + "  [driver \"ASIO\", key \"ASIO " + kNullDevice +
                              "\"] (saved)"),
              std::string::npos)
        << list.out();
}

// From the first row down and back up: the keys move the selection, Enter starts it.
TEST_F(SettingsDialogOnDisplay, TheArrowKeysChooseAndEnterStarts)
{
    ASSERT_EQ(RowOf(kNullDevice), 0);
    ASSERT_GT(devices_.size(), 1u);
    Key("Down");
    Key("Up");
    Key("Return");
    ExpectPlayingOn(kNullDevice);
    EXPECT_EQ(run_->Signal(SIGTERM), 0) << run_->out() << run_->err();
}

// As without the dialog: the WAV-file device rather than the null device,
// even with the null device's row selected.
TEST_F(SettingsDialogOnDisplay, CancelGoesOnWithTheProgramsOwnChoice)
{
    ChooseRow(kNullDevice);
    ClickSwitch(kCancelId);
    ExpectPlayingOn(kWavDevice);
    EXPECT_EQ(run_->Signal(SIGTERM), 0) << run_->out() << run_->err();
}

TEST_F(SettingsDialogOnDisplay, EscapeGoesOnWithTheProgramsOwnChoice)
{
    Key("Escape");
    ExpectPlayingOn(kWavDevice);
    EXPECT_EQ(run_->Signal(SIGTERM), 0) << run_->out() << run_->err();
}

TEST_F(SettingsDialogOnDisplay, TheCloseBoxGoesOnWithTheProgramsOwnChoice)
{
    ChooseRow(kNullDevice);
    ASSERT_TRUE(testing_support::requestWindowClose(x_->display(), dialog_));
    ExpectPlayingOn(kWavDevice);
    EXPECT_EQ(run_->Signal(SIGTERM), 0) << run_->out() << run_->err();
}

} // namespace settings_dialog_on_display_tests
