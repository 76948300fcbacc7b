/*
 * Walks real temporary folder trees with FolderIterator and compares what next() returns with
 * lists written out in the tests. The fixture builds one small tree before each of its tests;
 * walk() drains an iterator into names relative to the temp folder, and sortedWalk() sorts them so
 * that a comparison does not depend on the order in which the system lists a folder. Further tests
 * add links, a link cycle or a very deep chain of folders to that tree. The last test has a temp
 * folder of its own and checks how FilePath treats "<" in a name.
 */
#include "gp/FilePath.h"
#include "gp/FileType.h"
#include "gp/FolderIterator.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using OV::GP::FileKind;
using OV::GP::FilePath;
using OV::GP::FileType;
using OV::GP::FolderIterator;

namespace fs = std::filesystem;

namespace {

class FolderIteratorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The filters and the types of returned files come from this table, so it is filled before
        // any test asks for one.
        OV::GP::initFileTypeTable();
        temp.write("a.wav", "");
        temp.write("b.txt", "");
        temp.write("noext", "");
        // Matches the WAV filter by its ending, so it would show up in the expected lists if
        // hidden files were returned.
        temp.write(".hidden.wav", "");
        fs::create_directories(temp.path() / "sub" / "deeper");
        temp.write("sub/c.wav", "");
        temp.write("sub/d.aif", "");
        // The upper-case ending shows that a type is found whatever the letter case.
        temp.write("sub/deeper/e.WAV", "");
        fs::create_directory(temp.path() / ".secret");
        temp.write(".secret/f.wav", "");
        // A folder without a dot of its own, below a hidden one: it would be listed if the walk
        // merely left out .secret but still entered it.
        fs::create_directory(temp.path() / ".secret" / "inner");
    }

    FilePath root() const { return FilePath(temp.folderText()); }

    // Returned paths relative to the temp folder, folders with their trailing "/".
    template <class Filter>
    std::vector<std::string> walk(int32_t mode, Filter filter, const FilePath& folder)
    {
        // Names are kept in the order of the walk, since one test compares positions. The mode and
        // filter go to the iterator unchanged; Filter is a template parameter because both
        // FileType and FileKind results are passed.
        std::vector<std::string> names;
        FolderIterator iterator(mode, filter, folder);
        FilePath entry;
        while (iterator.next(entry)) {
            const std::string text = entry.fullPath();
            // rfind() with start 0 can only match at the very beginning, so 0 means that the path
            // starts with the temp folder. The substr() below relies on this; the folder text ends
            // in "/", so "a.wav" is left and not "/a.wav".
            EXPECT_EQ(text.rfind(temp.folderText(), 0), 0u) << text;
            names.push_back(text.substr(temp.folderText().size()));
        }
        // A further call after the end must fail again, and the entry must not keep the last path
        // found.
        EXPECT_FALSE(iterator.next(entry)); // stays at the end
        EXPECT_TRUE(entry.isEmpty());
        return names;
    }

    // Always starts at the root of the temp folder; tests that start elsewhere call walk() and
    // sort for themselves where more than one name is expected.
    template <class Filter>
    std::vector<std::string> sortedWalk(int32_t mode, Filter filter)
    {
        auto names = walk(mode, filter, root());
        std::sort(names.begin(), names.end());
        return names;
    }

    testing_support::TempFolder temp;
};

using Names = std::vector<std::string>;

TEST_F(FolderIteratorTest, RecursiveWalkSkipsHiddenEntries)
{
    // The kUnknown type lets every visible entry through, files and folders alike.
    const auto all = walk(FolderIterator::kRecursive, FileType::get(FileType::kUnknown), root());
    Names sorted = all;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (Names{"a.wav", "b.txt", "noext", "sub/", "sub/c.wav", "sub/d.aif", "sub/deeper/",
                             "sub/deeper/e.WAV"}));
    // A folder comes before its contents.
    const auto position = [&](const std::string& name) { return std::find(all.begin(), all.end(), name) - all.begin(); };
    // A name not found would get the position all.size(); the comparison of the whole list above
    // reports that case.
    EXPECT_LT(position("sub/"), position("sub/c.wav"));
    EXPECT_LT(position("sub/deeper/"), position("sub/deeper/e.WAV"));

    // Without kRecursive only the start folder is searched: "sub/" is returned as an entry but not
    // entered.
    EXPECT_EQ(sortedWalk(0, FileType::get(FileType::kUnknown)), (Names{"a.wav", "b.txt", "noext", "sub/"}));
}

TEST_F(FolderIteratorTest, FiltersByTypeKindOrFolder)
{
    EXPECT_EQ(sortedWalk(FolderIterator::kRecursive, FileType::get(FileType::kDirectory)),
              (Names{"sub/", "sub/deeper/"}));
    // The filter decides what is returned, not what is entered: "sub/" is no WAV file, yet the
    // files below it are found.
    EXPECT_EQ(sortedWalk(FolderIterator::kRecursive, FileType::get(FileType::kWav)),
              (Names{"a.wav", "sub/c.wav", "sub/deeper/e.WAV"}));
    EXPECT_EQ(sortedWalk(FolderIterator::kRecursive, FileKind::get(FileKind::kAudio)),
              (Names{"a.wav", "sub/c.wav", "sub/d.aif", "sub/deeper/e.WAV"}));
    // Despite its name, kAllFiles returns folders too.
    EXPECT_EQ(sortedWalk(0, FileKind::get(FileKind::kAllFiles)), (Names{"a.wav", "b.txt", "noext", "sub/"}));

    // Returned files carry their types.
    FolderIterator iterator(0, FileType::get(FileType::kWav), root());
    FilePath entry;
    // a.wav is the only visible WAV file directly in the root, so the first entry is known
    // whatever the listing order.
    ASSERT_TRUE(iterator.next(entry));
    EXPECT_EQ(entry.fileType(), FileType::get(FileType::kWav));
    EXPECT_EQ(entry.kind(), FilePath::kFile);
}

TEST_F(FolderIteratorTest, MissingFolderEndsAtOnce)
{
    // A missing start folder is no error on construction; the first next() simply reports the end.
    FolderIterator iterator(FolderIterator::kRecursive, FileType::get(FileType::kUnknown),
                            FilePath(temp.file("missing") + "/"));
    FilePath entry;
    EXPECT_FALSE(iterator.next(entry));

    // Drive letters never exist here, whatever the current folder holds.
    std::filesystem::create_directory(temp.path() / "C:");
    temp.write("C:/x.wav", "");
    const fs::path before = fs::current_path();
    // With the temp folder as current folder, "C:/" read as a relative path would lead to the real
    // folder "C:" and find x.wav. The walk must stay empty all the same.
    fs::current_path(temp.path());
    FolderIterator onDrive(0, FileType::get(FileType::kUnknown), FilePath("C:/"));
    EXPECT_FALSE(onDrive.next(entry));
    // The current folder belongs to the whole process, so it is put back for later tests. The
    // check above is an EXPECT, which does not leave the function before this line.
    fs::current_path(before);
}

TEST_F(FolderIteratorTest, ShortcutsStandForTheirTargets)
{
    fs::create_directory(temp.path() / "links");
    fs::create_symlink(temp.path() / "sub" / "c.wav", temp.path() / "links" / "to-wav.lnk");
    // The upper-case ending must count as a shortcut too.
    fs::create_symlink(temp.path() / "b.txt", temp.path() / "links" / "to-text.LNK");
    fs::create_directory_symlink(temp.path() / "sub", temp.path() / "links" / "to-folder.lnk");
    fs::create_symlink(temp.path() / "gone.wav", temp.path() / "links" / "dangling.lnk");
    // A plain file that only has the ending. When shortcuts are resolved it has no target and is
    // left out, as is the dangling link.
    temp.write("links/not-a-link.lnk", "bytes");
    const FilePath links(temp.file("links") + "/");
    const int32_t resolving = FolderIterator::kResolveShortcuts | FolderIterator::kQuiet | FolderIterator::kRecursive;

    auto wavs = walk(resolving, FileType::get(FileType::kWav), links);
    // The target is returned, not the link. It lies outside the start folder, so its name begins
    // with "sub/" and not with "links/".
    EXPECT_EQ(wavs, (Names{"sub/c.wav"}));
    auto folders = walk(resolving, FileType::get(FileType::kDirectory), links);
    EXPECT_EQ(folders, (Names{"sub/"}));
    auto all = walk(resolving, FileType::get(FileType::kUnknown), links);
    std::sort(all.begin(), all.end());
    // Five entries give three results: two file targets and one folder target. sub/d.aif is
    // missing from them because "sub/" is not searched, even with kRecursive.
    EXPECT_EQ(all, (Names{"b.txt", "sub/", "sub/c.wav"})); // targets are never entered

    // The target remembers the link it was reached through.
    FolderIterator iterator(resolving, FileType::get(FileType::kWav), links);
    FilePath entry;
    ASSERT_TRUE(iterator.next(entry));
    // The pointer is used on the next line, so a null one has to stop the test here.
    ASSERT_NE(entry.shortcut(), nullptr);
    EXPECT_EQ(entry.shortcut()->fullPath(), temp.file("links") + "/to-wav.lnk");

    // Without resolving, links are entries of their own; linked folders are not entered.
    auto plain = walk(FolderIterator::kRecursive, FileType::get(FileType::kUnknown), links);
    std::sort(plain.begin(), plain.end());
    // A link to a folder still counts as a folder and gets the trailing "/"; the dangling link is
    // listed like a file.
    EXPECT_EQ(plain, (Names{"links/dangling.lnk", "links/not-a-link.lnk", "links/to-folder.lnk/", "links/to-text.LNK",
                            "links/to-wav.lnk"}));
}

TEST_F(FolderIteratorTest, LinkCyclesEndTheWalk)
{
    // sub/loop leads back to the folder above it. If it were entered, names such as
    // "sub/loop/sub/" would follow; it is returned once as a folder instead.
    fs::create_directory_symlink(temp.path(), temp.path() / "sub" / "loop");
    const auto folders = sortedWalk(FolderIterator::kRecursive, FileType::get(FileType::kDirectory));
    EXPECT_EQ(folders, (Names{"sub/", "sub/deeper/", "sub/loop/"}));
}

TEST_F(FolderIteratorTest, WalksAtMostOneHundredLevels)
{
    // d0 below the start, d1 below d0, ... d104.
    fs::path level = temp.path() / "deep";
    fs::create_directory(level);
    // This makes 105 nested folders, more than the walk enters, so it has to stop at its limit and
    // not because the folders run out.
    for (int i = 0; i <= 104; ++i) {
        level /= "d" + std::to_string(i);
        fs::create_directory(level);
        // write() takes a path relative to the temp folder, so the leading folder text is cut off.
        temp.write((level / "in.wav").string().substr(temp.folderText().size()), "");
    }
    const FilePath deep(temp.file("deep") + "/");
    FolderIterator iterator(FolderIterator::kRecursive, FileType::get(FileType::kUnknown), deep);
    FilePath entry;
    int folders = 0;
    int files = 0;
    int32_t deepest = 0;
    bool sawLevel98File = false;
    bool sawLevel99File = false;
    while (iterator.next(entry)) {
        deepest = std::max(deepest, iterator.depth());
        if (entry.kind() == FilePath::kFolder) {
            ++folders;
        } else {
            ++files;
            sawLevel98File |= entry.fullPath().find("/d98/in.wav") != std::string::npos;
            sawLevel99File |= entry.fullPath().find("/d99/in.wav") != std::string::npos;
        }
    }
    // The start and 99 levels below it are searched: d0 to d99 are returned, and
    // the files of the folders searched (d0 to d98); d99 itself is not entered.
    EXPECT_EQ(deepest, FolderIterator::kMaxLevels - 1);
    // Each folder searched returns exactly one folder. The start and d0 to d98 are 100 searched
    // folders; all but the start also hold an in.wav, which gives 99 files.
    EXPECT_EQ(folders, 100);
    EXPECT_EQ(files, 99);
    EXPECT_TRUE(sawLevel98File);
    EXPECT_FALSE(sawLevel99File);
}

} // namespace

namespace {

// A 16-bit mono WAV file of four samples.
std::string smallWave()
{
    // Little-endian bytes, lowest first. The brace list builds a string of exactly four
    // characters, so zero bytes are kept and do not end it.
    const auto u32 = [](uint32_t v) {
        return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
    };
    const auto u16 = [](uint16_t v) { return std::string{static_cast<char>(v), static_cast<char>(v >> 8)}; };
    // 0xFC18 is -1000 as a signed 16-bit value, so the samples are 0, 1000, -1000 and 0, eight
    // bytes in all.
    const std::string samples = u16(0) + u16(1000) + u16(0xFC18) + u16(0);
    // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8
    // for the data header make 36, plus 8 sample bytes is 44. The byte rate is 44100 frames of 2
    // bytes, 88200.
    return "RIFF" + u32(36 + static_cast<uint32_t>(samples.size())) + "WAVE" + "fmt " + u32(16) + u16(1) + u16(1) +
           u32(44100) + u32(88200) + u16(2) + u16(16) + "data" + u32(static_cast<uint32_t>(samples.size())) + samples;
}

} // namespace

TEST(FolderIteratorNames, LessThanSignsInFileNamesAreTheFiles)
{
    OV::GP::initFileTypeTable();
    testing_support::TempFolder temp;
    temp.write("a<b.wav", smallWave());
    temp.write("<x.wav", smallWave());
    // Exists so that a path can name an item inside it further down; the WAV filter keeps it out
    // of the walk.
    temp.write("kit.mono", "not a container");
    FolderIterator iterator(0, FileType::get(FileType::kWav), FilePath(temp.folderText()));
    Names found;
    FilePath entry;
    while (iterator.next(entry)) {
        SCOPED_TRACE(entry.text());
        // The "<" belongs to the name here, so nothing may be split off as an item. Reading "RIFF"
        // through fullPath() then proves that the path opens the real file.
        EXPECT_TRUE(entry.subPath().empty());
        EXPECT_TRUE(entry.exists());
        std::ifstream in(entry.fullPath(), std::ios::binary);
        std::string head(4, '\0');
        EXPECT_TRUE(in.read(head.data(), 4));
        EXPECT_EQ(head, "RIFF");
        found.push_back(entry.getFileName());
    }
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (Names{"<x.wav", "a<b.wav"}));

    // Only where the whole text is no file does the "<" begin an item inside one.
    const FilePath file(temp.folderText() + "a<b.wav");
    EXPECT_EQ(file.fullPath(), temp.folderText() + "a<b.wav");
    EXPECT_EQ(file.extension(), ".wav");
    const FilePath item(temp.folderText() + "kit.mono<Kick.wav");
    EXPECT_EQ(item.fullPath(), temp.folderText() + "kit.mono");
    EXPECT_EQ(item.subPath(), "<Kick.wav");
    // Neither the whole text nor gone.mono is a file. The text is still split at the "<", so the
    // split does not need the container to exist.
    const FilePath missing(temp.folderText() + "gone.mono<Kick.wav");
    EXPECT_EQ(missing.fullPath(), temp.folderText() + "gone.mono");
    EXPECT_EQ(missing.subPath(), "<Kick.wav");
}
