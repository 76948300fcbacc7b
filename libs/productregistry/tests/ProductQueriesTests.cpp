// The product queries about flavours, folders, native content, indexed
// product-specific values and bundles, and the folder setters, through the
// facade as the program asks them.

#include "ProductInfoFiles.h"
#include "RegistryTestHome.h"

#include "gp/Registry.h"
#include "productregistry/StaticCommunicator.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace OV::VT3;
using namespace registry_test;
namespace fs = std::filesystem;

namespace {

constexpr const char* kUpidBundle = "bbbbbbbb-0000-4000-8000-000000000001";
constexpr const char* kUpidApplication = "cccccccc-0000-4000-8000-000000000002";
constexpr const char* kUpidLiteBundle = "bbbbbbbb-0000-4000-8000-000000000003";
constexpr const char* kUpidOther = "dddddddd-0000-4000-8000-000000000003";

Uuid upid(const char* text)
{
    return uuidFromText(text);
}

std::vector<std::string> upidTexts(const std::vector<ProductHandle>& handles)
{
    std::vector<std::string> texts;
    for (const ProductHandle& handle : handles)
        texts.push_back(uuidToText(handle.upid));
    return texts;
}

} // namespace

class ProductQueries : public testing::Test {
protected:
    void SetUp() override
    {
        const std::string keys =
            "<Flavour><Name>Keys Lite</Name><FlavourValue>2</FlavourValue></Flavour>"
            "<Relevance maxVersion=\"1.9\"><Application nativeContent=\"true\">tessaro</Application></Relevance>"
            "<Relevance minVersion=\"2.0\"><Application minVersion=\"3.0\" maxVersion=\"4.0\" "
            "nativeContent=\"true\">tessaro</Application><Application>quadrix</Application></Relevance>"
            "<ProductSpecific><Alpha>one</Alpha><Beta type=\"Number\">7</Beta></ProductSpecific>";
        writeHints(shared_ / "Products.xml",
                   productElement("Keys", kUpidA, "Test Keys", 1, keys) + productElement("Pads", kUpidB, "Test Pads", 1) +
                       "<Product version=\"1\"><Name>Bundle</Name><Type>bundle</Type><UPID>" + kUpidBundle +
                       "</UPID><RegKey>Test Bundle</RegKey><Members><Member>Test Pads</Member><Member>Unknown</Member>"
                       "<Member>Keys</Member></Members></Product>"
                       "<Product version=\"1\"><Name>Lite Bundle</Name><Type>bundle</Type><UPID>" + kUpidLiteBundle +
                       "</UPID><RegKey>Lite Bundle</RegKey><Members><Member>Keys Lite</Member></Members></Product>"
                       "<Product version=\"1\"><Name>Tessaro</Name><InternalName>tessaro</InternalName><Type>app</Type>"
                       "<UPID>" +
                       kUpidApplication + "</UPID><RegKey>Test App</RegKey><BinName>tessaro</BinName>"
                       "<BinName target=\"VST\">tessaro-vst</BinName><PluginID>0x54735231</PluginID>"
                       "<VST3ID fx=\"true\">0123456789ABCDEF0123456789ABCDEF</VST3ID></Product>");
        RegistryTestHome::setProductValue("Test Keys", "ContentDir", "/c/keys");
        RegistryTestHome::setProductValue("Test Keys", "ContentVersion", "2.0");
        RegistryTestHome::setProductValue("Test Bundle", "InstallDir", "/c/bundle");
        RegistryTestHome::setProductValue("Test App", "InstallDir", "/apps/t");
        ASSERT_EQ(facade_.open(), kResultOk);
        ASSERT_EQ(facade_.init(), kResultOk);
        int32_t operation = 0;
        ASSERT_EQ(facade_.startCompleteScan(operation, true), kResultOk);
    }
    void TearDown() override
    {
        facade_.deInit();
        facade_.close();
    }

    RegistryTestHome home_;
    fs::path shared_ = home_.root() / "system" / "Orvelle" / "Vantree";
    StaticCommunicator facade_;
};

TEST_F(ProductQueries, NamesFoldersAndValues)
{
    std::string text;
    for (const auto& [flavour, name] : {std::pair<uint32_t, const char*>{2, "Keys Lite"}, {0, "Keys"}, {5, "Keys"}}) {
        ASSERT_EQ(facade_.productGetFlavourName(upid(kUpidA), flavour, text), kResultOk);
        EXPECT_EQ(text, name) << flavour;
    }
    int32_t number = -1;
    ASSERT_EQ(facade_.productGetFlavourValue(upid(kUpidA), number), kResultOk);
    EXPECT_EQ(number, 0);
    Uuid parent = upid(kUpidB);
    ASSERT_EQ(facade_.productGetParentUPID(upid(kUpidA), parent), kResultOk);
    EXPECT_TRUE(parent.is_nil());

    // A content product's folder whatever the platform; an application's only for its own.
    const struct {
        const char* product;
        int32_t platform;
        const char* folder;
    } installFolders[] = {{kUpidA, 1, "/c/keys/"}, {kUpidA, 7, "/c/keys/"}, {kUpidApplication, 1, "/apps/t/"},
                          {kUpidApplication, 2, ""}};
    for (const auto& c : installFolders) {
        text = "stale";
        ASSERT_EQ(facade_.productGetInstallDir(upid(c.product), c.platform, text), kResultOk);
        EXPECT_EQ(text, c.folder) << c.product << " " << c.platform;
    }
    // The binary of the format's target, else the one for every target.
    const std::pair<int32_t, const char*> binaries[] = {{1, "tessaro.exe"},  {2, "tessaro-vst.dll"}, {8, "tessaro.dpm"},
                                                        {16, ""},            {64, "tessaro.aaxplugin"}, {256, "tessaro.vst3"},
                                                        {-1, ""}};
    for (const auto& [format, binary] : binaries) {
        text = "stale";
        ASSERT_EQ(facade_.productGetBinaryName(upid(kUpidApplication), format, text), kResultOk);
        EXPECT_EQ(text, binary) << format;
    }
    ASSERT_EQ(facade_.productGetBinaryName(upid(kUpidA), 1, text), kResultOk);
    EXPECT_EQ(text, "");
    std::u16string wide;
    ASSERT_EQ(facade_.productGetContentDir(upid(kUpidA), wide), kResultOk);
    EXPECT_EQ(wide, u"/c/keys/");

    const struct {
        uint32_t index;
        bool asText;
        int32_t code;
        const char* key;
    } values[] = {{0, true, kResultOk, "Alpha"}, {0, false, kResultNotPresent, ""}, {1, false, kResultOk, "Beta"},
                  {1, true, kResultNotPresent, ""},  {2, true, kResultNotPresent, ""}, {~0u, false, kResultNotPresent, ""}};
    for (const auto& c : values) {
        std::string key = "unchanged";
        std::string valueText;
        int32_t value = 0;
        const int32_t code = c.asText
                                 ? facade_.productGetProductSpecificKeyAndStringValue(upid(kUpidA), c.index, key, valueText)
                                 : facade_.productGetProductSpecificKeyAndIntValue(upid(kUpidA), c.index, key, value);
        EXPECT_EQ(code, c.code) << c.index << c.asText;
        EXPECT_EQ(key, code == kResultOk ? c.key : "unchanged") << c.index << c.asText;
        if (code == kResultOk) {
            EXPECT_TRUE(c.asText ? valueText == "one" : value == 7) << c.index;
        }
    }
    EXPECT_EQ(facade_.productGetFlavourName(upid(kUpidOther), 0, text),
              kResultNoSuchProduct);
}

// The block of the installed version 2.0 decides: tessaro's window 3.0 to
// 4.0, quadrix's entry without native content.
TEST_F(ProductQueries, NativeContentFollowsTheInstalledVersionsBlock)
{
    const struct {
        const char* product;
        uint32_t application;
        Version version;
        bool native;
        bool nativeFrom;
    } cases[] = {
        {kUpidA, 2, Version(), true, true},           {kUpidA, 2, Version(3, 5, 0), true, true},
        {kUpidA, 2, Version(2, 0, 0), false, true},   {kUpidA, 2, Version(4, 0, 0), true, true},
        {kUpidA, 2, Version(4, 0, 1), false, false},  {kUpidA, 5, Version(), false, false},
        {kUpidA, 3, Version(), false, false},         {kUpidApplication, 2, Version(), false, false},
    };
    for (const auto& c : cases) {
        bool native = !c.native;
        bool nativeFrom = !c.nativeFrom;
        ASSERT_EQ(facade_.productHasNativeContent(upid(c.product), c.application, c.version, native), kResultOk);
        ASSERT_EQ(facade_.productHasNativeContentForVersionsFrom(upid(c.product), c.application, c.version, nativeFrom),
                  kResultOk);
        EXPECT_EQ(native, c.native) << c.application << " " << c.version.toString();
        EXPECT_EQ(nativeFrom, c.nativeFrom) << c.application << " " << c.version.toString();
    }
}

// Hosts list the application by one id for its instrument and one for its
// effect; an id the information does not give answers differently per kind.
TEST_F(ProductQueries, PluginIdsAnswerPerKind)
{
    int32_t id = -1;
    EXPECT_EQ(facade_.productGetPluginID(upid(kUpidApplication), id, 0), kResultOk);
    EXPECT_EQ(id, 0x54735231);
    id = -1;
    EXPECT_EQ(facade_.productGetPluginID(upid(kUpidApplication), id, 256), kResultOk);
    EXPECT_EQ(id, 0);
    Uuid vst3{};
    EXPECT_EQ(facade_.productGetVST3ID(upid(kUpidApplication), vst3, 256), kResultOk);
    EXPECT_EQ(uuidToText(vst3), "01234567-89ab-cdef-0123-456789abcdef");
    vst3 = Uuid{};
    EXPECT_EQ(facade_.productGetVST3ID(upid(kUpidApplication), vst3, 0), kResultNotPresent);
    EXPECT_TRUE(vst3.is_nil());
    EXPECT_EQ(facade_.productGetPluginID(upid(kUpidOther), id, 0), kResultNoSuchProduct);
}

// Keys 2.0 takes its second relevance block: the program from 3.0 to 4.0.
// The flag is cleared whatever the answer.
TEST_F(ProductQueries, CompatibilityChecksTheApplicationsInstalledVersion)
{
    const struct {
        const char* product;
        int32_t application;
        Version running;
        int32_t result;
        bool compatible;
    } cases[] = {
        {kUpidA, 2, Version(3, 5, 0), kResultOk, true},   {kUpidA, 2, Version(4, 0, 1), kResultOk, false},
        {kUpidA, 2, Version(1, 0, 0), kResultOk, false},  {kUpidA, 3, Version(3, 5, 0), kResultNoSuchProduct, false},
        {kUpidB, 2, Version(3, 5, 0), kResultNoSuchProduct, false},
        {kUpidApplication, 2, Version(3, 5, 0), kResultNotApplicable, false},
        {kUpidOther, 2, Version(3, 5, 0), kResultNoSuchProduct, false},
    };
    for (const auto& c : cases) {
        facade_.setRunningApplication(2, c.running);
        bool compatible = true;
        EXPECT_EQ(facade_.productIsCompatible(upid(c.product), c.application, compatible), c.result)
            << c.product << " " << c.running.toString();
        EXPECT_EQ(compatible, c.compatible) << c.product << " " << c.running.toString();
    }
    // Without the running program's record the installed application
    // product answers; its version is not known here, and an unknown version
    // is admitted by any window.
    facade_.setRunningApplication(0, Version());
    bool compatible = false;
    EXPECT_EQ(facade_.productIsCompatible(upid(kUpidA), 2, compatible), kResultOk);
    EXPECT_TRUE(compatible);
    EXPECT_EQ(facade_.productIsCompatible(upid(kUpidA), 3, compatible), kResultNoSuchProduct);
}

// The bundle lists its members by registry key or name; one the registry
// does not know is left out. A member that is not installed gets an entry
// as it is handed out, but is no installed part.
TEST_F(ProductQueries, BundlesGiveTheirMembersAndInstalledParts)
{
    bool member = false;
    ASSERT_EQ(facade_.productIsInstalledAsBundleMember(upid(kUpidA), member), kResultOk);
    EXPECT_TRUE(member);
    ASSERT_EQ(facade_.productIsInstalledAsBundleMember(upid(kUpidBundle), member), kResultOk);
    EXPECT_FALSE(member);

    std::vector<ProductHandle> handles{ProductHandle{&facade_, upid(kUpidApplication)}};
    ASSERT_EQ(facade_.productGetPartsOfBundle(upid(kUpidBundle), handles), kResultOk);
    EXPECT_EQ(upidTexts(handles), (std::vector<std::string>{kUpidApplication, kUpidA}));
    handles.clear();
    std::string name;
    EXPECT_EQ(facade_.productGetProductName(upid(kUpidB), name), kResultNoSuchProduct);
    ASSERT_EQ(facade_.productGetBundleMembers(upid(kUpidBundle), handles), kResultOk);
    EXPECT_EQ(upidTexts(handles), (std::vector<std::string>{kUpidA, kUpidB}));
    for (const ProductHandle& handle : handles)
        EXPECT_EQ(handle.facade, &facade_);
    ASSERT_EQ(facade_.productGetProductName(upid(kUpidB), name), kResultOk);
    EXPECT_EQ(name, "Pads");
    handles.clear();
    ASSERT_EQ(facade_.productGetPartsOfBundle(upid(kUpidBundle), handles), kResultOk);
    EXPECT_EQ(upidTexts(handles), (std::vector<std::string>{kUpidA}));

    // The names under which the bundle lists its members.
    const struct {
        const char* bundle;
        const char* member;
        int32_t code;
        const char* name;
    } listed[] = {{kUpidBundle, kUpidA, kResultOk, "Keys"},
                  {kUpidBundle, kUpidB, kResultOk, "Pads"},
                  {kUpidLiteBundle, kUpidA, kResultOk, "Keys Lite"},
                  {kUpidLiteBundle, kUpidB, kResultNoSuchProduct, ""},
                  {kUpidA, kUpidB, kResultNotApplicable, ""},
                  {kUpidOther, kUpidA, kResultNoSuchProduct, ""}};
    for (const auto& c : listed) {
        name = "unchanged";
        EXPECT_EQ(facade_.productGetBundleMemberFlavourName(upid(c.bundle), upid(c.member), name), c.code)
            << c.bundle << " " << c.member;
        EXPECT_EQ(name, c.code == kResultOk ? c.name : "unchanged");
    }

    // A product that is no bundle has neither.
    handles.clear();
    ASSERT_EQ(facade_.productGetBundleMembers(upid(kUpidA), handles), kResultOk);
    ASSERT_EQ(facade_.productGetPartsOfBundle(upid(kUpidA), handles), kResultOk);
    EXPECT_TRUE(handles.empty());
}

// A folder is stored under the product's key, then taken by the entry; a
// platform without a setting or a store that refuses the write leaves both
// as they were.
TEST_F(ProductQueries, FolderSettersStoreFirstAndChangeOnlyOnSuccess)
{
    const auto stored = [](const char* key, const char* name) {
        OV::GP::Registry registry;
        std::string text = "<none>";
        if (registry.open(std::string("Software\\Orvelle\\") + key, OV::GP::Registry::KeyRead |
                                                                       OV::GP::Registry::KeyLocalMachine))
            registry.readString(name, text);
        return text;
    };
    std::string folder;
    ASSERT_EQ(facade_.productSetContentDir(upid(kUpidA), "/moved\\keys"), kResultOk);
    EXPECT_EQ(stored("Test Keys", "ContentDir"), "/moved/keys/");
    ASSERT_EQ(facade_.productGetContentDir(upid(kUpidA), folder), kResultOk);
    EXPECT_EQ(folder, "/moved/keys/");
    ASSERT_EQ(facade_.productGetInstallDir(upid(kUpidA), 1, folder), kResultOk);
    EXPECT_EQ(folder, "/moved/keys/");

    const struct {
        int32_t platform;
        const char* given;
        int32_t code;
        const char* value;
        const char* folder;
    } platforms[] = {{2, "/vst", kResultOk, "InstallVSTDir", "/vst/"},
                     {4, "\\vst64\\", kResultOk, "InstallVST64Dir", "/vst64/"},
                     {1, "/apps/new", kResultOk, "InstallDir", "/apps/new/"},
                     {8, "/rtas", kResultNotApplicable, "InstallRTASDir", ""}};
    for (const auto& c : platforms) {
        EXPECT_EQ(facade_.productSetInstallDir(upid(kUpidApplication), c.platform, c.given), c.code) << c.platform;
        ASSERT_EQ(facade_.productGetInstallDir(upid(kUpidApplication), c.platform, folder), kResultOk);
        EXPECT_EQ(folder, c.folder) << c.platform;
        EXPECT_EQ(stored("Test App", c.value), c.code == kResultOk ? c.folder : "<none>") << c.platform;
    }
    // Only installed products: Pads is known, but not installed.
    EXPECT_EQ(facade_.productSetContentDir(upid(kUpidB), "/pads"), kResultNoSuchProduct);

    // A plain file where the system's store lies: no write can succeed.
    fs::rename(home_.root() / "machine", home_.root() / "machine-kept");
    std::ofstream(home_.root() / "machine") << "x";
    {
        std::lock_guard lock(OV::GP::registryMutex());
        OV::GP::DETAIL::resetRegistryStores();
    }
    EXPECT_EQ(facade_.productSetContentDir(upid(kUpidA), "/elsewhere"), kResultStoreNotWritable);
    EXPECT_EQ(facade_.productSetInstallDir(upid(kUpidApplication), 1, "/elsewhere"), kResultStoreNotWritable);
    ASSERT_EQ(facade_.productGetContentDir(upid(kUpidA), folder), kResultOk);
    EXPECT_EQ(folder, "/moved/keys/");
    ASSERT_EQ(facade_.productGetInstallDir(upid(kUpidApplication), 1, folder), kResultOk);
    EXPECT_EQ(folder, "/apps/new/");
}
