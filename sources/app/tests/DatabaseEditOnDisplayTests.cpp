// The program's database tab on a test X server editing one found instrument:
// Edit shows its form in the results area, the vendor typed there reaches
// neither the database nor the file until Save, and after Save both the
// database and the patch file hold it. Files dropped onto the results join
// the database, "QDB" exports the results into a dump, and the options
// dialog's Search DB page updates or resets the database.

#include "app/InstrumentMaker.h"
#include "app/tests/GoldenWindow.h"
#include "app/tests/ProgramDatabaseFile.h"
#include "app/tests/ProgramRun.h"
#include "app/tests/ProgramWindows.h"
#include "app/tests/SineBurstWav.h"
#include "app/tests/XwdPicture.h"
#include "formats/files/BPath.h"
#include "formats/serialization/SoundInfoForDatabase.h"
#include "platform/SettingsStore.h"
#include "platform/SimulatedAudioDriver.h"
#include "testing/PngFile.h"
#include "testing/SharedXvfbServer.h"
#include "testing/XdndForeignSource.h"
#include "tslibs/attributedb/Database.h"
#include "tslibs/attributedb/Importer.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace database_edit_on_display_tests {

constexpr uint32_t kRate = 48000;
constexpr int kBrowserTop = app_test::kMenuBarHeight + app_test::kHeaderHeight;
constexpr int kDatabaseTabX = 163;
constexpr int kSearchFieldX = 100;
// "DB Options", right in the row of kind buttons.
constexpr int kDbOptionsX = 288;
constexpr int kDbOptionsY = kBrowserTop + 46;
constexpr int kSearchFieldY = kBrowserTop + 269;
constexpr int kFirstResultY = kBrowserTop + 306;
constexpr int kResultRowPitch = 19;
// The Edit switch below the results, above the preview bar's top.
constexpr int kEditButtonX = 38;
constexpr int kEditButtonY = kBrowserTop + 493;
// Beside it the switch that cancels editing, or exports the results as "QDB".
constexpr int kQdbButtonX = 104;
// The results area as the tab lays it out; the vendor field at (67, 32) in it.
constexpr int kResultsLeft = 8;
constexpr int kResultsTop = kBrowserTop + 283;
constexpr int kVendorFieldX = kResultsLeft + 67 + 40;
constexpr int kVendorFieldY = kResultsTop + 40;
struct Box {
    int left, top, right, bottom;
};
constexpr Box kPathField{67, 104, 204, 119};
// The editing page over the attribute columns: the group list, the class
// list right of it and the column of the chosen class, rows 14 pixels apart
// below their headers.
constexpr int kColumnsLeft = 6;
constexpr int kColumnsTop = kBrowserTop + 59;
constexpr int kPageRowY = kBrowserTop + 61 + 18 + 7;
constexpr int kPageRowPitch = 14;
constexpr int PageRowY(int row) { return kPageRowY + kPageRowPitch * row; }
constexpr int kGroupListX = 8 + 30;
constexpr int kClassListX = 8 + 65 + 40;
constexpr int kValueListX = 8 + 185 + 40;
constexpr int kColumnHeaderY = kColumnsTop + 10;
// The info bar's help line, under the rack above the status bar.
constexpr Box kHelpLine{app_test::kBrowserWidth, app_test::kMainWindowHeight - 70, app_test::kBrowserWidth + 664,
                        app_test::kMainWindowHeight - 20};
constexpr int kCancelButtonX = 104;
// The item menu opens at a right click on a result; its fourth entry moves
// the files to the Trash.
constexpr int kMenuEntryPitch = 17;
// The results' header, over the Bank column right of Name.
constexpr int kHeaderY = kResultsTop + 8;
constexpr int kBankHeaderX = kResultsLeft + 230;
constexpr int kDeleteFilesEntryY = kFirstResultY + kMenuEntryPitch * 3 + 9;
// The File menu's "Options..." row, and the options dialog's Search DB page
// button and its Update and Reset and Scan buttons, in dialog coordinates.
constexpr int kOptionsRowY = app_test::kAudioSettingsRowY + 30;
constexpr int kSearchDBPageX = 45;
constexpr int kSearchDBPageY = 7 + 4 * 22 + 10;
constexpr int kUpdateX = 88 + 450;
constexpr int kUpdateY = 7 + 222;
constexpr int kResetY = 7 + 246;
// Below the folder list's header: its row and its scroll bar follow the test's folder.
constexpr Box kFolderRows{98, 117, 468, 262};
// The header's last part: its column reaches the list's edge only when the folder's text is wider.
constexpr Box kFolderHeaderEnd{454, 101, 468, 117};

// Two classes the editing page offers: the instrument's type and its character.
constexpr const char* kVocabulary =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<quoz2-attribute-definition version=\"110\"><attributes>"
    "<set name=\"Instrument\"><attribute name=\"Piano/Keys\"/><attribute name=\"Organ\"/></set>"
    "<set name=\"Character\"><attribute name=\"Electric Piano\"/><attribute name=\"Grand Piano\"/>"
    "<attribute name=\"Upright Piano\"/></set>"
    "</attributes></quoz2-attribute-definition>";

class DatabaseEditOnDisplay : public app_test::ProgramOnDisplayTest {
protected:
    void SetUp() override
    {
        ProgramOnDisplayTest::SetUp();
        if (SetUpEnded()) return;
        ASSERT_NO_FATAL_FAILURE(PrepareSound());
    }
    std::filesystem::path DatabaseFile() const
    {
        return home_.path() / "data" / "Tessaro" / "Db" / OV::DB::kDatabaseFileName;
    }
    std::filesystem::path Patch(const std::string& name = "Grand") const
    {
        return home_.path() / "Sounds" / (name + ".qzi");
    }

    // One saved instrument, imported into the program's database file.
    void PrepareSound()
    {
        std::filesystem::create_directories(home_.path() / "Sounds");
        std::filesystem::create_directories(DatabaseFile().parent_path());
        home_.write("Sounds/Grand.wav", app_test::SineBurstWav(kRate, kRate, 0, 440.0, 0.5));
        ASSERT_NO_FATAL_FAILURE(AddInstrument("Grand", "Orvelle", {"Piano/Keys", "Grand Piano"}));
        std::ofstream(DatabaseFile().parent_path() / "Debug.qad") << kVocabulary;
    }
    // Typed into the open in-place editor, ended by `key` (Return or Escape).
    void TypeAndEnd(const char* text, const char* key)
    {
        Xdo({"type", "--delay", "20", text});
        Xdo({"key", key});
    }
    // Rhodes and Drawbar beside Grand, the program started, the three results
    // selected and their editing page opened on its vendors.
    void EditThreeInstruments()
    {
        ASSERT_NO_FATAL_FAILURE(AddInstrument("Rhodes", "Keyworks", {"Piano/Keys", "Electric Piano"}));
        ASSERT_NO_FATAL_FAILURE(AddInstrument("Drawbar", "Pipeline", {"Organ", "Electric Piano"}));
        ASSERT_NO_FATAL_FAILURE(Start());
        ClickOn(kDatabaseTabX, kBrowserTop + 16);
        ASSERT_NO_FATAL_FAILURE(ExpectResultsAreaMatchesGolden("database-results-three", false));
        ClickOn(60, kFirstResultY);
        Xdo({"keydown", "shift"});
        ClickOn(60, kFirstResultY + kResultRowPitch * 2);
        Xdo({"keyup", "shift"});
        ClickOn(kEditButtonX, kEditButtonY);
        ASSERT_NO_FATAL_FAILURE(ExpectColumnsAreaMatchesGolden("database-edit-page-three-vendors"));
    }
    void AddInstrument(const std::string& name, const std::string& vendor, const std::set<std::string>& attributes)
    {
        InstrumentSpec instrument;
        instrument.name = name;
        instrument.vendor = vendor;
        instrument.attributes = attributes;
        InstrumentZoneSpec& zone = instrument.zones.emplace_back();
        zone.sample = home_.path() / "Sounds" / "Grand.wav";
        std::string error;
        ASSERT_TRUE(MakeSampleInstrument(Patch(name), instrument, error)) << error;
        ASSERT_NO_FATAL_FAILURE(app_test::WithProgramDatabase(DatabaseFile(), [&](OV::DB::Database& db) {
            const int32_t url = db.findOrAddPropertyKey(OV::DB::kKeyURL);
            const std::string path = Patch(name).string();
            OV::DB::Importer::importFile(db.findOrCreateItem(db.findOrAddStringProperty(url, path, true)), path,
                                         nullptr);
        }));
    }
    std::set<std::string> StoredAttributes(const std::string& name = "Grand")
    {
        std::vector<std::string> attributes;
        app_test::WithProgramDatabase(DatabaseFile(), [&](OV::DB::Database& db) {
            const int32_t item = db.findFileItem(Patch(name).string());
            if (item >= 0) attributes = db.getItemAttributes(item);
        });
        return {attributes.begin(), attributes.end()};
    }
    // The Sounds folder is the database's folder.
    void SearchTheSoundsFolder()
    {
        const BPath folder = BPath::FromFileSystemPath(home_.path() / "Sounds", true);
        ASSERT_TRUE(app_test::StoreProgramSettings(home_.path(), [&](platform::SettingsStore& store,
                                                                     const std::string& key) {
            store.set(key, "searchDBFolderCustom_0000", platform::SettingsValue::text(folder.GetPersistentText().GetData()));
            store.set(key, "numSearchDBCustomFolders", platform::SettingsValue::uint32(1));
        }));
    }
    // The File menu's "Options..." and its Search DB page button, or the
    // tab's "DB Options", which opens that page itself (pictured); then the
    // page's button at the height; the dialog ends.
    enum class Opening { kFileMenu, kTabButton };
    void PressOnTheSearchDBPage(int buttonY, const char* answer, Opening opening = Opening::kFileMenu)
    {
        if (opening == Opening::kFileMenu) {
            ClickOn(20, 10);
            ClickOn(40, kOptionsRowY);
        } else {
            ClickOn(kDbOptionsX, kDbOptionsY);
        }
        const std::string dialog = WaitForWindowTitled("Options");
        ASSERT_FALSE(dialog.empty());
        const auto inDialog = [&](int x, int y) { PointInto(dialog, x, y); };
        if (opening == Opening::kFileMenu) {
            inDialog(kSearchDBPageX, kSearchDBPageY);
            Xdo({"click", "1"});
        }
        inDialog(300, 290);
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        // The folder list shows the test's folder, which differs from run to run: blanked.
        app_test::ExpectWindowMatchesGolden(
            [&] {
                testing_support::PngImage shot = app_test::ReadXwd(x_->output({"xwd", "-id", dialog, "-silent"}));
                for (const Box& box : {kFolderRows, kFolderHeaderEnd})
                    for (int y = box.top; y < box.bottom && y < shot.height; ++y)
                        for (int x = box.left; x < box.right && x < shot.width; ++x)
                            shot.pixels[size_t(y) * size_t(shot.width) + size_t(x)] = 0xFF000000;
                return shot;
            },
            "options-search-db-page", std::string(test->test_suite_name()) + "." + test->name());
        inDialog(kUpdateX, buttonY);
        Xdo({"click", "1"});
        if (answer != nullptr) {
            std::string box;
            ASSERT_TRUE(app_test::WaitFor([&] { return !(box = app_test::FindBox(*x_)).empty() || !run_->running(); }));
            ASSERT_FALSE(box.empty()) << run_->out() << run_->err();
            ASSERT_TRUE(app_test::WaitUntilViewable(*x_, box));
            Xdo({"key", "--window", box, answer});
        }
        ASSERT_TRUE(app_test::WaitFor([&] { return testing_support::findWindowByTitle(*x_, "Options").empty(); }));
    }
    // The row of switches below the results.
    void ExpectButtonRowMatchesGolden(const std::string& name)
    {
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        app_test::ExpectWindowMatchesGolden(
            [&] { return testing_support::crop(WindowShot(), 0, kEditButtonY - 30, 323, 60); }, name,
            std::string(test->test_suite_name()) + "." + test->name());
    }
    std::string StoredVendor(const std::string& name = "Grand")
    {
        std::string vendor;
        app_test::WithProgramDatabase(DatabaseFile(), [&](OV::DB::Database& db) {
            const int32_t item = db.findFileItem(Patch(name).string());
            const int32_t key = db.findPropertyKey(OV::DB::kKeyVendor);
            if (item >= 0 && key >= 0) vendor = db.getPropertyValue(db.getItemPropertyOfKey(item, key)).string;
        });
        return vendor;
    }
    void Start()
    {
        Xdo({"mousemove", "--sync", "1150", "300"});
        run_ = std::make_unique<app_test::ProgramRun>(home_.path(),
                                            std::vector<std::string>{"--device", platform::audio::kWavFileDeviceName},
                                            app_test::ProgramRun::Input::kNone, "database", std::string(), x_->display(),
                                            std::vector<std::string>{"HOME=" + home_.path().string()});
        ASSERT_NO_FATAL_FAILURE(app_test::WaitForMainWindow(*run_, *x_, window_));
    }
    // The results area as the window shows it, once it matches. The edit
    // form's path field shows the test's folder, which differs from run to
    // run: blanked.
    void ExpectResultsAreaMatchesGolden(const std::string& name, bool blankPath = true)
    {
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        app_test::ExpectWindowMatchesGolden(
            [&] {
                testing_support::PngImage area = testing_support::crop(WindowShot(), kResultsLeft, kResultsTop, 308, 198);
                for (int y = kPathField.top; blankPath && y < kPathField.bottom; ++y)
                    for (int x = kPathField.left; x < kPathField.right; ++x)
                        area.pixels[size_t(y) * size_t(area.width) + size_t(x)] = 0xFF000000;
                return area;
            },
            name, std::string(test->test_suite_name()) + "." + test->name());
    }
    void ExpectColumnsAreaMatchesGolden(const std::string& name)
    {
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        app_test::ExpectWindowMatchesGolden(
            [&] { return testing_support::crop(WindowShot(), kColumnsLeft, kColumnsTop, 314, 180); }, name,
            std::string(test->test_suite_name()) + "." + test->name());
    }
    void ExpectHelpLineMatchesGolden(const std::string& name)
    {
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        app_test::ExpectWindowMatchesGolden(
            [&] {
                return testing_support::crop(WindowShot(), kHelpLine.left, kHelpLine.top,
                                             kHelpLine.right - kHelpLine.left, kHelpLine.bottom - kHelpLine.top);
            },
            name, std::string(test->test_suite_name()) + "." + test->name());
    }
    // The database tab, "grand" typed into its search field.
    void SearchForGrand()
    {
        ClickOn(kDatabaseTabX, kBrowserTop + 16);
        ClickOn(kSearchFieldX, kSearchFieldY);
        Xdo({"type", "--delay", "20", "grand"});
    }
    void FindGrandAndEdit()
    {
        SearchForGrand();
        ASSERT_NO_FATAL_FAILURE(ExpectResultsAreaMatchesGolden("database-edit-found-grand"));
        ClickOn(60, kFirstResultY);
        ClickOn(kEditButtonX, kEditButtonY);
    }
};

// Edit shows the editing page in the columns' place: the classes of the
// selected instrument with a mark where it carries values, and the chosen
// class's values ticked as it carries them. A click there changes nothing
// stored until Save: Cancel forgets it, Save writes it into the database
// and the patch file.
TEST_F(DatabaseEditOnDisplay, TheEditingPageTicksTheAttributesOfTheSelectedInstrument)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(FindGrandAndEdit());
    ASSERT_NO_FATAL_FAILURE(ExpectColumnsAreaMatchesGolden("database-edit-page-classes"));
    // "Grand Piano" taken away, "Electric Piano" given; Cancel forgets both.
    ClickOn(kValueListX, PageRowY(1));
    ClickOn(kValueListX, PageRowY(0));
    ASSERT_NO_FATAL_FAILURE(ExpectColumnsAreaMatchesGolden("database-edit-page-electric"));
    ClickOn(kCancelButtonX, kEditButtonY);
    ClickOn(kEditButtonX, kEditButtonY);
    ASSERT_NO_FATAL_FAILURE(ExpectColumnsAreaMatchesGolden("database-edit-page-classes"));
    // The other class, "Organ" given and kept.
    ClickOn(kClassListX, PageRowY(1));
    ClickOn(kValueListX, PageRowY(1));
    ASSERT_NO_FATAL_FAILURE(ExpectColumnsAreaMatchesGolden("database-edit-page-organ"));
    ClickOn(kEditButtonX, kEditButtonY);
    ASSERT_NO_FATAL_FAILURE(ExpectResultsAreaMatchesGolden("database-results-grand-selected", false));
    EXPECT_EQ(run_->Signal(SIGTERM), 0) << run_->out() << run_->err();

    const std::set<std::string> stored = StoredAttributes();
    for (const char* carried : {"Grand Piano", "Organ", "Piano/Keys"})
        EXPECT_EQ(stored.count(carried), 1u) << carried;
    EXPECT_EQ(stored.count("Electric Piano"), 0u);
    SoundInfoRecord read;
    ASSERT_TRUE(ReadSoundInfoForDatabase(BPath::FromFileSystemPath(Patch()), read));
    EXPECT_EQ(read.attributes.count("Organ"), 1u);
    EXPECT_EQ(read.attributes.count("Grand Piano"), 1u);
    EXPECT_EQ(read.attributes.count("Electric Piano"), 0u);
}

// The "User" group holds the user's own classes. "(Create new ...)" names
// a class in place, which is then chosen: its column ends with a create
// row of its own, whose member typed there is given to the instrument; a
// member's menu deletes it from the class, and a double click on the header
// renames the class. Save writes the member
// into the database; the class is the user's definitions beside it. After
// a restart the class is offered again, marked; a second class of its name
// is refused with a message.
TEST_F(DatabaseEditOnDisplay, AClassOfTheUsersOwnIsNamedInPlaceAndItsMemberGiven)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(FindGrandAndEdit());
    ASSERT_NO_FATAL_FAILURE(ExpectColumnsAreaMatchesGolden("database-edit-page-classes"));
    ClickOn(kGroupListX, PageRowY(1));
    ASSERT_NO_FATAL_FAILURE(ExpectColumnsAreaMatchesGolden("database-edit-page-user-none"));
    // Escape names nothing.
    ClickOn(kClassListX, PageRowY(0));
    TypeAndEnd("Gone", "Escape");
    ASSERT_NO_FATAL_FAILURE(ExpectColumnsAreaMatchesGolden("database-edit-page-user-none"));
    ClickOn(kClassListX, PageRowY(0));
    TypeAndEnd("Moods", "Return");
    ASSERT_NO_FATAL_FAILURE(ExpectColumnsAreaMatchesGolden("database-edit-page-user-moods"));
    PointTo(kValueListX, PageRowY(6));
    ASSERT_NO_FATAL_FAILURE(ExpectHelpLineMatchesGolden("database-edit-page-user-help"));
    ClickOn(kValueListX, PageRowY(0));
    TypeAndEnd("Warm", "Return");
    ASSERT_NO_FATAL_FAILURE(ExpectColumnsAreaMatchesGolden("database-edit-page-user-warm"));
    // A second member, taken from the instrument and then out of the class by its menu.
    ClickOn(kValueListX, PageRowY(1));
    TypeAndEnd("Cold", "Return");
    ClickOn(kValueListX, PageRowY(1));
    PointTo(kValueListX, PageRowY(1));
    Xdo({"click", "3"});
    ASSERT_NO_FATAL_FAILURE(ExpectColumnsAreaMatchesGolden("database-edit-page-user-cold-menu"));
    PointTo(kValueListX + 30, PageRowY(1) + 3);
    ClickOn(kValueListX + 30, PageRowY(1) + 9);
    ASSERT_NO_FATAL_FAILURE(ExpectColumnsAreaMatchesGolden("database-edit-page-user-warm"));
    DoubleClickOn(kValueListX, kColumnHeaderY);
    TypeAndEnd("Gone", "Escape");
    ASSERT_NO_FATAL_FAILURE(ExpectColumnsAreaMatchesGolden("database-edit-page-user-warm"));
    DoubleClickOn(kValueListX, kColumnHeaderY);
    TypeAndEnd("Feelings", "Return");
    ASSERT_NO_FATAL_FAILURE(ExpectColumnsAreaMatchesGolden("database-edit-page-user-feelings"));
    ClickOn(kEditButtonX, kEditButtonY);
    ASSERT_NO_FATAL_FAILURE(ExpectResultsAreaMatchesGolden("database-results-grand-selected", false));
    EXPECT_EQ(run_->Signal(SIGTERM), 0) << run_->out() << run_->err();

    EXPECT_EQ(StoredAttributes().count("Warm"), 1u);
    EXPECT_EQ(StoredAttributes().count("Cold"), 0u);
    app_test::WithProgramDatabase(DatabaseFile(), [&](OV::DB::Database& db) {
        const int32_t set = db.findSet("Feelings");
        ASSERT_GE(set, 0);
        EXPECT_EQ(db.getSetMembers(set), std::vector<std::string>{"Warm"});
        EXPECT_LT(db.findSet("Moods"), 0);
        EXPECT_LT(db.findSet("Gone"), 0);
    });
    std::ifstream definitions(DatabaseFile().parent_path() / "User.qad");
    const std::string written((std::istreambuf_iterator<char>(definitions)), std::istreambuf_iterator<char>());
    const size_t feelings = written.find("<set name=\"Feelings\">");
    ASSERT_NE(feelings, std::string::npos) << written;
    EXPECT_LT(written.find("<attribute name=\"Warm\"/>", feelings), written.find("</set>", feelings)) << written;
    EXPECT_EQ(written.find("Moods"), std::string::npos) << written;

    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(FindGrandAndEdit());
    ClickOn(kGroupListX, PageRowY(1));
    ASSERT_NO_FATAL_FAILURE(ExpectColumnsAreaMatchesGolden("database-edit-page-user-stored"));
    ClickOn(kClassListX, PageRowY(1));
    TypeAndEnd("Feelings", "Return");
    std::string box;
    ASSERT_TRUE(app_test::WaitFor([&] { return !(box = app_test::FindBox(*x_)).empty() || !run_->running(); }))
        << run_->out() << run_->err();
    ASSERT_FALSE(box.empty()) << run_->out() << run_->err();
    ASSERT_TRUE(app_test::WaitUntilViewable(*x_, box));
    Xdo({"key", "--window", box, "Return"});
    ASSERT_TRUE(app_test::WaitFor([&] { return app_test::FindBox(*x_).empty(); }));
    ASSERT_NO_FATAL_FAILURE(ExpectColumnsAreaMatchesGolden("database-edit-page-user-refused"));
    EXPECT_EQ(run_->Signal(SIGTERM), 0) << run_->out() << run_->err();
}

TEST_F(DatabaseEditOnDisplay, AVendorTypedIntoTheFormIsSavedIntoTheDatabaseAndThePatch)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(FindGrandAndEdit());
    ASSERT_NO_FATAL_FAILURE(ExpectResultsAreaMatchesGolden("database-edit-grand-form"));
    ClickOn(kVendorFieldX, kVendorFieldY);
    Xdo({"key", "ctrl+a"});
    Xdo({"type", "--delay", "20", "Moog"});
    Xdo({"key", "Return"});
    ASSERT_NO_FATAL_FAILURE(ExpectResultsAreaMatchesGolden("database-edit-grand-typed"));
    ClickOn(kEditButtonX, kEditButtonY);
    ASSERT_NO_FATAL_FAILURE(ExpectResultsAreaMatchesGolden("database-edit-grand-saved"));
    EXPECT_EQ(run_->Signal(SIGTERM), 0) << run_->out() << run_->err();

    EXPECT_EQ(StoredVendor(), "Moog");
    SoundInfoRecord read;
    ASSERT_TRUE(ReadSoundInfoForDatabase(BPath::FromFileSystemPath(Patch()), read));
    EXPECT_EQ(read.vendor, "Moog");
}

// Three instruments edited together: the Info group comes first with the
// vendors each carries; the character class marks what some of them carry;
// a click on a value some carry gives it to all three, written on Save.
TEST_F(DatabaseEditOnDisplay, TheEditingPageOfThreeInstrumentsTicksWhatSomeCarry)
{
    ASSERT_NO_FATAL_FAILURE(EditThreeInstruments());
    ClickOn(kGroupListX, PageRowY(1));
    ASSERT_NO_FATAL_FAILURE(ExpectColumnsAreaMatchesGolden("database-edit-page-three-character"));
    ClickOn(kValueListX, PageRowY(0));
    ASSERT_NO_FATAL_FAILURE(ExpectColumnsAreaMatchesGolden("database-edit-page-three-electric"));
    ClickOn(kEditButtonX, kEditButtonY);
    ASSERT_NO_FATAL_FAILURE(ExpectResultsAreaMatchesGolden("database-results-three-edited", false));
    EXPECT_EQ(run_->Signal(SIGTERM), 0) << run_->out() << run_->err();

    for (const char* name : {"Grand", "Rhodes", "Drawbar"}) {
        EXPECT_EQ(StoredAttributes(name).count("Electric Piano"), 1u) << name;
        SoundInfoRecord read;
        ASSERT_TRUE(ReadSoundInfoForDatabase(BPath::FromFileSystemPath(Patch(name)), read)) << name;
        EXPECT_EQ(read.attributes.count("Electric Piano"), 1u) << name;
    }
    EXPECT_EQ(StoredAttributes("Grand").count("Grand Piano"), 1u);
    EXPECT_EQ(StoredAttributes("Rhodes").count("Grand Piano"), 0u);
}

// The vendor column of three instruments edited together ends with
// "(Create new ...)": Escape there makes nothing; a vendor typed there joins
// the column before it, given to all three. A Ctrl-click on the column's
// name, as its help line says, shows only the vendor they now carry, the
// next every vendor stored. Save writes the new vendor for each.
TEST_F(DatabaseEditOnDisplay, AVendorNamedInTheVendorColumnIsGivenToAllSelectedAndCtrlClickShowsOnlyTheirs)
{
    ASSERT_NO_FATAL_FAILURE(EditThreeInstruments());
    ClickOn(kValueListX, PageRowY(3));
    TypeAndEnd("Lumen", "Escape");
    ASSERT_NO_FATAL_FAILURE(ExpectColumnsAreaMatchesGolden("database-edit-page-three-vendors"));
    ClickOn(kValueListX, PageRowY(3));
    TypeAndEnd("Lumen", "Return");
    ASSERT_NO_FATAL_FAILURE(ExpectColumnsAreaMatchesGolden("database-edit-page-three-lumen"));
    PointTo(kValueListX, kColumnHeaderY);
    ASSERT_NO_FATAL_FAILURE(ExpectHelpLineMatchesGolden("database-edit-page-vendor-help"));
    const auto ctrlClickHeader = [&] {
        Xdo({"keydown", "ctrl"});
        ClickOn(kValueListX, kColumnHeaderY);
        Xdo({"keyup", "ctrl"});
    };
    ctrlClickHeader();
    ASSERT_NO_FATAL_FAILURE(ExpectColumnsAreaMatchesGolden("database-edit-page-three-only-lumen"));
    // The pause keeps the second click from making a double click.
    Xdo({"sleep", "0.6"});
    ctrlClickHeader();
    ASSERT_NO_FATAL_FAILURE(ExpectColumnsAreaMatchesGolden("database-edit-page-three-lumen"));
    ClickOn(kEditButtonX, kEditButtonY);
    ASSERT_NO_FATAL_FAILURE(ExpectResultsAreaMatchesGolden("database-results-three-lumen", false));
    EXPECT_EQ(run_->Signal(SIGTERM), 0) << run_->out() << run_->err();

    for (const char* name : {"Grand", "Rhodes", "Drawbar"}) {
        EXPECT_EQ(StoredVendor(name), "Lumen") << name;
        SoundInfoRecord read;
        ASSERT_TRUE(ReadSoundInfoForDatabase(BPath::FromFileSystemPath(Patch(name)), read)) << name;
        EXPECT_EQ(read.vendor, "Lumen") << name;
    }
}

// A right click on the results' header opens the column chooser; "Vendor"
// chosen over the Bank column stands before it, and again after a restart.
TEST_F(DatabaseEditOnDisplay, TheColumnChooserShowsAColumnWhereItWasOpened)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    SearchForGrand();
    ASSERT_NO_FATAL_FAILURE(ExpectResultsAreaMatchesGolden("database-edit-found-grand"));
    PointTo(kBankHeaderX, kHeaderY);
    Xdo({"click", "3"});
    ASSERT_NO_FATAL_FAILURE(ExpectResultsAreaMatchesGolden("database-results-column-chooser", false));
    PointTo(kBankHeaderX + 40, kHeaderY + kMenuEntryPitch + 3);
    ClickOn(kBankHeaderX + 40, kHeaderY + kMenuEntryPitch + 9);
    ASSERT_NO_FATAL_FAILURE(ExpectResultsAreaMatchesGolden("database-results-vendor-shown"));
    EXPECT_EQ(run_->Signal(SIGTERM), 0) << run_->out() << run_->err();

    ASSERT_NO_FATAL_FAILURE(Start());
    SearchForGrand();
    ASSERT_NO_FATAL_FAILURE(ExpectResultsAreaMatchesGolden("database-results-vendor-shown"));
    EXPECT_EQ(run_->Signal(SIGTERM), 0) << run_->out() << run_->err();
}

// The item menu's "Delete file(s) physically" asks first: Escape keeps the
// file and its entry; OK moves the patch to the Trash, where it can be
// restored, and takes its entry out of the database and the results.
TEST_F(DatabaseEditOnDisplay, DeletingAResultsFileAsksAndMovesItToTheTrash)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    SearchForGrand();
    ASSERT_NO_FATAL_FAILURE(ExpectResultsAreaMatchesGolden("database-edit-found-grand"));
    const auto chooseDeleteFiles = [&] {
        PointTo(60, kFirstResultY);
        Xdo({"click", "3"});
        ASSERT_NO_FATAL_FAILURE(ExpectResultsAreaMatchesGolden("database-results-item-menu", false));
        PointTo(80, kDeleteFilesEntryY - 6);
        ClickOn(80, kDeleteFilesEntryY);
    };
    const auto answerBox = [&](const char* key) {
        std::string box;
        ASSERT_TRUE(app_test::WaitFor([&] { return !(box = app_test::FindBox(*x_)).empty() || !run_->running(); }))
            << run_->out() << run_->err();
        ASSERT_FALSE(box.empty()) << run_->out() << run_->err();
        ASSERT_TRUE(app_test::WaitUntilViewable(*x_, box));
        Xdo({"key", "--window", box, key});
        ASSERT_TRUE(app_test::WaitFor([&] { return app_test::FindBox(*x_).empty(); }));
    };
    ASSERT_NO_FATAL_FAILURE(chooseDeleteFiles());
    ASSERT_NO_FATAL_FAILURE(answerBox("Escape"));
    ASSERT_NO_FATAL_FAILURE(ExpectResultsAreaMatchesGolden("database-results-grand-selected", false));
    EXPECT_TRUE(std::filesystem::exists(Patch()));

    ASSERT_NO_FATAL_FAILURE(chooseDeleteFiles());
    ASSERT_NO_FATAL_FAILURE(answerBox("Return"));
    ASSERT_NO_FATAL_FAILURE(ExpectResultsAreaMatchesGolden("database-results-after-delete", false));
    EXPECT_EQ(run_->Signal(SIGTERM), 0) << run_->out() << run_->err();

    EXPECT_FALSE(std::filesystem::exists(Patch()));
    EXPECT_TRUE(std::filesystem::is_regular_file(home_.path() / "data" / "Trash" / "files" / "Grand.qzi"));
    EXPECT_TRUE(std::filesystem::is_regular_file(home_.path() / "Sounds" / "Grand.wav"));
    app_test::WithProgramDatabase(DatabaseFile(), [&](OV::DB::Database& db) {
        EXPECT_LT(db.findFileItem(Patch().string()), 0);
    });
}

// Instruments the database does not know, dropped from the file manager onto
// the results while "grand" is searched, join the database; the results show
// the one the search finds and not the other; a text file dropped with them
// is skipped. Emptied, the search lists them all.
TEST_F(DatabaseEditOnDisplay, FilesDroppedOnTheResultsJoinTheDatabase)
{
    const std::filesystem::path sounds = home_.path() / "Sounds";
    home_.write("Sounds/Tine.wav", app_test::SineBurstWav(kRate, kRate, 0, 880.0, 0.5));
    const auto makeInstrument = [&](const char* name, const char* sample) {
        InstrumentSpec instrument;
        instrument.name = name;
        instrument.vendor = "Keyworks";
        instrument.zones.emplace_back().sample = sounds / sample;
        std::string error;
        EXPECT_TRUE(MakeSampleInstrument(sounds / (std::string(name) + ".qzi"), instrument, error)) << error;
        return sounds / (std::string(name) + ".qzi");
    };
    // Known before the start, so the search visibly narrows the results.
    const std::filesystem::path organ = makeInstrument("Organ", "Tine.wav");
    ASSERT_NO_FATAL_FAILURE(app_test::WithProgramDatabase(DatabaseFile(), [&](OV::DB::Database& db) {
        db.updateFileItem(organ.string(), nullptr);
    }));
    const std::filesystem::path rhodes = makeInstrument("Rhodes", "Tine.wav");
    const std::filesystem::path upright = makeInstrument("Grand Upright", "Grand.wav");
    ASSERT_FALSE(HasFailure());
    home_.write("Sounds/notes.txt", "not a sound");
    ASSERT_NO_FATAL_FAILURE(Start());
    ClickOn(kDatabaseTabX, kBrowserTop + 16);
    ASSERT_NO_FATAL_FAILURE(ExpectResultsAreaMatchesGolden("database-results-grand-and-organ", false));
    ClickOn(kSearchFieldX, kSearchFieldY);
    Xdo({"type", "--delay", "20", "grand"});
    ASSERT_NO_FATAL_FAILURE(ExpectResultsAreaMatchesGolden("database-edit-found-grand"));
    ASSERT_TRUE(testing_support::dropFilesFromAnotherProgram(
        x_->display(), std::stoull(window_, nullptr, 0), 60, kFirstResultY + 40,
        "file://" + rhodes.string() + "\r\nfile://" + upright.string() + "\r\nfile://" +
            (sounds / "notes.txt").string() + "\r\n"))
        << run_->err();
    // Grand Upright shows once the drop's imports have run: Rhodes was imported with it.
    ASSERT_NO_FATAL_FAILURE(ExpectResultsAreaMatchesGolden("database-results-dropped-grand-upright", false));
    ClickOn(kSearchFieldX, kSearchFieldY);
    Xdo({"key", "End", "BackSpace", "BackSpace", "BackSpace", "BackSpace", "BackSpace"});
    ASSERT_NO_FATAL_FAILURE(ExpectResultsAreaMatchesGolden("database-results-dropped-rhodes", false));
    EXPECT_EQ(run_->Signal(SIGTERM), 0) << run_->out() << run_->err();

    app_test::WithProgramDatabase(DatabaseFile(), [&](OV::DB::Database& db) {
        EXPECT_GE(db.findFileItem(rhodes.string()), 0);
        EXPECT_GE(db.findFileItem(upright.string()), 0);
        EXPECT_LT(db.findFileItem((sounds / "notes.txt").string()), 0);
    });
}

// Update on the Search DB page ends the dialog; the database tab then drops
// the entry of a patch deleted meanwhile and lists the one saved meanwhile.
TEST_F(DatabaseEditOnDisplay, UpdateOnTheSearchDBPageFollowsTheDatabaseFolder)
{
    ASSERT_NO_FATAL_FAILURE(SearchTheSoundsFolder());
    ASSERT_NO_FATAL_FAILURE(Start());
    ClickOn(kDatabaseTabX, kBrowserTop + 16);
    ASSERT_NO_FATAL_FAILURE(ExpectResultsAreaMatchesGolden("database-edit-found-grand"));
    std::filesystem::remove(Patch());
    const std::filesystem::path organ = home_.path() / "Sounds" / "Organ.qzi";
    InstrumentSpec instrument;
    instrument.name = "Organ";
    instrument.zones.emplace_back().sample = home_.path() / "Sounds" / "Grand.wav";
    std::string error;
    ASSERT_TRUE(MakeSampleInstrument(organ, instrument, error)) << error;
    ASSERT_NO_FATAL_FAILURE(PressOnTheSearchDBPage(kUpdateY, nullptr));
    ASSERT_NO_FATAL_FAILURE(ExpectResultsAreaMatchesGolden("database-results-organ-after-update", false));
    EXPECT_EQ(run_->Signal(SIGTERM), 0) << run_->out() << run_->err();

    app_test::WithProgramDatabase(DatabaseFile(), [&](OV::DB::Database& db) {
        EXPECT_LT(db.findFileItem(Patch().string()), 0);
        EXPECT_GE(db.findFileItem(organ.string()), 0);
    });
}

// Reset and Scan, on the page the tab's "DB Options" opens, asks first;
// confirmed, the database is made anew from the folder: a vendor the
// database alone held is read from the patch again.
TEST_F(DatabaseEditOnDisplay, ResetAndScanOnTheSearchDBPageMakesTheDatabaseAnew)
{
    ASSERT_NO_FATAL_FAILURE(SearchTheSoundsFolder());
    ASSERT_NO_FATAL_FAILURE(app_test::WithProgramDatabase(DatabaseFile(), [&](OV::DB::Database& db) {
        db.setItemString(db.findFileItem(Patch().string()), OV::DB::kKeyVendor, "Moog");
    }));
    ASSERT_EQ(StoredVendor(), "Moog");
    ASSERT_NO_FATAL_FAILURE(Start());
    ClickOn(kDatabaseTabX, kBrowserTop + 16);
    ASSERT_NO_FATAL_FAILURE(ExpectResultsAreaMatchesGolden("database-edit-found-grand"));
    const std::filesystem::path organ = home_.path() / "Sounds" / "Organ.qzi";
    InstrumentSpec instrument;
    instrument.name = "Organ";
    instrument.zones.emplace_back().sample = home_.path() / "Sounds" / "Grand.wav";
    std::string error;
    ASSERT_TRUE(MakeSampleInstrument(organ, instrument, error)) << error;
    ASSERT_NO_FATAL_FAILURE(PressOnTheSearchDBPage(kResetY, "Return", Opening::kTabButton));
    ASSERT_NO_FATAL_FAILURE(ExpectResultsAreaMatchesGolden("database-results-grand-and-organ", false));
    EXPECT_EQ(run_->Signal(SIGTERM), 0) << run_->out() << run_->err();

    EXPECT_EQ(StoredVendor(), "Orvelle");
    app_test::WithProgramDatabase(DatabaseFile(), [&](OV::DB::Database& db) {
        EXPECT_GE(db.findFileItem(organ.string()), 0);
    });
}

// With "enableQDBExport" on, the switch beside Edit reads "QDB" and writes
// the results into the dump file chosen: the found instrument's sound
// information (without its location: the test's folder lies below none of
// the program's folders, by which a dump names locations).
TEST_F(DatabaseEditOnDisplay, QdbWritesTheResultsIntoTheDumpFileChosen)
{
    ASSERT_TRUE(app_test::StoreProgramSettings(home_.path(), [](platform::SettingsStore& store, const std::string& key) {
        store.set(key, "enableQDBExport", platform::SettingsValue::uint32(1));
    }));
    ASSERT_NO_FATAL_FAILURE(Start());
    ClickOn(kDatabaseTabX, kBrowserTop + 16);
    ASSERT_NO_FATAL_FAILURE(ExpectResultsAreaMatchesGolden("database-edit-found-grand"));
    ASSERT_NO_FATAL_FAILURE(ExpectButtonRowMatchesGolden("database-qdb-button"));
    ClickOn(kQdbButtonX, kEditButtonY);
    const std::filesystem::path dump = home_.path() / "Sounds" / "found.qdb";
    std::string dialog;
    ASSERT_TRUE(app_test::WaitFor([&] {
        return !(dialog = testing_support::findWindowByTitle(*x_, "Save Text file")).empty() || !run_->running();
    })) << run_->err();
    ASSERT_TRUE(app_test::WaitUntilViewable(*x_, dialog));
    Xdo({"windowfocus", "--sync", dialog});
    Xdo({"mousemove", "--sync", "--window", dialog, "200", "61", "click", "1"});
    Xdo({"key", "ctrl+a"});
    Xdo({"type", "--delay", "20", dump.string()});
    Xdo({"key", "Return"});
    ASSERT_TRUE(app_test::WaitFor([&] { return testing_support::findWindowByTitle(*x_, "Save Text file").empty(); }));
    EXPECT_EQ(run_->Signal(SIGTERM), 0) << run_->out() << run_->err();

    // One item: the found instrument's sound information.
    const std::string text = home_.read("Sounds/found.qdb");
    EXPECT_NE(text.find("<soundinfos version=\"110\">"), std::string::npos) << text;
    size_t items = 0;
    for (size_t at = text.find("<item>"); at != std::string::npos; at = text.find("<item>", at + 1))
        ++items;
    EXPECT_EQ(items, 1u) << text;
    EXPECT_NE(text.find("<name>Grand</name>"), std::string::npos) << text;
    EXPECT_NE(text.find("<vendor>Orvelle</vendor>"), std::string::npos) << text;
}

} // namespace database_edit_on_display_tests
