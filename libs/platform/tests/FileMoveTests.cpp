// Moves that never replace: a file or folder at the new name stays as it was.

#include "platform/FileMove.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string Contents(const fs::path& file)
{
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(FileMove, ANameTakenByAFileOrAFolderIsNeverReplaced)
{
    testing_support::TempFolder temp;
    const fs::path root = temp.path();
    { std::ofstream(root / "a") << "a"; }
    { std::ofstream(root / "b") << "b"; }
    fs::create_directory(root / "full");
    fs::create_directory(root / "empty");
    { std::ofstream(root / "full" / "inside") << "inside"; }

    EXPECT_FALSE(platform::moveEntry((root / "a").string(), (root / "b").string(), true));
    EXPECT_EQ(Contents(root / "a"), "a");
    EXPECT_EQ(Contents(root / "b"), "b");
    // A plain rename would put the folder in the empty one's place.
    EXPECT_FALSE(platform::moveEntry((root / "full").string(), (root / "empty").string(), true));
    EXPECT_EQ(Contents(root / "full" / "inside"), "inside");
    EXPECT_TRUE(fs::is_empty(root / "empty"));

    EXPECT_TRUE(platform::moveEntry((root / "full").string(), (root / "moved").string(), false));
    EXPECT_EQ(Contents(root / "moved" / "inside"), "inside");
    EXPECT_FALSE(fs::exists(root / "full"));
}

} // namespace
