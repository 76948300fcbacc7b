#include "ProductInfoFiles.h"
#include "RegistryTestHome.h"
#include "ResourceScanEnds.h"

#include "gp/Digest.h"
#include "gp/FileContainerStorage.h"
#include "gp/FilePath.h"
#include "gp/TextConversion.h"
#include "productregistry/EngineDB.h"
#include "productregistry/ResourceManager.h"
#include "productregistry/ResourceDescriptor.h"
#include "productregistry/ResourceInstallation.h"
#include "productregistry/SqlDatabase.h"
#include "productregistry/StaticCommunicator.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <fstream>
#include <sstream>

using namespace OV::VT3;
using namespace registry_test;
namespace fs = std::filesystem;

namespace {

std::string md5(const std::string& text)
{
    return OV::GP::digestHexOfText(text, OV::GP::kDigestMD5);
}

void writeFile(const fs::path& file, const std::string& text)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

std::string readFile(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeMeta(const fs::path& file, const std::string& version, const std::string& name, const std::string& type)
{
    writeFile(file, "<resource version=\"" + version + "\"><name>" + name + "</name><type>" + type + "</type></resource>");
}

bool matches(const std::string& document, ResourceRecord& record)
{
    OV::XML::Document parsed;
    return parsed.read(std::vector<uint8_t>(document.begin(), document.end())) && matchResourceDescriptor(record, parsed);
}

} // namespace

TEST(Resources, FolderNamesAreMadeSafe)
{
    const std::pair<std::string, std::string> cases[] = {
        {"Drum Kits", "drum kits"},
        {"Kits!", "kits_" + md5("Kits!")},
        {"Vendor[location-separator]Product", "vendorproduct_" + md5("Vendor|Product")},
        {"a-b_c+1", "a-b_c+1"},
        {"..", "_" + md5("..")},
        {"Caf\xC3\xA9", "caf_" + md5("Caf\xC3\xA9")},
    };
    for (const auto& [text, safe] : cases)
        EXPECT_EQ(sanitizeFolderName(text), safe) << text;
    EXPECT_EQ(sanitizeRelativePath("Drum Kits\\Kits!/"), "drum kits/kits_" + md5("Kits!") + "/");
    EXPECT_EQ(sanitizeRelativePath(""), "");
}

TEST(Resources, DescriptorsMatchTheirFolders)
{
    ResourceRecord record{Version(), "Orvelle", "Prod", "image "};
    EXPECT_TRUE(matches("<resource version=\"1.2\"><vendor></vendor><name>PROD</name><type>Image</type></resource>", record));
    EXPECT_EQ(record.version, Version(1, 2, 0));
    EXPECT_TRUE(matches("<resource version=\"1\"><vendor>orvelle</vendor><name>Other</name><name>prod</name>"
                        "<type>image</type></resource>",
                        record));
    EXPECT_FALSE(matches("<resource version=\"1\"><vendor>Else</vendor><name>Prod</name><type>image</type></resource>",
                         record));
    EXPECT_FALSE(matches("<Resource version=\"1\"><name>Prod</name><type>image</type></Resource>", record));
    ResourceRecord exact{Version(), "", "Prod", "image"};
    EXPECT_FALSE(matches("<resource version=\"3\"><name>Prod</name><type>image </type></resource>", exact));
    EXPECT_EQ(exact.version, Version(3, 0, 0));
    EXPECT_FALSE(matches("<resource><name>Prod</name><type>image</type></resource>", exact));

    OV::XML::Document written;
    ASSERT_TRUE(writeResourceDescriptor({Version(1, 0, 0), "", "Prod", "image"}, written));
    ResourceRecord back{Version(), "Any", "prod", "IMAGE"};
    OV::XML::Node root;
    ASSERT_TRUE(root.setToRoot(written));
    std::string version;
    ASSERT_TRUE(root.getAttribute("version", version));
    EXPECT_EQ(version, "1.0.0.0");
    EXPECT_TRUE(matchResourceDescriptor(back, written));
}

TEST(Resources, TheScanInstallsNewResourceVersionsOnly)
{
    RegistryTestHome home;
    const fs::path shared = home.root() / "system" / "Orvelle" / "Vantree";
    const fs::path content = home.root() / "Prod";
    const fs::path source = content / "QVResources" / "image" / "Prod";
    writeHints(shared / "Prod.xml", productElement("Prod", kUpidA, "Prod", 1));
    RegistryTestHome::setProductValue("Prod", "ContentDir", content.string());
    writeFile(source / "x.PNG", "picture 1");
    writeFile(source / "Drum Kits" / "Kits!" / "k.WAV", "kit");
    // A descriptor of an earlier installation is not passed on.
    writeFile(source / "Drum Kits" / "old.META", "<resource/>");
    writeMeta(source / "prod.meta", "1.0", "Prod", "image");
    const fs::path installed = home.root() / "system" / "OV Resources" / "image" / "prod";

    const auto start = [] {
        StaticCommunicator facade;
        facade.open();
        EXPECT_EQ(facade.init(), kResultOk);
        ResourceScanEnds resourceScans;
        int32_t scan = 0;
        EXPECT_EQ(facade.startCompleteScan(scan, true), kResultOk);
        resourceScans.waitFor(1);
        return facade.close();
    };
    start();
    EXPECT_EQ(readFile(installed / "x.png"), "picture 1");
    EXPECT_TRUE(fs::exists(installed / "drum kits" / ("kits_" + md5("Kits!")) / "k.wav"));
    EXPECT_FALSE(fs::exists(installed / "drum kits" / "old.META"));
    EXPECT_FALSE(fs::exists(installed / "drum kits" / "old.meta"));
    ResourceRecord descriptor{Version(), "", "Prod", "image"};
    EXPECT_TRUE(matches(readFile(installed / "prod.meta"), descriptor));
    EXPECT_EQ(descriptor.version, Version(1, 0, 0));
    SqlDatabase cache;
    ASSERT_TRUE(cache.open(OV::GP::FilePath((home.root() / "Documents" / "Orvelle" / "Vantree" / "pal.db").string()),
                           SQLITE_OPEN_READONLY));
    std::vector<SqlRow4> rows;
    ASSERT_TRUE(cache.queryRows4("SELECT level_1, type, version, 0 FROM rsrc_cache;", rows));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].first, "Prod");
    EXPECT_EQ(rows[0].second, "image");
    EXPECT_EQ(rows[0].third, "1.0.0.0");

    // The product is updated, its resource is not: nothing is copied.
    writeFile(source / "x.PNG", "picture 2");
    RegistryTestHome::setProductValue("Prod", "ContentVersion", "1.1");
    start();
    EXPECT_EQ(readFile(installed / "x.png"), "picture 1");
    // A newer resource is copied.
    writeMeta(source / "prod.meta", "1.1", "Prod", "image");
    RegistryTestHome::setProductValue("Prod", "ContentVersion", "1.2");
    start();
    EXPECT_EQ(readFile(installed / "x.png"), "picture 2");

    StaticCommunicator facade;
    facade.open();
    ASSERT_EQ(facade.init(), kResultOk);
    std::string path;
    ASSERT_EQ(facade.getResource("image", "|Orvelle|Prod", "x", path, true), kResultOk);
    EXPECT_EQ(path, (installed / "x.png").string());
    EXPECT_EQ(facade.getResource("image", "|Orvelle|Prod", "missing", path, true), kResultNotPresent);
    EXPECT_EQ(facade.getResource("sound", "|Orvelle|Prod", "x", path, true), kResultNotPresent);
    // Without the hierarchy the key names the folder as it is.
    EXPECT_EQ(facade.getResource("image", "Prod", "x", path, false), kResultNotPresent);
    ASSERT_EQ(facade.getResource("image", "prod", "x", path, false), kResultOk);
    facade.close();
}

// The shared program folder of a product is the one below the maker's folder
// that its name gives; a name that climbs out of it gives none.
TEST(Resources, TheScanFindsSharedFoldersByNameAndNeverAboveThem)
{
    RegistryTestHome home;
    const fs::path system = home.root() / "system";
    const fs::path maker = system / "Orvelle";
    writeHints(maker / "Vantree" / "Prods.xml",
               productElement("Kept", kUpidA, "Kept", 1) + productElement("../Escape", kUpidB, "Escape", 1));
    for (const char* key : {"Kept", "Escape"}) {
        fs::create_directories(home.root() / "content" / key);
        RegistryTestHome::setProductValue(key, "ContentDir", (home.root() / "content" / key).string());
    }
    for (const fs::path& folder : {maker / "Kept", system / "Escape"}) {
        const std::string name = folder.filename().string();
        writeFile(folder / "QVResources" / "image" / name / "s.PNG", name);
        writeMeta(folder / "QVResources" / "image" / name / "s.meta", "1.0", name, "image");
    }

    StaticCommunicator facade;
    facade.open();
    ASSERT_EQ(facade.init(), kResultOk);
    ResourceScanEnds resourceScans;
    int32_t scan = 0;
    ASSERT_EQ(facade.startCompleteScan(scan, true), kResultOk);
    resourceScans.waitFor(1);
    facade.close();
    const fs::path installed = system / "OV Resources" / "image";
    EXPECT_EQ(readFile(installed / "kept" / "s.png"), "Kept");
    EXPECT_FALSE(fs::exists(installed / "escape"));
}

TEST(Resources, ContainerItemsAreInstalledFromAFolderOfTheirOwn)
{
    RegistryTestHome home;
    fs::create_directories(home.root() / "tmp");
    const fs::path content = home.root() / "content";
    const auto container = [](const fs::path& file, const std::vector<std::pair<std::string, std::string>>& items) {
        OV::GP::FileContainerStorage storage;
        ASSERT_TRUE(storage.open(OV::GP::utf8ToWide(file.string()), "", OV::GP::kModeUpdate, 0,
                                 OV::GP::FileContainerStorage::kUnlimited));
        std::vector<OV::GP::FileContainerContentSource> sources;
        for (const auto& [name, bytes] : items) {
            OV::GP::FileContainerContentSource source;
            source.name = name;
            source.size = bytes.size();
            source.data = bytes.data();
            sources.push_back(source);
        }
        ASSERT_EQ(storage.appendContentList(sources, false, true).size(), items.size());
    };
    fs::create_directories(content);
    const std::string meta = "<resource version=\"2.0\"><name>Mono</name><type>image</type></resource>";
    container(content / "Mono.ovcnt",
              {{".QVResources|image|Mono|y.PNG", "mono picture"}, {".QVResources|image|Mono|mono.meta", meta},
               {"Other|item", "not a resource"}});
    writeFile(content / "Junk.ovcnt", "not a container");

    auto engineDB = std::make_shared<EngineDB>(OV::GP::FilePath((home.root() / "pal.db").string()));
    ResourceManager resources(engineDB, (home.root() / "local").string() + "/");
    OV::GP::FilePath folder;
    folder.setFolderPath(content.string(), true);
    ASSERT_TRUE(resources.scan(folder));
    EXPECT_EQ(readFile(home.root() / "local" / "image" / "mono" / "y.png"), "mono picture");
    OV::GP::FilePath junk((content / "Junk.ovcnt").string());
    EXPECT_TRUE(resources.scanMonolith(junk));
    // Every extraction folder is gone again.
    EXPECT_TRUE(fs::is_empty(home.root() / "tmp"));

    // An item that climbs out of its folder fails the file; nothing lands outside.
    const fs::path hostile = home.root() / "hostile";
    fs::create_directories(hostile);
    container(hostile / "Bad.ovcnt", {{".QVResources|..|..|escape.png", "x"}, {".QVResources|image|Bad|bad.meta", meta}});
    folder.setFolderPath(hostile.string(), true);
    EXPECT_FALSE(resources.scan(folder));
    EXPECT_FALSE(fs::exists(home.root() / "escape.png"));
    EXPECT_FALSE(fs::exists(home.root() / "tmp" / "escape.png"));
    EXPECT_FALSE(fs::exists(home.root() / "local" / "image" / "bad"));
    EXPECT_TRUE(fs::is_empty(home.root() / "tmp"));
}
