// The program's browser beside the rack on a test X server, on the WAV-file
// device: the files tab opened by its switch, the home folder's files
// listed, a double click on an instrument row that loads it into the first
// free slot (its slot header shown) and a note of it heard in the recording.

#include "app/InstrumentMaker.h"
#include "app/tests/GoldenWindow.h"
#include "app/tests/ProgramRun.h"
#include "app/tests/ProgramWindows.h"
#include "app/tests/RecordedWav.h"
#include "app/tests/SineBurstWav.h"
#include "app/tests/XwdPicture.h"
#include "formats/files/BMonolith.h"
#include "formats/files/BMonolithWriter.h"
#include "platform/SimulatedAudioDriver.h"
#include "testing/PngFile.h"
#include "testing/RecordingOpener.h"
#include "testing/SharedXvfbServer.h"
#include "testing/TempFolder.h"
#include "testing/XdndForeignTarget.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace browser_on_display_tests {

using app_test::ProgramRun;
using app_test::Eventually;
using app_test::WaitFor;

constexpr uint32_t kBrowserRate = 48000;
constexpr double kBellPitch = 660.0;

struct Spot {
    int x = 0;
    int y = 0;
};
// The browser's form in the window: left of the rack, below the frame's header.
constexpr int kBrowserTop = app_test::kMenuBarHeight + app_test::kHeaderHeight;
// The files tab's switch (69,6 - 131,27 of the container).
constexpr Spot kFilesTab{100, kBrowserTop + 16};
// The browser's panes: the tree above, the list below it.
struct Area {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};
constexpr Area kBrowserArea{0, kBrowserTop, app_test::kBrowserWidth, kBrowserTop + 536};
// The tree's lines (16 pixels apart) below the tab's header row: the
// workspace, then Home.
constexpr Spot kHomeLine{48, kBrowserTop + 86};
constexpr Spot kHomeExpander{24, kBrowserTop + 86};
constexpr Area kTreeArea{6, kBrowserTop + 60, 322, kBrowserTop + 184};
constexpr Spot kNameHeader{54, kBrowserTop + 270};
constexpr Area kNameColumnArea{6, kBrowserTop + 260, 122, kBrowserTop + 360};
// The list below it: its header, then rows 16 pixels apart, ".." first.
constexpr Area kListArea{6, kBrowserTop + 260, 322, kBrowserTop + 380};
constexpr int kFirstRowY = kBrowserTop + 289;
// Just below the list's lowest row that shows.
constexpr int kListBottom = kBrowserTop + 409;
constexpr int kSoundsRowInHome = 2;
constexpr int kBellRowInSounds = 2;
constexpr Spot ListRow(int row) { return {60, kFirstRowY + 16 * row}; }
// The rack's first slot header, right of the browser.
constexpr Area kRackTopArea{app_test::kBrowserWidth, kBrowserTop, app_test::kBrowserWidth + 664, kBrowserTop + 120};
constexpr Spot kRackRest{app_test::kBrowserWidth + 320, kBrowserTop + 400};
constexpr Spot kVoicesLabel{app_test::kBrowserWidth + 530, kBrowserTop + 44};

// The files' dates in the pictures: a fixed day (2024-03-14, noon UTC).
void DateOnTheFixedDay(const std::filesystem::path& file)
{
    const timespec fixed[2] = {{1710417600, 0}, {1710417600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), fixed, 0), 0) << file;
}

// In the home folder an instrument of one looped zone on every key that
// sounds its sine.
void PrepareBrowserHome(const testing_support::TempFolder& home)
{
    std::filesystem::create_directories(home.path() / "Sounds");
    home.write("Sounds/bell.wav", app_test::SineBurstWav(kBrowserRate, kBrowserRate, 0, kBellPitch, 0.5));
    // The instrument keeps its sample's date, and the packed file's length
    // (shown in the list) follows it: dated now, it is a byte shorter or
    // longer now and then.
    DateOnTheFixedDay(home.path() / "Sounds" / "bell.wav");
    InstrumentSpec instrument;
    instrument.name = "Bell";
    instrument.masterVolume = 1.0f;
    instrument.volumeEnvelope = VolumeEnvelopeSpec{};
    InstrumentZoneSpec& zone = instrument.zones.emplace_back();
    zone.sample = home.path() / "Sounds" / "bell.wav";
    zone.root = 60;
    zone.low = 0;
    zone.high = 127;
    zone.loop = InstrumentLoopSpec{0, int32_t(kBrowserRate), 0, false};
    std::string error;
    EXPECT_TRUE(MakeSampleInstrument(home.path() / "Sounds" / "Bell.qzi", instrument, error)) << error;
}

class BrowserOnDisplay : public app_test::ProgramOnDisplayTest {
protected:
    void SetUp() override
    {
        ProgramOnDisplayTest::SetUp();
        if (SetUpEnded()) return;
        PrepareBrowserHome(home_);
    }
    void Start()
    {
        // Right of where the window opens: a test before on the shared
        // server may have left the pointer where a control's hint would
        // fill the info bar.
        Xdo({"mousemove", "--sync", "1150", "300"});
        run_ = std::make_unique<ProgramRun>(home_.path(),
                                            std::vector<std::string>{"--device", platform::audio::kWavFileDeviceName},
                                            ProgramRun::Input::kNone, "browser", std::string(), x_->display(),
                                            std::vector<std::string>{"HOME=" + home_.path().string()});
        ASSERT_NO_FATAL_FAILURE(app_test::WaitForMainWindow(*run_, *x_, window_));
    }
    void MoveTo(Spot at) { PointTo(at.x, at.y); }
    void Click(Spot at) { ClickOn(at.x, at.y); }
    // Two clicks this close in place count as a double click unless half a
    // second lies between them (the windowing layer's rule).
    void PauseBetweenClicks() { Xdo({"sleep", "0.6"}); }
    void DoubleClick(Spot at) { DoubleClickOn(at.x, at.y); }
    testing_support::PngImage Shot() const { return WindowShot(); }
    testing_support::PngImage Settled() const { return app_test::SettledShot([&] { return Shot(); }); }
    static testing_support::PngImage Crop(const testing_support::PngImage& shot, const Area& area)
    {
        return testing_support::crop(shot, area.left, area.top, area.right - area.left, area.bottom - area.top);
    }
    void ExpectAreaMatchesGolden(const Area& area, const std::string& name)
    {
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        app_test::ExpectWindowMatchesGolden([&] { return Crop(Shot(), area); }, name,
                                            std::string(test->test_suite_name()) + "." + test->name());
    }
    // The program started on the files tab inside the Sounds folder, whose
    // files carry the fixed day's dates as the pictures show them.
    void OpenSoundsInTheFilesTab()
    {
        ASSERT_NO_FATAL_FAILURE(StartOnTheFixedDay());
        ASSERT_NO_FATAL_FAILURE(OpenSounds());
    }
    void StartOnTheFixedDay()
    {
        for (const char* name : {"Sounds/Bell.qzi", "Sounds/bell.wav"})
            ASSERT_NO_FATAL_FAILURE(DateOnTheFixedDay(home_.path() / name));
        ASSERT_NO_FATAL_FAILURE(Start());
    }
    void OpenSounds()
    {
        ASSERT_NO_FATAL_FAILURE(Click(kFilesTab));
        ASSERT_NO_FATAL_FAILURE(Click(kHomeLine));
        ASSERT_NO_FATAL_FAILURE(DoubleClick(ListRow(kSoundsRowInHome)));
    }
    // Beside the files of Sounds a library container holding the WAV as
    // "chime.wav", dated the fixed day like them.
    void WriteLibraryContainer()
    {
        BMonolithWriter container;
        ASSERT_NE(container.Root().AddItem(BMonolith::kKindSample, "chime.wav",
                                           (home_.path() / "Sounds" / "bell.wav").string(), BMonolith::kRecordWav),
                  nullptr);
        const std::filesystem::path file = home_.path() / "Sounds" / "Library.qzx";
        ASSERT_EQ(container.Write(file.string(), nullptr, 0), BMonolithWriter::kOk);
        ASSERT_NO_FATAL_FAILURE(DateOnTheFixedDay(file));
    }
    std::filesystem::path wav() const { return app_test::WavOf(home_.path()); }
    void ExpectQToSoundAt(double hz)
    {
        ASSERT_NO_FATAL_FAILURE(ProgramOnDisplayTest::ExpectQToSoundAt(hz, kBrowserRate, kVoicesLabel.x, kVoicesLabel.y));
    }
};

// The files tab opened by its switch, Home chosen in the tree, the Sounds
// folder entered by a double click on its row, and a double click on the
// instrument's row loads it into the empty rack's first slot; with the
// computer keyboard playing, Q (key 60, the zone's root) sounds the
// instrument's sine at its pitch.
TEST_F(BrowserOnDisplay, ADoubleClickedInstrumentRowLoadsIntoTheFirstFreeSlotAndPlays)
{
    if (!app_test::HaveSox()) GTEST_SKIP() << "sox is not installed";
    ASSERT_NO_FATAL_FAILURE(OpenSoundsInTheFilesTab());
    ASSERT_NO_FATAL_FAILURE(DoubleClick(ListRow(1)));
    ASSERT_NO_FATAL_FAILURE(ExpectAreaMatchesGolden(kListArea, "browser-files-sounds"));
    ASSERT_NO_FATAL_FAILURE(ExpectAreaMatchesGolden(kRackTopArea, "browser-loaded-bell"));
    ExpectQToSoundAt(kBellPitch);
}

// In the widest browser the list's columns share its width: a long sample
// name and a size in the hundreds of kilobytes show whole, the name column
// taking what the others leave.
TEST_F(BrowserOnDisplay, TheFileListsColumnsShowLongNamesAndSizesWholeInAWideBrowser)
{
    constexpr int kWidestBrowser = 549;
    ASSERT_TRUE(app_test::StoreProgramSettings(home_.path(), [](platform::SettingsStore& store, const std::string& key) {
        store.set(key, "browserWidth", platform::SettingsValue::uint32(kWidestBrowser));
    }));
    for (const char* name : {"Keys_C2_v1.wav", "Keys_C2_v2.wav"}) {
        home_.write(std::string("Sounds/") + name, app_test::SineBurstWav(kBrowserRate, 2 * kBrowserRate, 0, kBellPitch, 0.5));
        ASSERT_NO_FATAL_FAILURE(DateOnTheFixedDay(home_.path() / "Sounds" / name));
    }
    ASSERT_NO_FATAL_FAILURE(StartOnTheFixedDay());
    // The tabs share the browser's width: the files tab's switch lies further right.
    ASSERT_NO_FATAL_FAILURE(Click({164, kFilesTab.y}));
    ASSERT_NO_FATAL_FAILURE(Click(kHomeLine));
    ASSERT_NO_FATAL_FAILURE(DoubleClick(ListRow(kSoundsRowInHome)));
    ASSERT_NO_FATAL_FAILURE(ExpectAreaMatchesGolden({6, kListArea.top, kWidestBrowser - 4, kListArea.bottom},
                                                    "browser-files-wide-list"));
}

// A list longer than its pane, scrolled part-way: a press on its lowest
// row that the hand shakes a little while it is held selects that row where
// it is; the rows do not run off under the pointer.
TEST_F(BrowserOnDisplay, AShakyPressOnTheLowestRowOfAScrolledListSelectsItWhereItIs)
{
    constexpr int kTones = 20;
    for (int i = 0; i < kTones; ++i) {
        const std::string name = "Sounds/tone" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".wav";
        home_.write(name, app_test::SineBurstWav(kBrowserRate, kBrowserRate / 10, 0, kBellPitch, 0.5));
        ASSERT_NO_FATAL_FAILURE(DateOnTheFixedDay(home_.path() / name));
    }
    ASSERT_NO_FATAL_FAILURE(OpenSoundsInTheFilesTab());
    ASSERT_NO_FATAL_FAILURE(PauseBetweenClicks());
    MoveTo(ListRow(3));
    for (int i = 0; i < 12; ++i) Xdo({"click", "5"});
    const testing_support::PngImage scrolled = Settled();
    const Spot lowest{ListRow(0).x, kListBottom - 8};
    MoveTo(lowest);
    Xdo({"mousedown", "1"});
    MoveTo({lowest.x + 3, lowest.y - 1});
    Xdo({"sleep", "0.5"});
    MoveTo({lowest.x + 3, lowest.y});
    Xdo({"sleep", "0.5"});
    Xdo({"mouseup", "1"});
    ASSERT_NO_FATAL_FAILURE(
        ExpectAreaMatchesGolden({6, kListArea.top, 322, kListBottom}, "browser-files-scrolled-lowest-row"));
    // The rows above it are as they were before the press.
    const Area above{6, kListArea.top, 300, kListBottom - 16};
    EXPECT_EQ(testing_support::countDifferentPixels(Crop(Settled(), above), Crop(scrolled, above), 0), 0u);
}

// A double click on the WAV's row makes an instrument of it in the first
// slot, its one zone on every key with root key 60: "q" plays the sample at
// its own pitch.
TEST_F(BrowserOnDisplay, ADoubleClickedSampleRowMakesAnInstrumentThatPlaysIt)
{
    if (!app_test::HaveSox()) GTEST_SKIP() << "sox is not installed";
    ASSERT_NO_FATAL_FAILURE(OpenSoundsInTheFilesTab());
    ASSERT_NO_FATAL_FAILURE(PauseBetweenClicks());
    ASSERT_NO_FATAL_FAILURE(DoubleClick(ListRow(kBellRowInSounds)));
    ASSERT_NO_FATAL_FAILURE(ExpectAreaMatchesGolden(kRackTopArea, "browser-loaded-bell-sample"));
    ExpectQToSoundAt(kBellPitch);
}

// A library container beside the files is a folder row after them (with
// its file's date): a double click opens it, its sample is listed (without
// a date) and a double click on that row makes an instrument that plays the
// sample from inside the container.
TEST_F(BrowserOnDisplay, ALibraryContainerOpensLikeAFolderAndItsSampleMakesAnInstrument)
{
    if (!app_test::HaveSox()) GTEST_SKIP() << "sox is not installed";
    ASSERT_NO_FATAL_FAILURE(WriteLibraryContainer());
    ASSERT_NO_FATAL_FAILURE(OpenSoundsInTheFilesTab());
    // "..", Bell.qzi, bell.wav, then the container among the folders, chosen.
    ASSERT_NO_FATAL_FAILURE(PauseBetweenClicks());
    ASSERT_NO_FATAL_FAILURE(Click(ListRow(3)));
    ASSERT_NO_FATAL_FAILURE(ExpectAreaMatchesGolden(kListArea, "browser-files-with-container"));
    ASSERT_NO_FATAL_FAILURE(PauseBetweenClicks());
    ASSERT_NO_FATAL_FAILURE(DoubleClick(ListRow(3)));
    ASSERT_NO_FATAL_FAILURE(ExpectAreaMatchesGolden(kListArea, "browser-files-inside-container"));
    ASSERT_NO_FATAL_FAILURE(PauseBetweenClicks());
    ASSERT_NO_FATAL_FAILURE(DoubleClick(ListRow(1)));
    ASSERT_NO_FATAL_FAILURE(ExpectAreaMatchesGolden(kRackTopArea, "browser-loaded-container-sample"));
    ExpectQToSoundAt(kBellPitch);
}

// Unselected, the container's row shows its date like the file rows beside
// it: its date cell is the same picture as the WAV's (both files carry the
// same day), not the empty cell of "..".
TEST_F(BrowserOnDisplay, AnUnselectedContainerRowShowsItsDate)
{
    ASSERT_NO_FATAL_FAILURE(WriteLibraryContainer());
    ASSERT_NO_FATAL_FAILURE(OpenSoundsInTheFilesTab());
    ASSERT_NO_FATAL_FAILURE(PauseBetweenClicks());
    ASSERT_NO_FATAL_FAILURE(Click(ListRow(1)));
    const testing_support::PngImage shot = Settled();
    const auto dateCell = [&](int row) {
        constexpr int kDateLeft = 265;
        constexpr int kDateRight = 319;
        const int top = ListRow(row).y - 8;
        return Crop(shot, {kDateLeft, top, kDateRight, top + 16});
    };
    EXPECT_EQ(testing_support::countDifferentPixels(dateCell(3), dateCell(kBellRowInSounds), 0), 0u);
    EXPECT_GT(testing_support::countDifferentPixels(dateCell(3), dateCell(0), 0), 100u);
}

// Inside a library container a right click on the sample's row opens the
// list's menu there; "Open containing folder" asks the file manager to show
// the container file and, with none answering, hands the desktop's opener
// the folder that holds the container.
TEST_F(BrowserOnDisplay, OpenContainingFolderOnARowInsideAContainerOpensTheFolderHoldingIt)
{
    ASSERT_NO_FATAL_FAILURE(WriteLibraryContainer());
    testing_support::RecordingOpener bus("dbus-send", 1);
    testing_support::RecordingOpener opener;
    ASSERT_NO_FATAL_FAILURE(OpenSoundsInTheFilesTab());
    ASSERT_NO_FATAL_FAILURE(PauseBetweenClicks());
    ASSERT_NO_FATAL_FAILURE(DoubleClick(ListRow(3)));
    ASSERT_NO_FATAL_FAILURE(PauseBetweenClicks());
    ASSERT_NO_FATAL_FAILURE(MoveTo(ListRow(1)));
    Xdo({"click", "3"});
    constexpr Area kListAndMenu{0, kBrowserTop + 260, app_test::kBrowserWidth + 120, kBrowserTop + 400};
    ASSERT_NO_FATAL_FAILURE(ExpectAreaMatchesGolden(kListAndMenu, "browser-container-item-menu"));
    constexpr Spot kOpenFolderEntry{ListRow(1).x + 60, ListRow(1).y + 28};
    // The menu follows the pointer over its entries before it takes a click.
    ASSERT_NO_FATAL_FAILURE(MoveTo({kOpenFolderEntry.x - 20, kOpenFolderEntry.y - 10}));
    ASSERT_NO_FATAL_FAILURE(Click(kOpenFolderEntry));
    const std::string asked = bus.arguments();
    const std::string item = "/Sounds/Library.qzx\nstring:\n";
    EXPECT_EQ(asked.substr(asked.size() - std::min(asked.size(), item.size())), item) << run_->err();
    EXPECT_EQ(opener.arguments(), (home_.path() / "Sounds").string() + "/\n") << run_->err();
}

// A click on Home's expander opens its folders below it and a second one
// closes them again; clicks on the list's Name header sort the rows by name
// up, then down, ".." staying on top.
TEST_F(BrowserOnDisplay, TheTreeExpandsByItsIconAndTheListSortsByItsHeader)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(Click(kFilesTab));
    ASSERT_NO_FATAL_FAILURE(Click(kHomeExpander));
    ASSERT_NO_FATAL_FAILURE(ExpectAreaMatchesGolden(kTreeArea, "browser-tree-home-expanded"));
    ASSERT_NO_FATAL_FAILURE(PauseBetweenClicks());
    ASSERT_NO_FATAL_FAILURE(Click(kHomeExpander));
    ASSERT_NO_FATAL_FAILURE(ExpectAreaMatchesGolden(kTreeArea, "browser-tree-home-collapsed"));
    ASSERT_NO_FATAL_FAILURE(PauseBetweenClicks());
    ASSERT_NO_FATAL_FAILURE(Click(kHomeLine));
    ASSERT_NO_FATAL_FAILURE(Click(kNameHeader));
    ASSERT_NO_FATAL_FAILURE(ExpectAreaMatchesGolden(kNameColumnArea, "browser-list-sorted-by-name"));
    ASSERT_NO_FATAL_FAILURE(PauseBetweenClicks());
    ASSERT_NO_FATAL_FAILURE(Click(kNameHeader));
    ASSERT_NO_FATAL_FAILURE(ExpectAreaMatchesGolden(kNameColumnArea, "browser-list-sorted-by-name-descending"));
}

// A right click on a file row selects it and opens the list's menu there.
TEST_F(BrowserOnDisplay, ARightClickOnAFileRowOpensTheListsMenu)
{
    ASSERT_NO_FATAL_FAILURE(OpenSoundsInTheFilesTab());
    ASSERT_NO_FATAL_FAILURE(PauseBetweenClicks());
    ASSERT_NO_FATAL_FAILURE(MoveTo(ListRow(1)));
    Xdo({"click", "3"});
    constexpr Area kListAndMenu{0, kBrowserTop + 260, app_test::kBrowserWidth + 120, kBrowserTop + 400};
    ASSERT_NO_FATAL_FAILURE(ExpectAreaMatchesGolden(kListAndMenu, "browser-files-context-menu"));
}

// The info bar's help line, under the rack above the status bar.
constexpr Area kHelpLineArea{app_test::kBrowserWidth, app_test::kMainWindowHeight - 70, app_test::kBrowserWidth + 664,
                             app_test::kMainWindowHeight - 20};

// The pointer resting on the Files tab's switch shows the switch's help
// text in the info bar; moved on over the rack's empty space, where no
// control has one, the line is empty again.
TEST_F(BrowserOnDisplay, TheHelpTextOfTheSwitchUnderThePointerShowsInTheInfoBar)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(MoveTo(kRackRest));
    const testing_support::PngImage empty = Crop(Settled(), kHelpLineArea);
    ASSERT_NO_FATAL_FAILURE(MoveTo(kFilesTab));
    ASSERT_NO_FATAL_FAILURE(ExpectAreaMatchesGolden(kHelpLineArea, "browser-files-tab-help-text"));
    ASSERT_NO_FATAL_FAILURE(MoveTo({kRackRest.x + 20, kRackRest.y}));
    EXPECT_TRUE(WaitFor([&] { return Crop(Shot(), kHelpLineArea).pixels == empty.pixels; }));
}

// A row dragged out of the window onto another program's window: that
// program is offered the file as a uri list beside the program's own
// payload, and the drop gives it the file's URI.
TEST_F(BrowserOnDisplay, ARowDroppedOnAnotherProgramGivesItTheFilesUri)
{
    ASSERT_NO_FATAL_FAILURE(OpenSoundsInTheFilesTab());
    // Right of the main window, on the test's own connection.
    testing_support::ForeignDropTarget other(x_->display(), 1060, 200);
    ASSERT_TRUE(other.ready());
    ASSERT_NO_FATAL_FAILURE(PauseBetweenClicks());
    ASSERT_NO_FATAL_FAILURE(Click(ListRow(1)));
    // Pressed again at once, the row would take a double click.
    ASSERT_NO_FATAL_FAILURE(PauseBetweenClicks());
    Xdo({"mousedown", "1"});
    Xdo({"mousemove", "--sync", "--window", window_, "90", std::to_string(ListRow(1).y + 12)});
    Xdo({"mousemove", "--sync", "1150", "300"});
    ASSERT_TRUE(WaitFor([&] { return !other.offeredTypes().empty(); })) << run_->err();
    Xdo({"mousemove", "--sync", "1160", "310"});
    Xdo({"mouseup", "1"});
    ASSERT_TRUE(WaitFor([&] { return other.dropped(); })) << run_->err();
    const std::vector<std::string> types = other.offeredTypes();
    EXPECT_NE(std::find(types.begin(), types.end(), "text/uri-list"), types.end());
    EXPECT_NE(std::find_if(types.begin(), types.end(),
                           [](const std::string& type) {
                               return type.starts_with("orvelle.application.internalclipboardformat.");
                           }),
              types.end());
    EXPECT_EQ(other.droppedUriList(), "file://" + (home_.path() / "Sounds" / "Bell.qzi").string() + "\r\n");
}

// The preview bar at the foot of the files tab, which the window's height
// stretches: its pre-listen switch.
constexpr Spot kPrelistenSwitch{50, kBrowserTop + 491};

// A sample row selected and the bar's pre-listen pressed: the sample sounds
// through the preview voice, whole, at its pitch and the preview's gain
// (unity by default), and the switch goes off again once it has ended.
TEST_F(BrowserOnDisplay, PreListenPlaysTheSelectedSampleThroughThePreviewVoice)
{
    if (!app_test::HaveSox()) GTEST_SKIP() << "sox is not installed";
    ASSERT_NO_FATAL_FAILURE(OpenSoundsInTheFilesTab());
    ASSERT_NO_FATAL_FAILURE(PauseBetweenClicks());
    ASSERT_NO_FATAL_FAILURE(Click(ListRow(kBellRowInSounds)));
    ASSERT_NO_FATAL_FAILURE(PlayFrames(kBrowserRate / 4));
    ASSERT_NO_FATAL_FAILURE(Click(kPrelistenSwitch));
    ASSERT_NO_FATAL_FAILURE(PlayFrames(kBrowserRate * 2));
    const std::optional<app_test::Recording> recording = app_test::DecodeWithSox(wav());
    ASSERT_TRUE(recording.has_value());
    const auto sounds = app_test::Sounds(recording->frames);
    ASSERT_EQ(sounds.size(), 1u);
    const auto [from, to] = sounds.front();
    // The whole second of the burst, give or take its first and last crossings.
    EXPECT_NEAR(double(to - from), double(kBrowserRate), 200.0);
    const app_test::SineMeasure measure = app_test::MeasureSine(*recording, from + 2000, to - 2000);
    EXPECT_NEAR(measure.frequency, kBellPitch, 0.05);
    EXPECT_NEAR(20.0 * std::log10(measure.rmsLevel / 0.5), 0.0, 0.1);
    ASSERT_NO_FATAL_FAILURE(ExpectAreaMatchesGolden(kBrowserArea, "browser-prelisten-ended"));
}

// The info bar under the browser says nothing is selected until a row is
// clicked. A click on the sample's row shows its file information there: the sample icon, its name and its format, length and
// size in columns that the scroll button brings in; a click on the
// instrument's row shows its library and tool, the next column its group
// and zone counts, the first its kind and the samples' total size.
TEST_F(BrowserOnDisplay, AClickedFileShowsItsInformationInTheInfoBar)
{
    constexpr int kStatusBarHeight = 20;
    constexpr int kInfoBarHeight = 50;
    const auto infoBar = [&] {
        const testing_support::PngImage shot = Shot();
        return testing_support::crop(shot, 0, shot.height - kStatusBarHeight - kInfoBarHeight,
                                     shot.width, kInfoBarHeight);
    };
    const auto expectInfoBar = [&](const std::string& name) {
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        app_test::ExpectWindowMatchesGolden(infoBar, name, std::string(test->test_suite_name()) + "." + test->name());
    };
    ASSERT_NO_FATAL_FAILURE(StartOnTheFixedDay());
    // Before any click the bar says so; the pointer, wherever a test before
    // left it, rests where no control has a help text.
    ASSERT_NO_FATAL_FAILURE(MoveTo(kRackRest));
    ASSERT_NO_FATAL_FAILURE(expectInfoBar("browser-info-bar-nothing-selected"));
    ASSERT_NO_FATAL_FAILURE(OpenSounds());
    ASSERT_NO_FATAL_FAILURE(PauseBetweenClicks());
    ASSERT_NO_FATAL_FAILURE(Click(ListRow(kBellRowInSounds)));
    ASSERT_NO_FATAL_FAILURE(expectInfoBar("browser-info-bar-sample"));
    // One column fits beside the rack; the lower button scrolls the next in.
    const int infoTop = Shot().height - kStatusBarHeight - kInfoBarHeight;
    ASSERT_NO_FATAL_FAILURE(Click({312, infoTop + 36}));
    ASSERT_NO_FATAL_FAILURE(expectInfoBar("browser-info-bar-sample-scrolled"));
    ASSERT_NO_FATAL_FAILURE(PauseBetweenClicks());
    ASSERT_NO_FATAL_FAILURE(Click(ListRow(1)));
    ASSERT_NO_FATAL_FAILURE(expectInfoBar("browser-info-bar-instrument"));
    // The lines keep their column: the next one holds the group and zone
    // counts, the first (two columns back) the kind and the samples' size.
    ASSERT_NO_FATAL_FAILURE(PauseBetweenClicks());
    ASSERT_NO_FATAL_FAILURE(Click({312, infoTop + 36}));
    ASSERT_NO_FATAL_FAILURE(expectInfoBar("browser-info-bar-instrument-counts"));
    for (int column = 0; column < 2; ++column) {
        ASSERT_NO_FATAL_FAILURE(PauseBetweenClicks());
        ASSERT_NO_FATAL_FAILURE(Click({312, infoTop + 11}));
    }
    ASSERT_NO_FATAL_FAILURE(expectInfoBar("browser-info-bar-instrument-size"));
}

// The navigator below the file list: the instrument a double click loaded
// is listed there; a click on its S cell solos it (the rack's header lights
// its solo switch) and a double click on its name opens its editor.
TEST_F(BrowserOnDisplay, TheNavigatorListsTheLoadedInstrumentSolosItAndOpensItsEditor)
{
    // The navigator's first row, its name and its S cell.
    constexpr Spot kNavigatorName{40, kBrowserTop + 455};
    constexpr Spot kNavigatorSolo{281, kBrowserTop + 455};
    ASSERT_NO_FATAL_FAILURE(OpenSoundsInTheFilesTab());
    ASSERT_NO_FATAL_FAILURE(DoubleClick(ListRow(1)));
    ASSERT_NO_FATAL_FAILURE(ExpectAreaMatchesGolden(kBrowserArea, "browser-navigator-bell"));
    ASSERT_NO_FATAL_FAILURE(PauseBetweenClicks());
    const testing_support::PngImage header = Crop(Settled(), kRackTopArea);
    ASSERT_NO_FATAL_FAILURE(Click(kNavigatorSolo));
    // The slot's header follows at its next refresh.
    ASSERT_TRUE(WaitFor([&] { return Crop(Shot(), kRackTopArea).pixels != header.pixels; }))
        << "the rack's header never showed the solo";
    constexpr Area kNavigatorAndRack{0, kBrowserTop + 410, app_test::kBrowserWidth + 664, kBrowserTop + 480};
    ASSERT_NO_FATAL_FAILURE(ExpectAreaMatchesGolden(kNavigatorAndRack, "browser-navigator-soloed"));
    ASSERT_NO_FATAL_FAILURE(ExpectAreaMatchesGolden(kRackTopArea, "browser-navigator-soloed-header"));
    ASSERT_NO_FATAL_FAILURE(PauseBetweenClicks());
    ASSERT_NO_FATAL_FAILURE(DoubleClick(kNavigatorName));
    ASSERT_NO_FATAL_FAILURE(ExpectAreaMatchesGolden(kRackTopArea, "browser-navigator-editor-open"));
}

// With the instrument's editor open, further double clicks on its navigator
// row keep it open: the rack shows the editor after each, as after the first.
// The pointer carried on to the Files tab's switch afterwards shows that
// switch's help text only once the program has taken the clicks before it.
TEST_F(BrowserOnDisplay, ADoubleClickOnTheEditedInstrumentsRowKeepsItsEditorOpen)
{
    constexpr Spot kNavigatorName{40, kBrowserTop + 455};
    const auto helpLine = [&] { return Crop(Shot(), kHelpLineArea).pixels; };
    ASSERT_NO_FATAL_FAILURE(OpenSoundsInTheFilesTab());
    ASSERT_NO_FATAL_FAILURE(DoubleClick(ListRow(1)));
    ASSERT_NO_FATAL_FAILURE(MoveTo(kRackRest));
    const testing_support::PngImage closed = Crop(Settled(), kRackTopArea);
    const std::vector<uint32_t> restHelp = Crop(Settled(), kHelpLineArea).pixels;
    ASSERT_NO_FATAL_FAILURE(MoveTo(kFilesTab));
    ASSERT_TRUE(WaitFor([&] { return helpLine() != restHelp; }));
    const std::vector<uint32_t> filesTabHelp = Crop(Settled(), kHelpLineArea).pixels;
    const auto doubleClickTheRow = [&] {
        ASSERT_NO_FATAL_FAILURE(PauseBetweenClicks());
        ASSERT_NO_FATAL_FAILURE(DoubleClick(kNavigatorName));
        ASSERT_TRUE(WaitFor([&] { return helpLine() != filesTabHelp; }));
        ASSERT_NO_FATAL_FAILURE(MoveTo(kFilesTab));
        ASSERT_TRUE(WaitFor([&] { return helpLine() == filesTabHelp; }));
    };
    ASSERT_NO_FATAL_FAILURE(doubleClickTheRow());
    const testing_support::PngImage opened = Crop(Settled(), kRackTopArea);
    ASSERT_GT(testing_support::countDifferentPixels(opened, closed, 0), 1000u) << "the first double click opened no editor";
    for (int again = 2; again <= 3; ++again) {
        ASSERT_NO_FATAL_FAILURE(doubleClickTheRow());
        EXPECT_EQ(testing_support::countDifferentPixels(Crop(Settled(), kRackTopArea), opened, 0), 0u)
            << "after double click " << again;
    }
}

// The loaded instrument saved with Ctrl+S over its file in the folder the
// list shows: its row takes the file's new date at once (and its new size),
// the day of a file written just before the start, not the fixed day it
// showed before.
TEST_F(BrowserOnDisplay, ASaveIntoTheListedFolderUpdatesTheFilesRow)
{
    home_.write("Sounds/fresh.wav", app_test::SineBurstWav(kBrowserRate, kBrowserRate / 10, 0, kBellPitch, 0.5));
    constexpr int kFreshRow = 3;
    const auto dateCell = [&](int row) {
        constexpr int kDateLeft = 230;
        constexpr int kDateRight = 319;
        const int top = ListRow(row).y - 8;
        return Crop(Shot(), {kDateLeft, top, kDateRight, top + 16}).pixels;
    };
    ASSERT_NO_FATAL_FAILURE(OpenSoundsInTheFilesTab());
    ASSERT_NO_FATAL_FAILURE(DoubleClick(ListRow(1)));
    ASSERT_NO_FATAL_FAILURE(ExpectAreaMatchesGolden(kRackTopArea, "browser-loaded-bell"));
    ASSERT_NE(dateCell(kFreshRow), dateCell(kBellRowInSounds)) << "the fresh file is not dated today";
    Xdo({"windowfocus", "--sync", window_});
    Xdo({"key", "ctrl+s"});
    // Chosen after the save, the sample's row leaves the instrument's row
    // unselected like the fresh one.
    ASSERT_NO_FATAL_FAILURE(PauseBetweenClicks());
    ASSERT_NO_FATAL_FAILURE(Click(ListRow(kBellRowInSounds)));
    EXPECT_TRUE(WaitFor([&] { return dateCell(1) == dateCell(kFreshRow) && dateCell(1) != dateCell(0); }))
        << run_->err();
}

} // namespace browser_on_display_tests
