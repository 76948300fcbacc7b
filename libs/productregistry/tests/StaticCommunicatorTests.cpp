#include "ProductInfoFiles.h"
#include "RegistryTestHome.h"

#include "gp/Registry.h"
#include "productregistry/Engine.h"
#include "productregistry/StaticCommunicator.h"

#include <gtest/gtest.h>

using namespace OV::VT3;
using namespace registry_test;
namespace fs = std::filesystem;

TEST(StaticCommunicator, LifecycleCodes)
{
    RegistryTestHome home;
    StaticCommunicator facade;
    int32_t operation = 0;
    const Uuid upid = uuidFromText(kUpidA);
    std::string text;
    EXPECT_EQ(facade.productGetProductName(upid, text), kResultFacadeNotInitialised);
    EXPECT_EQ(facade.init(), kResultNotInitialised);
    EXPECT_EQ(facade.getEngineState(), 0);
    ASSERT_EQ(facade.open(), kResultOk);
    ASSERT_EQ(facade.init(), kResultOk);
    EXPECT_EQ(facade.getEngineState(), 1);
    EXPECT_EQ(facade.productGetProductName(upid, text), kResultNotScanned);
    ASSERT_EQ(facade.startCompleteScan(operation, true), kResultOk);
    EXPECT_EQ(facade.productGetProductName(upid, text), kResultNoSuchProduct);
    ASSERT_EQ(facade.deInit(), kResultOk);
    EXPECT_EQ(facade.productGetProductName(upid, text), kResultNotInitialised);
    EXPECT_EQ(facade.deInit(), kResultNotApplicable);
    EXPECT_EQ(facade.close(), kResultOk);

    const std::pair<Version, int32_t> versions[] = {{Version(0, 11, 16), 0},  {Version(0, 11, 15), 0},
                                                    {Version(0, 11, 17), 9},  {Version(0, 12, 0), 9},
                                                    {Version(0, 11, 16, 1, true), 9}};
    for (const auto& [asked, code] : versions)
        EXPECT_EQ(facade.checkVersion(asked), code) << asked.toString();
}

TEST(StaticCommunicator, ProductsByUpid)
{
    RegistryTestHome home;
    const fs::path shared = home.root() / "system" / "Orvelle" / "Vantree";
    const std::string tessaro = "<Relevance><Application nativeContent=\"true\">tessaro</Application></Relevance>";
    writeHints(shared / "ProductHints.xml",
               productElement("Keys", kUpidA, "Test Keys", 1,
                              tessaro + "<InternalName>Keys Pro</InternalName><Company>Orvelle</Company>"
                                        "<Vendor>V</Vendor><ShopLink>Shop/Keys</ShopLink><Value>143</Value>"
                                        "<ProductSpecific><Code type=\"Number\">7</Code><Label>L</Label></ProductSpecific>") +
                   productElement("Pads", kUpidB, "Test Pads", 1,
                                  tessaro + "<Website>https://Example.com/Pads/x</Website>"));
    writeHints(shared / "Absent.xml", productElement("Absent", kUpidC, "Not Installed", 1));
    RegistryTestHome::setProductValue("Test Keys", "ContentDir", "/keys");
    RegistryTestHome::setProductValue("Test Keys", "ContentVersion", "2.5");
    RegistryTestHome::setProductValue("Test Pads", "ContentDir", "/pads");

    StaticCommunicator facade;
    int32_t operation = 0;
    ASSERT_EQ(facade.open(), kResultOk);
    ASSERT_EQ(facade.init(), kResultOk);
    ASSERT_EQ(facade.startCompleteScan(operation, true), kResultOk);
    std::vector<ProductHandle> relevant;
    ASSERT_EQ(facade.getRelevantProducts(2, Version(), relevant, false), kResultOk);
    ASSERT_EQ(relevant.size(), 2u);
    EXPECT_TRUE(relevant[0].isValid());
    EXPECT_EQ(relevant[0].facade, &facade);
    uint64_t count = 0;
    ASSERT_EQ(facade.getNumInstalledProducts(count, false), kResultOk);
    EXPECT_EQ(count, 2u);

    const Uuid keys = uuidFromText(kUpidA);
    std::string text;
    int32_t number = 0;
    Version version;
    ASSERT_EQ(facade.productGetProductName(keys, text), kResultOk);
    EXPECT_EQ(text, "Keys");
    ASSERT_EQ(facade.productGetInternalName(keys, text), kResultOk);
    EXPECT_EQ(text, "Keys Pro");
    ASSERT_EQ(facade.productGetDisplayName(keys, text), kResultOk);
    EXPECT_EQ(text, "Keys");
    ASSERT_EQ(facade.productGetCompany(keys, text), kResultOk);
    EXPECT_EQ(text, "Orvelle");
    ASSERT_EQ(facade.productGetVendor(keys, text), kResultOk);
    EXPECT_EQ(text, "V");
    ASSERT_EQ(facade.productGetShopLink(keys, text), kResultOk);
    EXPECT_EQ(text, "https://www.orvelle.com/Shop/Keys");
    ASSERT_EQ(facade.productGetShopLink(uuidFromText(kUpidB), text), kResultOk);
    EXPECT_EQ(text, "https://Example.com");
    ASSERT_EQ(facade.productGetType(keys, number), kResultOk);
    EXPECT_EQ(number, 4);
    ASSERT_EQ(facade.productGetPoweredBy(keys, number), kResultOk);
    EXPECT_EQ(number, 2);
    ASSERT_EQ(facade.productGetInstalledVersion(keys, 1, version), kResultOk);
    EXPECT_EQ(version, Version(2, 5, 0));
    ASSERT_EQ(facade.productGetInstalledVersion(keys, 2, version), kResultOk);
    EXPECT_TRUE(version.isUnset());
    ASSERT_EQ(facade.productGetProductSpecificValue(keys, "Code", number), kResultOk);
    EXPECT_EQ(number, 7);
    ASSERT_EQ(facade.productGetProductSpecificValue(keys, "Label", text), kResultOk);
    EXPECT_EQ(text, "L");
    EXPECT_EQ(facade.productGetProductSpecificValue(keys, "Label", number), kResultNotPresent);
    EXPECT_EQ(facade.productGetProductSpecificValue(keys, "None", text), kResultNotPresent);
    ASSERT_EQ(facade.productGetNumProductSpecificValue(keys, number), kResultOk);
    EXPECT_EQ(number, 2);
    bool flag = true;
    ASSERT_EQ(facade.productIsBundle(keys, flag), kResultOk);
    EXPECT_FALSE(flag);
    ASSERT_EQ(facade.productIsQZSEnabled(keys, flag), kResultOk);
    EXPECT_TRUE(flag);

    // Known only from its file: found, not installed, without a content folder.
    const Uuid absent = uuidFromText(kUpidC);
    EXPECT_EQ(facade.productGetProductName(absent, text), kResultNoSuchProduct);
    ProductHandle handle;
    ASSERT_EQ(facade.getProduct(absent, handle), kResultOk);
    EXPECT_TRUE(handle.isValid());
    text = "x";
    ASSERT_EQ(facade.productGetContentDir(absent, text), kResultOk);
    EXPECT_EQ(text, "");
    EXPECT_EQ(facade.getProduct(uuidFromText(kUpidD), handle), kResultNoSuchProduct);
    EXPECT_FALSE(handle.isValid());
    ASSERT_EQ(facade.getNumInstalledProducts(count, true), kResultOk);
    EXPECT_EQ(count, 2u);
    facade.close();
}

// The engine's state and the end of its scans reach the facade's listeners.
TEST(StaticCommunicator, ListenersHearStateChangesAndFinishedScans)
{
    RegistryTestHome home;
    struct Recorder final : RegistryClient {
        void queueNotification(const OperationReport&) override {}
        void notify(uint32_t kind, NotificationData&) override { kinds.push_back(kind); }
        std::vector<uint32_t> kinds;
    } early;
    Engine& engine = Engine::instance();
    ASSERT_EQ(engine.registerClient(&early), kResultOk);
    engine.init();
    EXPECT_EQ(early.kinds, std::vector<uint32_t>{kNotifyStateChanged});
    // Only a ready engine leaves its state for another; any may become ready.
    EXPECT_TRUE(engine.setState(kStateInitialising, false));
    EXPECT_FALSE(engine.setState(kStateDeInitialising, false));
    EXPECT_EQ(engine.state(), kStateInitialising);
    EXPECT_TRUE(engine.setState(kStateReady, false));
    engine.deInit();
    EXPECT_EQ(engine.state(), kStateNotInitialised);
    EXPECT_EQ(early.kinds.size(), 1u);
    ASSERT_EQ(engine.unregisterClient(&early), kResultOk);

    StaticCommunicator facade;
    std::vector<uint32_t> heard;
    ASSERT_EQ(facade.addListener(2, [&](uint32_t kind, NotificationData&) { heard.push_back(kind); }), kResultOk);
    EXPECT_EQ(facade.addListener(2, [](uint32_t, NotificationData&) {}), kResultNotApplicable);
    ASSERT_EQ(facade.open(), kResultOk);
    ASSERT_EQ(facade.init(), kResultOk);
    int32_t operation = 0;
    ASSERT_EQ(facade.startCompleteScan(operation, true), kResultOk);
    ASSERT_EQ(facade.startLoadProductInfos(operation, "", true), kResultOk);
    EXPECT_EQ(heard, (std::vector<uint32_t>{kNotifyScanFinished, kNotifyScanFinished}));
    EXPECT_EQ(facade.removeListener(2), kResultOk);
    EXPECT_EQ(facade.removeListener(2), kResultNotApplicable);
    ASSERT_EQ(facade.deInit(), kResultOk);
    EXPECT_EQ(facade.getEngineState(), 0);
    facade.close();
}
