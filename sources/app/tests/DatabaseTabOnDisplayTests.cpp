// The program's database tab on a test X server, on the WAV-file device,
// over a sound database the importer filled from saved instruments: the
// first column's type narrows the vendor column added from the column
// menu, a vendor lists its instruments, a double click loads one into the
// first free slot where it sounds, and the columns are there after a restart.
// The row of columns scrolls sideways by itself to show the next column, back
// to its start when the search is cleared, and while results are dragged near
// its edges.

#include "app/InstrumentMaker.h"
#include "app/tests/GoldenWindow.h"
#include "app/tests/ProgramDatabaseFile.h"
#include "app/tests/ProgramRun.h"
#include "app/tests/ProgramWindows.h"
#include "app/tests/RecordedWav.h"
#include "app/tests/SineBurstWav.h"
#include "app/tests/XwdPicture.h"
#include "formats/files/BPath.h"
#include "formats/serialization/SoundInfoForDatabase.h"
#include "platform/SimulatedAudioDriver.h"
#include "tessaroui/database/DatabaseFileTypeProxies.h"
#include "testing/PngFile.h"
#include "testing/SharedXvfbServer.h"
#include "testing/TempFolder.h"
#include "tslibs/attributedb/Database.h"
#include "tslibs/attributedb/Importer.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace database_tab_on_display_tests {

using app_test::Eventually;
using app_test::ProgramRun;

constexpr uint32_t kRate = 48000;

struct Spot {
    int x = 0;
    int y = 0;
};
struct Area {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};
constexpr int kBrowserTop = app_test::kMenuBarHeight + app_test::kHeaderHeight;
constexpr Spot kDatabaseTab{163, kBrowserTop + 16};
// The attribute columns' area and the results below the search field.
constexpr Area kColumnsArea{6, kBrowserTop + 59, 320, kBrowserTop + 239};
constexpr Area kResultsArea{6, kBrowserTop + 264, 320, kBrowserTop + 408};
// The first column's rows (its tree's levels), 14 pixels apart below its header.
constexpr int kFirstRowY = kBrowserTop + 61 + 18 + 7;
constexpr int kRowPitch = 14;
constexpr Spot TypeRow(int row) { return {40, kFirstRowY + kRowPitch * row}; }
// Once the row is wider than it shows, the add-column switch keeps to its
// right end; its menu's first entry, below it.
constexpr Spot kAddColumnSwitchAtEnd{8 + 290 + 9, kBrowserTop + 61 + 9};
constexpr Spot kInstrumentEntryAtEnd{8 + 290 + 30, kBrowserTop + 59 + 31};
// The column added right of the two-level tree.
constexpr Spot VendorRow(int row) { return {8 + 232 + 40, kFirstRowY + kRowPitch * row}; }
constexpr Spot kAddColumnSwitch{8 + 232 + 9, kBrowserTop + 61 + 9};
// Below the results' header, 19 pixels apart.
constexpr Spot ResultRow(int row) { return {60, kBrowserTop + 306 + 19 * row}; }
// The instruments' results stand sorted by name: Drawbar first.
constexpr Spot kDrawbarRow = ResultRow(0);
// The column menu's third entry, below the switch.
constexpr Spot kVendorEntry{276, kBrowserTop + 59 + 67};
// Below a separator, the fourth entry: the user's own class.
constexpr Spot kMoodsEntry{276, kBrowserTop + 59 + 67 + 17 + 8};
constexpr Area kBrowserArea{0, kBrowserTop, app_test::kBrowserWidth, kBrowserTop + 536};
constexpr Area kRackTopArea{app_test::kBrowserWidth, kBrowserTop, app_test::kBrowserWidth + 664, kBrowserTop + 120};
constexpr Spot kMultiButton{22, kBrowserTop + 46};
constexpr Area kKindButtonsArea{0, kBrowserTop + 34, app_test::kBrowserWidth, kBrowserTop + 58};
constexpr Spot kInstrButton{85, kBrowserTop + 46};
constexpr Spot kSampleButton{160, kBrowserTop + 46};
constexpr Spot kGroupButton{117, kBrowserTop + 46};
constexpr Spot kInfoToggle{234, kBrowserTop + 46};
// The third entry of a column's own menu, opened at its fifth row.
constexpr Spot kOwnMenuVendor{TypeRow(4).x + 40, TypeRow(4).y + 50};
constexpr Spot kSearchField{100, kBrowserTop + 265};
constexpr Spot kClearSearch{306, kBrowserTop + 265};
// The columns' headers, 16 pixels from the row's right (it ends at 316) and left edges.
constexpr int kHeaderY = kBrowserTop + 61 + 9;
constexpr Spot kNearRightEdge{312, kHeaderY};
constexpr Spot kNearLeftEdge{14, kHeaderY};
constexpr Area kSearchAndResultsArea{0, kBrowserTop + 255, app_test::kBrowserWidth, kBrowserTop + 380};
constexpr Spot kVoicesLabel{app_test::kBrowserWidth + 530, kBrowserTop + 44};
// The info bar's help line, under the rack above the status bar.
constexpr Area kHelpLineArea{app_test::kBrowserWidth, app_test::kMainWindowHeight - 70, app_test::kBrowserWidth + 664,
                             app_test::kMainWindowHeight - 20};

struct Sound {
    const char* name;
    const char* vendor;
    std::set<std::string> attributes;
    double pitch;
};
const Sound kSounds[] = {
    {"Grand", "Orvelle", {"Piano/Keys", "Grand Piano"}, 440.0},
    {"Rhodes", "Keyworks", {"Piano/Keys", "Electric Piano"}, 550.0},
    {"Drawbar", "Pipeline", {"Organ", "Electric Organ"}, 660.0},
};

// The instrument types as levels of a tree and a class over the vendors.
constexpr const char* kVocabulary =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<quoz2-attribute-definition version=\"110\"><attributes>"
    "<set name=\"Instrument\"><attribute name=\"Piano/Keys\"/><attribute name=\"Organ\"/></set>"
    "<sets apply-to=\"Instrument\"><set name=\"Vendor\" derive-from=\"Vendor\" sort=\"true\"/></sets>"
    "<tree name=\"Type\"><pair><first name=\"\"/><second name=\"\"/></pair></tree>"
    "</attributes></quoz2-attribute-definition>";

class DatabaseTabOnDisplay : public app_test::ProgramOnDisplayTest {
protected:
    void SetUp() override
    {
        ProgramOnDisplayTest::SetUp();
        if (SetUpEnded()) return;
        ASSERT_NO_FATAL_FAILURE(PrepareSounds());
    }
    std::filesystem::path DatabaseFolder() const { return home_.path() / "data" / "Tessaro" / "Db"; }
    // Saved instruments, imported into the program's database file, and the
    // vocabulary the program reads beside it.
    void PrepareSounds()
    {
        std::filesystem::create_directories(home_.path() / "Sounds");
        std::filesystem::create_directories(DatabaseFolder());
        for (const Sound& sound : kSounds) {
            const std::string wav = std::string("Sounds/") + sound.name + ".wav";
            home_.write(wav, app_test::SineBurstWav(kRate, kRate, 0, sound.pitch, 0.5));
            InstrumentSpec instrument;
            instrument.name = sound.name;
            instrument.masterVolume = 1.0f;
            instrument.volumeEnvelope = VolumeEnvelopeSpec{};
            instrument.vendor = sound.vendor;
            instrument.attributes = sound.attributes;
            InstrumentZoneSpec& zone = instrument.zones.emplace_back();
            zone.sample = home_.path() / wav;
            zone.loop = InstrumentLoopSpec{0, int32_t(kRate), 0, false};
            std::string error;
            ASSERT_TRUE(MakeSampleInstrument(Patch(sound), instrument, error)) << error;
        }
        ASSERT_NO_FATAL_FAILURE(
            app_test::WithProgramDatabase(DatabaseFolder() / OV::DB::kDatabaseFileName, [&](OV::DB::Database& db) {
                const int32_t url = db.findOrAddPropertyKey(OV::DB::kKeyURL);
                for (const Sound& sound : kSounds) {
                    const std::string path = Patch(sound).string();
                    OV::DB::Importer::importFile(db.findOrCreateItem(db.findOrAddStringProperty(url, path, true)),
                                                 path, nullptr);
                }
                EXPECT_EQ(db.getAttributeUsers("TessaroInstrument").size(), std::size(kSounds));
            }));
        std::ofstream(DatabaseFolder() / "Debug.qad") << kVocabulary;
    }
    std::filesystem::path Patch(const Sound& sound) const
    {
        return home_.path() / "Sounds" / (std::string(sound.name) + ".qzi");
    }
    void Start()
    {
        Xdo({"mousemove", "--sync", "1150", "300"});
        run_ = std::make_unique<ProgramRun>(home_.path(),
                                            std::vector<std::string>{"--device", platform::audio::kWavFileDeviceName},
                                            ProgramRun::Input::kNone, "database", std::string(), x_->display(),
                                            std::vector<std::string>{"HOME=" + home_.path().string()});
        ASSERT_NO_FATAL_FAILURE(app_test::WaitForMainWindow(*run_, *x_, window_));
    }
    void Click(Spot at) { ClickOn(at.x, at.y); }
    // The vendor column from the add-column menu, right of the type tree; the
    // row is then wider than it shows.
    void AddVendorColumn()
    {
        ASSERT_NO_FATAL_FAILURE(Click(kAddColumnSwitch));
        ASSERT_NO_FATAL_FAILURE(ExpectAreaMatchesGolden({6, kBrowserTop + 59, 320, kBrowserTop + 200},
                                                        "database-tab-column-menu"));
        ASSERT_NO_FATAL_FAILURE(PointTo(kVendorEntry.x - 20, kVendorEntry.y - 10));
        ASSERT_NO_FATAL_FAILURE(Click(kVendorEntry));
        ASSERT_NO_FATAL_FAILURE(ExpectAreaMatchesGolden(kColumnsArea, "database-tab-vendor-column-at-start"));
    }
    // One move of a held pointer, taken in before the next.
    void MoveHeld(Spot to)
    {
        ASSERT_NO_FATAL_FAILURE(
            Xdo({"mousemove", "--sync", "--window", window_, std::to_string(to.x), std::to_string(to.y)}));
        ASSERT_TRUE(run_->Settle()) << run_->err();
    }
    void DoubleClick(Spot at) { DoubleClickOn(at.x, at.y); }
    void PauseBetweenClicks() { Xdo({"sleep", "0.6"}); }
    void ExpectAreaMatchesGolden(const Area& area, const std::string& name)
    {
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        app_test::ExpectWindowMatchesGolden(
            [&] {
                return testing_support::crop(WindowShot(), area.left, area.top, area.right - area.left,
                                             area.bottom - area.top);
            },
            name, std::string(test->test_suite_name()) + "." + test->name());
    }
    // A press on `from`, a few moves along its row so that the drag begins
    // inside its list, then steps to `target` and the release there.
    void Carry(Spot from, Spot target)
    {
        PointTo(from.x, from.y);
        Xdo({"mousedown", "1"});
        for (const int dx : {3, 6, 10})
            Xdo({"mousemove", "--sync", "--window", window_, std::to_string(from.x + dx), std::to_string(from.y)});
        constexpr int kSteps = 12;
        for (int step = 1; step <= kSteps; ++step)
            Xdo({"mousemove", "--sync", "--window", window_,
                 std::to_string(from.x + (target.x - from.x) * step / kSteps),
                 std::to_string(from.y + (target.y - from.y) * step / kSteps)});
        Xdo({"mouseup", "1"});
    }
    void ExpectQToSoundAt(double hz)
    {
        ASSERT_NO_FATAL_FAILURE(ProgramOnDisplayTest::ExpectQToSoundAt(hz, kRate, kVoicesLabel.x, kVoicesLabel.y));
    }
};

// The tab opened, a vendor column added from the column menu; "Piano/Keys"
// ticked in the type tree narrows it to Keyworks and Orvelle, Orvelle lists
// Grand alone; the samples' columns come and go with their button and the
// ticks are back with the instruments'; a double click loads Grand into the empty rack, where Q
// sounds its 440 Hz. Started again, the tab shows the tree and the vendor
// column it had and the kind buttons as they were left, and a word typed
// into its search field finds Rhodes.
TEST_F(DatabaseTabOnDisplay, TypeNarrowsTheVendorsAVendorListsItsInstrumentsAndTheLoadedOneSounds)
{
    if (!app_test::HaveSox()) GTEST_SKIP() << "sox is not installed";
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(Click(kDatabaseTab));
    ASSERT_NO_FATAL_FAILURE(ExpectAreaMatchesGolden(kColumnsArea, "database-tab-type-tree"));
    // Multi off: the instruments and banks are still searched.
    ASSERT_NO_FATAL_FAILURE(Click(kMultiButton));
    ASSERT_NO_FATAL_FAILURE(Click(kAddColumnSwitch));
    ASSERT_NO_FATAL_FAILURE(ExpectAreaMatchesGolden({6, kBrowserTop + 59, 320, kBrowserTop + 200},
                                                    "database-tab-column-menu"));
    // The menu follows the pointer over its entries before it takes a click.
    ASSERT_NO_FATAL_FAILURE(PointTo(kVendorEntry.x - 20, kVendorEntry.y - 10));
    ASSERT_NO_FATAL_FAILURE(Click(kVendorEntry));
    ASSERT_NO_FATAL_FAILURE(ExpectAreaMatchesGolden(kBrowserArea, "database-tab-vendor-column"));
    ASSERT_NO_FATAL_FAILURE(Click(TypeRow(0)));
    ASSERT_NO_FATAL_FAILURE(ExpectAreaMatchesGolden(kBrowserArea, "database-tab-piano-vendors"));
    ASSERT_NO_FATAL_FAILURE(PauseBetweenClicks());
    ASSERT_NO_FATAL_FAILURE(Click(VendorRow(0)));
    ASSERT_NO_FATAL_FAILURE(ExpectAreaMatchesGolden(kBrowserArea, "database-tab-orvelle-results"));
    // Samples have columns of their own; back on instruments the ticks return.
    ASSERT_NO_FATAL_FAILURE(Click(kSampleButton));
    ASSERT_NO_FATAL_FAILURE(ExpectAreaMatchesGolden(kColumnsArea, "database-tab-sample-columns"));
    ASSERT_NO_FATAL_FAILURE(Click(kInstrButton));
    ASSERT_NO_FATAL_FAILURE(ExpectAreaMatchesGolden(kBrowserArea, "database-tab-instruments-again"));
    ASSERT_NO_FATAL_FAILURE(PauseBetweenClicks());
    ASSERT_NO_FATAL_FAILURE(DoubleClick(ResultRow(0)));
    ASSERT_NO_FATAL_FAILURE(ExpectAreaMatchesGolden(kRackTopArea, "database-tab-loaded-grand"));
    ExpectQToSoundAt(440.0);

    // Started again: the tab shows its columns as they were.
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(Click(kDatabaseTab));
    ASSERT_NO_FATAL_FAILURE(ExpectAreaMatchesGolden(kColumnsArea, "database-tab-columns-after-restart"));
    ASSERT_NO_FATAL_FAILURE(ExpectAreaMatchesGolden(kKindButtonsArea, "database-tab-kinds-after-restart"));
    // A word typed into the search field finds its instrument.
    ASSERT_NO_FATAL_FAILURE(Click(kSearchField));
    Xdo({"type", "--delay", "20", "rhodes"});
    ASSERT_NO_FATAL_FAILURE(ExpectAreaMatchesGolden(kSearchAndResultsArea, "database-tab-searched-rhodes"));
}

// A right click on a column opens its menu: the containers, its own ticked,
// and the options; choosing another container shows it in that column.
TEST_F(DatabaseTabOnDisplay, AColumnsMenuChangesWhatItShows)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(Click(kDatabaseTab));
    ASSERT_NO_FATAL_FAILURE(ExpectAreaMatchesGolden(kColumnsArea, "database-tab-type-tree"));
    ASSERT_NO_FATAL_FAILURE(PointTo(TypeRow(4).x, TypeRow(4).y));
    Xdo({"click", "3"});
    ASSERT_NO_FATAL_FAILURE(ExpectAreaMatchesGolden(kColumnsArea, "database-tab-column-own-menu"));
    ASSERT_NO_FATAL_FAILURE(PointTo(kOwnMenuVendor.x - 20, kOwnMenuVendor.y - 10));
    ASSERT_NO_FATAL_FAILURE(Click(kOwnMenuVendor));
    ASSERT_NO_FATAL_FAILURE(ExpectAreaMatchesGolden(kColumnsArea, "database-tab-column-changed"));
}

// With an instrument column added after the vendor column, a vendor ticked
// (a value of the vendor column's last list) brings the instrument column
// wholly into view, gliding there; a value of the first level does not
// scroll. Clearing the search unticks everything and glides back to the start.
TEST_F(DatabaseTabOnDisplay, AValueOfAColumnsLastListBringsTheNextColumnIntoViewAndClearingGoesBack)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(Click(kDatabaseTab));
    ASSERT_NO_FATAL_FAILURE(ExpectAreaMatchesGolden(kColumnsArea, "database-tab-type-tree"));
    ASSERT_NO_FATAL_FAILURE(AddVendorColumn());
    ASSERT_NO_FATAL_FAILURE(Click(kAddColumnSwitchAtEnd));
    ASSERT_NO_FATAL_FAILURE(ExpectAreaMatchesGolden({6, kBrowserTop + 59, 420, kBrowserTop + 200},
                                                    "database-tab-column-menu-at-end"));
    ASSERT_NO_FATAL_FAILURE(PointTo(kInstrumentEntryAtEnd.x - 20, kInstrumentEntryAtEnd.y - 10));
    ASSERT_NO_FATAL_FAILURE(Click(kInstrumentEntryAtEnd));
    ASSERT_NO_FATAL_FAILURE(ExpectAreaMatchesGolden(kColumnsArea, "database-tab-instrument-column-at-start"));
    ASSERT_NO_FATAL_FAILURE(Click(TypeRow(0)));
    ASSERT_NO_FATAL_FAILURE(ExpectAreaMatchesGolden(kColumnsArea, "database-tab-piano-ticked-at-start"));
    ASSERT_NO_FATAL_FAILURE(PauseBetweenClicks());
    ASSERT_NO_FATAL_FAILURE(Click(VendorRow(0)));
    ASSERT_NO_FATAL_FAILURE(ExpectAreaMatchesGolden(kColumnsArea, "database-tab-instrument-column-revealed"));
    ASSERT_NO_FATAL_FAILURE(PauseBetweenClicks());
    ASSERT_NO_FATAL_FAILURE(Click(kClearSearch));
    ASSERT_NO_FATAL_FAILURE(ExpectAreaMatchesGolden(kColumnsArea, "database-tab-instrument-column-at-start"));
}

// Results dragged over the row's right edge scroll it left ten pixels a move
// until its end shows; over the left edge, back again to its start; dropped
// on a header they change nothing.
TEST_F(DatabaseTabOnDisplay, ResultsDraggedNearTheColumnsEdgesScrollThem)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(Click(kDatabaseTab));
    ASSERT_NO_FATAL_FAILURE(ExpectAreaMatchesGolden(kColumnsArea, "database-tab-type-tree"));
    ASSERT_NO_FATAL_FAILURE(AddVendorColumn());
    const Spot from = kDrawbarRow;
    ASSERT_NO_FATAL_FAILURE(PointTo(from.x, from.y));
    ASSERT_NO_FATAL_FAILURE(Xdo({"mousedown", "1"}));
    // Along the row first: the drag begins inside the list; then up beside the edge.
    for (const int dx : {3, 6, 10})
        ASSERT_NO_FATAL_FAILURE(MoveHeld({from.x + dx, from.y}));
    ASSERT_NO_FATAL_FAILURE(MoveHeld({kNearRightEdge.x - 60, kHeaderY + 40}));
    ASSERT_NO_FATAL_FAILURE(MoveHeld({kNearRightEdge.x - 30, kHeaderY}));
    // Two moves scroll twenty pixels of the thirty-five the row is wider.
    ASSERT_NO_FATAL_FAILURE(MoveHeld(kNearRightEdge));
    ASSERT_NO_FATAL_FAILURE(MoveHeld({kNearRightEdge.x + 1, kHeaderY}));
    ASSERT_NO_FATAL_FAILURE(ExpectAreaMatchesGolden(kColumnsArea, "database-tab-dragged-twenty-left"));
    // Three more reach the end and stop there, the last of them short.
    for (const int dx : {0, 1, 0})
        ASSERT_NO_FATAL_FAILURE(MoveHeld({kNearRightEdge.x + dx, kHeaderY}));
    ASSERT_NO_FATAL_FAILURE(ExpectAreaMatchesGolden(kColumnsArea, "database-tab-dragged-to-the-end"));
    // Across the middle nothing scrolls; at the left edge each move brings ten back.
    ASSERT_NO_FATAL_FAILURE(MoveHeld({160, kHeaderY}));
    ASSERT_NO_FATAL_FAILURE(MoveHeld(kNearLeftEdge));
    ASSERT_NO_FATAL_FAILURE(MoveHeld({kNearLeftEdge.x + 1, kHeaderY}));
    ASSERT_NO_FATAL_FAILURE(ExpectAreaMatchesGolden(kColumnsArea, "database-tab-dragged-back-to-fifteen"));
    // Five short of the start, the next move goes five, and the one after none.
    for (const int dx : {0, 1, 0})
        ASSERT_NO_FATAL_FAILURE(MoveHeld({kNearLeftEdge.x + dx, kHeaderY}));
    ASSERT_NO_FATAL_FAILURE(Xdo({"mouseup", "1"}));
    ASSERT_NO_FATAL_FAILURE(ExpectAreaMatchesGolden(kColumnsArea, "database-tab-vendor-column-at-start"));
    ASSERT_NO_FATAL_FAILURE(ExpectAreaMatchesGolden(kResultsArea, "database-tab-all-results-drawbar"));
}

// A clicked result shows its file in the info bar under the browser, as a
// file clicked in the file tab does; the next one clicked takes its place.
TEST_F(DatabaseTabOnDisplay, TheSelectedResultShowsInTheInfoBar)
{
    constexpr int kStatusBarHeight = 20;
    constexpr int kInfoBarHeight = 50;
    const auto expectInfoBar = [&](const std::string& name) {
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        app_test::ExpectWindowMatchesGolden(
            [&] {
                const testing_support::PngImage shot = WindowShot();
                return testing_support::crop(shot, 0, shot.height - kStatusBarHeight - kInfoBarHeight,
                                             app_test::kBrowserWidth, kInfoBarHeight);
            },
            name, std::string(test->test_suite_name()) + "." + test->name());
    };
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(Click(kDatabaseTab));
    ASSERT_NO_FATAL_FAILURE(ExpectAreaMatchesGolden(kColumnsArea, "database-tab-type-tree"));
    ASSERT_NO_FATAL_FAILURE(Click(ResultRow(0)));
    ASSERT_NO_FATAL_FAILURE(expectInfoBar("database-info-bar-first-result"));
    ASSERT_NO_FATAL_FAILURE(PauseBetweenClicks());
    ASSERT_NO_FATAL_FAILURE(Click(ResultRow(2)));
    ASSERT_NO_FATAL_FAILURE(expectInfoBar("database-info-bar-third-result"));
}

// The rack page's instruments show below the results until "Info" is
// turned off; the results then reach down to the bottom, and so they stay
// after the program ended and started again, until "Info" is turned on.
TEST_F(DatabaseTabOnDisplay, InfoShowsTheRackPagesInstrumentsBelowTheResultsAcrossARestart)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(Click(kDatabaseTab));
    ASSERT_NO_FATAL_FAILURE(ExpectAreaMatchesGolden(kBrowserArea, "database-tab-info-shown"));
    ASSERT_NO_FATAL_FAILURE(Click(kInfoToggle));
    ASSERT_NO_FATAL_FAILURE(ExpectAreaMatchesGolden(kBrowserArea, "database-tab-info-hidden"));
    // The settings are written as the program ends.
    ASSERT_EQ(run_->Signal(SIGTERM), 0) << run_->out() << run_->err();
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(Click(kDatabaseTab));
    ASSERT_NO_FATAL_FAILURE(ExpectAreaMatchesGolden(kBrowserArea, "database-tab-info-hidden"));
    ASSERT_NO_FATAL_FAILURE(Click(kInfoToggle));
    ASSERT_NO_FATAL_FAILURE(ExpectAreaMatchesGolden(kBrowserArea, "database-tab-info-shown"));
}

// Results carried onto a value of a column take it, as the column's help
// line says: Drawbar, dragged onto "Piano/Keys", carries it in the database
// and in its patch, and ticking the value then finds it. Carried there again, it loses it, since all the
// carried results hold it.
TEST_F(DatabaseTabOnDisplay, ResultsCarriedOntoAValueTakeItOrLoseIt)
{
    // The press chooses the row it carries.
    const auto carryDrawbarTo = [&](Spot target) { Carry(kDrawbarRow, target); };
    const auto drawbarAttributes = [&] {
        std::vector<std::string> attributes;
        app_test::WithProgramDatabase(DatabaseFolder() / OV::DB::kDatabaseFileName, [&](OV::DB::Database& db) {
            const int32_t item = db.findFileItem(Patch(kSounds[2]).string());
            if (item >= 0) attributes = db.getItemAttributes(item);
        });
        return std::set<std::string>(attributes.begin(), attributes.end());
    };
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(Click(kDatabaseTab));
    ASSERT_NO_FATAL_FAILURE(ExpectAreaMatchesGolden(kResultsArea, "database-tab-all-results"));
    PointTo(TypeRow(4).x, TypeRow(4).y);
    ASSERT_NO_FATAL_FAILURE(ExpectAreaMatchesGolden(kHelpLineArea, "database-tab-column-help"));
    carryDrawbarTo(TypeRow(0));
    ASSERT_NO_FATAL_FAILURE(PauseBetweenClicks());
    ASSERT_NO_FATAL_FAILURE(Click(TypeRow(0)));
    ASSERT_NO_FATAL_FAILURE(ExpectAreaMatchesGolden(kBrowserArea, "database-tab-drawbar-has-piano"));
    EXPECT_EQ(run_->Signal(SIGTERM), 0) << run_->out() << run_->err();
    EXPECT_EQ(drawbarAttributes().count("Piano/Keys"), 1u);
    SoundInfoRecord read;
    ASSERT_TRUE(ReadSoundInfoForDatabase(BPath::FromFileSystemPath(Patch(kSounds[2])), read));
    EXPECT_EQ(read.attributes.count("Piano/Keys"), 1u);

    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(Click(kDatabaseTab));
    ASSERT_NO_FATAL_FAILURE(Click(kDrawbarRow));
    ASSERT_NO_FATAL_FAILURE(ExpectAreaMatchesGolden(kResultsArea, "database-tab-all-results-drawbar"));
    ASSERT_NO_FATAL_FAILURE(PauseBetweenClicks());
    carryDrawbarTo(TypeRow(0));
    ASSERT_NO_FATAL_FAILURE(ExpectAreaMatchesGolden(kResultsArea, "database-tab-all-results-drawbar"));
    EXPECT_EQ(run_->Signal(SIGTERM), 0) << run_->out() << run_->err();
    EXPECT_EQ(drawbarAttributes().count("Piano/Keys"), 0u);
    ASSERT_TRUE(ReadSoundInfoForDatabase(BPath::FromFileSystemPath(Patch(kSounds[2])), read));
    EXPECT_EQ(read.attributes.count("Piano/Keys"), 0u);
    EXPECT_EQ(read.attributes.count("Organ"), 1u);
}

// A group result carried onto a value takes it as an instrument does: the
// group kind drags its groups as group files, which the value takes for the
// selected results, in the database and in the group's file.
TEST_F(DatabaseTabOnDisplay, AGroupResultCarriedOntoAValueTakesIt)
{
    const std::filesystem::path group = home_.path() / "Sounds" / "Strings.qzg";
    for (const auto& [made_file, type] : {std::pair{group, "Piano/Keys"},
                                          std::pair{home_.path() / "Sounds" / "Tonewheel.qzg", "Organ"}}) {
        const std::filesystem::path file = made_file;
        InstrumentSpec made;
        made.name = file.stem().string();
        made.attributes = {type};
        made.zones.emplace_back().sample = home_.path() / "Sounds" / "Grand.wav";
        std::string error;
        ASSERT_TRUE(MakeSampleInstrument(file, made, error)) << error;
        ASSERT_NO_FATAL_FAILURE(
            app_test::WithProgramDatabase(DatabaseFolder() / OV::DB::kDatabaseFileName, [&](OV::DB::Database& db) {
                const int32_t url = db.findOrAddPropertyKey(OV::DB::kKeyURL);
                const int32_t item = db.findOrCreateItem(db.findOrAddStringProperty(url, file.string(), true));
                OV::DB::Importer::importFile(item, file.string(), nullptr);
                EXPECT_TRUE(db.itemHasAttribute(item, "TessaroGroup"));
            }));
    }
    const auto groupAttributes = [&] {
        std::vector<std::string> attributes;
        app_test::WithProgramDatabase(DatabaseFolder() / OV::DB::kDatabaseFileName, [&](OV::DB::Database& db) {
            const int32_t item = db.findFileItem(group.string());
            if (item >= 0) attributes = db.getItemAttributes(item);
        });
        return std::set<std::string>(attributes.begin(), attributes.end());
    };
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(Click(kDatabaseTab));
    ASSERT_NO_FATAL_FAILURE(Click(kGroupButton));
    ASSERT_NO_FATAL_FAILURE(ExpectAreaMatchesGolden(kBrowserArea, "database-tab-group-results"));
    Carry(ResultRow(0), TypeRow(1));
    ASSERT_NO_FATAL_FAILURE(PauseBetweenClicks());
    ASSERT_NO_FATAL_FAILURE(Click(TypeRow(1)));
    ASSERT_NO_FATAL_FAILURE(ExpectAreaMatchesGolden(kBrowserArea, "database-tab-strings-has-organ"));
    EXPECT_EQ(run_->Signal(SIGTERM), 0) << run_->out() << run_->err();
    EXPECT_EQ(groupAttributes().count("Organ"), 1u);
    SoundInfoRecord read;
    ASSERT_TRUE(ReadSoundInfoForDatabase(BPath::FromFileSystemPath(group), read));
    EXPECT_EQ(read.attributes.count("Organ"), 1u);
    EXPECT_EQ(read.attributes.count("Piano/Keys"), 1u);
}

// A class of the user's own, stored beside the database, is offered last
// by the column menu; its column's value finds the results that carry it,
// and a value dragged onto it from another column joins it.
TEST_F(DatabaseTabOnDisplay, TheColumnMenuOffersTheUsersOwnClassesWhoseValuesFindTheirResults)
{
    std::ofstream(DatabaseFolder() / "User.qad")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<quoz2-attribute-definition version=\"110\"><attributes>"
           "<sets><set name=\"Moods\"><attribute name=\"Warm\"/></set></sets>"
           "</attributes></quoz2-attribute-definition>";
    ASSERT_NO_FATAL_FAILURE(
        app_test::WithProgramDatabase(DatabaseFolder() / OV::DB::kDatabaseFileName, [&](OV::DB::Database& db) {
            db.addAttributeToItem(db.findFileItem(Patch(kSounds[2]).string()), "Warm");
        }));
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(Click(kDatabaseTab));
    ASSERT_NO_FATAL_FAILURE(ExpectAreaMatchesGolden(kResultsArea, "database-tab-all-results"));
    ASSERT_NO_FATAL_FAILURE(Click(kAddColumnSwitch));
    ASSERT_NO_FATAL_FAILURE(ExpectAreaMatchesGolden(kColumnsArea, "database-tab-column-menu-with-moods"));
    ASSERT_NO_FATAL_FAILURE(PointTo(kMoodsEntry.x - 20, kMoodsEntry.y - 10));
    ASSERT_NO_FATAL_FAILURE(Click(kMoodsEntry));
    ASSERT_NO_FATAL_FAILURE(ExpectAreaMatchesGolden(kColumnsArea, "database-tab-moods-column"));
    ASSERT_NO_FATAL_FAILURE(Click(VendorRow(0)));
    ASSERT_NO_FATAL_FAILURE(ExpectAreaMatchesGolden(kBrowserArea, "database-tab-warm-finds-drawbar"));

    // A value of the type tree carried onto the class joins it, and the
    // user's definition file keeps it; carried there again it is refused.
    // The press that began the drag leaves Organ unticked, and Warm stays
    // ticked in the class, still finding Drawbar alone.
    ASSERT_NO_FATAL_FAILURE(PauseBetweenClicks());
    Carry(TypeRow(1), VendorRow(0));
    ASSERT_NO_FATAL_FAILURE(ExpectAreaMatchesGolden(kBrowserArea, "database-tab-organ-joins-moods"));
    const auto userFile = [&] {
        std::ifstream in(DatabaseFolder() / "User.qad");
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    EXPECT_NE(userFile().find("\"Organ\""), std::string::npos) << userFile();
    ASSERT_NO_FATAL_FAILURE(PauseBetweenClicks());
    Carry(TypeRow(1), VendorRow(0));
    ASSERT_NO_FATAL_FAILURE(ExpectAreaMatchesGolden(kBrowserArea, "database-tab-organ-joins-moods"));
}

} // namespace database_tab_on_display_tests
