/*
 * Checks order, limit and identity in the process-wide recent files list, with paths built in
 * memory instead of files on disk. The list outlives a single test, so the fixture clears it
 * before each one and clears the process paths afterwards. Entry 0 is the newest, and the tests
 * read entries back by file name.
 */
#include "formats/files/RecentFiles.h"

#include <gtest/gtest.h>

#include <string>

namespace {

BPath SongPath(const std::string& name)
{
    BPath path;
    path.AddElement("", kPathRoot);
    path.AddElement("songs", kPathFolder);
    path.AddElement(name, kPathFile);
    return path;
}

std::string RecentName(int32_t index)
{
    // Element 2 is the file name, after the root at 0 and "songs" at 1. An index past the end
    // yields no path.
    const std::optional<BPath> path = GetRecentFile(index);
    return path ? path->GetElementName(2) : std::string("<none>");
}

class RecentFilesTest : public ::testing::Test {
protected:
    void SetUp() override { ClearRecentFiles(); }
    void TearDown() override { ClearProcessPaths(); }
    void Fill(int32_t count)
    {
        // Added oldest first, so that entry i is "f<count-1-i>".
        for (int32_t i = 0; i < count; ++i)
            AddToRecentFiles(SongPath("f" + std::to_string(i) + ".qzi"));
    }
};

TEST_F(RecentFilesTest, AKnownPathMovesToTheFrontAndKeepsTheCount)
{
    Fill(8);
    ASSERT_EQ(RecentName(5), "f2.qzi");
    // With eight entries, entry i is f(7-i), so f2 sits at 5. Moving it shifts entries 0 to 4 down
    // by one, while f1 at 6 stays.
    AddToRecentFiles(SongPath("f2.qzi"));
    EXPECT_EQ(GetRecentFileCount(), 8);
    EXPECT_EQ(RecentName(0), "f2.qzi");
    EXPECT_EQ(RecentName(1), "f7.qzi");
    EXPECT_EQ(RecentName(5), "f3.qzi");
    EXPECT_EQ(RecentName(6), "f1.qzi");
    EXPECT_EQ(RecentName(8), "<none>");
}

TEST_F(RecentFilesTest, AFullListDropsItsOldestEntry)
{
    Fill(kMaxRecentFiles);
    EXPECT_EQ(RecentName(19), "f0.qzi");
    AddToRecentFiles(SongPath("new.qzi"));
    EXPECT_EQ(GetRecentFileCount(), kMaxRecentFiles);
    EXPECT_EQ(RecentName(0), "new.qzi");
    EXPECT_EQ(RecentName(19), "f1.qzi");
    // The last entry itself moves to the front without loss.
    AddToRecentFiles(SongPath("f1.qzi"));
    EXPECT_EQ(GetRecentFileCount(), kMaxRecentFiles);
    EXPECT_EQ(RecentName(0), "f1.qzi");
    EXPECT_EQ(RecentName(19), "f2.qzi");
}

TEST_F(RecentFilesTest, LetterCaseMakesADifferentFile)
{
    AddToRecentFiles(SongPath("Song.qzi"));
    AddToRecentFiles(SongPath("song.qzi"));
    EXPECT_EQ(GetRecentFileCount(), 2);
}

TEST_F(RecentFilesTest, SettingTheListDropsEmptyAndSurplusEntries)
{
    std::vector<BPath> stored;
    // Of 25 entries the empty one at 3 is dropped, so s4 moves up to index 3; the remaining 24 are
    // cut to the limit.
    for (int32_t i = 0; i < 25; ++i)
        stored.push_back(i == 3 ? BPath() : SongPath("s" + std::to_string(i) + ".qzi"));
    SetRecentFiles(stored.data(), static_cast<int32_t>(stored.size()));
    EXPECT_EQ(GetRecentFileCount(), kMaxRecentFiles);
    EXPECT_EQ(RecentName(3), "s4.qzi");
    ClearProcessPaths();
    EXPECT_EQ(GetRecentFileCount(), 0);
}

} // namespace
