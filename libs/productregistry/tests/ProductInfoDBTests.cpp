#include "ProductInfoFiles.h"
#include "RegistryTestHome.h"

#include "gp/FilePath.h"
#include "productregistry/ProductInfoDB.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace OV::VT3;
using namespace registry_test;
namespace fs = std::filesystem;

namespace {

OV::GP::FilePath folderPath(const fs::path& folder)
{
    OV::GP::FilePath path;
    path.setFolderPath(folder.string(), true);
    return path;
}

// Whole seconds from a fixed point, so that a stamp set again is the same stamp.
void setTime(const fs::path& file, int secondsAgo)
{
    static const auto base = std::chrono::floor<std::chrono::seconds>(fs::file_time_type::clock::now());
    fs::last_write_time(file, base - std::chrono::seconds(secondsAgo));
}

} // namespace

TEST(ProductInfoDB, MergesByUpidAndRegistryKey)
{
    struct Case {
        const char* what;
        std::string first;
        std::string second;
        size_t products;
        const char* upidOfKey; // the UPID stored under the key "K", empty for a generated one
        const char* nameOfKey;
    };
    const Case cases[] = {
        {"3 then 5", productElement("Old", kUpidA, "K", 3), productElement("New", kUpidA, "K", 5), 1, kUpidA, "New"},
        {"5 then 3", productElement("New", kUpidA, "K", 5), productElement("Old", kUpidA, "K", 3), 1, kUpidA, "New"},
        {"equal versions keep the first", productElement("First", kUpidA, "K", 4),
         productElement("Second", kUpidA, "K", 4), 1, kUpidA, "First"},
        {"same key, other UPID refused", productElement("First", kUpidA, "K", 4),
         productElement("Second", kUpidB, "K", 9), 1, kUpidA, "First"},
        {"nil UPID adopts the stored one", productElement("First", kUpidA, "K", 4), productElement("Again", "", "K", 6),
         1, kUpidA, "Again"},
        {"a real UPID replaces a generated one", productElement("Made", "", "K", 1),
         productElement("Real", kUpidB, "K", 1), 1, kUpidB, "Made"},
        {"two products", productElement("A", kUpidA, "K", 1), productElement("B", kUpidB, "L", 1), 2, kUpidA, "A"},
    };
    for (const Case& c : cases) {
        RegistryTestHome home;
        writeHints(home.root() / "info" / "a.xml", c.first);
        ProductInfoDB db;
        ASSERT_TRUE(db.readProductInfo(OV::GP::FilePath((home.root() / "info" / "a.xml").string()), false)) << c.what;
        writeHints(home.root() / "info" / "b.xml", c.second);
        ASSERT_TRUE(db.readProductInfo(OV::GP::FilePath((home.root() / "info" / "b.xml").string()), false)) << c.what;
        EXPECT_EQ(db.products().size(), c.products) << c.what;
        const ProductInfo* keyed = db.findByRegKey("K");
        ASSERT_NE(keyed, nullptr) << c.what;
        EXPECT_EQ(keyed->name, c.nameOfKey) << c.what;
        EXPECT_EQ(uuidToText(keyed->upid), c.upidOfKey) << c.what;
        EXPECT_EQ(db.findByUpid(keyed->upid), keyed) << c.what;
    }
}

TEST(ProductInfoDB, ProductWithoutUpidOrKeyGetsAGeneratedOne)
{
    RegistryTestHome home;
    writeHints(home.root() / "a.xml", productElement("Made", "", "", 1) + "<Product><UPID>" + kUpidA + "</UPID></Product>");
    ProductInfoDB db;
    ASSERT_TRUE(db.readProductInfo(OV::GP::FilePath((home.root() / "a.xml").string()), false));
    ASSERT_EQ(db.products().size(), 1u);
    const ProductInfo* made = db.findByRegKey("Made");
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->upidInvalid);
    EXPECT_FALSE(made->upid.is_nil());
}

TEST(ProductInfoDB, UpdateModeReadsOnlyChangedFiles)
{
    RegistryTestHome home;
    const fs::path folder = home.root() / "shared";
    writeHints(folder / "one.xml", productElement("One", kUpidA, "One", 1));
    writeHints(folder / "two.xml", productElement("Two", kUpidB, "Two", 1));
    setTime(folder / "one.xml", 100);
    setTime(folder / "two.xml", 100);
    ProductInfoDB db;
    ASSERT_TRUE(db.loadProductInfosFromDirectory(folderPath(folder), true));
    ASSERT_EQ(db.products().size(), 2u);

    // New contents under the old time stamp are not seen in update mode.
    writeHints(folder / "one.xml", productElement("One changed", kUpidA, "One", 2));
    writeHints(folder / "two.xml", productElement("Two changed", kUpidB, "Two", 2));
    setTime(folder / "one.xml", 100);
    setTime(folder / "two.xml", 50);
    ASSERT_TRUE(db.loadProductInfosFromDirectory(folderPath(folder), true));
    EXPECT_EQ(db.findByRegKey("One")->name, "One");
    EXPECT_EQ(db.findByRegKey("Two")->name, "Two changed");
    // Without update mode every file is read again.
    ASSERT_TRUE(db.loadProductInfosFromDirectory(folderPath(folder), false));
    EXPECT_EQ(db.findByRegKey("One")->name, "One changed");

    EXPECT_FALSE(db.loadProductInfosFromDirectory(folderPath(home.root() / "missing"), true));
}

TEST(ProductInfoDB, DocumentsAndEngineWindows)
{
    RegistryTestHome home;
    const fs::path folder = home.root() / "shared";
    fs::create_directories(folder);
    std::ofstream(folder / "wrong-root.xml") << "<Products><Product><Name>W</Name></Product></Products>";
    std::ofstream(folder / "no-products.xml") << "<ProductHints version=\"1\"/>";
    std::ofstream(folder / "broken.xml") << "<ProductHints><Product>";
    std::ofstream(folder / "productHints.xml") << "<ProductHints/>";
    writeHints(folder / "windows.xml",
               "<Product minVTVersion=\"1.0.0.0\"><Name>Equal</Name><RegKey>Equal</RegKey></Product>"
               "<Product maxVTVersion=\"0.9.9.9\"><Name>Older</Name><RegKey>Older</RegKey></Product>"
               "<Product minVTVersion=\"1.0.0.1\"><Name>Newer</Name><RegKey>Newer</RegKey></Product>");
    writeHints(folder / "name-only.xml", "<Product><Type>content</Type></Product>");
    ProductInfoDB db;
    EXPECT_TRUE(db.loadProductInfosFromDirectory(folderPath(folder), true));
    ASSERT_EQ(db.products().size(), 1u);
    EXPECT_NE(db.findByRegKey("Equal"), nullptr);
    EXPECT_FALSE(db.hintsFileFound());
}

TEST(ProductInfoDB, InstallerHintsFileSkipsTheSharedFolders)
{
    for (const bool hints : {true, false}) {
        RegistryTestHome home;
        const fs::path installer = home.root() / "data" / "Orvelle" / "Portavo";
        writeHints(installer / (hints ? "Portavo.xml" : "Other.xml"), productElement("Installed", kUpidA, "I", 1));
        writeHints(home.root() / "system" / "Orvelle" / "Vantree" / "Shared.xml", productElement("Shared", kUpidB, "S", 1));
        ProductInfoDB db;
        EXPECT_TRUE(db.loadProductInfoDB("test"));
        EXPECT_EQ(db.hintsFileFound(), hints);
        EXPECT_NE(db.findByRegKey("I"), nullptr);
        EXPECT_EQ(db.findByRegKey("S") != nullptr, !hints);
    }
}
