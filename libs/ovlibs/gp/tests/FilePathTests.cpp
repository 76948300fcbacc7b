/*
 * Pins down how one path text splits into drive, directory, name, extension and sub-path, and how
 * setters, type lookup, parents, comparison, copies and wide texts work on those parts. A table
 * drives the splitting test; the other tests mostly build a path and change it step by step, so
 * their checks depend on the state left by earlier calls. Expected file types are compared as
 * pointers obtained from the type table, which the fixture sets up before each test.
 */
#include "gp/FilePath.h"
#include "gp/FileType.h"
#include "gp/KnownFolders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using OV::GP::FilePath;
using OV::GP::FileType;

namespace {

class FilePathTest : public ::testing::Test {
protected:
    void SetUp() override { OV::GP::initFileTypeTable(); }
};

// One text and the parts it must split into. fullPath leaves the sub-path out, so
// "/lib/data.ovcnt<sounds" expects "/lib/data.ovcnt" there and "<sounds" in subPath.
struct ParseCase {
    const char* text;
    const char* fullPath;
    const char* drive;
    const char* directory;
    const char* name;
    const char* extension;
    const char* subPath;
    // 0 is empty, 1 a file, 2 a folder and 3 a bare root such as "E:" or "//server/share".
    int32_t kind;
    // Having a drive does not make a path absolute: "C:Kick.wav" is relative because no separator
    // follows the drive. Bare roots and empty paths count as not relative.
    bool relative;
};

// The closing separator decides between root and folder: "//server/share" is kind 3 with an empty
// directory, while "//server/share/" is kind 2 with directory "/". For "//" texts the drive takes
// the server and, if present, the share.
const std::vector<ParseCase> kParseCases = {
    // text, full path, drive, directory, name, extension, sub-path, kind, relative
    {"/Samples/Kick.wav", "/Samples/Kick.wav", "", "/Samples/", "Kick", ".wav", "", 1, false},
    {"C:/Samples/Kick.wav", "C:/Samples/Kick.wav", "C:", "/Samples/", "Kick", ".wav", "", 1, false},
    {"Kick.wav", "Kick.wav", "", "", "Kick", ".wav", "", 1, true},
    {"a/Kick.wav", "a/Kick.wav", "", "a/", "Kick", ".wav", "", 1, true},
    {"C:Kick.wav", "C:Kick.wav", "C:", "", "Kick", ".wav", "", 1, true},
    {"/Samples/", "/Samples/", "", "/Samples/", "", "", "", 2, false},
    {"C:/Samples/", "C:/Samples/", "C:", "/Samples/", "", "", "", 2, false},
    {"/", "/", "", "/", "", "", "", 2, false},
    {"C:/", "C:/", "C:", "/", "", "", "", 2, false},
    {"E:", "E:", "E:", "", "", "", "", 3, false},
    {"//server/share/dir/a.txt", "//server/share/dir/a.txt", "//server/share", "/dir/", "a", ".txt", "", 1, false},
    {"//server/share", "//server/share", "//server/share", "", "", "", "", 3, false},
    {"//server", "//server", "//server", "", "", "", "", 3, false},
    {"//server/share/", "//server/share/", "//server/share", "/", "", "", "", 2, false},
    // Container sub-paths start at the first "<" after the last separator.
    {"/lib/data.ovcnt<sounds", "/lib/data.ovcnt", "", "/lib/", "data", ".ovcnt", "<sounds", 1, false},
    {"/lib/data.ovcnt<a<b", "/lib/data.ovcnt", "", "/lib/", "data", ".ovcnt", "<a<b", 1, false},
    {"/lib/x<y/z", "/lib/x<y/z", "", "/lib/x<y/", "z", "", "", 1, false},
    {"/lib/<item", "/lib/", "", "/lib/", "", "", "", 2, false},
    {"<item", "", "", "", "", "", "", 0, false},
    // A leading dot does not start an extension; the last dot does.
    {"/a/.cfg", "/a/.cfg", "", "/a/", ".cfg", "", "", 1, false},
    {"/a/archive.tar.gz", "/a/archive.tar.gz", "", "/a/", "archive.tar", ".gz", "", 1, false},
    {"/a/b.c/d", "/a/b.c/d", "", "/a/b.c/", "d", "", "", 1, false},
    // A backslash is an ordinary name character.
    {"C:\\Samples\\Kick.wav", "C:\\Samples\\Kick.wav", "C:", "", "\\Samples\\Kick", ".wav", "", 1, true},
    {"/a\\b/c.wav", "/a\\b/c.wav", "", "/a\\b/", "c", ".wav", "", 1, false},
    {"/S\xC3\xA4mples/K\xC3\xAF\x63k \xE2\x99\xAA.wav", "/S\xC3\xA4mples/K\xC3\xAF\x63k \xE2\x99\xAA.wav", "",
     "/S\xC3\xA4mples/", "K\xC3\xAF\x63k \xE2\x99\xAA", ".wav", "", 1, false},
    {"", "", "", "", "", "", "", 0, false},
};

TEST_F(FilePathTest, ParsesTextsIntoParts)
{
    for (const ParseCase& c : kParseCases) {
        SCOPED_TRACE(c.text);
        const FilePath path(c.text);
        EXPECT_EQ(path.fullPath(), c.fullPath);
        EXPECT_EQ(path.drive(), c.drive);
        EXPECT_EQ(path.directory(), c.directory);
        EXPECT_EQ(path.name(), c.name);
        EXPECT_EQ(path.extension(), c.extension);
        EXPECT_EQ(path.subPath(), c.subPath);
        EXPECT_EQ(path.kind(), c.kind);
        EXPECT_EQ(path.isRelative(), c.relative);
        // Folders and roots carry their table types; the parser leaves files untyped.
        const FileType* expectedType = c.kind == 2   ? FileType::get(FileType::kDirectory)
                                       : c.kind == 3 ? FileType::get(FileType::kVolume)
                                                     : nullptr;
        EXPECT_EQ(path.fileType(), expectedType);
        // Every text the parser splits is well-formed.
        FilePath checked;
        EXPECT_TRUE(checked.setPathChecked(c.text));
        // text() includes the sub-path, so this also compares what fullPath() leaves out.
        EXPECT_EQ(checked.text(), path.text());
    }
}

TEST_F(FilePathTest, SettersRebuildTheTextAndDropTheSubPath)
{
    FilePath path("/a/b.wav");
    // The dot is optional: "qzi" gives ".qzi", and ".wav" below does not get a second dot. An
    // empty extension removes the dot as well.
    path.setExtension("qzi");
    EXPECT_EQ(path.fullPath(), "/a/b.qzi");
    path.setExtension(".wav", true);
    EXPECT_EQ(path.fullPath(), "/a/b.wav");
    path.setExtension("");
    EXPECT_EQ(path.fullPath(), "/a/b");
    EXPECT_EQ(path.extension(), "");

    path.setPath("/a/b.wav");
    // Without the flag only the name part changes and ".wav" stays. With true the argument is the
    // whole file name, so "c" also drops the extension.
    path.setFileName("c");
    EXPECT_EQ(path.fullPath(), "/a/c.wav");
    path.setFileName("c", true);
    EXPECT_EQ(path.fullPath(), "/a/c");

    FilePath item("/lib/pack.ovcnt<kick");
    ASSERT_EQ(item.subPath(), "<kick");
    item.setFileName("other");
    // Compared through text(), since fullPath() would hide a sub-path that had survived.
    EXPECT_EQ(item.text(), "/lib/other.ovcnt");

    // A file stays a file when its folder changes; an empty path becomes a folder.
    FilePath file("C:/a/b.wav");
    // With true the drive comes from the new folder, so C: becomes D:. With false, as below, the
    // old drive is kept and only the directory changes. A missing closing separator is added, and
    // an existing one is not doubled.
    file.setFolderPath("D:/x/y", true);
    EXPECT_EQ(file.fullPath(), "D:/x/y/b.wav");
    EXPECT_EQ(file.kind(), FilePath::kFile);
    file.setPath("C:/a/b.wav");
    file.setFolderPath("/x/y", false);
    EXPECT_EQ(file.fullPath(), "C:/x/y/b.wav");
    file.setPath("/a/b.wav");
    file.setFolderPath("/x/y/", true);
    EXPECT_EQ(file.fullPath(), "/x/y/b.wav");
    FilePath folder;
    folder.setFolderPath("D:/x", true);
    EXPECT_EQ(folder.fullPath(), "D:/x/");
    EXPECT_EQ(folder.kind(), FilePath::kFolder);

    // A folder that becomes a file loses the folder type.
    folder.setFileName("n.wav", true);
    EXPECT_EQ(folder.kind(), FilePath::kFile);
    EXPECT_EQ(folder.fileType(), nullptr);
    EXPECT_EQ(folder.fullPath(), "D:/x/n.wav");

    FilePath appended("/a/b.wav");
    // With false the text is joined by a dot, giving ".wav.part"; with true it is glued directly
    // to the end, giving ".part2".
    appended.appendToFileName("part", false);
    EXPECT_EQ(appended.fullPath(), "/a/b.wav.part");
    appended.appendToFileName("2", true);
    EXPECT_EQ(appended.fullPath(), "/a/b.wav.part2");

    FilePath documents;
    documents.setFolderPath("/home/u/Documents", true);
    // The true flag puts the maker folder in front of the given folders. With false and an empty
    // text nothing is added, not even a separator.
    documents.appendFolders(true, "Sub");
    EXPECT_EQ(documents.fullPath(), "/home/u/Documents/" + OV::GP::makerFolderName() + "/Sub/");
    documents.appendFolders(false, "");
    EXPECT_EQ(documents.fullPath(), "/home/u/Documents/" + OV::GP::makerFolderName() + "/Sub/");
}

TEST_F(FilePathTest, ParseReportsMalformedPaths)
{
    FilePath path("/a/");
    // The setter accepts the empty name and turns the folder into a file; only parse() reports it.
    // The same state passes parse(true).
    path.setFileName("", true); // a file without a name
    EXPECT_EQ(path.kind(), FilePath::kFile);
    EXPECT_FALSE(path.parse());
    EXPECT_TRUE(path.parse(true));
}

TEST_F(FilePathTest, FileTypesComeFromExtensionsOnRequest)
{
    // The upper-case extension shows that the type lookup ignores case.
    FilePath path("/a/b.WAV");
    EXPECT_EQ(path.fileType(), nullptr);
    EXPECT_TRUE(path.updateFileType());
    EXPECT_EQ(path.fileType(), FileType::get(FileType::kWav));
    // The result tells whether the type changed, not whether there is one: the path still has its
    // WAV type here.
    EXPECT_FALSE(path.updateFileType()); // unchanged

    FilePath unknown("/a/b.xyz");
    EXPECT_FALSE(unknown.updateFileType());
    EXPECT_EQ(unknown.fileType(), nullptr);
    FilePath bare("/a/b");
    EXPECT_FALSE(bare.updateFileType());
    FilePath folder("/a/");
    // The folder already has its directory type from parsing, so nothing changes.
    EXPECT_FALSE(folder.updateFileType());

    // Re-deriving keeps a file's type; folder and root forms take theirs.
    path.setPath("C:/lib/x.wav<item");
    // Parsing leaves files untyped, so the type must be looked up first for the copy below to have
    // one to keep.
    path.updateFileType();
    // Copying with a kind cuts the path down to what that kind can hold: a file keeps everything
    // including "<item", a folder loses name, extension and sub-path, and a root keeps only the
    // drive.
    const FilePath asFile(path, FilePath::kFile);
    EXPECT_EQ(asFile.text(), "C:/lib/x.wav<item");
    EXPECT_EQ(asFile.fileType(), FileType::get(FileType::kWav));
    const FilePath asFolder(path, FilePath::kFolder);
    EXPECT_EQ(asFolder.fullPath(), "C:/lib/");
    EXPECT_EQ(asFolder.fileType(), FileType::get(FileType::kDirectory));
    const FilePath asRoot(path, FilePath::kRoot);
    EXPECT_EQ(asRoot.fullPath(), "C:");
    EXPECT_EQ(asRoot.kind(), FilePath::kRoot);
    EXPECT_EQ(asRoot.fileType(), FileType::get(FileType::kVolume));
}

TEST_F(FilePathTest, ParentsWalkUpToTheRoot)
{
    struct Case {
        const char* path;
        bool result;
        const char* parent;
        int32_t parentKind;
    };
    // Below a drive or share the last step up gives the bare root, so "C:/a/" leads to "C:" of
    // kind 3, whereas "/a/" leads to the folder "/". A bare "E:" returns false yet hands back
    // itself, while the other failing cases leave the parent empty.
    const Case cases[] = {
        {"/a/b/", true, "/a/", 2},
        {"/a/", true, "/", 2},
        {"/", false, "", 0},
        {"/a/x.txt", true, "/a/", 2},
        {"a/b/", true, "a/", 2},
        {"a/", false, "", 0},
        {"C:/a/b/", true, "C:/a/", 2},
        {"C:/a/", true, "C:", 3},
        {"C:/", false, "", 0},
        {"E:", false, "E:", 3},
        {"//srv/share/a/", true, "//srv/share", 3},
        {"//srv/share/", false, "", 0},
        {"", false, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Starts with a stale value so that failing calls must be seen to overwrite it.
        FilePath parent("/stale/");
        EXPECT_EQ(FilePath(c.path).getParent(parent), c.result);
        EXPECT_EQ(parent.fullPath(), c.parent);
        EXPECT_EQ(parent.kind(), c.parentKind);
    }
}

TEST_F(FilePathTest, ComparisonAndCopiesOfShortcuts)
{
    EXPECT_EQ(FilePath("/a/b.wav"), FilePath("/a/b.wav"));
    // Comparison is case-sensitive and includes the sub-path.
    EXPECT_FALSE(FilePath("/a/b.wav") == FilePath("/a/B.wav"));
    EXPECT_FALSE(FilePath("/a/b.ovcnt<x") == FilePath("/a/b.ovcnt<y"));
    EXPECT_FALSE(FilePath("/a/b.ovcnt<x") == FilePath("/a/b.ovcnt"));

    FilePath linked("/a/target.wav");
    linked.setShortcut(FilePath("/links/target.wav.lnk"));
    FilePath copy(linked);
    ASSERT_NE(copy.shortcut(), nullptr);
    // Different pointers with equal content: a copy holds its own shortcut object, so clearing or
    // changing one path leaves the other's alone.
    EXPECT_NE(copy.shortcut(), linked.shortcut());
    EXPECT_EQ(copy.shortcut()->fullPath(), "/links/target.wav.lnk");

    copy = FilePath("/a/plain.wav");
    // Assigning from a path without a shortcut removes the one held before.
    EXPECT_EQ(copy.shortcut(), nullptr);
    copy = linked;
    ASSERT_NE(copy.shortcut(), nullptr);
    // Parsing again forgets how the path was reached.
    copy.setPath("/a/target.wav");
    EXPECT_EQ(copy.shortcut(), nullptr);
    linked.clear();
    EXPECT_TRUE(linked.isEmpty());
    EXPECT_EQ(linked.shortcut(), nullptr);
}

TEST_F(FilePathTest, WideTextsConvert)
{
    // The note character lies outside the 16-bit range: it is a surrogate pair in the wide text
    // and must become one four-byte UTF-8 sequence, then a pair again on the way back.
    const FilePath path(u"/S\u00e4mples/\U0001F3B5.wav");
    EXPECT_EQ(path.fullPath(), "/S\xC3\xA4mples/\xF0\x9F\x8E\xB5.wav");
    EXPECT_EQ(path.toWideString(), u"/S\u00e4mples/\U0001F3B5.wav");
    EXPECT_EQ(path.getDirectory(false), "/S\xC3\xA4mples/");
    // The flag puts the drive in front of the directory.
    EXPECT_EQ(FilePath("C:/x/y.wav").getDirectory(true), "C:/x/");
    // With false the extension is left out.
    EXPECT_EQ(FilePath("C:/x/y.wav").getFileName(false), "y");
}

} // namespace
