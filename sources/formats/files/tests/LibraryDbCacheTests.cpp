#include "FolderTestEnvironment.h"

#include "formats/files/BAppSettings.h"
#include "formats/files/BLibraryInfo.h"
#include "formats/files/DatabaseFolders.h"
#include "memory/BPoolString.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

namespace {

void writeBytes(const std::filesystem::path& file, const std::string& bytes)
{
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

TEST(LibraryDbCache, ImportIsDueUntilTheCacheTimeIsStoredAndAgainWhenTheCacheChanges)
{
    FolderTestEnvironment env;
    BLibraryInfo library(1234, "Strings", "Strings", false, 0);
    library.SetContentFolder(env.Path("libraries/Strings/", true));
    EXPECT_FALSE(library.NeedsDbCacheImport()); // no cache at all

    const std::filesystem::path cache = env.Root() / "libraries/Strings/Info/db.cache";
    writeBytes(cache, "<soundinfos/>");
    const auto written = std::filesystem::file_time_type(std::chrono::seconds(1'700'000'000));
    std::filesystem::last_write_time(cache, written);
    BPath located;
    ASSERT_TRUE(library.LocateDbCache(located));
    EXPECT_TRUE(library.NeedsDbCacheImport());

    int64_t modified = 0;
    ASSERT_TRUE(BLibraryInfo::GetLastWriteMicroseconds(located, modified));
    ASSERT_TRUE(library.StoreDbCacheImportTime(modified));
    int64_t stored = 0;
    ASSERT_TRUE(library.ReadDbCacheImportTime(stored));
    EXPECT_EQ(stored, modified);
    EXPECT_FALSE(library.NeedsDbCacheImport());

    std::filesystem::last_write_time(cache, written + std::chrono::seconds(1));
    EXPECT_TRUE(library.NeedsDbCacheImport());

    BLibraryInfo legacy(BLibraryInfo::kLegacyLibraryId, "Strings", "Strings", false, 8766);
    legacy.SetContentFolder(env.Path("libraries/Strings/", true));
    EXPECT_FALSE(legacy.NeedsDbCacheImport());
}

TEST(LibraryDbCache, LibraryTextFilesReadInEveryByteOrder)
{
    FolderTestEnvironment env;
    const BPath folder = env.Path("libraries/Brass/", true);
    const std::filesystem::path info = env.Root() / "libraries/Brass/Info";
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
    EXPECT_EQ(folder.ToFileSystemPath(), env.Root() / "data/Brass/");
    ASSERT_TRUE(library.GetUserDocumentsFolder(folder));
    EXPECT_EQ(folder.ToFileSystemPath().filename(), "");
    EXPECT_EQ(folder.ToFileSystemPath().parent_path().filename(), "Brass");
    EXPECT_FALSE(library.IsContentFolderInDatabase()); // no content folder
    library.SetContentFolder(env.Path("libraries/Brass/", true));
    EXPECT_FALSE(library.IsContentFolderInDatabase()); // no database folder holds it
    const std::vector<std::string> saved = BAppSettings::Get().searchDbCustomFolders;
    const BPoolString libraries = env.Path("libraries/", true).GetPersistentText();
    BAppSettings::Get().searchDbCustomFolders = {libraries.GetData()};
    ApplyDatabaseFolders();
    EXPECT_TRUE(library.IsContentFolderInDatabase());
    BAppSettings::Get().searchDbCustomFolders = saved;
    ApplyDatabaseFolders();
}

} // namespace
