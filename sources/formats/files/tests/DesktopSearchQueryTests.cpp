// The stand-in desktop search: a bounded walk that finds files by exact name,
// never follows links or enters hidden folders, and gives its rows as the
// "file:" URLs the missing-samples search reads back into paths.

#include "formats/files/DesktopSearchQuery.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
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

// Names as users give them: the row carries the path unescaped and reads back
// to the same file, whatever spaces, letters beyond ASCII or "%" it holds.
TEST(DesktopSearchQuery, NamesWithSpacesLettersBeyondAsciiAndPercentRoundTripThroughTheirRows)
{
    testing_support::TempFolder home;
    const char* const names[] = {"kick drum.wav", "Flügel C4 ♯.wav", "50% mix.wav", "%20.wav", "ä %c3%a4 b.aif"};
    for (const char* name : names)
        put(home, std::string("Ordner mit Ümlaut/100% dry/") + name);
    DesktopSearchQuery query({home.path().string()});
    for (const char* name : names) {
        ASSERT_TRUE(query.Run(name)) << name;
        const fs::path expected = home.path() / "Ordner mit Ümlaut" / "100% dry" / name;
        EXPECT_EQ(resultTexts(query), std::vector<std::string>{expected.string()}) << name;
        ASSERT_EQ(query.Rows().size(), 1u) << name;
        EXPECT_EQ(query.Rows().front(), "file:" + expected.string().substr(1)) << "no escapes written";
        const BPath found = query.GetResultPath(0);
        EXPECT_TRUE(found.IsAbsolute()) << name;
        EXPECT_EQ(found.ToString(), BPath::FromFileSystemPath(expected).ToString()) << name;
    }
}

// A library folder inside the home, and a root that is a link to another, give
// each file one row, and a library deep in the home is walked as deep as any
// root; a cancel already set walks nothing.
TEST(DesktopSearchQuery, EveryFolderIsWalkedOnceAndACancelEndsTheWalk)
{
    testing_support::TempFolder home;
    put(home, "Libraries/Strings/Samples/viola.wav");
    testing_support::TempFolder elsewhere;
    fs::create_directory_symlink(home.path() / "Libraries", elsewhere.path() / "linked");
    DesktopSearchQuery query({home.path().string(), (home.path() / "Libraries").string(),
                              (elsewhere.path() / "linked").string()});
    ASSERT_TRUE(query.Run("viola.wav"));
    EXPECT_EQ(resultTexts(query),
              std::vector<std::string>{(home.path() / "Libraries/Strings/Samples/viola.wav").string()});

    // A library at the deepest level the home's walk enters is still walked to its full depth.
    std::string deep = "d";
    for (int level = 1; level < DesktopSearchQuery::kMaxDepth - 1; ++level)
        deep += "/d";
    put(home, deep + "/Lib/Samples/cello.wav");
    DesktopSearchQuery deepLibrary({home.path().string(), (home.path() / deep / "Lib").string()});
    ASSERT_TRUE(deepLibrary.Run("cello.wav"));
    EXPECT_EQ(resultTexts(deepLibrary),
              std::vector<std::string>{(home.path() / deep / "Lib/Samples/cello.wav").string()});

    const std::atomic<bool> cancel{true};
    ASSERT_TRUE(query.Run("viola.wav", &cancel));
    EXPECT_EQ(query.GetResultCount(), 0);
}

TEST(DesktopSearchQuery, RowsBecomePathsOnlyForFileUrlsInRange)
{
    testing_support::TempFolder home;
    DesktopSearchQuery query({home.path().string()});
    ASSERT_TRUE(query.Run("none.wav"));
    query.Rows() = {"file:home/u/a b.wav", "http://example.org/a.wav", "file:tmp/%20.wav", "file:C:/S/a b.wav"};
    // The rows of this system's own search are absolute paths: a load must not
    // resolve them against the instrument's folder.
    const struct {
        int32_t row;
        const char* path;
        bool absolute;
    } cases[] = {{0, "/home/u/a b.wav", true}, {1, "", false}, {2, "/tmp/%20.wav", true}, {4, "", false}, {-1, "", false}};
    for (const auto& c : cases) {
        const BPath found = query.GetResultPath(c.row);
        EXPECT_EQ(found.ToString(), c.path) << c.row;
        EXPECT_EQ(found.IsAbsolute(), c.absolute) << c.row;
    }
    // Another system's drive form names the drive's path.
    EXPECT_EQ(query.GetResultPath(3).ToString(BPath::kStyleWindows), "C:\\S\\a b.wav");

    DesktopSearchQuery nowhere({(home.path() / "missing").string()});
    EXPECT_FALSE(nowhere.IsAvailable());
    EXPECT_FALSE(nowhere.Run("a.wav"));
    EXPECT_EQ(nowhere.GetResultCount(), 0);
    EXPECT_TRUE(nowhere.GetResultPath(0).IsEmpty());
}

} // namespace
