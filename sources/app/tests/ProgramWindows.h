#pragma once
// The program's top-level windows on a test X server, as xwininfo lists
// them: the main window and the boxes share the program's name as title,
// and the main window is the one of the main form's size and its menu bar.

#include "app/tests/ProgramRun.h"
#include "app/tests/RecordedWav.h"
#include "app/tests/XwdPicture.h"
#include "testing/PngFile.h"
#include "testing/SharedXvfbServer.h"
#include "testing/TempFolder.h"
#include "testing/XvfbServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace app_test {

// The main frame with the default view settings: the browser (326) beside
// the rack area (664), 640 high, below the menu bar the toolkit draws above
// it (DejaVu Sans at 11 pixels with its padding). The frame is never smaller
// and every box of the program is.
constexpr int kMainWindowWidth = 990;
constexpr int kMainFormHeight = 640;
constexpr int kMenuBarHeight = 21;
constexpr int kMainWindowHeight = kMainFormHeight + kMenuBarHeight;
constexpr int kMinimumFrameWidth = 664;
constexpr int kHeaderHeight = 58;
constexpr int kBrowserWidth = 326;
// Where the File menu's "Audio and MIDI Settings..." row is once the menu
// opened under its title.
constexpr int kAudioSettingsRowY = 260;
// The master panel's play switch, the panel shown over the default view.
constexpr int kMasterPlaySwitchX = 629;
constexpr int kMasterPlaySwitchY = 124;

// The frame header's processor and disk load read-outs in the main window,
// which follow the machine's load: the golden pictures leave them out, and so
// does a comparison of two shots of the window.
constexpr int kLoadReadOutsLeft = 905;
constexpr int kLoadReadOutsTop = 48;
constexpr int kLoadReadOutsWidth = 74;
constexpr int kLoadReadOutsHeight = 20;

// A shot of the main window with the load read-outs blanked, as pixels.
inline std::vector<uint32_t> WithoutLoadReadOuts(testing_support::PngImage shot)
{
    if (shot.width < kLoadReadOutsLeft + kLoadReadOutsWidth || shot.height < kLoadReadOutsTop + kLoadReadOutsHeight)
        return std::move(shot.pixels);
    for (int y = kLoadReadOutsTop; y < kLoadReadOutsTop + kLoadReadOutsHeight; ++y)
        std::fill_n(shot.pixels.begin() + std::ptrdiff_t(size_t(y) * size_t(shot.width) + size_t(kLoadReadOutsLeft)),
                    kLoadReadOutsWidth, 0u);
    return std::move(shot.pixels);
}

struct ShownWindow {
    std::string id;
    int width = 0;
    int height = 0;
    bool isMainWindow() const { return width >= kMinimumFrameWidth && height >= kMainWindowHeight; }
};

// The shown windows of that title.
inline std::vector<ShownWindow> FindWindows(const testing_support::XvfbServer& x, const std::string& title)
{
    std::vector<ShownWindow> found;
    std::istringstream tree(x.output({"xwininfo", "-root", "-tree"}));
    const std::string quoted = " \"" + title + "\":";
    for (std::string line; std::getline(tree, line);) {
        const size_t at = line.find(quoted);
        if (at == std::string::npos)
            continue;
        ShownWindow window;
        std::istringstream(line) >> window.id;
        // "... 520x250+0+0  +10+20": the first size after the class names.
        const size_t close = line.find(')', at);
        if (close == std::string::npos ||
            std::sscanf(line.c_str() + close + 1, " %dx%d", &window.width, &window.height) != 2 ||
            !testing_support::isViewable(x, window.id))
            continue;
        found.push_back(window);
    }
    return found;
}

// The main window's id, or "".
inline std::string FindMainWindow(const testing_support::XvfbServer& x, const std::string& title = "Tessaro")
{
    for (const ShownWindow& window : FindWindows(x, title))
        if (window.isMainWindow())
            return window.id;
    return {};
}

// A window of that title other than the main window (a box), or "".
inline std::string FindBox(const testing_support::XvfbServer& x, const std::string& title = "Tessaro")
{
    for (const ShownWindow& window : FindWindows(x, title))
        if (!window.isMainWindow())
            return window.id;
    return {};
}

// A number xwininfo gives for the window after `key` ("Width:"), or -1.
inline int WindowInfoValue(const testing_support::XvfbServer& x, const std::string& window, const std::string& key)
{
    const std::string info = x.output({"xwininfo", "-id", window});
    const size_t at = info.find(key);
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + key.size());
}

// A window known by its id may not be mapped yet: a click sent to it then
// lands on whatever lies under the pointer, and a focus request fails.
inline bool WaitUntilViewable(const testing_support::XvfbServer& x, const std::string& window)
{
    return WaitFor([&] { return testing_support::isViewable(x, window); });
}

// The program started on a display: once it plays, its main window's id in
// `window` (a fatal failure when it ends or shows none).
inline void WaitForMainWindow(ProgramRun& run, const testing_support::XvfbServer& x, std::string& window)
{
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.WaitForOutput("Ctrl-C quits")) << run.out() << run.err() << run.Stacks();
    ASSERT_TRUE(WaitFor([&] {
        window = FindMainWindow(x);
        return !window.empty() || !run.running();
    }));
    ASSERT_FALSE(window.empty()) << run.out() << run.err();
}

// One click on the main window's File title, once its menu is drawn under it.
inline void OpenTheFileMenu(const testing_support::XvfbServer& x, const std::string& window)
{
    const auto shot = [&] { return ReadXwd(x.output({"xwd", "-id", window, "-silent"})); };
    const testing_support::PngImage closed = shot();
    ASSERT_EQ(x.run({"xdotool", "mousemove", "--window", window, "20", "10", "click", "1"}), 0);
    const size_t below = size_t(kMenuBarHeight + 1) * size_t(closed.width) + 20;
    ASSERT_TRUE(WaitFor([&] {
        const testing_support::PngImage open = shot();
        return open.width == closed.width && open.height == closed.height && open.pixels[below] != closed.pixels[below];
    })) << "the File menu does not open";
}

// The File menu open: its "Audio and MIDI Settings..." row, and the dialog's
// window in `dialog` once it is there.
inline void ChooseAudioAndMidiSettings(const testing_support::XvfbServer& x, ProgramRun& run,
                                       const std::string& window, std::string& dialog)
{
    ASSERT_EQ(x.run({"xdotool", "mousemove", "--window", window, "40", std::to_string(kAudioSettingsRowY), "click",
                     "1"}),
              0);
    ASSERT_TRUE(WaitFor([&] {
        dialog = testing_support::findWindowByTitle(x, "Audio and MIDI Settings");
        return !dialog.empty() || !run.running();
    })) << run.out() << run.err();
    ASSERT_FALSE(dialog.empty());
}

// The file dialog of that title answered as a user does: the path typed into
// its edit over what it shows (none: as it stands) and Enter; returns once
// the dialog closed.
inline void AnswerFileDialog(const testing_support::XvfbServer& x, ProgramRun& run, const std::string& title,
                             const std::string& typed)
{
    std::string dialog;
    ASSERT_TRUE(WaitFor([&] {
        dialog = testing_support::findWindowByTitle(x, title);
        return !dialog.empty() || !run.running();
    })) << run.out() << run.err();
    ASSERT_TRUE(WaitUntilViewable(x, dialog));
    ASSERT_EQ(x.run({"xdotool", "windowfocus", "--sync", dialog}), 0);
    if (!typed.empty()) {
        // The path's edit takes the keyboard on a click into it.
        ASSERT_EQ(x.run({"xdotool", "mousemove", "--sync", "--window", dialog, "200", "61", "click", "1"}), 0);
        ASSERT_EQ(x.run({"xdotool", "key", "ctrl+a"}), 0);
        ASSERT_EQ(x.run({"xdotool", "type", "--delay", "20", typed}), 0);
    }
    ASSERT_EQ(x.run({"xdotool", "key", "Return"}), 0);
    ASSERT_TRUE(WaitFor([&] { return testing_support::findWindowByTitle(x, title).empty(); }));
}

// "Load..." by Ctrl+O over the main window and the path typed into the load
// dialog.
inline void LoadThroughTheDialog(const testing_support::XvfbServer& x, ProgramRun& run, const std::string& path)
{
    ASSERT_EQ(x.run({"xdotool", "key", "ctrl+o"}), 0);
    AnswerFileDialog(x, run, "Load Patch", path);
}

// Caps Lock on at the test's X server while this lives (the lock is the
// server's, so it is switched off again whatever the test's end).
class CapsLockOn {
public:
    explicit CapsLockOn(const testing_support::XvfbServer& x) : x_(x) { x_.run({"xdotool", "key", "Caps_Lock"}); }
    ~CapsLockOn() { x_.run({"xdotool", "key", "Caps_Lock"}); }
    CapsLockOn(const CapsLockOn&) = delete;
    CapsLockOn& operator=(const CapsLockOn&) = delete;

private:
    const testing_support::XvfbServer& x_;
};

// A test of the real program on the shared test X server: skipped without a
// server, with the settings of an earlier run in its own home, and the program
// ended when the test ends. A SetUp of its own calls this one first and
// returns when it skipped or failed.
class ProgramOnDisplayTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::string reason;
        x_ = testing_support::sharedXvfbServer(reason);
        if (x_ == nullptr)
            GTEST_SKIP() << reason;
        ASSERT_TRUE(SaveEarlierRunSettings(home_.path()));
    }
    void TearDown() override
    {
        if (run_ && run_->running())
            run_->Signal(SIGTERM);
    }
    bool SetUpEnded() const { return IsSkipped() || HasFatalFailure(); }
    void Xdo(const std::vector<std::string>& command)
    {
        std::vector<std::string> line{"xdotool"};
        line.insert(line.end(), command.begin(), command.end());
        ASSERT_EQ(x_->run(line), 0);
    }
    // The switch word that lets the computer keyboard play, typed into the
    // main window.
    void TypeKeyboardSwitchWord()
    {
        Xdo({"windowfocus", "--sync", window_});
        Xdo({"key", "--delay", "30", "p", "l", "a", "y", "t", "y", "p", "i", "n", "g"});
    }
    // Window coordinates; from just above first, as a move to where the
    // pointer already is never syncs.
    void PointTo(int x, int y) { PointInto(window_, x, y); }
    // The same in another top-level window of the program (a dialog).
    void PointInto(const std::string& window, int x, int y)
    {
        Xdo({"mousemove", "--sync", "--window", window, std::to_string(x), std::to_string(y - 3)});
        Xdo({"mousemove", "--sync", "--window", window, std::to_string(x), std::to_string(y)});
    }
    // The program's top-level window of that title once it shows, or empty
    // when the program ended first.
    std::string WaitForWindowTitled(const std::string& title)
    {
        std::string window;
        EXPECT_TRUE(WaitFor([&] { return !(window = testing_support::findWindowByTitle(*x_, title)).empty() || !run_->running(); }))
            << run_->out() << run_->err();
        EXPECT_FALSE(window.empty()) << run_->out() << run_->err();
        return window;
    }
    void ClickOn(int x, int y)
    {
        PointTo(x, y);
        Xdo({"click", "1"});
    }
    void DoubleClickOn(int x, int y)
    {
        PointTo(x, y);
        Xdo({"click", "--repeat", "2", "--delay", "80", "1"});
    }
    testing_support::PngImage WindowShot() const { return ReadXwd(x_->output({"xwd", "-id", window_, "-silent"})); }

    testing_support::XvfbServer* x_ = nullptr;
    // Until the program's recording has grown by `frames` from now.
    void PlayFrames(size_t frames)
    {
        const auto recorded = [&] {
            std::error_code error;
            const auto size = std::filesystem::file_size(WavOf(home_.path()), error);
            return error ? size_t(0) : size_t(size) / 8;
        };
        const size_t from = recorded();
        ASSERT_TRUE(Eventually([&] { return recorded() >= from + frames; })) << run_->err();
    }
    // The label at (x, y) clicked (a list there takes no more typing), the
    // computer keyboard switched on and "q" (key 60) held half a second; the
    // run ends, and the one sound of its recording, at `rate`, is at `hz`.
    void ExpectQToSoundAt(double hz, uint32_t rate, int x, int y)
    {
        ASSERT_NO_FATAL_FAILURE(ClickOn(x, y));
        TypeKeyboardSwitchWord();
        ASSERT_NO_FATAL_FAILURE(PlayFrames(rate / 4));
        Xdo({"keydown", "q"});
        ASSERT_NO_FATAL_FAILURE(PlayFrames(rate / 2));
        Xdo({"keyup", "q"});
        ASSERT_NO_FATAL_FAILURE(PlayFrames(rate / 4));
        EXPECT_EQ(run_->Signal(SIGTERM), 0) << run_->out() << run_->err();
        const std::optional<Recording> recording = DecodeWithSox(WavOf(home_.path()));
        ASSERT_TRUE(recording.has_value());
        const auto sounds = Sounds(recording->frames);
        ASSERT_EQ(sounds.size(), 1u) << run_->out() << run_->err();
        const auto [from, to] = sounds.front();
        ASSERT_GT(to - from, size_t(rate / 4));
        EXPECT_NEAR(MeasureSine(*recording, from + 2000, from + rate / 4).frequency, hz, 0.5);
    }

    testing_support::TempFolder home_;
    std::unique_ptr<ProgramRun> run_;
    std::string window_;
};

} // namespace app_test
