/*
 * Checks the lookup that tells which active database folder a path lies in, as an index into the
 * list or -1. Each test writes folder texts into the process-wide application settings and then
 * calls ApplyDatabaseFolders, because lookups read the applied list and not the setting. The
 * fixture builds a small temporary folder tree and empties both the setting and the list after
 * each test, so that no test sees another's folders.
 */
#include "formats/files/BAppSettings.h"
#include "formats/files/DatabaseFolders.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

class DatabaseFoldersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* folder : {"lib", "lib/drums", "libx", "other"})
            std::filesystem::create_directories(temp_.path() / folder);
        temp_.write("lib/drums/kick.wav", "RIFF");
    }
    void TearDown() override
    {
        // Both steps are needed: emptying the setting alone would leave the folders applied last
        // still active.
        BAppSettings::Get().searchDbCustomFolders.clear();
        ClearActiveDatabaseFolders();
    }
    BPath Folder(const std::string& relative) const
    {
        return BPath::FromFileSystemPath(temp_.path() / relative, true);
    }
    BPath File(const std::string& relative) const { return BPath::FromFileSystemPath(temp_.path() / relative); }
    static void Configure(const std::vector<std::string>& texts)
    {
        BAppSettings::Get().searchDbCustomFolders = texts;
    }

    testing_support::TempFolder temp_;
};

TEST_F(DatabaseFoldersTest, FindsTheFirstActiveFolderAPathLiesIn)
{
    // "lib/drums" stands before "lib", so kick.wav lies in the folders at 2 and 3 and must give 2,
    // while snare.wav lies only in the one at 3.
    Configure({std::string(Folder("other").GetPersistentText().c_str()), "@not a token",
               std::string(Folder("lib/drums").GetPersistentText().c_str()),
               std::string(Folder("lib").GetPersistentText().c_str())});
    ApplyDatabaseFolders();
    ASSERT_EQ(GetActiveDatabaseFolders().size(), 4u); // the unreadable entry keeps its place
    EXPECT_TRUE(GetActiveDatabaseFolders()[1].IsEmpty());

    struct Case {
        BPath path;
        int32_t expected;
    };
    BPath relative;
    // Built from the same names as the real folder but without a root, so only the missing root
    // can keep it from matching.
    relative.AddElement("lib", kPathFolder);
    relative.AddElement("x.wav", kPathFile);
    BPath otherCase = File("LIB/drums/kick.wav");
    const Case cases[] = {
        {File("lib/drums/kick.wav"), 2}, // the first match wins, not the longest
        {File("lib/snare.wav"), 3},
        {Folder("lib"), 3},             // the folder itself
        {File("other/a/b/c.wav"), 0},   // need not exist
        {File("libx/kick.wav"), -1},    // names compare whole, not as text prefixes
        {otherCase, -1},                // letter case counts
        {File("kick.wav"), -1},
        {relative, -1},                 // both must be rooted
        {BPath(), -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.path.FindContainingDatabaseFolder(), c.expected) << c.path.ToString();
}

TEST_F(DatabaseFoldersTest, TheActiveListChangesOnlyWhenApplied)
{
    const BPath kick = File("lib/drums/kick.wav");
    Configure({std::string(Folder("lib").GetPersistentText().c_str())});
    EXPECT_EQ(kick.FindContainingDatabaseFolder(), -1); // nothing applied yet
    ApplyDatabaseFolders();
    EXPECT_EQ(kick.FindContainingDatabaseFolder(), 0);

    // The setting now names "other", yet the lookup goes on giving 0 from the list applied before;
    // only the next apply turns it into -1.
    Configure({std::string(Folder("other").GetPersistentText().c_str())});
    EXPECT_EQ(kick.FindContainingDatabaseFolder(), 0);
    ApplyDatabaseFolders();
    EXPECT_EQ(kick.FindContainingDatabaseFolder(), -1);
    ASSERT_EQ(GetActiveDatabaseFolders().size(), 1u);
    EXPECT_TRUE(GetActiveDatabaseFolders()[0].IsEqual(Folder("other"), false));

    Configure({});
    ApplyDatabaseFolders();
    EXPECT_TRUE(GetActiveDatabaseFolders().empty());
}

} // namespace
