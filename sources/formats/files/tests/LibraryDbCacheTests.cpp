/*
 * Checks where a library record finds its pre-built database and text files, when that database is
 * due for import, and what the record loads from and saves to the registry. Each test has its own
 * FolderTestEnvironment, so files and registry stores start out empty in a temporary home. One
 * fixture lays out the same library as a plain folder, an information container or a content
 * descriptor, and the tests read the files back through BLibraryInfo. The registry tests prepare
 * keys directly or save through one record, then read with a fresh record or straight from the
 * store.
 */
#include "FolderTestEnvironment.h"

#include "formats/files/BAppSettings.h"
#include "formats/files/BLibraryInfo.h"
#include "formats/files/DatabaseFolders.h"
#include "memory/BPoolString.h"
#include "platform/ConsoleMessageBox.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Creates missing parent folders first and replaces an existing file. Binary mode keeps zero bytes
// and byte order marks as given.
void writeBytes(const std::filesystem::path& file, const std::string& bytes)
{
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

// Walks one library through its states in order: no cache, a cache with no stored time, the time
// stored, and the cache touched afterwards. Each step relies on the one before.
TEST(LibraryDbCache, ImportIsDueUntilTheCacheTimeIsStoredAndAgainWhenTheCacheChanges)
{
    FolderTestEnvironment env;
    BLibraryInfo library(1234, "Strings", "Strings", false, 0);
    library.SetContentFolder(env.Path("libraries/Strings/", true));
    EXPECT_FALSE(library.NeedsDbCacheImport()); // no cache at all

    const std::filesystem::path cache = env.Root() / "libraries/Strings/Info/db.cache";
    writeBytes(cache, "<soundinfos/>");
    // A fixed time makes the later change of one second certain, however fast the test runs. The
    // number counts from the file clock's own epoch, which need not be 1970, so only the
    // difference between the two times matters.
    const auto written = std::filesystem::file_time_type(std::chrono::seconds(1'700'000'000));
    std::filesystem::last_write_time(cache, written);
    BPath located;
    ASSERT_TRUE(library.LocateDbCache(located));
    EXPECT_TRUE(library.NeedsDbCacheImport());

    int64_t modified = 0;
    // The time to store is taken from the located path by the library's own function, so the
    // stored and the current time are in the same unit, microseconds.
    ASSERT_TRUE(BLibraryInfo::GetLastWriteMicroseconds(located, modified));
    ASSERT_TRUE(library.StoreDbCacheImportTime(modified));
    int64_t stored = 0;
    ASSERT_TRUE(library.ReadDbCacheImportTime(stored));
    EXPECT_EQ(stored, modified);
    EXPECT_FALSE(library.NeedsDbCacheImport());

    // The file is now 1,000,000 microseconds newer than the stored time, with its bytes unchanged.
    std::filesystem::last_write_time(cache, written + std::chrono::seconds(1));
    EXPECT_TRUE(library.NeedsDbCacheImport());

    // This record points at the same folder, whose cache is due for the ordinary record, so the
    // answer here comes from the legacy id and not from a missing file.
    BLibraryInfo legacy(BLibraryInfo::kLegacyLibraryId, "Strings", "Strings", false, 8766);
    legacy.SetContentFolder(env.Path("libraries/Strings/", true));
    EXPECT_FALSE(legacy.NeedsDbCacheImport());
}

TEST(LibraryDbCache, LibraryTextFilesReadInEveryByteOrder)
{
    FolderTestEnvironment env;
    const BPath folder = env.Path("libraries/Brass/", true);
    const std::filesystem::path info = env.Root() / "libraries/Brass/Info";
    // The texts with zero bytes are built with an explicit length, since a plain C string would
    // end at the first zero. In little.txt, FF FE marks little-endian UTF-16, and 31 00, 2E 00, E9
    // 00 are "1", "." and U+00E9, which comes back as the UTF-8 bytes C3 A9. The literals are
    // split because a digit right after \xFE or \0 would be read as part of the escape.
    struct Case {
        const char* file;
        std::string bytes;
        std::string text;
    } cases[] = {
        {"plain.txt", "1.2.0", "1.2.0"},
        {"little.txt", std::string("\xFF\xFE" "1\0.\0\xE9\0", 8), "1.\xC3\xA9"},
        {"big.txt", std::string("\xFE\xFF\0" "1\0.\0\xE9", 8), "1.\xC3\xA9"},
        {"zero.txt", std::string("ab\0cd", 5), "ab"},
        {"empty.txt", "", ""},
    };
    for (const Case& c : cases) {
        writeBytes(info / c.file, c.bytes);
        EXPECT_EQ(BLibraryInfo::ReadLibraryTextFile("Brass", folder, c.file), c.text) << c.file;
    }
    // A missing file gives the same empty text as an empty one, so a caller cannot tell the two
    // apart by the result.
    EXPECT_EQ(BLibraryInfo::ReadLibraryTextFile("Brass", folder, "missing.txt"), "");
}

} // namespace

namespace {

TEST(LibraryDbCache, UserFoldersAndDatabaseFoldersOfALibrary)
{
    FolderTestEnvironment env;
    BLibraryInfo library(77, "Brass", "Brass", false, 0);
    BPath folder;
    ASSERT_TRUE(library.GetUserAppDataFolder(folder));
    // The environment sets XDG_DATA_HOME to "data" below the root. The trailing slash counts,
    // because std::filesystem compares "Brass/" and "Brass" as different paths.
    EXPECT_EQ(folder.ToFileSystemPath(), env.Root() / "data/Brass/");
    ASSERT_TRUE(library.GetUserDocumentsFolder(folder));
    // A folder path ends in a separator, so its filename is empty and the library's name is found
    // on the parent path.
    EXPECT_EQ(folder.ToFileSystemPath().filename(), "");
    EXPECT_EQ(folder.ToFileSystemPath().parent_path().filename(), "Brass");
    EXPECT_FALSE(library.IsContentFolderInDatabase()); // no content folder
    library.SetContentFolder(env.Path("libraries/Brass/", true));
    EXPECT_FALSE(library.IsContentFolderInDatabase()); // no database folder holds it
    // The setting is process-wide and not among the things the environment restores, so the test
    // saves it here and at the end puts back both the setting and the list applied from it.
    const std::vector<std::string> saved = BAppSettings::Get().searchDbCustomFolders;
    const BPoolString libraries = env.Path("libraries/", true).GetPersistentText();
    // The database folder is the parent "libraries/", so the content folder counts by lying below
    // it, not by being listed itself.
    BAppSettings::Get().searchDbCustomFolders = {libraries.GetData()};
    ApplyDatabaseFolders();
    EXPECT_TRUE(library.IsContentFolderInDatabase());
    BAppSettings::Get().searchDbCustomFolders = saved;
    ApplyDatabaseFolders();
}

} // namespace

#include "formats/files/BMonolith.h"
#include "formats/files/BMonolithWriter.h"
#include "formats/files/BFile.h"
#include "gp/FileContainerStorage.h"
#include "gp/TextConversion.h"

namespace {

// A library folder whose pre-built database and text files lie where an
// installer puts them: the content descriptor, the information container, the
// plain "Info" folder, in any mix.
class LibraryInfoFiles : public ::testing::Test {
protected:
    // This and contentFolder name the same place, once for writing files directly and once in the
    // form the library takes.
    std::filesystem::path folder() const { return env.Root() / "libraries/Woodwinds"; }
    BPath contentFolder() const { return env.Path("libraries/Woodwinds/", true); }

    // Packs the given names and bytes into an "Info" folder inside the information container. The
    // writer takes its items from files on disk, so each is written first; these sources lie in
    // the root, outside the library folder, where they cannot pass for plain library files. A
    // failed ASSERT leaves only this helper: the test is marked failed but runs on.
    void writeInfoContainer(const std::vector<std::pair<std::string, std::string>>& files)
    {
        BMonolithWriter writer;
        BMonolithFolder* info = writer.Root().AddFolder("Info");
        ASSERT_NE(info, nullptr);
        for (const auto& [name, bytes] : files) {
            const std::filesystem::path source = env.Root() / ("source-" + name);
            writeBytes(source, bytes);
            ASSERT_NE(info->AddItem(BMonolith::kKindOther, name, source), nullptr);
        }
        std::filesystem::create_directories(folder());
        ASSERT_EQ(writer.Write(folder() / "Woodwinds_info.qzx", nullptr, 0), BMonolithWriter::kOk);
    }

    void writeDescriptor(const std::string& bytes)
    {
        OV::GP::FileContainerContentSource part;
        part.name = ".db.cache";
        part.size = bytes.size();
        // The part only points at the caller's bytes, which must stay alive until the append below
        // is done.
        part.data = bytes.data();
        std::filesystem::create_directories(folder());
        OV::GP::FileContainerStorage container;
        ASSERT_TRUE(container.open(OV::GP::utf8ToWide((folder() / "Woodwinds.ovcnt").string()), std::string(),
                                   OV::GP::kModeWrite, 0, OV::GP::FileContainerStorage::kUnlimited));
        // An empty result counts as failure here. The container is closed before the helper
        // returns, so tests read a finished file.
        ASSERT_FALSE(container.appendContentList({part}, false, true).empty());
        container.closeAll();
    }

    // Reads the cache from whichever place LocateDbCache settles on, so one comparison shows which
    // source won. The bracketed texts keep a cache that was not found apart from one that could
    // not be opened.
    std::string cacheBytes(BLibraryInfo& library)
    {
        BPath cache;
        if (!library.LocateDbCache(cache))
            return "(none)";
        BFile file;
        uint64_t size = 0;
        if (file.Open(cache, false, false, BFileBase::kAnyType, &size, nullptr) != kFileOK)
            return "(unreadable)";
        // For an item inside a container the size is the one Open reported; a plain file is asked
        // for its own.
        if (cache.GetType() == BPath::kTypePlain)
            size = file.GetSize();
        std::string bytes(static_cast<size_t>(size), '\0');
        file.Read(bytes.data(), size);
        return bytes;
    }

    FolderTestEnvironment env;
};

// Adds the sources from the weakest to the strongest and checks after each step who supplies the
// cache. The choice is made for each file by itself: after the first container is written the
// version comes from it, while the cache is still "plain".
TEST_F(LibraryInfoFiles, TheDescriptorWinsThenTheInformationContainerThenThePlainFolder)
{
    BLibraryInfo library(4321, "Woodwinds", "Woodwinds", false, 0);
    library.SetContentFolder(contentFolder());
    EXPECT_EQ(cacheBytes(library), "(none)");

    writeBytes(folder() / "Info/db.cache", "plain");
    writeBytes(folder() / "Info/contentversion.txt", "plain 1.0");
    EXPECT_EQ(cacheBytes(library), "plain");
    EXPECT_EQ(BLibraryInfo::ReadLibraryTextFile("Woodwinds", contentFolder(), "contentversion.txt"), "plain 1.0");

    // The container holds only the version: the cache still comes from the folder.
    writeInfoContainer({{"contentversion.txt", std::string("\xFE\xFF\0" "2\0.\0" "1", 8)}});
    EXPECT_EQ(cacheBytes(library), "plain");
    EXPECT_EQ(BLibraryInfo::ReadLibraryTextFile("Woodwinds", contentFolder(), "contentversion.txt"), "2.1");
    uint64_t offset = 0;
    uint64_t size = 0;
    BPath located;
    BLibraryInfo::LocateLibraryFile("Woodwinds", contentFolder(), "contentversion.txt", offset, size, located);
    EXPECT_EQ(located.ToFileSystemPath(), folder() / "Woodwinds_info.qzx");
    // An offset above 0 shows that the item lies inside the container. The size counts stored
    // bytes, not characters: 2 for the byte order mark and 2 for each of the three characters of
    // "2.1" make 8.
    EXPECT_GT(offset, 0u);
    EXPECT_EQ(size, 8u);

    writeInfoContainer({{"db.cache", "in the container"}, {"contentversion.txt", "3.0"}});
    EXPECT_EQ(cacheBytes(library), "in the container");

    writeDescriptor("in the descriptor");
    EXPECT_EQ(cacheBytes(library), "in the descriptor");
    BPath cache;
    ASSERT_TRUE(library.LocateDbCache(cache));
    // The located path names an item within the descriptor, so the path of the container file is
    // what gets compared.
    EXPECT_EQ(cache.GetContainerFilePath().ToFileSystemPath(), folder() / "Woodwinds.ovcnt");

    // Missing everywhere: nothing, and no path.
    BLibraryInfo::LocateLibraryFile("Woodwinds", contentFolder(), "LibCopyright.txt", offset, size, located);
    // Both variables still hold the size and path of the version file found earlier, so this also
    // shows that a failed lookup resets them.
    EXPECT_EQ(size, 0u);
    EXPECT_TRUE(located.IsEmpty());
}

// An item's time is its container's: touching the descriptor makes the
// import due again.
TEST_F(LibraryInfoFiles, AnImportIsDueAgainWhenTheContainerHoldingTheCacheIsNewer)
{
    BLibraryInfo library(4321, "Woodwinds", "Woodwinds", false, 0);
    library.SetContentFolder(contentFolder());
    writeDescriptor("<soundinfos/>");
    const std::filesystem::path descriptor = folder() / "Woodwinds.ovcnt";
    const auto written = std::filesystem::file_time_type(std::chrono::seconds(1'650'000'000));
    std::filesystem::last_write_time(descriptor, written);
    EXPECT_TRUE(library.NeedsDbCacheImport());
    BPath cache;
    int64_t modified = 0;
    ASSERT_TRUE(library.LocateDbCache(cache));
    ASSERT_TRUE(BLibraryInfo::GetLastWriteMicroseconds(cache, modified));
    ASSERT_TRUE(library.StoreDbCacheImportTime(modified));
    EXPECT_FALSE(library.NeedsDbCacheImport());
    // Only the container file's time moves, by two seconds; the cache bytes inside it are the same
    // as when the import time was stored.
    std::filesystem::last_write_time(descriptor, written + std::chrono::seconds(2));
    EXPECT_TRUE(library.NeedsDbCacheImport());
}

} // namespace

#include "gp/Registry.h"

namespace {

// The library's key of the user, with a DWORD value when named.
void userKey(const std::string& name, const char* value = nullptr, uint32_t number = 0)
{
    OV::GP::Registry key;
    // KeyCreate makes a missing key. When no value is named the key exists but stays empty, which
    // is a case of its own in the visibility test.
    ASSERT_TRUE(key.open(std::string(BLibraryInfo::kMakerKey) + name,
                         OV::GP::Registry::KeyRead | OV::GP::Registry::KeyWrite | OV::GP::Registry::KeyCreate |
                             OV::GP::Registry::KeyCurrentUser));
    if (value != nullptr) {
        ASSERT_TRUE(key.writeDWord(value, number));
    }
}

TEST(LibraryRecordLoad, IdsAreNormalisedAndVisibilityFollowsTheKindOfLibrary)
{
    FolderTestEnvironment env;
    struct IdCase {
        uint32_t given;
        uint32_t stored;
    } ids[] = {{60000, 0}, {BLibraryInfo::kLegacyLibraryId, BLibraryInfo::kLegacyLibraryId}, {0xFFFFFFFFu, 0},
               {0x0A10, 0x0110}, {0x0123, 0x0123}, {0, 0}};
    // Only the constructor runs before the id is read, so the normalising happens there and needs
    // no registry. For example 0x0A10 is kept as 0x0110, while 60000 becomes 0.
    for (const IdCase& c : ids)
        EXPECT_EQ(BLibraryInfo(c.given, "X", "X", false, 0).GetLibraryId(), c.stored) << c.given;

    // "Keyed" and "Listed" both have a key without "Visibility", so their different results, 0 and
    // 3, must come from the record itself and not from the registry.
    userKey("Keyed");
    userKey("Shown", "Visibility", 3);
    userKey("Listed");
    // The legacy rows have no key and are valid all the same. Name and sub id decide together:
    // "harp" with 8766 gives 2, but "Piano" with 8766 and "harp" with 8767 both give 3.
    struct VisibilityCase {
        uint32_t id;
        const char* name;
        uint32_t subId;
        bool valid;
        uint32_t visibility;
    } cases[] = {
        {0x0123, "Keyed", 0, true, 0},   // a key without "Visibility": not listed
        {0x0124, "Shown", 0, true, 3},
        {0x0100, "Listed", 0, true, 3},  // always listed
        {0x0125, "Unknown", 0, false, 0}, // no key: dropped by the registration
        {BLibraryInfo::kLegacyLibraryId, "harp", 8766, true, 2},
        {BLibraryInfo::kLegacyLibraryId, "Horns", 8766, true, 2},
        {BLibraryInfo::kLegacyLibraryId, "Piano", 8766, true, 3},
        {BLibraryInfo::kLegacyLibraryId, "harp", 8767, true, 3},
        {0, "", 0, true, 0},
    };
    for (const VisibilityCase& c : cases) {
        BLibraryInfo library(c.id, c.name, c.name, false, c.subId);
        // The load's result and IsValid afterwards must agree, and the visibility is read only
        // once the load has run.
        EXPECT_EQ(library.LoadRegistryInfo(), c.valid) << c.name << " " << c.subId;
        EXPECT_EQ(library.IsValid(), c.valid) << c.name;
        EXPECT_EQ(library.GetVisibility(), c.visibility) << c.name << " " << c.subId;
    }
}

TEST(LibraryRecordLoad, RememberedFoldersComeBackOnlyInsideTheLibraryAndTheUserStateRoundTrips)
{
    FolderTestEnvironment env;
    std::filesystem::create_directories(env.Root() / "libraries/Choir/Instruments/Sopranos");
    std::filesystem::create_directories(env.Root() / "elsewhere");
    const BPath content = env.Path("libraries/Choir/", true);
    const BPath inside = env.Path("libraries/Choir/Instruments/Sopranos/", true);
    {
        // This record lives in a block of its own, so the one created after it can get the state
        // only from what SaveUserState stored.
        BLibraryInfo library(0x0321, "Choir", "Choir", false, 0);
        library.SetContentFolder(content);
        library.SetUserRemoved(true);
        library.SetUserListIndex(7);
        // One slot for each outcome: slot 0 is inside the library and exists, slot 1 exists but
        // lies elsewhere, and slot 2 would be inside but was never created.
        library.SetRememberedFolder(0, inside);
        library.SetRememberedFolder(1, env.Path("elsewhere/", true));
        library.SetRememberedFolder(2, env.Path("libraries/Choir/Gone/", true));
        library.SaveUserState();
    }
    BLibraryInfo library(0x0321, "Choir", "Choir", false, 0);
    // Set before the load, so that there is a content folder to check the remembered folders
    // against.
    library.SetContentFolder(content);
    ASSERT_TRUE(library.LoadRegistryInfo());
    EXPECT_TRUE(library.IsUserRemoved());
    EXPECT_EQ(library.GetUserListIndex(), 7u);
    EXPECT_TRUE(library.GetRememberedFolder(0).IsEqual(inside, false));
    EXPECT_TRUE(library.GetRememberedFolder(1).IsEmpty()) << "outside the library";
    EXPECT_TRUE(library.GetRememberedFolder(2).IsEmpty()) << "no longer there";

    // Clearing the mark has to reach the store as well as setting it, so a third record reads it
    // back.
    library.SetUserRemoved(false);
    library.SaveUserState();
    BLibraryInfo again(0x0321, "Choir", "Choir", false, 0);
    again.SetContentFolder(content);
    again.LoadRegistryInfo();
    EXPECT_FALSE(again.IsUserRemoved());
}

} // namespace

namespace {

// Reads one value straight from the store, past BLibraryInfo, with root choosing the machine's or
// the user's key. "(none)" stands for a missing key as well as a missing value.
std::string storedValue(uint32_t root, const std::string& name, const char* value)
{
    OV::GP::Registry key;
    std::string text;
    if (!key.open(std::string(BLibraryInfo::kMakerKey) + name, OV::GP::Registry::KeyRead | root) ||
        !key.readString(value, text))
        return "(none)";
    return text;
}

// A located folder is written where the next start reads it first, with the
// content version beside it; a machine store that cannot be written leaves it
// to the user's key.
TEST(LibraryRecordSave, AChangedFolderReachesTheMachineKeyOrElseTheUsersKey)
{
    FolderTestEnvironment env;
    const std::string located = (env.Root() / "moved/Organ").string() + "/";
    writeBytes(env.Root() / "moved/Organ/Info/contentversion.txt", "4.2");
    userKey("Organ");
    {
        OV::GP::Registry user;
        ASSERT_TRUE(user.open(std::string(BLibraryInfo::kMakerKey) + "Organ",
                              OV::GP::Registry::KeyRead | OV::GP::Registry::KeyWrite | OV::GP::Registry::KeyCurrentUser));
        // An older folder in the user's key, so that the check for "(none)" further down shows
        // that saving to the machine key also removes the user's value.
        ASSERT_TRUE(user.writeString("ContentDir", "/old/Organ/"));
    }
    BLibraryInfo organ(0x0432, "Organ", "Organ", false, 0);
    organ.SetContentFolder(env.Path("moved/Organ/", true));
    // SetContentFolder does not raise the changed flag, so this save leaves the machine key alone
    // although the record's folder differs from the stored one.
    organ.Save(true);
    EXPECT_EQ(storedValue(OV::GP::Registry::KeyLocalMachine, "Organ", "ContentDir"), "(none)") << "nothing changed";
    // The flag is what makes Save write the folder. It is cleared once the folder is stored and
    // stays raised when the save is refused, as with the Cancel below.
    organ.SetFlags(BLibraryInfo::kContentFolderChanged);
    organ.Save(true);
    EXPECT_EQ(organ.GetFlags(), 0u);
    EXPECT_EQ(storedValue(OV::GP::Registry::KeyLocalMachine, "Organ", "ContentDir"), located);
    EXPECT_EQ(storedValue(OV::GP::Registry::KeyLocalMachine, "Organ", "ContentVersion"), "4.2");
    EXPECT_EQ(storedValue(OV::GP::Registry::KeyCurrentUser, "Organ", "ContentDir"), "(none)");
    // No content folder is set on this record, so the one it reports must have come from the
    // registry.
    BLibraryInfo reread(0x0432, "Organ", "Organ", false, 0);
    ASSERT_TRUE(reread.LoadRegistryInfo());
    EXPECT_EQ(reread.GetContentFolder().ToString(), located);

    // The machine store below a plain file: never writable.
    writeBytes(env.Root() / "blocked", "");
    env.Set("TESSARO_MACHINE_CONFIG", (env.Root() / "blocked/machine").string());
    {
        // Stores already loaded would keep the former location, so they are reset after the
        // variable changes. The block releases the registry mutex before the saves that follow.
        std::lock_guard lock(OV::GP::registryMutex());
        OV::GP::DETAIL::resetRegistryStores();
    }
    // The user's key takes it only once the user confirms the change: a
    // Cancel keeps it unsaved and asks again next time, an OK is not asked again.
    std::vector<std::string> asked;
    const char* answer = "Cancel";
    // The handler captures answer and asked by reference: changing answer later changes its
    // replies without installing it again, and it must be removed before these locals go out of
    // scope. If no button has the wanted label, the default button is taken.
    platform::setConsoleMessageBoxAnswer([&](const platform::ConsoleMessageBoxRequest& request) {
        asked.emplace_back(request.text);
        for (const auto& button : request.buttons)
            if (button.label == answer)
                return button.code;
        return request.buttons[request.defaultIndex].code;
    });
    testing::internal::CaptureStderr(); // the box prints itself
    BLibraryInfo flute(0x0433, "Flute", "Flute", false, 0);
    flute.SetContentFolder(env.Path("moved/Flute/", true));
    flute.SetFlags(BLibraryInfo::kContentFolderChanged);
    flute.SaveAll();
    EXPECT_EQ(flute.GetFlags(), BLibraryInfo::kContentFolderChanged);
    EXPECT_EQ(storedValue(OV::GP::Registry::KeyCurrentUser, "Flute", "ContentDir"), "(none)");
    answer = "OK";
    // The first call was cancelled and left the flag raised, so this one still has a folder to
    // store and asks again.
    flute.SaveAll();
    EXPECT_EQ(flute.GetFlags(), 0u);
    EXPECT_EQ(storedValue(OV::GP::Registry::KeyCurrentUser, "Flute", "ContentDir"),
              (env.Root() / "moved/Flute").string() + "/");
    // A further change after the OK: it must reach the user's key without another question.
    flute.SetContentFolder(env.Path("moved/Flute2/", true));
    flute.SetFlags(BLibraryInfo::kContentFolderChanged);
    flute.SaveAll();
    EXPECT_EQ(storedValue(OV::GP::Registry::KeyCurrentUser, "Flute", "ContentDir"),
              (env.Root() / "moved/Flute2").string() + "/");
    // Ends the capture begun above; the captured text itself is not checked.
    testing::internal::GetCapturedStderr();
    platform::setConsoleMessageBoxAnswer({});
    // Three SaveAll calls but only two questions, one answered with Cancel and one with OK.
    EXPECT_EQ(asked, std::vector<std::string>(2, "Please confirm the following dialog to make changes permanent"));
}

} // namespace

namespace {

// Follows GetInfoContainerPath as files appear. With false as the second argument it needs no file
// on disk; with true it gives only an existing one, so it fails at first, then finds the
// information container, then prefers the descriptor.
TEST_F(LibraryInfoFiles, TheInformationContainerIsTheDescriptorWhenOneMayBeAndIs)
{
    BLibraryInfo library(4321, "Woodwinds", "Woodwinds", false, 0);
    library.SetContentFolder(contentFolder());
    BPath path;
    EXPECT_TRUE(library.GetInfoContainerPath(path, false)) << "the path whether the file exists or not";
    EXPECT_EQ(path.ToFileSystemPath(), folder() / "Woodwinds_info.qzx");
    EXPECT_FALSE(library.GetInfoContainerPath(path, true)) << "neither file exists";

    writeInfoContainer({{"contentversion.txt", "1.0"}});
    ASSERT_TRUE(library.GetInfoContainerPath(path, true));
    EXPECT_EQ(path.ToFileSystemPath(), folder() / "Woodwinds_info.qzx");
    writeDescriptor("<soundinfos/>");
    ASSERT_TRUE(library.GetInfoContainerPath(path, true));
    EXPECT_EQ(path.ToFileSystemPath(), folder() / "Woodwinds.ovcnt");

    // Both container files exist by now, so the refusal comes from the legacy id alone.
    BLibraryInfo legacy(BLibraryInfo::kLegacyLibraryId, "Woodwinds", "Woodwinds", false, 1);
    legacy.SetContentFolder(contentFolder());
    EXPECT_FALSE(legacy.GetInfoContainerPath(path, false));

    // An installer replaces the container: the text read after the refresh is the new one.
    EXPECT_EQ(BLibraryInfo::ReadLibraryTextFile("Woodwinds", contentFolder(), "contentversion.txt"), "1.0");
    writeInfoContainer({{"LibCopyright.txt", "(c) Woodwinds"}, {"contentversion.txt", "1.1"}});
    // Has to come after the new container is written and before the reads, because the text read
    // above came from the container just replaced. The descriptor holds nothing but the cache, so
    // both texts still come from the information container.
    library.RefreshInfoFileIndex();
    EXPECT_EQ(BLibraryInfo::ReadLibraryTextFile("Woodwinds", contentFolder(), "contentversion.txt"), "1.1");
    EXPECT_EQ(BLibraryInfo::ReadLibraryTextFile("Woodwinds", contentFolder(), "LibCopyright.txt"), "(c) Woodwinds");
}

} // namespace
