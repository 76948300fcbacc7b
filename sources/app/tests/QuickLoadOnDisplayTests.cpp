// The quick-load side panel in the real program on a test X server: Ctrl+F
// shows it on the instruments' list, its tab switches change the list, a
// folder clicked opens in the next column and a double click on a link loads
// the instrument into the empty rack, where the computer keyboard plays it
// (heard on the WAV-file device, measured by sox); a typed letter chooses a
// row, a link carried onto a slot header loads there, and columns past the
// panel's width scroll.

#include "app/tests/QuickLoadFolder.h"
#include "app/tests/RackOnDisplayTest.h"
#include "app/tests/RecordedWav.h"
#include "testing/SharedXvfbServer.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace quick_load_on_display_tests {

using app_test::ProgramRun;
using app_test::WaitFor;

constexpr uint32_t kRate = 48000;
constexpr double kTonePitch = 480.0;
// The link Other sounds apart from the listed tone.
constexpr double kOtherPitch = 600.0;

struct Spot {
    int x = 0;
    int y = 0;
};
// The panel under the rack's separator, as wide as the rack.
constexpr int kPanelLeft = app_test::kBrowserWidth;
constexpr int kPanelTop = 313;
constexpr int kPanelWidth = 664;
constexpr int kPanelHeight = 277;
constexpr Spot kMultisTab{kPanelLeft + 38, kPanelTop + 27};
constexpr Spot kInstrumentsTab{kPanelLeft + 200, kPanelTop + 27};
// The first row of the first column and of the second.
constexpr Spot kFirstColumnRow0{kPanelLeft + 40, kPanelTop + 46};
constexpr Spot kSecondColumnRow0{kPanelLeft + 195, kPanelTop + 46};
constexpr Spot kFirstColumnRow1{kPanelLeft + 40, kPanelTop + 62};
constexpr Spot kBelowRows{kPanelLeft + 60, kPanelTop + 150};
// The first slot header's Q switch, and the popup that opens at its bottom
// left: its first column's second row.
constexpr int kRackTopY = app_test::kMenuBarHeight + app_test::kHeaderHeight;
constexpr Spot kSlotQuickLoadSwitch{app_test::kBrowserWidth + 341, kRackTopY + 45};
constexpr int kPopupLeft = app_test::kBrowserWidth + 334;
constexpr int kPopupTop = kRackTopY + 53;
constexpr Spot kPopupRow1{kPopupLeft + 40, kPopupTop + 62};
// The first slot header's name.
constexpr Spot kFirstSlotName{app_test::kBrowserWidth + 200, kRackTopY + 45};

class QuickLoadOnDisplay : public app_test::RackOnDisplayTest {
protected:
    void SetUp() override
    {
        RackOnDisplayTest::SetUp();
        if (SetUpEnded()) return;
        if (!app_test::HaveSox()) GTEST_SKIP() << "sox is not installed";
        // The instruments' list holds the folder Tones with the tone
        // instrument, and the link Other; the multis' list one entry.
        std::string error;
        const std::filesystem::path tone = home_.path() / "Listed.qzi";
        ASSERT_TRUE(MakeSampleInstrument(tone, ToneInstrument("Listed", kRate, kTonePitch), error)) << error;
        const std::filesystem::path lists = QuickLoadFolder();
        std::filesystem::create_directories(lists / "Instr" / "Tones");
        std::filesystem::create_directories(lists / "Multi");
        std::filesystem::create_symlink(tone, lists / "Instr" / "Tones" / "Listed.qzi");
        const std::filesystem::path other = home_.path() / "Other.qzi";
        InstrumentSpec otherTone = ToneInstrument("Other", kRate, kTonePitch);
        home_.write("other.wav", app_test::SineBurstWav(kRate, kRate, 0, kOtherPitch, 0.5));
        otherTone.zones.front().sample = home_.path() / "other.wav";
        ASSERT_TRUE(MakeSampleInstrument(other, otherTone, error)) << error;
        std::filesystem::create_symlink(other, lists / "Instr" / "Other.qzi");
        home_.write("evening.qzm", "");
        std::filesystem::create_symlink(home_.path() / "evening.qzm", lists / "Multi" / "Evening.qzm");
        AddLists(lists / "Instr", tone);
        run_ = std::make_unique<ProgramRun>(
            home_.path(), std::vector<std::string>{"--device", platform::audio::kWavFileDeviceName},
            ProgramRun::Input::kNone, "quickload", std::string(), x_->display());
        ASSERT_NO_FATAL_FAILURE(app_test::WaitForMainWindow(*run_, *x_, window_));
    }
    // More of the instruments' list, before the program reads it.
    virtual void AddLists(const std::filesystem::path& /*instruments*/, const std::filesystem::path& /*tone*/) {}
    std::filesystem::path QuickLoadFolder() const { return app_test::QuickLoadFolderBelow(home_.path()); }
    testing_support::PngImage Panel() const
    {
        return testing_support::crop(WindowShot(), kPanelLeft, kPanelTop, kPanelWidth, kPanelHeight);
    }
    testing_support::PngImage Popup() const
    {
        return testing_support::crop(WindowShot(), kPanelLeft, kRackTopY + 36, kPanelWidth, 340);
    }
    testing_support::PngImage RackTop() const
    {
        return testing_support::crop(WindowShot(), kRackLeft, kRackTop, kRackWidth, 120);
    }
    // The switch word that lets the computer keyboard play, then "z" (key 48)
    // held for a second: the program's recording holds one sound of at least
    // half a second at the frequency.
    void ExpectZPlaysOneSoundAt(double frequency)
    {
        const std::optional<app_test::Recording> recording = RecordZHeld(kRate);
        ASSERT_TRUE(recording.has_value());
        const auto sounds = app_test::Sounds(recording->frames);
        ASSERT_EQ(sounds.size(), 1u) << run_->out() << run_->err();
        const auto [begin, end] = sounds.front();
        EXPECT_GE(end - begin, size_t(kRate / 2));
        EXPECT_NEAR(app_test::MeasureSine(*recording, begin + 480, begin + 9600).frequency, frequency, 1.5);
    }
    void ExpectGoldenOf(const std::function<testing_support::PngImage()>& shoot, const std::string& name)
    {
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        app_test::ExpectWindowMatchesGolden(shoot, name, std::string(test->test_suite_name()) + "." + test->name());
    }
};

// Ctrl+F shows the panel on the instruments' list; the Multis switch shows
// the multis, Instruments the instruments again; a click on the folder Tones
// lists it in the next column, and a double click there loads its instrument
// into the empty rack's first slot, which "z" then plays an octave under the
// tone's root.
TEST_F(QuickLoadOnDisplay, CtrlFShowsThePanelWhoseDoubleClickedLinkLoadsAnInstrumentThatPlays)
{
    Xdo({"windowfocus", "--sync", window_});
    const testing_support::PngImage hidden = app_test::SettledShot([&] { return Panel(); });
    Xdo({"key", "ctrl+f"});
    ASSERT_TRUE(WaitFor([&] { return Panel().pixels != hidden.pixels; })) << "the panel never showed";
    ExpectGoldenOf([&] { return Panel(); }, "quick-load-panel-instruments");
    ClickOn(kMultisTab.x, kMultisTab.y);
    ExpectGoldenOf([&] { return Panel(); }, "quick-load-panel-multis");
    ClickOn(kInstrumentsTab.x, kInstrumentsTab.y);
    ClickOn(kFirstColumnRow0.x, kFirstColumnRow0.y);
    ExpectGoldenOf([&] { return Panel(); }, "quick-load-panel-folder-open");

    const testing_support::PngImage empty = app_test::SettledShot([&] { return RackTop(); });
    DoubleClickOn(kSecondColumnRow0.x, kSecondColumnRow0.y);
    ASSERT_TRUE(WaitFor([&] { return RackTop().pixels != empty.pixels || !run_->running(); })) << "nothing loaded";
    ExpectGoldenOf([&] { return RackTop(); }, "quick-load-listed-loaded");

    ASSERT_NO_FATAL_FAILURE(ExpectZPlaysOneSoundAt(kTonePitch * 0.5));
}

// The slot header's Q switch opens the panel as a popup below it on the
// instruments' list; a double click on a link there replaces the slot's
// instrument and closes the popup.
TEST_F(QuickLoadOnDisplay, TheSlotHeadersQSwitchOpensThePanelAsAPopupLoadingIntoThatSlot)
{
    Xdo({"windowfocus", "--sync", window_});
    Xdo({"key", "ctrl+f"});
    ClickOn(kFirstColumnRow0.x, kFirstColumnRow0.y);
    DoubleClickOn(kSecondColumnRow0.x, kSecondColumnRow0.y);
    ExpectGoldenOf([&] { return RackTop(); }, "quick-load-listed-loaded");
    // The side panel goes: the popup is what is seen below the header.
    Xdo({"key", "ctrl+f"});
    const testing_support::PngImage before = app_test::SettledShot([&] { return Popup(); });
    ClickOn(kSlotQuickLoadSwitch.x, kSlotQuickLoadSwitch.y);
    ASSERT_TRUE(WaitFor([&] { return Popup().pixels != before.pixels; })) << "no popup";
    ExpectGoldenOf([&] { return Popup(); }, "quick-load-popup-over-slot");
    DoubleClickOn(kPopupRow1.x, kPopupRow1.y);
    ExpectGoldenOf([&] { return RackTop(); }, "quick-load-popup-other-loaded");
    ExpectGoldenOf([&] { return Popup(); }, "quick-load-popup-closed");
}

// A letter typed into a column selects the first row from it on, and the
// folder Tones opens beside it; a link pressed there and carried onto the
// first slot's header loads into that slot, replacing what it held: "z" then
// plays the carried instrument's tone, not the one before.
TEST_F(QuickLoadOnDisplay, ATypedLetterChoosesARowAndALinkCarriedOntoASlotLoadsThere)
{
    Xdo({"windowfocus", "--sync", window_});
    const testing_support::PngImage hidden = app_test::SettledShot([&] { return Panel(); });
    Xdo({"key", "ctrl+f"});
    ASSERT_TRUE(WaitFor([&] { return Panel().pixels != hidden.pixels; })) << "the panel never showed";
    const testing_support::PngImage empty = app_test::SettledShot([&] { return RackTop(); });
    DoubleClickOn(kFirstColumnRow1.x, kFirstColumnRow1.y);
    ASSERT_TRUE(WaitFor([&] { return RackTop().pixels != empty.pixels || !run_->running(); })) << "nothing loaded";
    ExpectGoldenOf([&] { return RackTop(); }, "quick-load-other-loaded");

    Xdo({"key", "t"});
    ExpectGoldenOf([&] { return Panel(); }, "quick-load-typed-t");

    const testing_support::PngImage other = app_test::SettledShot([&] { return RackTop(); });
    PointTo(kSecondColumnRow0.x, kSecondColumnRow0.y);
    Xdo({"mousedown", "1"});
    // Along the row first: the drag begins inside the list.
    for (const int dx : {3, 6, 10})
        Xdo({"mousemove", "--sync", "--window", window_, std::to_string(kSecondColumnRow0.x + dx),
             std::to_string(kSecondColumnRow0.y)});
    constexpr int kSteps = 12;
    for (int step = 1; step <= kSteps; ++step) {
        const int x = kSecondColumnRow0.x + (kFirstSlotName.x - kSecondColumnRow0.x) * step / kSteps;
        const int y = kSecondColumnRow0.y + (kFirstSlotName.y - kSecondColumnRow0.y) * step / kSteps;
        Xdo({"mousemove", "--sync", "--window", window_, std::to_string(x), std::to_string(y)});
    }
    // While carried the pressed row is the chosen one, and its name goes
    // along under the pointer.
    ExpectGoldenOf([&] { return Panel(); }, "quick-load-link-carried");
    ExpectGoldenOf([&] { return RackTop(); }, "quick-load-link-carried-label");
    Xdo({"mouseup", "1"});
    ASSERT_TRUE(WaitFor([&] { return RackTop().pixels != other.pixels || !run_->running(); }))
        << "nothing loaded\n" << run_->err();
    ExpectGoldenOf([&] { return RackTop(); }, "quick-load-listed-loaded");

    // The carried instrument, not Other an octave under 600 Hz.
    ASSERT_NO_FATAL_FAILURE(ExpectZPlaysOneSoundAt(kTonePitch * 0.5));
}

// A right click below the first column's rows offers "Add new folder"; the
// new folder's name opens for typing, and Enter keeps the typed name, on disk.
TEST_F(QuickLoadOnDisplay, TheContextMenuAddsAFolderWhoseTypedNameIsKeptOnDisk)
{
    Xdo({"windowfocus", "--sync", window_});
    Xdo({"key", "ctrl+f"});
    const testing_support::PngImage shown = app_test::SettledShot([&] { return Panel(); });
    PointTo(kBelowRows.x, kBelowRows.y);
    Xdo({"click", "3"});
    ASSERT_TRUE(WaitFor([&] { return Panel().pixels != shown.pixels; })) << "no menu";
    ExpectGoldenOf([&] { return Panel(); }, "quick-load-context-menu");
    PointTo(kBelowRows.x + 20, kBelowRows.y + 2);
    PointTo(kBelowRows.x + 30, kBelowRows.y + 8);
    Xdo({"click", "1"});
    const std::filesystem::path lists = QuickLoadFolder() / "Instr";
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::is_directory(lists / "new folder"); })) << run_->err();
    ExpectGoldenOf([&] { return Panel(); }, "quick-load-new-folder-editing");
    Xdo({"key", "ctrl+a"});
    Xdo({"type", "--delay", "40", "Strings"});
    Xdo({"key", "Return"});
    EXPECT_TRUE(WaitFor([&] { return std::filesystem::is_directory(lists / "Strings"); })) << run_->err();
    EXPECT_FALSE(std::filesystem::exists(lists / "new folder"));
    ExpectGoldenOf([&] { return Panel(); }, "quick-load-folder-renamed");

    // Escape ends the typing and keeps the name there was.
    const testing_support::PngImage renamed = app_test::SettledShot([&] { return Panel(); });
    PointTo(kBelowRows.x, kBelowRows.y);
    Xdo({"click", "3"});
    ASSERT_TRUE(WaitFor([&] { return Panel().pixels != renamed.pixels; })) << "no menu";
    PointTo(kBelowRows.x + 20, kBelowRows.y + 2);
    PointTo(kBelowRows.x + 30, kBelowRows.y + 8);
    Xdo({"click", "1"});
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::is_directory(lists / "new folder"); })) << run_->err();
    Xdo({"key", "ctrl+a"});
    Xdo({"type", "--delay", "40", "Brass"});
    Xdo({"key", "Escape"});
    ExpectGoldenOf([&] { return Panel(); }, "quick-load-rename-escaped");
    EXPECT_TRUE(std::filesystem::is_directory(lists / "new folder"));
    EXPECT_FALSE(std::filesystem::exists(lists / "Brass"));
}

// The instruments' list also holds the folders Deep/A/B/C, whose C lists the tone.
class QuickLoadDeepOnDisplay : public QuickLoadOnDisplay {
protected:
    void AddLists(const std::filesystem::path& instruments, const std::filesystem::path& tone) override
    {
        const std::filesystem::path deepest = instruments / "Deep" / "A" / "B" / "C";
        std::filesystem::create_directories(deepest);
        std::filesystem::create_symlink(tone, deepest / "Listed.qzi");
    }
};

// Four folders opened one after another make five columns, one more than the
// panel shows: the columns scroll left under a scroll bar, the last whole at
// the right edge, and a double click on its link, where it now shows, loads it.
TEST_F(QuickLoadDeepOnDisplay, ColumnsPastThePanelsWidthScrollAndTakeClicksWhereTheyShow)
{
    constexpr int kPitch = 153;
    Xdo({"windowfocus", "--sync", window_});
    const testing_support::PngImage hidden = app_test::SettledShot([&] { return Panel(); });
    Xdo({"key", "ctrl+f"});
    ASSERT_TRUE(WaitFor([&] { return Panel().pixels != hidden.pixels; })) << "the panel never showed";
    for (int column = 0; column < 4; ++column) ClickOn(kFirstColumnRow0.x + column * kPitch, kFirstColumnRow0.y);
    ExpectGoldenOf([&] { return Panel(); }, "quick-load-columns-scrolled");

    const testing_support::PngImage empty = app_test::SettledShot([&] { return RackTop(); });
    // Five columns of 153 from 2 end at 767; the panel shows 664.
    constexpr int kScrolled = 767 - kPanelWidth;
    DoubleClickOn(kFirstColumnRow0.x + 4 * kPitch - kScrolled, kFirstColumnRow0.y);
    ASSERT_TRUE(WaitFor([&] { return RackTop().pixels != empty.pixels || !run_->running(); })) << "nothing loaded";
    ExpectGoldenOf([&] { return RackTop(); }, "quick-load-listed-loaded");
}

// The instruments' list also holds a folder and a link whose names are not
// UTF-8, and two links that name each other.
class QuickLoadOddNamesOnDisplay : public QuickLoadOnDisplay {
protected:
    void AddLists(const std::filesystem::path& instruments, const std::filesystem::path& tone) override
    {
        const std::filesystem::path odd = tone.parent_path() / "Caf\xe9 \xff\xfe.qzi";
        std::filesystem::copy_file(tone, odd);
        std::filesystem::create_symlink(odd, instruments / "Odd.qzi");
        std::filesystem::create_directory(instruments / "\xc3(\x80 folder");
        std::filesystem::create_symlink(instruments / "Round2.qzi", instruments / "Round1.qzi");
        std::filesystem::create_symlink(instruments / "Round1.qzi", instruments / "Round2.qzi");
    }
};

// The odd names are drawn in the list like the others and the circle is left
// out; a double click on the oddly named link loads it.
TEST_F(QuickLoadOddNamesOnDisplay, NamesThatAreNotUtf8AreDrawnAndLoad)
{
    Xdo({"windowfocus", "--sync", window_});
    const testing_support::PngImage hidden = app_test::SettledShot([&] { return Panel(); });
    Xdo({"key", "ctrl+f"});
    ASSERT_TRUE(WaitFor([&] { return Panel().pixels != hidden.pixels; })) << "the panel never showed";
    ExpectGoldenOf([&] { return Panel(); }, "quick-load-odd-names");

    const testing_support::PngImage empty = app_test::SettledShot([&] { return RackTop(); });
    // Tones, the odd folder, then the odd link.
    DoubleClickOn(kFirstColumnRow0.x, kFirstColumnRow0.y + 2 * (kFirstColumnRow1.y - kFirstColumnRow0.y));
    ASSERT_TRUE(WaitFor([&] { return RackTop().pixels != empty.pixels || !run_->running(); })) << "nothing loaded";
    EXPECT_TRUE(run_->running()) << run_->err();
    ASSERT_NO_FATAL_FAILURE(ExpectZPlaysOneSoundAt(kTonePitch * 0.5));
}

} // namespace quick_load_on_display_tests
