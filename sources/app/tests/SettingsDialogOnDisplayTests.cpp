// A saved audio device that is not there, on a display: the program asks in
// its audio settings dialog, one row per device, before it falls back on a
// device of its own choosing.

#include "app/tests/ProgramRun.h"
#include "app/tests/XwdPicture.h"
#include "platform/SettingsStore.h"
#include "testing/PngFile.h"
#include "testing/SharedXvfbServer.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>

namespace settings_dialog_on_display_tests {

using app_test::ProgramRun;
using app_test::WaitFor;

constexpr const char* kTitle = "Audio and MIDI Settings";
constexpr const char* kWavDevice = "WAV File Audio Device";
// The rows as the dialog lays them out.
constexpr int kRowTop = 4;
constexpr int kRowPitch = 28;
constexpr int kRowHeight = 24;
constexpr int kRowLeft = 4;
constexpr uint32_t kSelectedRow = 0xFF3C64A0;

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

    int RowOf(const std::string& device) const
    {
        for (size_t i = 0; i < devices_.size(); ++i)
            if (devices_[i] == device)
                return int(i);
        return -1;
    }
    // Clicks the device's row and waits until it shows as selected.
    void ChooseRow(const std::string& device)
    {
        const int row = RowOf(device);
        ASSERT_GE(row, 0) << device;
        const int x = kRowLeft + 10;
        const int y = kRowTop + row * kRowPitch + kRowHeight / 2;
        ASSERT_EQ(x_->run({"xdotool", "mousemove", "--window", dialog_, std::to_string(x), std::to_string(y),
                           "click", "1"}),
                  0);
        EXPECT_TRUE(WaitFor(
            [&] {
                const testing_support::PngImage shot = app_test::ReadXwd(x_->output({"xwd", "-id", dialog_, "-silent"}));
                return shot.width > x && shot.height > y &&
                       shot.pixels[size_t(y) * size_t(shot.width) + size_t(x)] == kSelectedRow;
            },
            std::chrono::seconds(20)))
            << "the row is not shown selected";
    }
    void Key(const char* key)
    {
        ASSERT_EQ(x_->run({"xdotool", "windowfocus", "--sync", dialog_}), 0);
        ASSERT_EQ(x_->run({"xdotool", "key", key}), 0);
    }

    testing_support::XvfbServer* x_ = nullptr;
    testing_support::TempFolder home_;
    std::vector<std::string> devices_;
    std::unique_ptr<ProgramRun> run_;
    std::string dialog_;
};

TEST_F(SettingsDialogOnDisplay, ShowsOneRowPerDevice)
{
    const std::string golden =
        std::string(TESSARO_APP_TEST_DATA) + "/settings-dialog-" + std::to_string(devices_.size()) + "-rows.png";
    testing_support::PngImage shot;
    // The first picture may come before the first paint has reached the server.
    testing_support::PngImage expected = testing_support::readPng(golden);
    WaitFor(
        [&] {
            shot = app_test::ReadXwd(x_->output({"xwd", "-id", dialog_, "-silent"}));
            return expected.width > 0 && shot.width == expected.width && shot.height == expected.height &&
                   testing_support::countDifferentPixels(shot, expected, 0) == 0;
        },
        std::chrono::seconds(30));
    ASSERT_GT(shot.width, 0);
    if (std::getenv("TESSARO_WRITE_GOLDEN") != nullptr) {
        ASSERT_TRUE(testing_support::writePng(golden, shot));
        expected = testing_support::readPng(golden);
    }
    ASSERT_GT(expected.width, 0) << "no reference " << golden
                                 << "; make it with TESSARO_WRITE_GOLDEN=1 tessaroapp_tests "
                                    "--gtest_filter=SettingsDialogOnDisplay.ShowsOneRowPerDevice";
    const size_t different = shot.width == expected.width && shot.height == expected.height
                                 ? testing_support::countDifferentPixels(shot, expected, 0)
                                 : shot.pixels.size();
    if (different != 0) {
        testing_support::writePng(golden + ".got.png", shot);
    }
    EXPECT_EQ(different, 0u) << "the picture it got is beside the reference: " << golden << ".got.png";
    EXPECT_EQ(shot.height, kRowTop + int(devices_.size()) * kRowPitch);
}

TEST_F(SettingsDialogOnDisplay, AClickedRowAndEnterStartThatDevice)
{
    ChooseRow(kWavDevice);
    Key("Return");
    ASSERT_TRUE(run_->WaitForOutput("Ctrl-C quits")) << run_->out() << run_->err();
    EXPECT_TRUE(testing_support::findWindowByTitle(*x_, kTitle).empty());
    EXPECT_NE(run_->out().find(std::string("playing on ") + kWavDevice), std::string::npos) << run_->out();
    const std::filesystem::path wav = app_test::WavOf(home_.path());
    uintmax_t first = 0;
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(wav) && (first = std::filesystem::file_size(wav)) > 0; }));
    EXPECT_TRUE(WaitFor([&] { return std::filesystem::file_size(wav) > first; })) << "the recording does not grow";
    EXPECT_EQ(run_->Signal(SIGTERM), 0) << run_->out() << run_->err();
}

// The program on its own would never choose the null device.
TEST_F(SettingsDialogOnDisplay, TheChosenDeviceWinsOverTheProgramsOwnChoice)
{
    const std::string device = "Null Audio Device";
    ChooseRow(device);
    Key("Return");
    ASSERT_TRUE(run_->WaitForOutput("Ctrl-C quits")) << run_->out() << run_->err();
    EXPECT_NE(run_->out().find("playing on " + device), std::string::npos) << run_->out();
    EXPECT_EQ(run_->Signal(SIGTERM), 0) << run_->out() << run_->err();
}

TEST_F(SettingsDialogOnDisplay, EscapeGoesOnWithTheProgramsOwnChoice)
{
    Key("Escape");
    ASSERT_TRUE(run_->WaitForOutput("Ctrl-C quits")) << run_->out() << run_->err();
    EXPECT_TRUE(testing_support::findWindowByTitle(*x_, kTitle).empty());
    // As without the dialog: the WAV-file device rather than the null device.
    EXPECT_NE(run_->out().find(std::string("playing on ") + kWavDevice), std::string::npos) << run_->out();
    EXPECT_EQ(run_->err().find("You have to set at least a valid audio interface"), std::string::npos)
        << run_->err();
    EXPECT_EQ(run_->Signal(SIGTERM), 0) << run_->out() << run_->err();
}

} // namespace settings_dialog_on_display_tests
