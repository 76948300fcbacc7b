#include "ProductInfoFiles.h"
#include "RegistryTestHome.h"
#include "ResourceScanEnds.h"

#include "gp/Registry.h"
#include "ovxml/Document.h"
#include "ovxml/Node.h"
#include "productregistry/Engine.h"
#include "productregistry/Product.h"

#include <gtest/gtest.h>

using namespace OV::VT3;
using namespace registry_test;
namespace fs = std::filesystem;

namespace {

constexpr const char* kUpidC = "cccccccc-0000-4000-8000-000000000001";
constexpr const char* kUpidD = "dddddddd-0000-4000-8000-000000000002";

int32_t completeScan(Engine& engine)
{
    int32_t operation = 0;
    return engine.startCompleteScan(nullptr, operation, true);
}

} // namespace

// The engine is process-wide: every test starts it afresh.
class EngineProducts : public testing::Test {
protected:
    void SetUp() override { Engine::instance().init(); }
    void TearDown() override { Engine::instance().deInit(); }
    RegistryTestHome home_;
    fs::path shared_ = home_.root() / "system" / "Orvelle" / "Vantree";
};

TEST_F(EngineProducts, ACompleteScanFindsInstalledContentProducts)
{
    Engine& engine = Engine::instance();
    std::vector<Uuid> relevant;
    EXPECT_EQ(engine.getRelevantProducts(2, Version(), relevant, false), kResultNotScanned);
    std::string folder;
    EXPECT_EQ(engine.productGetContentDir(uuidFromText(kUpidA), folder), kResultNotScanned);

    const std::string tessaro = "<PoweredBy>Tessaro</PoweredBy><Visibility>1</Visibility>";
    writeHints(shared_ / "ProductHints.xml",
               productElement("Keys", kUpidA, "Test Keys", 1, "<Value>143</Value>" + tessaro) +
                   productElement("Pads", kUpidB, "Test Pads", 1, tessaro));
    writeHints(shared_ / "Other.xml", productElement("Elsewhere", kUpidC, "Quadrix Kit", 1,
                                                     "<PoweredBy>quadrix</PoweredBy><Visibility>1</Visibility>") +
                                          productElement("Absent", kUpidD, "Not Here", 1, tessaro));
    RegistryTestHome::setProductValue("Test Keys", "ContentDir", (home_.root() / "Keys").string());
    RegistryTestHome::setProductValue("Test Pads", "ContentDir", (home_.root() / "Pads").string() + "/");
    RegistryTestHome::setProductValue("Test Pads", "ContentVersion", "2.1");
    RegistryTestHome::setProductValue("Quadrix Kit", "ContentDir", "/kits");

    ASSERT_EQ(completeScan(engine), kResultOk);
    ASSERT_EQ(engine.getRelevantProducts(2, Version(), relevant, false), kResultOk);
    ASSERT_EQ(relevant.size(), 2u);
    EXPECT_EQ(uuidToText(relevant[0]), kUpidA);
    EXPECT_EQ(uuidToText(relevant[1]), kUpidB);
    ASSERT_EQ(engine.productGetContentDir(relevant[0], folder), kResultOk);
    EXPECT_EQ(folder, (home_.root() / "Keys").string() + "/");
    int32_t value = 0;
    ASSERT_EQ(engine.productGetProductValue(relevant[0], value), kResultOk);
    EXPECT_EQ(value, 143);
    std::string text;
    ASSERT_EQ(engine.productGetRegistryKey(relevant[1], text), kResultOk);
    EXPECT_EQ(text, "Test Pads");
    ASSERT_EQ(engine.productGetDisplayName(relevant[1], text), kResultOk);
    EXPECT_EQ(text, "Pads");
    std::shared_ptr<const Product> pads;
    ASSERT_EQ(engine.findProduct(relevant[1], pads), kResultOk);
    EXPECT_EQ(pads->version, Version(2, 1, 0));
    EXPECT_EQ(pads->installChange, kChangeNew);

    ASSERT_EQ(engine.getRelevantProducts(5, Version(), relevant, false), kResultOk);
    ASSERT_EQ(relevant.size(), 1u);
    EXPECT_EQ(uuidToText(relevant[0]), kUpidC);
    EXPECT_EQ(engine.productGetContentDir(uuidFromText(kUpidD), folder), kResultNoSuchProduct);

    // An entry handed out stays whole through the next scan.
    RegistryTestHome::setProductValue("Test Pads", "ContentDir", "");
    ASSERT_EQ(completeScan(engine), kResultOk);
    EXPECT_EQ(pads->contentDir, (home_.root() / "Pads").string() + "/");
    EXPECT_EQ(engine.productGetContentDir(uuidFromText(kUpidB), folder), kResultNoSuchProduct);
}

TEST_F(EngineProducts, RegistryKeysOutsideTheProductsBranchAreRefused)
{
    RegistryTestHome::setProductValue("Vantree", "ContentDir", "/own");
    RegistryTestHome::setProductValue("Outside", "ContentDir", "/outside");
    writeHints(shared_ / "Bad.xml", productElement("Own", kUpidA, "Vantree", 1) +
                                        productElement("Up", kUpidB, "../Orvelle/Outside", 1) +
                                        productElement("Down", kUpidC, "Outside\\..\\Outside", 1) +
                                        productElement("Fine", kUpidD, "Outside", 1));
    Engine& engine = Engine::instance();
    ASSERT_EQ(completeScan(engine), kResultOk);
    std::string folder;
    for (const char* refused : {kUpidA, kUpidB, kUpidC})
        EXPECT_EQ(engine.productGetContentDir(uuidFromText(refused), folder), kResultNoSuchProduct) << refused;
    ASSERT_EQ(engine.productGetContentDir(uuidFromText(kUpidD), folder), kResultOk);
    EXPECT_EQ(folder, "/outside/");
    for (const char* key : {"Vantree", "..", ".", "", "a/b", "a\\b"})
        EXPECT_FALSE(Product::isUsableRegistryKey(key)) << key;
    EXPECT_TRUE(Product::isUsableRegistryKey("Test Keys"));
}

TEST_F(EngineProducts, TheNextStartTellsNewUpdatedAndKnownInstallations)
{
    writeHints(shared_ / "Keys.xml", productElement("Keys", kUpidA, "Test Keys", 1));
    RegistryTestHome::setProductValue("Test Keys", "ContentDir", "/keys");
    Engine& engine = Engine::instance();
    // Each start reads the versions the one before recorded.
    const auto changeAtNextStart = [&engine] {
        engine.deInit();
        engine.init();
        ResourceScanEnds resourceScans;
        EXPECT_EQ(completeScan(engine), kResultOk);
        // The versions are recorded by the resource scan the complete scan queued.
        resourceScans.waitFor(1);
        std::shared_ptr<const Product> product;
        return engine.findProduct(uuidFromText(kUpidA), product) == kResultOk ? product->installChange : -1;
    };
    EXPECT_EQ(changeAtNextStart(), kChangeNew);
    EXPECT_EQ(changeAtNextStart(), kChangeNone);
    RegistryTestHome::setProductValue("Test Keys", "ContentVersion", "1.1");
    EXPECT_EQ(changeAtNextStart(), kChangeUpdated);
    EXPECT_EQ(changeAtNextStart(), kChangeNone);
    EXPECT_TRUE(fs::exists(home_.root() / "Documents" / "Orvelle" / "Vantree" / "pal.db"));

    engine.deInit();
    std::vector<Uuid> list;
    EXPECT_EQ(completeScan(engine), kResultNotInitialised);
    EXPECT_EQ(engine.getRelevantProducts(2, Version(), list, false), kResultNotInitialised);
}

TEST_F(EngineProducts, SupersededProductsAreLeftOutUnlessAsked)
{
    const std::string tessaro = "<Relevance><Application nativeContent=\"true\">tessaro</Application></Relevance>";
    const auto supersession = [](const std::string& window, const std::string& upidWindow, const char* upid) {
        return "<Supersession " + window + "><UPID " + upidWindow + ">" + upid + "</UPID></Supersession>";
    };
    writeHints(shared_ / "Old.xml", productElement("Old", kUpidA, "Old Keys", 1, tessaro));
    writeHints(shared_ / "New.xml",
               productElement("New", kUpidB, "New Keys", 1,
                              tessaro + supersession("minVersion=\"3\"", "", kUpidA) +
                                  supersession("", "maxVersion=\"1.5\"", kUpidA)));
    writeHints(shared_ / "Other.xml",
               productElement("Other", kUpidC, "Other Keys", 1, tessaro + supersession("", "", kUpidD)));
    RegistryTestHome::setProductValue("Old Keys", "ContentDir", "/old");
    RegistryTestHome::setProductValue("New Keys", "ContentDir", "/new");
    RegistryTestHome::setProductValue("Other Keys", "ContentDir", "/other");
    RegistryTestHome::setProductValue("Old Keys", "ContentVersion", "1.2");
    Engine& engine = Engine::instance();
    ASSERT_EQ(completeScan(engine), kResultOk);
    std::vector<Uuid> list;
    ASSERT_EQ(engine.getRelevantProducts(2, Version(), list, false), kResultOk);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(uuidToText(list[0]), kUpidB);
    EXPECT_EQ(uuidToText(list[1]), kUpidC);
    ASSERT_EQ(engine.getRelevantProducts(2, Version(), list, true), kResultOk);
    EXPECT_EQ(list.size(), 3u);

    // Raised beyond the superseded window, the old product is listed again.
    RegistryTestHome::setProductValue("Old Keys", "ContentVersion", "1.6");
    ASSERT_EQ(completeScan(engine), kResultOk);
    ASSERT_EQ(engine.getRelevantProducts(2, Version(), list, false), kResultOk);
    EXPECT_EQ(list.size(), 3u);
}

TEST(Supersession, WindowsOfBothProducts)
{
    struct Case {
        std::string declarations;
        Version v;
        Version w;
        bool supersedes;
    };
    const std::string u = "11111111-2222-4333-8444-555555555555";
    const auto d = [&u](const std::string& window, const std::string& upidWindow) {
        return "<Supersession " + window + "><UPID " + upidWindow + ">" + u + "</UPID></Supersession>";
    };
    const Case cases[] = {
        {d("", ""), Version(), Version(), true},
        {d("minVersion=\"1\"", ""), Version(), Version(1, 0, 0), false},
        {d("", "") + d("minVersion=\"1\"", ""), Version(), Version(), true},
        {d("minVersion=\"1\"", "") + d("", ""), Version(), Version(), false},
        {d("", "maxVersion=\"2\"") + d("", ""), Version(1, 0, 0), Version(), false},
        {d("minVersion=\"5\"", "") + d("minVersion=\"1\"", ""), Version(2, 0, 0), Version(1, 0, 0), true},
        {d("", "minVersion=\"1\" maxVersion=\"2\""), Version(1, 0, 0), Version(2, 0, 0, 1, true), false},
    };
    for (const Case& c : cases) {
        const std::string text = "<ProductHints><Product><Name>P</Name><Type>content</Type>" + c.declarations +
                                 "</Product></ProductHints>";
        OV::XML::Document document;
        ASSERT_TRUE(document.read(std::vector<uint8_t>(text.begin(), text.end())));
        OV::XML::Node element;
        ASSERT_TRUE(element.setToRoot(document));
        ASSERT_TRUE(element.toFirstChildNamed("Product"));
        ProductInfo info;
        ASSERT_TRUE(info.readFrom(element));
        const Product entry(&info);
        EXPECT_EQ(entry.supersedes(uuidFromText(u), c.v, c.w), c.supersedes) << c.declarations;
    }
}

TEST_F(EngineProducts, BundlesAndSharedDisplayNames)
{
    const auto bundle = [](const std::string& name, const char* upid, const std::string& members) {
        return "<Product version=\"1\"><Name>" + name + "</Name><UPID>" + upid + "</UPID><Type>bundle</Type>" +
               "<RegKey>" + name + "</RegKey><Members>" + members + "</Members></Product>";
    };
    writeHints(shared_ / "Bundles.xml",
               bundle("Suite", "00000000-0000-4000-8000-00000000000b", "<Member>Test Keys</Member><Member>Gone</Member>") +
                   bundle("Empty Bundle", "00000000-0000-4000-8000-00000000000c", "<Member>Gone</Member>") +
                   bundle("Totalia 3", "00000000-0000-4000-8000-00000000000d", ""));
    writeHints(shared_ / "Pianos.xml", productElement("Piano", kUpidA, "Test Keys", 1) +
                                           productElement("Piano", kUpidB, "Piano Pro Key", 1,
                                                          "<InternalName>Piano Pro</InternalName>"));
    RegistryTestHome::setProductValue("Test Keys", "ContentDir", "/keys");
    RegistryTestHome::setProductValue("Piano Pro Key", "ContentDir", "/pro");
    // Bundles leave a key of their own, without folders.
    for (const char* key : {"Suite", "Empty Bundle", "Totalia 3"})
        RegistryTestHome::setProductValue(key, "DisplayName", key);
    Engine& engine = Engine::instance();
    ASSERT_EQ(completeScan(engine), kResultOk);

    std::shared_ptr<const Product> suite;
    ASSERT_EQ(engine.findProduct(uuidFromText("00000000-0000-4000-8000-00000000000b"), suite), kResultOk);
    EXPECT_EQ(suite->installState, kInstalled);
    ASSERT_EQ(suite->members.size(), 1u);
    EXPECT_EQ(uuidToText((*suite->members.begin())->info->upid), kUpidA);
    std::shared_ptr<const Product> legacy;
    ASSERT_EQ(engine.findProduct(uuidFromText("00000000-0000-4000-8000-00000000000d"), legacy), kResultOk);
    EXPECT_EQ(legacy->installState, kInstalled);
    std::shared_ptr<const Product> empty;
    EXPECT_EQ(engine.findProduct(uuidFromText("00000000-0000-4000-8000-00000000000c"), empty), kResultNoSuchProduct);

    std::string name;
    ASSERT_EQ(engine.productGetDisplayName(uuidFromText(kUpidA), name), kResultOk);
    EXPECT_EQ(name, "Piano");
    ASSERT_EQ(engine.productGetDisplayName(uuidFromText(kUpidB), name), kResultOk);
    EXPECT_EQ(name, "Piano Pro");
    // A rescan drops the old entries; the one handed out keeps no pointer to them.
    ASSERT_EQ(completeScan(engine), kResultOk);
    EXPECT_TRUE(suite->members.empty());
}
