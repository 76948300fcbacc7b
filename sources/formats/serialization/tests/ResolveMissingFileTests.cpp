/*
 * Runs ResolveMissingFile over real files in a temporary folder and a table of recorded
 * replacements, one case for each way a lookup can end.
 */
#include "formats/serialization/ResolveMissingFile.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace resolve_missing_test {

TEST(ResolveMissingFile, AnExistingPathWinsThenAnExistingReplacement)
{
    testing_support::TempFolder folder;
    const auto make = [&](const char* name) {
        std::ofstream(folder.path() / name) << "x";
        return BPath::FromFileSystemPath(folder.path() / name);
    };
    // Builds a path in the same folder without creating the file, so only its existence sets it
    // apart from one built by make.
    const auto absent = [&](const char* name) { return BPath::FromFileSystemPath(folder.path() / name); };
    const BPath present = make("present.wav");
    const BPath replacement = make("replacement.wav");
    const BPath moved = absent("moved.wav");
    const BPath lost = absent("lost.wav");
    const BPath unchosen = absent("unchosen.wav");
    const BPath unknown = absent("unknown.wav");

    MissingFileTable table;
    const auto record = [&](const BPath& key, const BPath& to) {
        table.emplace(key, PathMapEntry(key)).first->second.resolvedPath = to;
    };
    record(present, replacement);  // recorded, but the file is there
    record(moved, replacement);
    // A recorded replacement must exist too: this one does not, so lost resolves to an empty path.
    record(lost, absent("gone-too.wav"));
    record(unchosen, BPath());

    struct Case {
        BPath path;
        BPath expected;
    };
    // Both present and moved have replacement.wav recorded, but only moved yields it, because
    // present.wav is still on disk.
    const Case cases[] = {
        {present, present}, {moved, replacement}, {lost, BPath()}, {unchosen, BPath()}, {unknown, BPath()},
        {BPath(), BPath()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResolveMissingFile(c.path, table), c.expected) << c.path.ToString();
}

} // namespace resolve_missing_test
