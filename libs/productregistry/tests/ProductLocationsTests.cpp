// Libraries made known through the file they lie in: a monolith with its own
// product information, or "<library>_info.qzx" beside the library.

#include "ProductInfoFiles.h"
#include "RegistryTestHome.h"

#include "gp/FileContainerStorage.h"
#include "gp/FilePath.h"
#include "gp/Registry.h"
#include "gp/TextConversion.h"
#include "ovxml/Document.h"
#include "productregistry/Engine.h"
#include "productregistry/ProductInfoDB.h"
#include "productregistry/StaticCommunicator.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace OV::VT3;
using namespace registry_test;
namespace fs = std::filesystem;

namespace {

constexpr const char* kMonolithUpid = "cccccccc-0000-4000-8000-000000000003";

std::string setting(const std::string& key, const char* name)
{
    OV::GP::Registry registry;
    std::string text;
    if (!registry.open("Software\\Orvelle\\" + key, OV::GP::Registry::KeyRead | OV::GP::Registry::KeyLocalMachine) ||
        !registry.readString(name, text))
        return "(none)";
    return text;
}

void touch(const fs::path& file)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "info";
}

// A monolith as the packer leaves it: the product information in front,
// the container's name its version.
void writeMonolith(const fs::path& file, const std::string& info, const std::string& version)
{
    fs::create_directories(file.parent_path());
    OV::GP::FileContainerStorage container;
    ASSERT_TRUE(container.open(OV::GP::utf8ToWide(file.string()), "", OV::GP::kModeUpdate, 0,
                               OV::GP::FileContainerStorage::kUnlimited));
    if (!info.empty()) {
        ASSERT_TRUE(container.writeMetadata(std::vector<uint8_t>(info.begin(), info.end()), true));
    }
    if (!version.empty()) {
        ASSERT_TRUE(container.setContainerName(version));
    }
}

std::string hints(const std::string& products)
{
    return "<ProductHints>" + products + "</ProductHints>";
}

std::vector<fs::path> filesIn(const fs::path& folder)
{
    std::vector<fs::path> files;
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(folder, error))
        if (entry.is_regular_file())
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace

class ProductLocations : public testing::Test {
protected:
    void SetUp() override
    {
        writeHints(shared_ / "ProductHints.xml",
                   productElement("Strings", kUpidA, "Test Strings", 1,
                                  "<ProductSpecific><Mic>close</Mic><ContentDir>/elsewhere</ContentDir>"
                                  "</ProductSpecific>") +
                       productElement("Other", kUpidB, "Test Other", 1, ""));
        // The second product is an application, not a library.
        writeHints(shared_ / "Tool.xml", "<Product><Name>Tool</Name><Type>app</Type><UPID>"
                                         "dddddddd-0000-4000-8000-000000000004</UPID><RegKey>Test Tool</RegKey>"
                                         "<BinName>tool</BinName></Product>");
        Engine::instance().init();
        int32_t operation = 0;
        ASSERT_EQ(Engine::instance().startCompleteScan(nullptr, operation, true), kResultOk);
    }
    void TearDown() override { Engine::instance().deInit(); }

    RegistryTestHome home_;
    fs::path shared_ = home_.root() / "system" / "Orvelle" / "Vantree";
    fs::path library_ = home_.root() / "Libraries" / "Strings";
};

TEST_F(ProductLocations, TheLibraryOfAnInformationFile)
{
    Engine& engine = Engine::instance();
    touch(library_ / "Strings_info.qzx");
    touch(library_ / "A_info.qzx_info.qzx");
    touch(library_ / "_info.qzx");
    touch(library_ / "Strings_info.QZX");
    const Uuid strings = uuidFromText(kUpidA);
    const struct {
        std::string path;
        Uuid upid;
        int32_t answer;
    } cases[] = {
        {(library_ / "Strings_info.qzx").string(), strings, 0},
        {(library_ / "Strings_info.qzx").string(), uuidFromText(kUpidB), 1},
        {(library_ / "A_info.qzx_info.qzx").string(), strings, 2},
        {(library_ / "_info.qzx").string(), strings, 2},
        {(library_ / "Strings_info.QZX").string(), strings, 2},
        {"Libraries/Strings/Strings_info.qzx", strings, 2},
        {library_.string() + "/", strings, 2},
    };
    for (const auto& c : cases) {
        int32_t answer = -1;
        EXPECT_EQ(engine.checkProductLocationImpl(c.upid, c.path, answer), kResultOk) << c.path;
        EXPECT_EQ(answer, c.answer) << c.path;
    }
    // A question, not an installation.
    EXPECT_EQ(setting("Test Strings", "ContentDir"), "(none)");
}

TEST_F(ProductLocations, AddingALibraryRecordsItsFolderAndVersion)
{
    StaticCommunicator facade;
    ASSERT_EQ(facade.open(), kResultOk);
    ASSERT_EQ(facade.init(), kResultOk);
    touch(library_ / "Strings_info.qzx");
    std::string folder;
    EXPECT_EQ(facade.productGetContentDir(uuidFromText(kUpidA), folder), kResultNoSuchProduct);

    std::vector<ProductHandle> added;
    ASSERT_EQ(facade.addProducts((library_ / "Strings_info.qzx").string(), added), kResultOk);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(uuidToText(added[0].upid), kUpidA);
    EXPECT_EQ(setting("Test Strings", "ContentDir"), library_.string() + "/");
    EXPECT_EQ(setting("Test Strings", "ContentVersion"), "1.0.0");
    EXPECT_EQ(setting("Test Strings", "Mic"), "close");
    ASSERT_EQ(facade.productGetContentDir(added[0].upid, folder), kResultOk);
    EXPECT_EQ(folder, library_.string() + "/");

    // Twice: one entry, made again.
    ASSERT_EQ(facade.addProducts((library_ / "Strings_info.qzx").string(), added), kResultOk);
    EXPECT_EQ(added.size(), 2u);
    uint64_t count = 0;
    ASSERT_EQ(facade.getNumInstalledProducts(count, true), kResultOk);
    EXPECT_EQ(count, 1u);

    touch(library_ / "Tool_info.qzx");
    EXPECT_EQ(facade.addProducts((library_ / "Tool_info.qzx").string(), added), 13);
    EXPECT_EQ(setting("Test Tool", "ContentDir"), "(none)");
    EXPECT_EQ(facade.addProducts((library_ / "Nothing_info.qzx").string(), added), kResultNotApplicable);
    EXPECT_EQ(facade.addProducts(library_.string() + "/", added), 2);
    EXPECT_EQ(added.size(), 2u);
    facade.deInit();
    facade.close();
}

TEST_F(ProductLocations, AMonolithIsAddedAndWrittenBack)
{
    const fs::path monolith = library_ / "Brass.ovcnt";
    writeMonolith(monolith,
                  hints(productElement("Brass", kMonolithUpid, "Test Brass", 1, "<Company>Orvelle</Company>")),
                  "2.5.1");
    // Asking whose it is merges, writes and installs nothing.
    int32_t answer = -1;
    ASSERT_EQ(Engine::instance().checkProductLocationImpl(uuidFromText(kMonolithUpid), monolith.string(), answer),
              kResultOk);
    EXPECT_EQ(answer, 0);
    EXPECT_FALSE(fs::exists(shared_ / "Brass.xml"));
    EXPECT_EQ(Engine::instance().getProduct(uuidFromText(kMonolithUpid)), kResultNoSuchProduct);

    std::vector<Uuid> added;
    ASSERT_EQ(Engine::instance().addProducts(monolith.string(), added, 1), kResultOk);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(uuidToText(added[0]), kMonolithUpid);
    EXPECT_EQ(setting("Test Brass", "ContentDir"), library_.string() + "/");
    EXPECT_EQ(setting("Test Brass", "ContentVersion"), "2.5.1");

    // Found again at the next start like any installed product.
    ASSERT_TRUE(fs::exists(shared_ / "Brass.xml"));
    Engine::instance().deInit();
    Engine::instance().init();
    int32_t operation = 0;
    ASSERT_EQ(Engine::instance().startCompleteScan(nullptr, operation, true), kResultOk);
    std::string company;
    ASSERT_EQ(Engine::instance().productGetCompany(added[0], company), kResultOk);
    EXPECT_EQ(company, "Orvelle");
}

TEST_F(ProductLocations, TheWriteBackNeverReplacesAFile)
{
    ProductInfoDB db;
    ProductInfo record;
    record.name = "Foo";
    record.type = kTypeContent;
    record.upid = uuidFromText(kMonolithUpid);
    record.regKey.resolvedValue = "Test Foo";
    record.regKey.resolved = true;
    writeHints(shared_ / "Foo.xml", "");
    writeHints(shared_ / "Foo 1.xml", "");
    const auto before = filesIn(home_.root());
    ASSERT_TRUE(db.storeProductInfoFile(record));
    const auto after = filesIn(home_.root());
    EXPECT_EQ(after.size(), before.size() + 1);
    OV::XML::Document document;
    ASSERT_TRUE(document.read(OV::GP::FilePath((shared_ / "Foo 2.xml").string())));
    OV::XML::Node root;
    ASSERT_TRUE(root.setToRoot(document));
    EXPECT_EQ(root.name(), "ProductHints");
    std::string spec;
    EXPECT_TRUE(root.getAttribute("spec", spec));
    EXPECT_EQ(spec, "1.0.16");
    std::string version;
    EXPECT_FALSE(root.getAttribute("version", version));
    OV::XML::Node product = root;
    ASSERT_TRUE(product.toFirstChildNamed("Product"));
    EXPECT_FALSE(product.toNextSiblingNamed("Product"));

    // A name from a library's own file stays inside the shared folder.
    for (const char* name : {"../x", "..", "a/b", ""}) {
        record.name = name;
        EXPECT_FALSE(db.storeProductInfoFile(record)) << name;
    }
    EXPECT_EQ(filesIn(home_.root()), after);
}

TEST_F(ProductLocations, MonolithsThatGiveNoProduct)
{
    ProductInfoDB db;
    Version version;
    const auto read = [&](const fs::path& file) {
        OV::XML::Document document;
        version = Version(9, 9, 9);
        return db.readMonolithInfo(OV::GP::FilePath(file.string()), document, version);
    };
    writeMonolith(library_ / "unnamed.ovcnt", hints(productElement("U", kMonolithUpid, "Test U", 1)), "");
    EXPECT_TRUE(read(library_ / "unnamed.ovcnt"));
    EXPECT_TRUE(version.isUnset());
    writeMonolith(library_ / "noinfo.ovcnt", "", "");
    EXPECT_FALSE(read(library_ / "noinfo.ovcnt"));
    writeMonolith(library_ / "notxml.ovcnt", "just text", "1.0");
    EXPECT_FALSE(read(library_ / "notxml.ovcnt"));
    EXPECT_FALSE(read(library_ / "absent.ovcnt"));

    // A length of 4 GiB in the header reads nothing.
    writeMonolith(library_ / "huge.ovcnt", hints(productElement("H", kMonolithUpid, "Test H", 1)), "1.0");
    {
        std::fstream file(library_ / "huge.ovcnt", std::ios::in | std::ios::out | std::ios::binary);
        const char all[4] = {'\xff', '\xff', '\xff', '\xff'};
        file.seekp(144);
        file.write(all, 4);
        file.write(all, 4);
    }
    EXPECT_FALSE(read(library_ / "huge.ovcnt"));

    // A monolith whose product is not a library, or whose name would leave
    // the shared folder: not added, nothing written outside.
    const auto before = filesIn(shared_);
    writeMonolith(library_ / "tool.ovcnt",
                  hints("<Product><Name>T</Name><Type>app</Type><UPID>" + std::string(kMonolithUpid) +
                        "</UPID><BinName>t</BinName></Product>"),
                  "1.0");
    writeMonolith(library_ / "escape.ovcnt", hints(productElement("../x", kMonolithUpid, "Test Escape", 1)), "1.0");
    std::vector<Uuid> added;
    EXPECT_EQ(Engine::instance().addProducts((library_ / "tool.ovcnt").string(), added, 1), kResultNotApplicable);
    // The registry's own settings are never a library's.
    writeMonolith(library_ / "own.ovcnt", hints(productElement("Own", "eeeeeeee-0000-4000-8000-000000000005", "Vantree", 1)), "1.0");
    EXPECT_EQ(Engine::instance().addProducts((library_ / "own.ovcnt").string(), added, 1), kResultStoreNotWritable);
    EXPECT_EQ(setting("Vantree", "ContentDir"), "(none)");
    EXPECT_EQ(Engine::instance().addProducts((library_ / "escape.ovcnt").string(), added, 1), kResultOk);
    EXPECT_EQ(setting("Test Escape", "ContentDir"), library_.string() + "/");
    EXPECT_EQ(filesIn(shared_), before);
    for (const fs::path& file : filesIn(home_.root()))
        EXPECT_NE(file.filename(), "x.xml") << file;
}
