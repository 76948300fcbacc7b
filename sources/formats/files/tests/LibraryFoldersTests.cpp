#include "FolderTestEnvironment.h"

#include "formats/files/BinPatchHeader.h"
#include "formats/files/ContainerPatchHeader.h"
#include "gp/FileType.h"
#include "gp/MessageBox.h"
#include "gp/PathText.h"
#include "gp/WorkUnderWay.h"
#include "tslibs/ovsound/Repository.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;
using OV::GP::Registry;

namespace {

void WriteKey(const std::string& key, const std::string& name, const std::string& text)
{
    Registry registry;
    ASSERT_TRUE(registry.open(key, Registry::KeyWrite | Registry::KeyCreate | Registry::KeyLocalMachine));
    ASSERT_TRUE(registry.writeString(name, text));
}

// A content library installed the way its installer registers it.
void InstallLibrary(const FolderTestEnvironment& env, uint32_t number, const std::string& name)
{
    char valueName[16];
    std::snprintf(valueName, sizeof(valueName), "ts2lib%04u", number);
    WriteKey("Software\\Orvelle\\Content", valueName, name);
    WriteKey("Software\\Orvelle\\" + name, "ContentDir", (env.Root() / "libraries" / name).string() + "/");
}

void WriteInstrument(const fs::path& file, uint16_t libraryNumber, uint32_t flags)
{
    BinPatchHeader header;
    header.InitInstrument();
    header.SetU16(BinPatchHeader::kOffsetLibraryCode, libraryNumber);
    header.SetU32(BinPatchHeader::kOffsetFlags, flags);
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(header.Data()), BinPatchHeader::kSize);
    out << "body";
}

// The sound-header item as another build of the program writes it: its level
// frame, the Item level, then the 222 header bytes.
class ForeignSoundHeaderItem : public OV::SOUND::Item {
public:
    explicit ForeignSoundHeaderItem(const BinPatchHeader& header) : header_(header) {}
    uint32_t getDomain() const override { return kAppItemDomain; }
    uint32_t getTypeId() const override { return kSoundHeaderItemType; }
    OV::SOUND::Status write(OV::GP::Stream& stream, OV::SOUND::WriteContext& context) const override
    {
        OV::SOUND::ItemFrameWriter frame(stream, kAppItemDomain, kSoundHeaderItemType);
        const OV::SOUND::Status status = Item::write(stream, context);
        stream.writeBytes(header_.Data(), BinPatchHeader::kSize);
        return status;
    }

private:
    BinPatchHeader header_;
};

// A container whose header item sits below an application-specific item.
void WriteContainerInstrument(const fs::path& file, uint16_t libraryNumber, uint32_t flags)
{
    BinPatchHeader header;
    header.InitInstrument();
    header.SetU16(BinPatchHeader::kOffsetLibraryCode, libraryNumber);
    header.SetU32(BinPatchHeader::kOffsetFlags, flags);
    OV::SOUND::Repository repository;
    OV::SOUND::Item* app = repository.getRoot()->createChild(OV::SOUND::kTypeAppSpecific, OV::SOUND::kDomain);
    ASSERT_NE(app, nullptr);
    ASSERT_TRUE(app->addChild(new ForeignSoundHeaderItem(header)));
    ASSERT_EQ(repository.save(OV::GP::FilePath(file.string())), OV::SOUND::kStatusOk);
}

} // namespace

TEST(LibraryFolders, LibraryNumbersBecomeBinaryCodedDecimal)
{
    const std::pair<uint32_t, uint32_t> cases[] = {{0, 0}, {9, 9}, {10, 0x10}, {123, 0x123}, {999, 0x999}, {5000, 0x5000}};
    for (const auto& [n, bcd] : cases)
        EXPECT_EQ(ToLibraryBcd(n), bcd) << n;
}

TEST(LibraryFolders, RefreshCreatesTheContentKeyAndRegistersInstalledLibraries)
{
    FolderTestEnvironment env;
    RefreshLibraryRegistry(true);
    {
        Registry content;
        ASSERT_TRUE(content.open("Software\\Orvelle\\Content", Registry::KeyRead | Registry::KeyAllRoots));
        std::string text;
        EXPECT_TRUE(content.readString("ts2lib5000", text));
        EXPECT_EQ(text, "UserPatches");
    }
    ASSERT_EQ(ListLibraries().size(), 1u);
    EXPECT_NE(BLibraryInfo::Find(0, 0), nullptr);

    InstallLibrary(env, 123, "Strings");
    InstallLibrary(env, 5, "TooLow");
    InstallLibrary(env, 1000, "TooHigh");
    WriteKey("Software\\Orvelle\\Content", "ts2lib0200", "NoKeyOfItsOwn");
    RefreshLibraryRegistry(false);
    EXPECT_EQ(ListLibraries().size(), 1u);
    RefreshLibraryRegistry(true);

    ASSERT_EQ(ListLibraries().size(), 2u);
    const BLibraryInfo* strings = BLibraryInfo::Find(0x0123, 0);
    ASSERT_NE(strings, nullptr);
    EXPECT_EQ(strings->GetName(), "Strings");
    EXPECT_EQ(strings->GetDisplayName(), "Strings");
    EXPECT_FALSE(strings->IsUserAdded());
    EXPECT_EQ(strings->GetContentFolder().ToFileSystemPath(), env.Root() / "libraries/Strings/");
    EXPECT_EQ(BLibraryInfo::Find(0x0200, 0), nullptr);

    // Library placeholders of paths lead into the (existing) content folder.
    fs::create_directories(env.Root() / "libraries/Strings");
    BPath placeholder;
    placeholder.AddElement("", kPathLibrary, 0x0123);
    placeholder.AddElement("a.wav", kPathFile);
    const BPath resolved = placeholder.ResolveAgainstLibrary(0x0123, 0);
    EXPECT_EQ(resolved.ToFileSystemPath(), env.Root() / "libraries/Strings/a.wav");
}

// The database thread walks the libraries while the window refreshes them:
// every record it was handed stays alive and whole until it lets go.
TEST(LibraryFolders, AListTakenOnAnotherThreadOutlivesARefresh)
{
    FolderTestEnvironment env;
    InstallLibrary(env, 123, "Strings");
    RefreshLibraryRegistry(true);
    std::atomic<bool> done{false};
    std::atomic<int> seen{0};
    std::thread reader([&] {
        while (!done) {
            for (const auto& library : ListLibraries())
                if (library->GetName() == "Strings")
                    ++seen;
        }
    });
    while (seen.load() == 0)
        std::this_thread::yield();
    for (int round = 0; round < 200; ++round)
        RefreshLibraryRegistry(true);
    done = true;
    reader.join();
    EXPECT_EQ(ListLibraries().size(), 2u);
}

TEST(LibraryFolders, UserLibrariesAreAddedRemovedAndBroughtBack)
{
    FolderTestEnvironment env;
    RefreshLibraryRegistry(true);
    const BPath folder = env.Path("mine", true);
    EXPECT_TRUE(AddUserLibrary(0x0777, "shown", "My Library", folder));
    BLibraryInfo* mine = BLibraryInfo::Find(0x0777, 0);
    ASSERT_NE(mine, nullptr);
    EXPECT_TRUE(mine->IsUserAdded());
    EXPECT_EQ(mine->GetDisplayName(), "My Library");
    EXPECT_TRUE(mine->GetContentFolder().IsEqual(folder, false));
    EXPECT_FALSE(mine->IsUserRemoved());

    EXPECT_TRUE(RemoveUserLibrary(0x0777));
    EXPECT_TRUE(mine->IsUserRemoved());
    EXPECT_FALSE(RemoveUserLibrary(0x0778));
    {
        Registry key;
        ASSERT_TRUE(key.open("Software\\Orvelle\\My Library", Registry::KeyRead | Registry::KeyAllRoots));
        uint32_t removed = 0;
        EXPECT_TRUE(key.readDWord("UserRemoved", removed));
        EXPECT_EQ(removed, 1u);
    }

    // Added again with another folder: back, with the folder change marked.
    const BPath moved = env.Path("moved", true);
    EXPECT_TRUE(AddUserLibrary(0x0777, "", "My Library", moved));
    EXPECT_EQ(BLibraryInfo::Find(0x0777, 0), mine);
    EXPECT_FALSE(mine->IsUserRemoved());
    EXPECT_TRUE(mine->GetContentFolder().IsEqual(moved, false));
    EXPECT_NE(mine->GetFlags() & BLibraryInfo::kContentFolderChanged, 0u);
    EXPECT_EQ(mine->GetStoredContentFolderText(), moved.ToString(BPath::kStyleSlash));

    // Already added: nothing changes.
    mine->SetFlags(0);
    EXPECT_TRUE(AddUserLibrary(0x0777, "", "My Library", folder));
    EXPECT_TRUE(mine->GetContentFolder().IsEqual(moved, false));
    EXPECT_EQ(mine->GetFlags(), 0u);
}

TEST(LibraryFolders, LegacyCodesLeadToCurrentLibraries)
{
    FolderTestEnvironment env;
    RefreshLibraryRegistry(true);
    const uint32_t code = 0x0105;
    const std::vector<uint32_t> targets = GetLegacyLibraryTargets(code << 16);
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_NE(GetLegacyLibraryName(code << 16), nullptr);
    EXPECT_EQ(GetLegacyLibraryName(0xFFFFu << 16), nullptr);
    EXPECT_TRUE(GetLegacyLibraryTargets(0x7777u << 16).empty());

    // Only the second target is installed.
    AddUserLibrary(targets[1], "", "Second", env.Path("second", true));
    EXPECT_EQ(BLibraryInfo::Find(targets[1], code), BLibraryInfo::Find(targets[1], 0));
    EXPECT_EQ(BLibraryInfo::Find(0x4242, code), BLibraryInfo::Find(targets[1], 0));
    // Without a sub-id the legacy table is not asked.
    EXPECT_EQ(BLibraryInfo::Find(targets[0], 0), nullptr);
}

TEST(LibraryFolders, LibraryIdsFromInstrumentHeaders)
{
    FolderTestEnvironment env;
    struct Case {
        uint32_t flags;
        uint32_t libraryId;
        uint32_t productCode;
    };
    // Outputs start at 0xAAAA to show which one is left unchanged.
    const Case cases[] = {{0, 0x0123, 0xAAAA}, {0x10, 0xAAAA, 123u << 16}, {0x20, 123, 0xAAAA}, {0x30, 0xAAAA, 123u << 16}};
    auto expectIds = [&](const char* name, const std::function<void(const fs::path&, uint32_t)>& write) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.flags);
            write(env.Root() / name, c.flags);
            uint32_t libraryId = 0xAAAA;
            uint32_t productCode = 0xAAAA;
            GetLibraryIdsOfFile(env.Path(name, false), libraryId, productCode);
            EXPECT_EQ(libraryId, c.libraryId);
            EXPECT_EQ(productCode, c.productCode);
        }
    };
    expectIds("i.qzi", [](const fs::path& file, uint32_t flags) { WriteInstrument(file, 123, flags); });
    // The same header inside a sound container, read without the program's own item classes.
    expectIds("c.qzi", [](const fs::path& file, uint32_t flags) { WriteContainerInstrument(file, 123, flags); });
    // Not a patch file, or missing: nothing is set.
    std::ofstream(env.Root() / "junk.qzi") << "not a header";
    for (const char* name : {"junk.qzi", "missing.qzi"}) {
        uint32_t libraryId = 7;
        uint32_t productCode = 7;
        GetLibraryIdsOfFile(env.Path(name, false), libraryId, productCode);
        EXPECT_EQ(libraryId, 7u);
        EXPECT_EQ(productCode, 7u);
    }
}

TEST(LibraryFolders, FolderSearchFindsTheFirstInstrumentWithALibrary)
{
    FolderTestEnvironment env;
    std::ofstream(env.Root() / "top.wav") << "x";
    WriteInstrument(env.Root() / "content/a/product.qzi", 55, 0x10);
    WriteInstrument(env.Root() / "content/b/deep/library.qzi", 321, 0);

    uint32_t libraryId = 0;
    uint32_t productCode = 0;
    char marker = 0;
    EXPECT_TRUE(FindLibraryIdsOfFolder(env.Path("content", true), libraryId, productCode, marker));
    EXPECT_EQ(libraryId, 0x0321u);

    // A product code alone ends the search only with a marker from a monolith.
    fs::remove_all(env.Root() / "content/b");
    libraryId = productCode = 0;
    EXPECT_FALSE(FindLibraryIdsOfFolder(env.Path("content", true), libraryId, productCode, marker));
    EXPECT_EQ(productCode, 55u << 16);
    std::ofstream(env.Root() / "content/a/Xylo.qzx") << "x";
    libraryId = productCode = 0;
    marker = 0;
    const bool found = FindLibraryIdsOfFolder(env.Path("content", true), libraryId, productCode, marker);
    EXPECT_EQ(marker, 'X');
    EXPECT_EQ(productCode, 55u << 16);
    EXPECT_TRUE(found);

    EXPECT_FALSE(FindLibraryIdsOfFolder(env.Path("nothing", true), libraryId, productCode, marker));
}

namespace {

// Installed products as a test lays them out, and the boxes the adding shows.
class ListedProducts final : public ProductInfoService {
public:
    void RefreshProduct(uint32_t productId) override { refreshed.push_back(productId); }
    std::vector<InstalledProductRecord> ListInstalledProducts() override { return records; }
    std::vector<InstalledProductRecord> records;
    std::vector<uint32_t> refreshed;
};

class ProductAddScope {
public:
    ProductAddScope()
    {
        ProductInfoService::Install(&products);
        OV::GP::setMessageBoxHandler([this](std::string_view text, int32_t, int32_t, int32_t, const char*) {
            boxes.emplace_back(text);
            return int32_t{OV::GP::kButtonOK};
        });
    }
    ~ProductAddScope()
    {
        OV::GP::setMessageBoxHandler({});
        ProductInfoService::Install(nullptr);
    }
    ProductAddScope(const ProductAddScope&) = delete;
    ProductAddScope& operator=(const ProductAddScope&) = delete;

    ListedProducts products;
    std::vector<std::string> boxes;
};

// The registry started afresh over the test's own shared folder, which is
// returned (made, empty).
fs::path UseSharedProductFolder(FolderTestEnvironment& env)
{
    env.Set("TESSARO_SYSTEM_DATA", (env.Root() / "system").string());
    OV::GP::initFileTypeTable();
    RefreshLibraryRegistry(true);
    const fs::path shared = env.Root() / "system" / "Orvelle" / "Vantree";
    fs::create_directories(shared);
    return shared;
}

// The product information file of library 143 in the shared folder, and the
// content folder its key names.
void WriteBrassProductFile(const FolderTestEnvironment& env)
{
    const fs::path shared = env.Root() / "system" / "Orvelle" / "Vantree";
    fs::create_directories(shared);
    std::ofstream(shared / "Test Brass.xml")
        << "<ProductHints version=\"1\"><Product version=\"1\"><Name>Test Brass</Name>"
           "<UPID>0a1b2c3d-0000-4000-8000-000000000143</UPID><Type>Content</Type><RegKey>Test Brass</RegKey>"
           "<Value>143</Value><PoweredBy>Tessaro</PoweredBy><Visibility>1</Visibility></Product></ProductHints>";
    WriteKey("Software\\Orvelle\\Test Brass", "ContentDir", (env.Root() / "Brass").string());
}

uint32_t VisibilityOf(const std::string& name)
{
    Registry key;
    uint32_t visibility = 0;
    if (key.open("Software\\Orvelle\\" + name, Registry::KeyRead | Registry::KeyAllRoots))
        key.readDWord("Visibility", visibility);
    return visibility;
}

} // namespace

TEST(LibraryFolders, InstalledProductsJoinTheListByTheirId)
{
    FolderTestEnvironment env;
    ProductAddScope scope;
    InstallLibrary(env, 123, "Strings");
    RefreshLibraryRegistry(true);
    const std::u16string folder = OV::GP::utf8ToWidePath((env.Root() / "Keys").string() + "/");
    scope.products.records = {
        {true, 0x0123, "Strings", "", OV::GP::utf8ToWidePath((env.Root() / "libraries/Strings/").string())},
        {true, 0x0456, "Keys", "Vintage Keys", folder},
        {true, 0x0457, "Broken", "", u""},
    };

    // A listed id: false, and no box.
    bool found = false;
    EXPECT_FALSE(AddLibraryById(0x0123, found));
    EXPECT_FALSE(found);
    EXPECT_TRUE(scope.boxes.empty());

    // A new product: registered under its display name, visible in the libraries tab.
    EXPECT_TRUE(AddLibraryById(0x0456, found));
    EXPECT_TRUE(found);
    EXPECT_EQ(scope.products.refreshed, std::vector<uint32_t>{0x0456});
    const BLibraryInfo* keys = BLibraryInfo::Find(0x0456, 0);
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(keys->GetName(), "Keys");
    EXPECT_EQ(keys->GetContentFolder().ToFileSystemPath(), env.Root() / "Keys/");
    EXPECT_EQ(VisibilityOf("Keys"), 3u);
    EXPECT_TRUE(scope.boxes.empty());
    RefreshLibraryRegistry(true);
    // The records read again from the registry: the box stays.
    for (const auto& library : ListLibraries()) {
        if (library->GetName() == "Keys") {
            EXPECT_EQ(library->GetVisibility(), 3u);
        }
    }

    // A folder that is no path: the box, found left as it was.
    found = false;
    EXPECT_FALSE(AddLibraryById(0x0457, found));
    EXPECT_FALSE(found);
    ASSERT_EQ(scope.boxes.size(), 1u);
    EXPECT_EQ(scope.boxes[0], "Could not add 'Broken'");
    EXPECT_FALSE(AddLibraryById(0x0999, found)); // no such product: nothing
    EXPECT_EQ(scope.boxes.size(), 1u);
}

TEST(LibraryFolders, AProductTheUserRemovedIsBroughtBackNotReportedAsThere)
{
    FolderTestEnvironment env;
    ProductAddScope scope;
    InstallLibrary(env, 123, "Strings");
    RefreshLibraryRegistry(true);
    const InstalledProductRecord strings{true, 0x0123, "Strings", "",
                                         OV::GP::utf8ToWidePath((env.Root() / "libraries/Strings/").string())};
    scope.products.records = {strings};
    BLibraryInfo* library = BLibraryInfo::Find(0x0123, 0);
    ASSERT_NE(library, nullptr);

    // Listed with the same folder: told it is there, nothing changes.
    bool found = false;
    EXPECT_FALSE(AddLibraryFromProduct(strings, found));
    EXPECT_TRUE(found);
    ASSERT_EQ(scope.boxes.size(), 1u);
    EXPECT_EQ(scope.boxes[0], "'Strings' already exists within the Tessaro Libraries tab");

    // Removed by the user, same folder: back, by the record and by the id.
    ASSERT_TRUE(RemoveUserLibrary(0x0123));
    EXPECT_TRUE(AddLibraryFromProduct(strings, found));
    EXPECT_FALSE(library->IsUserRemoved());
    ASSERT_TRUE(RemoveUserLibrary(0x0123));
    EXPECT_TRUE(AddLibraryById(0x0123, found));
    EXPECT_FALSE(library->IsUserRemoved());
    {
        Registry key;
        ASSERT_TRUE(key.open("Software\\Orvelle\\Strings", Registry::KeyRead | Registry::KeyAllRoots));
        uint32_t removed = 1;
        EXPECT_TRUE(key.readDWord("UserRemoved", removed));
        EXPECT_EQ(removed, 0u);
    }

    // Moved by its installer: the new folder is taken.
    InstalledProductRecord moved = strings;
    moved.contentFolder = OV::GP::utf8ToWidePath((env.Root() / "elsewhere/").string());
    EXPECT_TRUE(AddLibraryFromProduct(moved, found));
    EXPECT_EQ(library->GetContentFolder().ToFileSystemPath(), env.Root() / "elsewhere/");
    EXPECT_EQ(scope.boxes.size(), 1u);
}

// The registry's own service: products registered as installed, not yet listed.
TEST(LibraryFolders, TheRegistryListsInstalledProductsByNumber)
{
    FolderTestEnvironment env;
    RefreshLibraryRegistry(true);
    WriteKey("Software\\Orvelle\\Installed Products", "0456", "Keys");
    WriteKey("Software\\Orvelle\\Keys", "ContentDir", (env.Root() / "Keys").string() + "/");
    WriteKey("Software\\Orvelle\\Keys", "DisplayName", "Vintage Keys");
    WriteKey("Software\\Orvelle\\Installed Products", "0457", "Unplaced");
    const std::vector<InstalledProductRecord> records = ProductInfoService::Get().ListInstalledProducts();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_TRUE(records[0].usable);
    EXPECT_EQ(records[0].productId, 0x0456u);
    EXPECT_EQ(records[0].displayName, "Vintage Keys");
    EXPECT_FALSE(records[1].usable); // no content folder

    bool found = false;
    EXPECT_TRUE(AddLibraryById(0x0456, found));
    ASSERT_NE(BLibraryInfo::Find(0x0456, 0), nullptr);
    EXPECT_EQ(BLibraryInfo::Find(0x0456, 0)->GetContentFolder().ToFileSystemPath(), env.Root() / "Keys/");
}

// A product information file in the shared product folder: the product
// registry finds the product relevant to this program, and adding its library
// number lists it.
TEST(LibraryFolders, AProductInformationFileMakesItsLibraryAddable)
{
    FolderTestEnvironment env;
    UseSharedProductFolder(env);
    WriteBrassProductFile(env);

    bool found = false;
    EXPECT_TRUE(AddLibraryById(0x0143, found));
    EXPECT_TRUE(found);
    const BLibraryInfo* library = BLibraryInfo::Find(0x0143, 0);
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(library->GetName(), "Test Brass");
    EXPECT_EQ(library->GetContentFolder().ToFileSystemPath(), env.Root() / "Brass/");
    // A number no product carries adds nothing.
    found = false;
    EXPECT_FALSE(AddLibraryById(0x0144, found));
    EXPECT_FALSE(found);
    StopProductRegistry();
}

// The content folder the user locates for a registry product's library is
// stored by the registry as the product's setting: the registry's record
// gives the new folder at once, without a scan.
TEST(LibraryFolders, ALocatedFolderOfAProductIsTheRegistrysAtOnce)
{
    FolderTestEnvironment env;
    UseSharedProductFolder(env);
    WriteBrassProductFile(env);
    bool found = false;
    ASSERT_TRUE(AddLibraryById(0x0143, found));
    BLibraryInfo* library = BLibraryInfo::Find(0x0143, 0);
    ASSERT_NE(library, nullptr);

    // As the box's locating stores the folder it was given.
    fs::create_directories(env.Root() / "Located");
    library->SetContentFolder(BPath::FromFileSystemPath(env.Root() / "Located", true));
    library->SetFlags(library->GetFlags() | BLibraryInfo::kContentFolderChanged);
    library->StoreContentFolder();
    library->StoreState();

    std::u16string listed;
    for (const InstalledProductRecord& record : ProductInfoService::Get().ListInstalledProducts())
        if (record.productId == 0x0143)
            listed = record.contentFolder;
    EXPECT_EQ(fs::path(listed), env.Root() / "Located/");
    Registry key;
    std::string stored;
    ASSERT_TRUE(key.open("Software\\Orvelle\\Test Brass", Registry::KeyRead | Registry::KeyLocalMachine));
    ASSERT_TRUE(key.readString("ContentDir", stored));
    EXPECT_EQ(fs::path(stored), env.Root() / "Located/");
    StopProductRegistry();
}

// Only a product whose relevance holds this program's version is listed and
// added: one meant for older versions is not, one whose window starts at a
// version below this one is.
TEST(LibraryFolders, OnlyAProductForThisVersionOfTheProgramIsAdded)
{
    FolderTestEnvironment env;
    const fs::path shared = UseSharedProductFolder(env);
    const auto product = [](const std::string& name, int number, const char* window) {
        return "<Product version=\"1\"><Name>" + name + "</Name><UPID>0a1b2c3d-0000-4000-8000-000000000" +
               std::to_string(number) + "</UPID><Type>Content</Type><RegKey>" + name + "</RegKey><Value>" +
               std::to_string(number) + "</Value><Relevance><Application " + window +
               ">tessaro</Application></Relevance></Product>";
    };
    std::ofstream(shared / "Relevance.xml") << "<ProductHints version=\"1\">"
                                            << product("Test Old", 145, "maxVersion=\"2.0\"")
                                            << product("Test New", 146, "maxVersion=\"9.0\"")
                                            << product("Test Since", 147, "minVersion=\"5.0\"") << "</ProductHints>";
    for (const char* name : {"Old", "New", "Since"})
        WriteKey(std::string("Software\\Orvelle\\Test ") + name, "ContentDir", (env.Root() / name).string());
    std::vector<std::string> boxes;
    OV::GP::setMessageBoxHandler([&boxes](std::string_view text, int32_t, int32_t, int32_t, const char*) {
        boxes.emplace_back(text);
        return int32_t{OV::GP::kButtonOK};
    });

    bool found = false;
    EXPECT_FALSE(AddLibraryById(0x0145, found));
    EXPECT_FALSE(found);
    EXPECT_EQ(BLibraryInfo::Find(0x0145, 0), nullptr);
    for (uint32_t id : {0x0146u, 0x0147u}) {
        found = false;
        EXPECT_TRUE(AddLibraryById(id, found)) << std::hex << id;
        EXPECT_TRUE(found);
        EXPECT_NE(BLibraryInfo::Find(id, 0), nullptr);
    }
    EXPECT_TRUE(boxes.empty());
    OV::GP::setMessageBoxHandler({});
    StopProductRegistry();
}

// Adding a library the registry lists already checks that product's
// installation alone: its moved content folder is found, another product's
// move waits for the next complete scan.
TEST(LibraryFolders, AddingAListedProductAgainChecksThatProductAlone)
{
    FolderTestEnvironment env;
    const fs::path shared = UseSharedProductFolder(env);
    for (const auto& [name, number] : {std::pair<std::string, int>{"Test Brass", 143}, {"Test Winds", 144}}) {
        std::ofstream(shared / (name + ".xml"))
            << "<ProductHints version=\"1\"><Product version=\"1\"><Name>" << name
            << "</Name><UPID>0a1b2c3d-0000-4000-8000-000000000" << number << "</UPID><Type>Content</Type><RegKey>"
            << name << "</RegKey><Value>" << number
            << "</Value><PoweredBy>Tessaro</PoweredBy><Visibility>1</Visibility></Product></ProductHints>";
        WriteKey("Software\\Orvelle\\" + name, "ContentDir", (env.Root() / "old" / name).string());
    }
    bool found = false;
    ASSERT_TRUE(AddLibraryById(0x0143, found)); // the first use scans every product
    ASSERT_TRUE(RemoveUserLibrary(0x0143));
    for (const char* name : {"Test Brass", "Test Winds"})
        WriteKey(std::string("Software\\Orvelle\\") + name, "ContentDir", (env.Root() / "new" / name).string());

    EXPECT_TRUE(AddLibraryById(0x0143, found));
    ASSERT_NE(BLibraryInfo::Find(0x0143, 0), nullptr);
    EXPECT_EQ(BLibraryInfo::Find(0x0143, 0)->GetContentFolder().ToFileSystemPath(), env.Root() / "new" / "Test Brass/");
    std::map<uint32_t, std::u16string> folders;
    for (const InstalledProductRecord& record : ProductInfoService::Get().ListInstalledProducts())
        folders[record.productId] = record.contentFolder;
    EXPECT_EQ(fs::path(folders[0x0143]), env.Root() / "new" / "Test Brass/");
    EXPECT_EQ(fs::path(folders[0x0144]), env.Root() / "old" / "Test Winds/");
    StopProductRegistry();
}

// A rescan is not waited for: its end, told on the scan's thread, is heard
// once by the thread that takes it, and it counts as work under way until
// then; the scans a starter waited for are not told again.
TEST(LibraryFolders, ARescanIsHeardOnceItsScanEnded)
{
    FolderTestEnvironment env;
    UseSharedProductFolder(env);
    ProductInfoService& service = ProductInfoService::Get();
    StartProductRegistry();
    EXPECT_FALSE(service.TakeScanEnds()) << "the start waited for its scan";
    EXPECT_TRUE(service.ListInstalledProducts().empty());

    WriteBrassProductFile(env);
    service.RescanProducts();
    EXPECT_TRUE(OV::GP::WorkUnderWay::any());
    // Bounded only against a hang: the scan's own report ends the wait.
    bool heard = false;
    for (int polls = 0; polls < 600000 && !heard; ++polls) {
        heard = service.TakeScanEnds();
        if (!heard)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    ASSERT_TRUE(heard);
    EXPECT_FALSE(OV::GP::WorkUnderWay::any());
    EXPECT_FALSE(service.TakeScanEnds()) << "told once";
    const std::vector<InstalledProductRecord> records = service.ListInstalledProducts();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].productId, 0x0143u);

    bool found = false;
    EXPECT_TRUE(AddLibraryById(0x0143, found)); // scans that product alone, waiting
    EXPECT_FALSE(service.TakeScanEnds());
    StopProductRegistry();
}

TEST(LibraryFolders, EnabledLibrariesAreWalkedInKeyOrder)
{
    FolderTestEnvironment env;
    InstallLibrary(env, 123, "Strings");
    InstallLibrary(env, 456, "Keys");
    RefreshLibraryRegistry(true);
    // The user's own library (0, 0) comes first: it is always enabled.
    const BLibraryInfo* own = BLibraryInfo::GetNextEnabled(nullptr);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->GetLibraryId(), 0u);
    const BLibraryInfo* first = BLibraryInfo::GetNextEnabled(own);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetName(), "Strings");
    const BLibraryInfo* second = BLibraryInfo::GetNextEnabled(first);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetName(), "Keys");
    EXPECT_EQ(BLibraryInfo::GetNextEnabled(second), nullptr);
    // From a library that is not in the map: none, though enabled ones follow.
    const BLibraryInfo stranger(0x0999, "Other", "Other", false, 0);
    EXPECT_EQ(BLibraryInfo::GetNextEnabled(&stranger), nullptr);
}
