/*
 * Packs temporary resource folders into container files and checks the report, the packed entries
 * and the lookup of resources across loose and packed folders. Each test builds its source on
 * disk, calls PackResourceContainer and reads the result back through the container reader, so
 * writing and reading are checked against each other. Passing an empty source path makes the
 * packer take the "Resources" folder beside the container, which is why most tests place the two
 * next to each other.
 */
#include "formats/files/BFolderIterator.h"
#include "formats/files/ResourceContainer.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

void writeFile(const fs::path& file, const std::string& bytes)
{
    fs::create_directories(file.parent_path());
    // The stream is a temporary that closes at the end of this statement, so the bytes are in the
    // file before a test packs it.
    std::ofstream(file, std::ios::binary) << bytes;
}

// Joins the container's path on disk with a path inside it. An empty inner name addresses the
// container's root folder itself. The check is an EXPECT because gtest's ASSERT macros cannot be
// used in a function that returns a value.
BPath containerFolder(const fs::path& container, const std::string& inner)
{
    BPath innerPath;
    innerPath.AddElement(resources::kRootFolder, kPathFolder);
    if (!inner.empty())
        innerPath.AddElement(inner, kPathFolder);
    BPath path;
    EXPECT_TRUE(path.MakeMonolithPath(BPath::FromFileSystemPath(container), innerPath));
    return path;
}

// The entries of a folder of the written container, read through the
// container reader, sorted (the source folder's listing order is the system's).
std::vector<std::string> listed(const fs::path& container, const std::string& inner)
{
    std::vector<std::string> names;
    BFolderIterator iterator;
    // A folder that does not open gives the same empty list as one without entries, so a case can
    // expect {} when nothing of that kind was packed.
    if (iterator.Start(containerFolder(container, inner)) == BFolderIterator::kOk)
        while (iterator.Next() == BFolderIterator::kOk)
            names.push_back(iterator.GetName());
    std::sort(names.begin(), names.end());
    return names;
}

// One row of the packing table. The expected entries must be written in sorted order, since they
// are compared with the sorted listing; "kick.PNG" precedes "kick.txt" because upper case sorts
// first.
struct PackCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files; // below "Resources"; a name ending in '/' is a folder
    std::string folder;                                   // the container folder to list
    std::vector<std::string> entries;
    int32_t unpacked;
    int32_t subfolders;
};

} // namespace

TEST(ResourceContainer, PacksEachKindAndCountsWhatItCannot)
{
    // A picture and its .txt property file are packed only as a pair; either one alone counts as 1
    // unpacked. The packed name of kick.png gets an upper-case extension. A hidden file is neither
    // packed nor counted, yet the hidden folder .git counts as a subfolder just as "old" does,
    // giving 2.
    const std::vector<PackCase> cases = {
        {"picture with its property file", {{"pictures/kick.png", "P"}, {"pictures/kick.txt", "T"}}, "pictures",
         {"kick.PNG", "kick.txt"}, 0, 0},
        {"picture alone", {{"pictures/kick.png", "P"}, {"scripts/a.txt", "s"}}, "pictures", {}, 1, 0},
        {"property file alone", {{"pictures/kick.txt", "T"}, {"scripts/a.txt", "s"}}, "pictures", {}, 1, 0},
        {"targa picture", {{"pictures/bg.TGA", "G"}, {"pictures/bg.txt", "T"}}, "pictures", {"bg.TGA", "bg.txt"}, 0, 0},
        {"script beside a stranger", {{"scripts/main.txt", "on init"}, {"scripts/readme.md", "#"}}, "scripts",
         {"main.txt"}, 1, 0},
        {"subfolder of scripts", {{"scripts/main.txt", "x"}, {"scripts/old/", ""}, {"scripts/.git/", ""}}, "scripts",
         {"main.txt"}, 0, 2},
        {"hidden file", {{"scripts/main.txt", "x"}, {"scripts/.DS_Store", "?"}}, "scripts", {"main.txt"}, 0, 0},
        {"impulse responses", {{"ir_samples/hall.wav", "RIFF"}, {"ir_samples/room.aiff", "FORM"}, {"ir_samples/x.mp3", "m"}},
         "ir_samples", {"hall.wav", "room.aiff"}, 1, 0},
        {"data and views", {{"data/table.qza", "d"}, {"performance_view/main.qczp", "v"}}, "data", {"table.qza"}, 0, 0},
        {"empty file", {{"data/empty.qza", ""}}, "data", {"empty.qza"}, 0, 0},
    };
    for (const PackCase& c : cases) {
        testing_support::TempFolder temp;
        const fs::path source = temp.path() / "Resources";
        for (const auto& [name, bytes] : c.files) {
            // The trailing slash is the only mark of a folder in the table; such a row creates an
            // empty folder and ignores its bytes.
            if (name.back() == '/')
                fs::create_directories(source / name);
            else
                writeFile(source / name, bytes);
        }
        const fs::path container = temp.path() / "Lib_RC.qzr";
        resources::PackReport report;
        // Success means that a container was written, even if some files were left out; those show
        // up only in the report.
        ASSERT_TRUE(resources::PackResourceContainer(container, fs::path(), report)) << c.name << report.Text();
        EXPECT_EQ(listed(container, c.folder), c.entries) << c.name;
        EXPECT_EQ(report.unpacked, c.unpacked) << c.name;
        EXPECT_EQ(report.subfolders, c.subfolders) << c.name;
        // Subfolders alone are no problem: the row with 2 subfolders and 0 unpacked files must
        // report none.
        EXPECT_EQ(report.HasProblem(), c.unpacked > 0) << c.name;
        // Both sides are booleans, so the sentence must be present for a count of 1 and absent in
        // the other rows.
        EXPECT_EQ(report.Text().find("Could not pack  1  files!") != std::string::npos, c.unpacked == 1) << c.name;
        EXPECT_EQ(report.Text().find("Caution: there were  2  subfolders!") != std::string::npos, c.subfolders == 2)
            << c.name;
    }
}

TEST(ResourceContainer, RefusesWhatItCannotWriteAndKeepsTheOldContainer)
{
    testing_support::TempFolder temp;
    const fs::path container = temp.path() / "Lib_RC.qzr";
    resources::PackReport report;
    // No source folder.
    EXPECT_FALSE(resources::PackResourceContainer(container, temp.path() / "Missing", report));
    EXPECT_FALSE(report.Written());
    EXPECT_FALSE(fs::exists(container));

    // A first container, then a source with nothing packable: the first stays.
    writeFile(temp.path() / "Resources/scripts/main.txt", "first");
    ASSERT_TRUE(resources::PackResourceContainer(container, fs::path(), report));
    const auto size = fs::file_size(container);
    fs::create_directories(temp.path() / "Empty/Resources/scripts");
    writeFile(temp.path() / "Empty/Resources/scripts/notes.doc", "?");
    EXPECT_FALSE(resources::PackResourceContainer(container, temp.path() / "Empty/Resources", report));
    EXPECT_TRUE(report.HasProblem());
    // An equal size stands for an untouched file: the refused run must not have replaced or
    // truncated the first container.
    EXPECT_EQ(fs::file_size(container), size);

    // An unreadable file is counted out; the rest is packed.
    if (::geteuid() != 0) {
        // Root can read a file whatever its permission bits say, so this case runs only for other
        // users.
        writeFile(temp.path() / "Resources/scripts/locked.txt", "x");
        fs::permissions(temp.path() / "Resources/scripts/locked.txt", fs::perms::none);
        ASSERT_TRUE(resources::PackResourceContainer(container, fs::path(), report)) << report.Text();
        // The report object has already been through three calls, so a count of 1 also shows that
        // earlier results are not added up.
        EXPECT_EQ(report.unpacked, 1);
        EXPECT_EQ(listed(container, "scripts"), std::vector<std::string>{"main.txt"});
        fs::permissions(temp.path() / "Resources/scripts/locked.txt", fs::perms::owner_all);
    }
}

TEST(ResourceContainer, FindsResourcesLooseAndPacked)
{
    testing_support::TempFolder temp;
    writeFile(temp.path() / "Packed/Resources/pictures/intro.txt", "props");
    writeFile(temp.path() / "Packed/Resources/pictures/intro.tga", "targa");
    writeFile(temp.path() / "Packed/Resources/scripts/main.txt", "on init end on");
    const fs::path container = temp.path() / "Lib_RC.qzr";
    resources::PackReport report;
    ASSERT_TRUE(resources::PackResourceContainer(container, temp.path() / "Packed/Resources", report));
    writeFile(temp.path() / "Loose/Resources/pictures/intro.png", "png");

    // Folders are searched in this order. The empty path in front shows that such an entry is
    // passed over and does not end the search.
    const std::vector<BPath> folders = {BPath(), BPath::FromFileSystemPath(temp.path() / "Loose/Resources", true),
                                        containerFolder(container, "")};
    // The loose PNG comes first; the packed script is read from the container.
    const BPath picture = resources::FindResourceFile(folders, "intro", resources::kPicture);
    EXPECT_EQ(resources::ReadFileToString(picture), "png");
    EXPECT_EQ(resources::ReadFileToString(resources::FindResourceFile(folders, "main", resources::kScript)),
              "on init end on");
    // The extension in the wanted name need not match the file's: "main.TXT" finds main.txt, and
    // below, with the container as the only folder, "intro.png" finds the packed intro.tga.
    EXPECT_EQ(resources::ReadFileToString(resources::FindResourceFile(folders, "main.TXT", resources::kScript)),
              "on init end on");
    EXPECT_EQ(resources::ReadFileToString(resources::FindResourceFile({containerFolder(container, "")}, "intro.png",
                                                                      resources::kPicture)),
              "targa");
    EXPECT_TRUE(resources::FindResourceFile(folders, "missing", resources::kScript).IsEmpty());
    // A script named "main" exists, so it is the kind passed here that makes the lookup return the
    // empty path.
    EXPECT_TRUE(resources::FindResourceFile(folders, "main", 6).IsEmpty());
    // Reading an empty path gives an empty string, so the result of a failed lookup can be handed
    // straight to the reader.
    EXPECT_EQ(resources::ReadFileToString(BPath()), "");
}
