// The stand-in desktop search: a bounded walk that finds files by exact name,
// never follows links or enters hidden folders, and gives its rows as the
// "file:" URLs the missing-samples search reads back into paths.

#include "formats/files/DesktopSearchQuery.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

void put(const testing_support::TempFolder& folder, const std::string& relative)
{
    fs::create_directories((folder.path() / relative).parent_path());
    folder.write(relative, "x");
}

std::vector<std::string> resultTexts(const DesktopSearchQuery& query)
{
    std::vector<std::string> texts;
    for (int32_t row = 0; row < query.GetResultCount(); ++row) {
        fs::path path;
        EXPECT_TRUE(query.GetResultPath(row).ToFileSystemPath(path)) << row;
        texts.push_back(path.string());
    }
    std::sort(texts.begin(), texts.end());
    return texts;
}

TEST(DesktopSearchQuery, FindsTheNameBelowEveryRootButNotInHiddenFoldersOrThroughLinks)
{
    testing_support::TempFolder home;
    testing_support::TempFolder library;
    put(home, "Music/Drums/kick.wav");
    put(home, "Music/Drums/Kick.wav"); // another name
    put(home, ".cache/kick.wav");
    std::string deep = "d";
    for (int level = 1; level < DesktopSearchQuery::kMaxDepth + 2; ++level)
        deep += "/d";
    put(home, deep + "/kick.wav");
    put(library, "Samples/kick.wav");
    fs::create_directory_symlink(home.path(), home.path() / "Music" / "loop");
    fs::create_symlink(home.path() / "Music/Drums/kick.wav", home.path() / "Music/linked-kick.wav");

    DesktopSearchQuery query({home.path().string(), library.path().string()});
    ASSERT_TRUE(query.IsAvailable());
    EXPECT_EQ(query.GetResultCount(), 0) << "no query yet";
    ASSERT_TRUE(query.Run("kick.wav"));
    std::vector<std::string> expected{(home.path() / "Music/Drums/kick.wav").string(),
                                      (library.path() / "Samples/kick.wav").string()};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(resultTexts(query), expected);
    EXPECT_EQ(query.Rows().front().rfind("file:", 0), 0u);
    EXPECT_FALSE(query.Run("a/kick.wav")) << "a name, not a path";
}

TEST(DesktopSearchQuery, RowsBecomePathsOnlyForFileUrlsInRange)
{
    testing_support::TempFolder home;
    DesktopSearchQuery query({home.path().string()});
    ASSERT_TRUE(query.Run("none.wav"));
    query.Rows() = {"file:home/u/a b.wav", "http://example.org/a.wav", "file:tmp/%20.wav"};
    const struct {
        int32_t row;
        const char* path;
    } cases[] = {{0, "/home/u/a b.wav"}, {1, ""}, {2, "/tmp/%20.wav"}, {3, ""}, {-1, ""}};
    for (const auto& c : cases) {
        fs::path path;
        query.GetResultPath(c.row).ToFileSystemPath(path);
        EXPECT_EQ(path.string(), c.path) << c.row;
    }

    DesktopSearchQuery nowhere({(home.path() / "missing").string()});
    EXPECT_FALSE(nowhere.IsAvailable());
    EXPECT_FALSE(nowhere.Run("a.wav"));
    EXPECT_EQ(nowhere.GetResultCount(), 0);
    EXPECT_TRUE(nowhere.GetResultPath(0).IsEmpty());
}

} // namespace
