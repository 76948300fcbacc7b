#include "formats/files/BPathSet.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

TEST(BPathSet, KeepsOnePathPerNameSequenceInOrder)
{
    testing_support::TempFolder temp;
    std::filesystem::create_directories(temp.path() / "samples" / "drums");
    const char* files[] = {"samples/drums/kick.wav", "samples/snare.wav", "samples/Snare.wav", "hat.wav"};
    for (const char* file : files)
        temp.write(file, "RIFF");
    const auto on = [&](const std::string& relative, bool folder = false) {
        return BPath::FromFileSystemPath(temp.path() / relative, folder);
    };

    BPathSet set;
    for (const char* file : files)
        set.Insert(on(file));
    // The same files again, as freshly built paths whose hashes are not cached yet.
    for (const char* file : files)
        set.Insert(on(file));
    // The same names with the last one a folder: kinds take no part.
    set.Insert(on("hat.wav", true));
    set.Insert(on("samples/drums", true));
    set.Insert(BPath());
    set.Insert(BPath());

    const std::vector<BPath>& paths = set.GetPaths();
    ASSERT_EQ(paths.size(), 6u); // four files (letter case counts), one folder, the empty path
    EXPECT_TRUE(std::is_sorted(paths.begin(), paths.end()));
    EXPECT_TRUE(std::adjacent_find(paths.begin(), paths.end(), [](const BPath& a, const BPath& b) {
                    return !(a < b);
                }) == paths.end());
    for (const char* file : files) {
        const BPath wanted = on(file);
        EXPECT_EQ(std::count_if(paths.begin(), paths.end(), [&](const BPath& p) { return p == wanted; }), 1) << file;
        EXPECT_TRUE(std::any_of(paths.begin(), paths.end(), [&](const BPath& p) { return p.IsEqual(wanted, false); }))
            << file << " keeps the kinds it was inserted with";
    }
}
