// The factory libraries of installed applications: a content product of
// state 6 per application, in a folder its declaration gives, never one
// that climbs out with "..".

#include "ProductInfoFiles.h"
#include "RegistryTestHome.h"

#include "productregistry/Engine.h"
#include "productregistry/Product.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

using namespace OV::VT3;
using namespace registry_test;
namespace fs = std::filesystem;

namespace factory_library_tests {

// One row stands for one application, and its position i is built into the registry key, the UPIDs
// and the folders. Expected folders such as "/apps/2/Old/" therefore hold the row's index: a row
// inserted in the middle shifts those after it.
struct Case {
    const char* what;
    const char* directory;          // the "Directory" element, whole; empty: none
    const char* contentVersion;     // of the application
    // Null leaves the setting unwritten, while an empty string writes an empty one, so the last
    // two rows cover different situations.
    const char* setting;            // the application's "FactoryDir" setting; null: none
    const char* name;               // of the factory library made; null: none made
    // Read only when a name is expected; rows without a library leave it empty.
    const char* folder;
};

// A colon in the element separates folder names, so "Library:Factory" under "/apps/0" becomes
// "/apps/0/Library/Factory/". In registry mode the element names a setting whose value replaces
// the application's folder altogether: "/data//fl" comes out as "/data/fl/", with the doubled
// slash collapsed and a final one added.
const Case kCases[] = {
    {"below the application's folder", "<Directory>Library:Factory</Directory>", "2.1", nullptr, "Factory Sounds",
     "/apps/0/Library/Factory/"},
    {"in the application's folder", "", "2.0", nullptr, "Factory Sounds", "/apps/1/"},
    {"the declaration of the older version", "<Directory>Old</Directory>", "1.5", nullptr, "Old Sounds",
     "/apps/2/Old/"},
    {"climbing out", "<Directory>..:..:etc</Directory>", "2.0", nullptr, nullptr, ""},
    {"from a setting", "<Directory mode=\"registry\">FactoryDir</Directory>", "2.0", "/data//fl", "Factory Sounds",
     "/data/fl/"},
    {"from a setting that climbs out", "<Directory mode=\"registry\">FactoryDir</Directory>", "2.0", "/data/../../x",
     nullptr, ""},
    {"from an empty setting", "<Directory mode=\"registry\">FactoryDir</Directory>", "2.0", "", nullptr, ""},
    {"from an absent setting", "<Directory mode=\"registry\">FactoryDir</Directory>", "2.0", nullptr, nullptr, ""},
};

// Pads the index to twelve decimal digits, the length of a UUID's last group: 7 gives
// "000000000007".
std::string applicationUpid(size_t index)
{
    return fmt::format("aaaaaaaa-0000-4000-8000-{:012}", index);
}

// The first group differs from applicationUpid, so an application and its library never share an
// id at the same index.
std::string libraryUpid(size_t index)
{
    return fmt::format("ffffffff-0000-4000-8000-{:012}", index);
}

// The engine is process-wide, so it is started and stopped around each test. The home is a member,
// hence built before SetUp and destroyed after TearDown, and the engine never runs without it.
class FactoryLibraries : public testing::Test {
protected:
    void SetUp() override { Engine::instance().init(); }
    void TearDown() override { Engine::instance().deInit(); }
    // Waits for the scan to end, because the test looks products up straight afterwards.
    int32_t scan()
    {
        int32_t operation = 0;
        return Engine::instance().startCompleteScan(nullptr, operation, true);
    }

    RegistryTestHome home_;
    // Computed from home_, so it has to be declared after it.
    fs::path shared_ = home_.root() / "system" / "Orvelle" / "Vantree";
};

TEST_F(FactoryLibraries, EachInstalledApplicationBringsItsFactoryLibrary)
{
    // Every application declares two libraries with separate version ranges, up to 1.9 and from
    // 2.0, so a content version picks at most one. Only the second carries a Relevance element.
    std::string products;
    for (size_t i = 0; i < std::size(kCases); ++i) {
        const Case& c = kCases[i];
        const std::string key = "Test App " + std::to_string(i);
        products += "<Product version=\"1\"><Name>" + key + "</Name><InternalName>tessaro</InternalName><Type>app</Type>"
                    "<UPID>" + applicationUpid(i) + "</UPID><RegKey>" + key + "</RegKey><BinName>tessaro</BinName>"
                    "<FactoryLibrary maxVersion=\"1.9\"><Name>Old Sounds</Name><UPID>" + libraryUpid(100 + i) +
                    "</UPID>" + c.directory + "</FactoryLibrary>"
                    "<FactoryLibrary minVersion=\"2.0\"><Name>Factory Sounds</Name><UPID>" + libraryUpid(i) + "</UPID>" +
                    c.directory + "<Relevance><Application>tessaro</Application></Relevance></FactoryLibrary></Product>";
        // The install folder differs from the content folder on purpose: the expected "/apps/..."
        // paths show that libraries are placed below the content folder.
        RegistryTestHome::setProductValue(key, "InstallDir", "/programs/" + std::to_string(i));
        RegistryTestHome::setProductValue(key, "ContentDir", "/apps/" + std::to_string(i));
        RegistryTestHome::setProductValue(key, "ContentVersion", c.contentVersion);
        if (c.setting != nullptr)
            RegistryTestHome::setProductValue(key, "FactoryDir", c.setting);
    }
    writeHints(shared_ / "Applications.xml", products);
    ASSERT_EQ(scan(), kResultOk);

    Engine& engine = Engine::instance();
    std::vector<std::shared_ptr<const Product>> kept;
    for (size_t i = 0; i < std::size(kCases); ++i) {
        const Case& c = kCases[i];
        // A plain text comparison: "1.5" sorts before "2" and "2.0" after it. It holds while the
        // table's major versions have a single digit.
        const bool old = std::string(c.contentVersion) < "2";
        const Uuid upid = uuidFromText(libraryUpid(old ? 100 + i : i));
        std::shared_ptr<const Product> library;
        const int32_t found = engine.findProduct(upid, library);
        if (c.name == nullptr) {
            EXPECT_EQ(found, kResultNoSuchProduct) << c.what;
            continue;
        }
        ASSERT_EQ(found, kResultOk) << c.what;
        EXPECT_EQ(library->info->name, c.name) << c.what;
        EXPECT_EQ(library->contentDir, c.folder) << c.what;
        EXPECT_EQ(library->installState, kFactoryLibrary) << c.what;
        EXPECT_EQ(library->version, Version::parse(c.contentVersion)) << c.what;
        // The target keeps the application's own folder even where the library lies elsewhere: row
        // 4 has "/data/fl/" for the library and "/apps/4/" here.
        EXPECT_EQ(library->targets.at(1).folder, "/apps/" + std::to_string(i) + "/") << c.what;
        EXPECT_EQ(uuidToText(library->info->parentUpid), applicationUpid(i)) << c.what;
        bool factory = false;
        ASSERT_EQ(engine.productIsFactoryLibrary(upid, factory), kResultOk);
        EXPECT_TRUE(factory) << c.what;
        kept.push_back(library);
    }

    // Relevant where the declaration says, else to the application the name table calls "quadrix".
    std::vector<Uuid> relevant;
    ASSERT_EQ(engine.getRelevantProducts(2, Version(), relevant, false), kResultOk);
    // Rows 0, 1 and 4 made a library from the second declaration, the one that names tessaro.
    EXPECT_EQ(relevant.size(), 3u);
    ASSERT_EQ(engine.getRelevantProducts(5, Version(), relevant, false), kResultOk);
    ASSERT_EQ(relevant.size(), 1u);
    // Row 2 alone used the older declaration, whose ids start at 100, hence 100 + 2.
    EXPECT_EQ(uuidToText(relevant[0]), libraryUpid(102));

    // The entries made at a scan are dropped at the next; one handed out keeps its record.
    ASSERT_EQ(scan(), kResultOk);
    // Calling front() on an empty vector is undefined, so the test stops here if nothing was kept.
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(kept.front()->info->name, "Factory Sounds");
}

} // namespace factory_library_tests
