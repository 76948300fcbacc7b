// The libraries tab of the program on a test X server: a library registered
// as an installer does shows its box, the Instruments button opens its file
// list, a double click on an instrument row loads it into the rack, the
// options menu opens, and a box dragged above another moves there. A click
// on an instrument row shows the instrument in the info bar.

#include "app/InstrumentMaker.h"
#include "app/tests/GoldenWindow.h"
#include "app/tests/ProgramRun.h"
#include "app/tests/ProgramWindows.h"
#include "app/tests/SineBurstWav.h"
#include "app/tests/XwdPicture.h"
#include "gp/FileContainerStorage.h"
#include "gp/TextConversion.h"
#include "platform/SettingsStore.h"
#include "productregistry/RegistryLog.h"
#include "productregistry/StringCipher.h"
#include "platform/SimulatedAudioDriver.h"
#include "testing/CategoryDatabase.h"
#include "testing/PngFile.h"
#include "testing/SharedXvfbServer.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace libraries_on_display_tests {

using app_test::ProgramRun;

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
constexpr Spot kLibrariesTab{37, kBrowserTop + 16};
constexpr Spot kSearchField{100, kBrowserTop + 46};
constexpr Spot kRefreshButton{87, kBrowserTop + 70};
constexpr Area kBrowserArea{0, kBrowserTop, app_test::kBrowserWidth, kBrowserTop + 536};
// The info bar above the status bar, under the browser.
constexpr int kStatusBarHeight = 20;
constexpr int kInfoBarHeight = 50;
// The list's first box starts 83 pixels down the tab; boxes are 100 high.
constexpr int kFirstBoxTop = kBrowserTop + 83;
constexpr Spot BoxName(int box) { return {60, kFirstBoxTop + 100 * box + 14}; }
constexpr Spot BoxInstruments(int box) { return {60, kFirstBoxTop + 100 * box + 84}; }
constexpr Spot BoxOptions(int box) { return {286, kFirstBoxTop + 100 * box + 84}; }
// The first row of an open box's file list.
constexpr Spot FirstFileRow(int box) { return {60, kFirstBoxTop + 100 * box + 109}; }
// The browser and the part of the rack where the options menu opens.
constexpr Area kMenuArea{0, kBrowserTop, app_test::kBrowserWidth + 200, kBrowserTop + 300};
constexpr Area kRackTopArea{app_test::kBrowserWidth, kBrowserTop, app_test::kBrowserWidth + 664, kBrowserTop + 120};
constexpr Area kRackTwoSlotsArea{app_test::kBrowserWidth, kBrowserTop, app_test::kBrowserWidth + 664, kBrowserTop + 220};

// Two libraries the way their installer registers them, each with an
// instrument of one looped zone.
void PrepareLibraries(const testing_support::TempFolder& home)
{
    const struct {
        const char* value;
        const char* name;
        double pitch;
    } libraries[] = {{"ts2lib0140", "Test Keys", 440.0}, {"ts2lib0141", "Test Pads", 330.0}};
    for (const auto& library : libraries) {
        const std::filesystem::path content = home.path() / "Libraries" / library.name;
        std::filesystem::create_directories(content / "Instruments");
        std::filesystem::create_directories(content / "Documentation");
        home.write(std::filesystem::relative(content / "tone.wav", home.path()).string(),
                   app_test::SineBurstWav(48000, 48000, 0, library.pitch, 0.5));
        home.write(std::filesystem::relative(content / "Documentation" / "Manual.pdf", home.path()).string(), "%PDF-1.4");
        InstrumentSpec instrument;
        instrument.name = library.name;
        instrument.masterVolume = 1.0f;
        instrument.volumeEnvelope = VolumeEnvelopeSpec{};
        InstrumentZoneSpec& zone = instrument.zones.emplace_back();
        zone.sample = content / "tone.wav";
        zone.root = 60;
        zone.low = 0;
        zone.high = 127;
        zone.loop = InstrumentLoopSpec{0, 48000, 0, false};
        std::string error;
        EXPECT_TRUE(MakeSampleInstrument(content / "Instruments" / "Piano.qzi", instrument, error)) << error;
        EXPECT_TRUE(app_test::StoreProgramSettings(home.path(), [&](platform::SettingsStore& store, const std::string&) {
            store.set("Software\\Orvelle\\Content", library.value, platform::SettingsValue::text(library.name));
            const std::string key = std::string("Software\\Orvelle\\") + library.name;
            store.set(key, "ContentDir", platform::SettingsValue::text(content.string() + "/"));
            store.set(key, "Visibility", platform::SettingsValue::uint32(3));
        }));
    }
}

// A third library its installer registered as installed only: it has no box
// until the user adds it.
void PrepareInstalledProduct(const testing_support::TempFolder& home)
{
    const std::filesystem::path content = home.path() / "Libraries" / "Test Strings";
    std::filesystem::create_directories(content / "Instruments");
    EXPECT_TRUE(app_test::StoreProgramSettings(home.path(), [&](platform::SettingsStore& store, const std::string&) {
        store.set("Software\\Orvelle\\Installed Products", "0142", platform::SettingsValue::text("Test Strings"));
        store.set("Software\\Orvelle\\Test Strings", "ContentDir", platform::SettingsValue::text(content.string() + "/"));
    }));
}

// A fourth library that only a product information file in the shared
// product folder describes, installed for this user.
void PrepareProductInformationFile(const testing_support::TempFolder& home, const std::string& more = "")
{
    const std::filesystem::path content = home.path() / "Libraries" / "Test Brass";
    std::filesystem::create_directories(content / "Instruments");
    std::filesystem::create_directories(home.path() / "system" / "Orvelle" / "Vantree");
    home.write("system/Orvelle/Vantree/Test Brass.xml",
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ProductHints version=\"1\" spec=\"1.0.16\">"
               "<Product version=\"1\"><Name>Test Brass</Name><UPID>0a1b2c3d-0000-4000-8000-000000000143</UPID>"
               "<Type>Content</Type><RegKey>Test Brass</RegKey><ScanMode>user</ScanMode><Value>143</Value>"
               "<PoweredBy>Tessaro</PoweredBy><Visibility>1</Visibility>" + more + "</Product></ProductHints>\n");
    EXPECT_TRUE(app_test::StoreProgramSettings(home.path(), [&](platform::SettingsStore& store, const std::string&) {
        store.set("Software\\Orvelle\\Test Brass", "ContentDir", platform::SettingsValue::text(content.string()));
        // The product registry's own log, warnings and errors only.
        store.set("Software\\Orvelle\\Vantree", "LogLevel", platform::SettingsValue::uint32(2));
    }));
}

// The library of PrepareProductInformationFile in the category database the
// registry ships, once by name and once enciphered, and in a categories.json
// of the distribution database; Test Keys, which no product information
// describes, is listed too.
void PrepareProductCategories(const testing_support::TempFolder& home)
{
    const std::filesystem::path resources = home.path() / "system" / "OV Resources";
    testing_support::CategoryDatabase database;
    database.categories = {{1, "Horns"}, {2, "Trumpets"}, {3, "Electric Piano"}};
    database.rows = {{"Instruments", "Test Brass", 1, 0}, {"Instruments", "Test Brass", 2, 3},
                     {"Instruments", "Test Keys", 3, 0}};
    std::string error;
    EXPECT_TRUE(testing_support::writeCategoryDatabase(resources / "database" / "pal" / "categories.db", database, error))
        << error;
    std::filesystem::create_directories(resources / "dist_database" / "orvelle" / "test brass");
    home.write("system/OV Resources/dist_database/orvelle/test brass/categories.json",
               "{\"Vendor\": \"Orvelle\", \"Product\": \"Test Brass\", \"CategoryDB\": [{\"FileType\": "
               "\"Instruments\", \"Categories\": [\"Brass Section\"]}]}\n");
}

// The settings store of the machine, which the test's runs name.
std::filesystem::path MachineConfig(const testing_support::TempFolder& home) { return home.path() / "machine"; }

std::string MachineSetting(const testing_support::TempFolder& home, const std::string& key, const std::string& name)
{
    platform::SettingsStore store((MachineConfig(home) / "Orvelle" / "registry" / "machine.settings").string());
    if (store.load() != platform::SettingsStore::LoadState::kLoaded)
        return "(no store)";
    const platform::SettingsValue* value = store.find(key, name);
    return value != nullptr && value->type == platform::SettingsValueType::kString ? value->bytes : "(none)";
}

// The library of PrepareProductInformationFile installed for the machine
// into a folder that has gone since; its content now lies in "Moved Brass",
// beside its information file.
std::filesystem::path PrepareMovedProduct(const testing_support::TempFolder& home)
{
    std::filesystem::create_directories(home.path() / "system" / "Orvelle" / "Vantree");
    home.write("system/Orvelle/Vantree/Test Brass.xml",
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ProductHints version=\"1\" spec=\"1.0.16\">"
               "<Product version=\"1\"><Name>Test Brass</Name><UPID>0a1b2c3d-0000-4000-8000-000000000143</UPID>"
               "<Type>Content</Type><RegKey>Test Brass</RegKey><Value>143</Value>"
               "<PoweredBy>Tessaro</PoweredBy><Visibility>1</Visibility></Product></ProductHints>\n");
    const std::filesystem::path moved = home.path() / "Libraries" / "Moved Brass";
    std::filesystem::create_directories(moved / "Instruments");
    home.write("Libraries/Moved Brass/Test Brass_info.qzx", "info");
    platform::SettingsStore store((MachineConfig(home) / "Orvelle" / "registry" / "machine.settings").string());
    store.load();
    store.set("Software\\Orvelle\\Test Brass", "ContentDir",
              platform::SettingsValue::text((home.path() / "Libraries" / "Gone Brass").string() + "/"));
    EXPECT_TRUE(store.save());
    return moved;
}

// A picture of colour bands, written as PNG.
void WriteBandsPicture(const std::filesystem::path& file, int width, int height, std::vector<uint32_t> bands)
{
    std::filesystem::create_directories(file.parent_path());
    testing_support::PngImage image;
    image.width = width;
    image.height = height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.pixels.push_back(bands[size_t(x * int(bands.size()) / width)]);
    EXPECT_TRUE(testing_support::writePng(file.string(), image));
}

// Product information for the two libraries of PrepareLibraries: the first
// names a header picture, the second only an icon.
void PrepareProductPictures(const testing_support::TempFolder& home)
{
    const std::filesystem::path shared = home.path() / "system" / "Orvelle" / "Vantree";
    WriteBandsPicture(shared / "icons" / "keys-header.png", 300, 60, {0xFF2060A0u, 0xFFE0A020u, 0xFF20A060u});
    WriteBandsPicture(shared / "icons" / "pads.png", 48, 48, {0xFFC03030u, 0xFFF0F0F0u});
    const auto product = [](const char* name, const char* upid, int value, const std::string& pictures) {
        return std::string("<Product version=\"1\"><Name>") + name + "</Name><UPID>" + upid +
               "</UPID><Type>Content</Type><RegKey>" + name + "</RegKey><Value>" + std::to_string(value) +
               "</Value><ScanMode>user</ScanMode><PoweredBy>Tessaro</PoweredBy><Visibility>1</Visibility>" + pictures + "</Product>";
    };
    home.write("system/Orvelle/Vantree/ProductHints.xml",
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ProductHints version=\"1\" spec=\"1.0.16\">" +
                   product("Test Keys", "0a1b2c3d-0000-4000-8000-000000000140", 140,
                           "<Header>keys-header</Header><Icon>pads</Icon>") +
                   product("Test Pads", "0a1b2c3d-0000-4000-8000-000000000141", 141, "<Icon>pads.png</Icon>") +
                   "</ProductHints>\n");
}

// The lines of the product registry's log, deciphered with `key`.
std::vector<std::string> RegistryLogLines(const std::filesystem::path& home,
                                          const OV::VT3::BlowfishKey& key = OV::VT3::StandardLogger::logKey())
{
    std::vector<std::string> lines;
    std::ifstream log(home / "Documents" / "Orvelle" / "Vantree" / "vt3.log");
    for (std::string line; std::getline(log, line);)
        if (!line.empty())
            lines.push_back(OV::VT3::cipherText(line, key, true));
    return lines;
}

class LibrariesOnDisplay : public app_test::ProgramOnDisplayTest {
protected:
    void SetUp() override
    {
        ProgramOnDisplayTest::SetUp();
        if (SetUpEnded()) return;
        PrepareLibraries(home_);
    }
    // The system data root lies in the test's home too.
    void Start(std::vector<std::string> extra = {})
    {
        std::vector<std::string> line{"--device", platform::audio::kWavFileDeviceName};
        line.insert(line.end(), extra.begin(), extra.end());
        run_ = std::make_unique<ProgramRun>(home_.path(), line,
                                            ProgramRun::Input::kNone, "libraries", std::string(), x_->display(),
                                            std::vector<std::string>{"HOME=" + home_.path().string(),
                                                                     "TESSARO_SYSTEM_DATA=" + (home_.path() / "system").string(),
                                                                     "TESSARO_MACHINE_CONFIG=" + MachineConfig(home_).string()});
        ASSERT_NO_FATAL_FAILURE(app_test::WaitForMainWindow(*run_, *x_, window_));
    }
    void OpenFirstBox()
    {
        ASSERT_NO_FATAL_FAILURE(Start());
        ASSERT_NO_FATAL_FAILURE(Click(kLibrariesTab));
        ASSERT_NO_FATAL_FAILURE(Click(BoxInstruments(0)));
    }
    // The third box's library, whose content is missing, located in `folder`.
    void LocateTheThirdBox(const std::filesystem::path& folder)
    {
        ASSERT_NO_FATAL_FAILURE(Start({"--add-library", "143"}));
        ASSERT_NO_FATAL_FAILURE(Click(kLibrariesTab));
        ASSERT_NO_FATAL_FAILURE(ExpectAreaMatchesGolden(kBrowserArea, "libraries-product-content-gone"));
        ASSERT_NO_FATAL_FAILURE(Click(BoxInstruments(2)));
        ASSERT_NO_FATAL_FAILURE(app_test::AnswerFileDialog(*x_, *run_, "Library Content Missing", folder.string()));
        ASSERT_NO_FATAL_FAILURE(ExpectAreaMatchesGolden(kBrowserArea, "libraries-product-located"));
    }
    void MoveTo(Spot at) { PointTo(at.x, at.y); }
    void Click(Spot at) { ClickOn(at.x, at.y); }
    void DoubleClick(Spot at) { DoubleClickOn(at.x, at.y); }
    testing_support::PngImage Shot() const { return WindowShot(); }
    void ExpectAreaMatchesGolden(const Area& area, const std::string& name)
    {
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        app_test::ExpectWindowMatchesGolden(
            [&] {
                return testing_support::crop(Shot(), area.left, area.top, area.right - area.left, area.bottom - area.top);
            },
            name, std::string(test->test_suite_name()) + "." + test->name());
    }

};

// The tab opened by its switch shows both boxes; Instruments opens the first
// one's list and a double click on Piano.qzi loads it into the first slot
// and shows it in the info bar.
TEST_F(LibrariesOnDisplay, ABoxOpensItsInstrumentsAndADoubleClickLoadsOne)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(Click(kLibrariesTab));
    ASSERT_NO_FATAL_FAILURE(ExpectAreaMatchesGolden(kBrowserArea, "libraries-two-boxes"));
    ASSERT_NO_FATAL_FAILURE(Click(BoxInstruments(0)));
    ASSERT_NO_FATAL_FAILURE(ExpectAreaMatchesGolden(kBrowserArea, "libraries-keys-open"));
    ASSERT_NO_FATAL_FAILURE(DoubleClick(FirstFileRow(0)));
    ASSERT_NO_FATAL_FAILURE(ExpectAreaMatchesGolden(kRackTopArea, "libraries-loaded-keys"));
    // The row the clicks selected shows in the info bar.
    const int infoTop = Shot().height - kStatusBarHeight - kInfoBarHeight;
    ASSERT_NO_FATAL_FAILURE(ExpectAreaMatchesGolden({0, infoTop, app_test::kBrowserWidth, infoTop + kInfoBarHeight},
                                                    "libraries-info-bar-piano"));
}

// However the presses on an instrument row run, the rack holds one
// instrument: the first slot filled, the second empty.
TEST_F(LibrariesOnDisplay, AClickThenADoubleClickLoadTheInstrumentOnce)
{
    ASSERT_NO_FATAL_FAILURE(OpenFirstBox());
    ASSERT_NO_FATAL_FAILURE(Click(FirstFileRow(0)));
    ASSERT_NO_FATAL_FAILURE(DoubleClick(FirstFileRow(0)));
    ASSERT_NO_FATAL_FAILURE(ExpectAreaMatchesGolden(kRackTwoSlotsArea, "libraries-loaded-once"));
}

TEST_F(LibrariesOnDisplay, ThreeClicksLoadTheInstrumentOnce)
{
    ASSERT_NO_FATAL_FAILURE(OpenFirstBox());
    ASSERT_NO_FATAL_FAILURE(MoveTo(FirstFileRow(0)));
    Xdo({"click", "--repeat", "3", "--delay", "80", "1"});
    ASSERT_NO_FATAL_FAILURE(ExpectAreaMatchesGolden(kRackTwoSlotsArea, "libraries-loaded-once"));
}

// The options button opens the menu with the library's manual; a box
// pressed and carried above the first one shows the marker while it is
// carried and lies first once let go.
TEST_F(LibrariesOnDisplay, TheOptionsMenuOpensAndADraggedBoxMovesUp)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(Click(kLibrariesTab));
    ASSERT_NO_FATAL_FAILURE(Click(BoxOptions(0)));
    ASSERT_NO_FATAL_FAILURE(ExpectAreaMatchesGolden(kMenuArea, "libraries-options-menu"));
    Xdo({"key", "Escape"});
    ASSERT_NO_FATAL_FAILURE(MoveTo(BoxName(1)));
    Xdo({"mousedown", "1"});
    for (const int y : {BoxName(1).y - 10, BoxName(1).y - 40, BoxName(0).y - 8})
        Xdo({"mousemove", "--sync", "--window", window_, std::to_string(BoxName(1).x), std::to_string(y)});
    ASSERT_NO_FATAL_FAILURE(ExpectAreaMatchesGolden(kBrowserArea, "libraries-box-carried"));
    Xdo({"mouseup", "1"});
    ASSERT_NO_FATAL_FAILURE(ExpectAreaMatchesGolden(kBrowserArea, "libraries-box-moved-up"));
}

// An installed library named on the command line gets its box, and the
// terminal says so.
TEST_F(LibrariesOnDisplay, ALibraryAddedOnTheCommandLineGetsABox)
{
    PrepareInstalledProduct(home_);
    ASSERT_NO_FATAL_FAILURE(Start({"--add-library", "142"}));
    EXPECT_NE(run_->out().find("library 142 is in the libraries tab"), std::string::npos) << run_->out();
    ASSERT_NO_FATAL_FAILURE(Click(kLibrariesTab));
    ASSERT_NO_FATAL_FAILURE(ExpectAreaMatchesGolden(kBrowserArea, "libraries-added-on-command-line"));
}

// A product information file in the shared product folder makes its library
// known to the program: added by its number, it gets its box.
TEST_F(LibrariesOnDisplay, ALibraryOfAProductInformationFileGetsABoxWhenAdded)
{
    PrepareProductInformationFile(home_);
    ASSERT_NO_FATAL_FAILURE(Start({"--add-library", "143"}));
    EXPECT_NE(run_->out().find("library 143 is in the libraries tab"), std::string::npos) << run_->out();
    ASSERT_NO_FATAL_FAILURE(Click(kLibrariesTab));
    ASSERT_NO_FATAL_FAILURE(ExpectAreaMatchesGolden(kBrowserArea, "libraries-added-from-product-information"));
    // The registry's start wrote its log and its state database.
    const std::vector<std::string> log = RegistryLogLines(home_.path());
    ASSERT_FALSE(log.empty());
    bool checksumWarned = false;
    for (const std::string& line : log) {
        EXPECT_TRUE(line.find("]  ERROR: ") != std::string::npos || line.find("]    WARNING: ") != std::string::npos)
            << line;
        checksumWarned = checksumWarned || line.find("WARNING: No checksum found in product info") != std::string::npos;
    }
    EXPECT_TRUE(checksumWarned);
    EXPECT_TRUE(std::filesystem::exists(home_.path() / "Documents" / "Orvelle" / "Vantree" / "pal.db"));
}

// A library whose folder has gone is located by its box: the folder chosen
// holds the library's information file, so the product registry records it
// as where the product is installed, at version 1.0.0, and the box shows the
// content again.
TEST_F(LibrariesOnDisplay, LocatingAProductsLibraryRecordsItsNewFolder)
{
    const std::filesystem::path moved = PrepareMovedProduct(home_);
    ASSERT_NO_FATAL_FAILURE(LocateTheThirdBox(moved));
    EXPECT_EQ(MachineSetting(home_, "Software\\Orvelle\\Test Brass", "ContentDir"), moved.string() + "/");
    EXPECT_EQ(MachineSetting(home_, "Software\\Orvelle\\Test Brass", "ContentVersion"), "1.0.0");
}

// Located through its identification file, a monolith with newer product
// information: the monolith's version is recorded, and its information is
// written back beside the other product information files, under a name of
// its own.
TEST_F(LibrariesOnDisplay, LocatingAMonolithLibraryWritesItsInformationBack)
{
    const std::filesystem::path moved = PrepareMovedProduct(home_);
    std::filesystem::remove(moved / "Test Brass_info.qzx");
    const std::string info =
        "<ProductHints><Product version=\"2\"><Name>Test Brass</Name><UPID>0a1b2c3d-0000-4000-8000-000000000143"
        "</UPID><Type>Content</Type><RegKey>Test Brass</RegKey><Value>143</Value><PoweredBy>Tessaro</PoweredBy>"
        "<Visibility>1</Visibility></Product></ProductHints>";
    OV::GP::FileContainerStorage monolith;
    ASSERT_TRUE(monolith.open(OV::GP::utf8ToWide((moved / "Test Brass.ovcnt").string()), "", OV::GP::kModeUpdate, 0,
                              OV::GP::FileContainerStorage::kUnlimited));
    ASSERT_TRUE(monolith.writeMetadata(std::vector<uint8_t>(info.begin(), info.end()), true));
    ASSERT_TRUE(monolith.setContainerName("2.0.1"));
    monolith.closeAll();

    ASSERT_NO_FATAL_FAILURE(LocateTheThirdBox(moved));
    EXPECT_EQ(MachineSetting(home_, "Software\\Orvelle\\Test Brass", "ContentDir"), moved.string() + "/");
    EXPECT_EQ(MachineSetting(home_, "Software\\Orvelle\\Test Brass", "ContentVersion"), "2.0.1");
    const std::filesystem::path shared = home_.path() / "system" / "Orvelle" / "Vantree";
    EXPECT_TRUE(std::filesystem::exists(shared / "Test Brass 1.xml"));
}

// The search of the tab finds a library by the company its product
// information names.
TEST_F(LibrariesOnDisplay, TheSearchFindsALibraryByItsProductsCompany)
{
    PrepareProductInformationFile(home_, "<Company>Brassworks Audio</Company>");
    ASSERT_NO_FATAL_FAILURE(Start({"--add-library", "143"}));
    ASSERT_NO_FATAL_FAILURE(Click(kLibrariesTab));
    ASSERT_NO_FATAL_FAILURE(Click(kSearchField));
    Xdo({"type", "--delay", "20", "brassw"});
    ASSERT_NO_FATAL_FAILURE(ExpectAreaMatchesGolden(kBrowserArea, "libraries-found-by-company"));
}

// A library's box shows the instrument categories its product has in the
// registry's category database and distribution database; a library that
// no product information describes shows none.
TEST_F(LibrariesOnDisplay, ABoxShowsTheInstrumentCategoriesOfItsProduct)
{
    PrepareProductInformationFile(home_);
    PrepareProductCategories(home_);
    ASSERT_NO_FATAL_FAILURE(Start({"--add-library", "143"}));
    ASSERT_NO_FATAL_FAILURE(Click(kLibrariesTab));
    ASSERT_NO_FATAL_FAILURE(ExpectAreaMatchesGolden(kBrowserArea, "libraries-product-categories"));
}

// Libraries without pictures of their own show those their product
// information names: the first its header, the second its icon.
TEST_F(LibrariesOnDisplay, BoxesShowThePicturesOfTheirProductInformation)
{
    PrepareProductPictures(home_);
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(Click(kLibrariesTab));
    ASSERT_NO_FATAL_FAILURE(ExpectAreaMatchesGolden(kBrowserArea, "libraries-product-pictures"));
}

// Product information written while the program runs: Refresh has the
// product registry scan again on its own thread, and once the scan's end
// has reached the window the boxes show the pictures the information names.
TEST_F(LibrariesOnDisplay, ARefreshShowsThePicturesOfProductInformationWrittenSince)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(Click(kLibrariesTab));
    ASSERT_NO_FATAL_FAILURE(ExpectAreaMatchesGolden(kBrowserArea, "libraries-two-boxes"));
    PrepareProductPictures(home_);
    ASSERT_NO_FATAL_FAILURE(Click(kRefreshButton));
    ASSERT_NO_FATAL_FAILURE(MoveTo(kLibrariesTab));
    ASSERT_NO_FATAL_FAILURE(ExpectAreaMatchesGolden(kBrowserArea, "libraries-product-pictures"));
}

// A library named on the command line whose product the start's complete
// scan found has only that product checked again.
TEST_F(LibrariesOnDisplay, ALibraryAddedOnTheCommandLineHasItsProductScannedAlone)
{
    PrepareProductInformationFile(home_);
    ASSERT_TRUE(app_test::StoreProgramSettings(home_.path(), [&](platform::SettingsStore& store, const std::string&) {
        store.set("Software\\Orvelle\\Vantree", "LogLevel", platform::SettingsValue::uint32(4));
    }));
    ASSERT_NO_FATAL_FAILURE(Start({"--add-library", "143"}));
    EXPECT_NE(run_->out().find("library 143 is in the libraries tab"), std::string::npos) << run_->out();
    const std::vector<std::string> log = RegistryLogLines(home_.path());
    const auto count = [&log](const std::string& trace) {
        return std::count_if(log.begin(), log.end(),
                             [&trace](const std::string& line) { return line.ends_with(" " + trace); });
    };
    EXPECT_EQ(count("Engine::startCompleteScan"), 1);
    EXPECT_EQ(count("Engine::startProductScan"), 1);
}

// The log's key is the user's "LogKey" setting where there is one: the log
// then reads with that key, and not with the built-in one.
TEST_F(LibrariesOnDisplay, TheRegistryLogIsEncipheredWithTheKeyTheSettingsName)
{
    PrepareProductInformationFile(home_);
    constexpr std::string_view kKeyText{"Backstage-7\0", 12};
    ASSERT_TRUE(app_test::StoreProgramSettings(home_.path(), [&](platform::SettingsStore& store, const std::string&) {
        store.set("Software\\Orvelle\\Vantree", "LogKey", platform::SettingsValue::text("Backstage-7"));
    }));
    ASSERT_NO_FATAL_FAILURE(Start());
    const auto warned = [](const std::vector<std::string>& lines) {
        return std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
            return line.find("WARNING: No checksum found in product info") != std::string::npos;
        });
    };
    EXPECT_TRUE(warned(RegistryLogLines(home_.path(), OV::VT3::BlowfishKey(kKeyText))));
    EXPECT_FALSE(warned(RegistryLogLines(home_.path())));
}

} // namespace libraries_on_display_tests
