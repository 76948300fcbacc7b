/*
 * Runs the file operations of paths on real files in a temp folder. Most steps check the return
 * value and then look at the disk through std::filesystem or by reading the file back, so a call
 * that reports success without doing its work is noticed. Whether a text means a folder depends on
 * its closing slash or on setFolderPath(), and several cases turn on that difference. The fixture
 * fills the file type table before each of its tests; the last test uses no fixture and does
 * without the table.
 */
#include "gp/FileInfo.h"
#include "gp/FilePath.h"
#include "gp/FileType.h"

#include "FileContainerTestSupport.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using OV::GP::FilePath;
using OV::GP::FileType;

namespace fs = std::filesystem;

namespace {

class FilePathFileSystemTest : public ::testing::Test {
protected:
    // Fills the table before each test; creating files below depends on the type that
    // updateFileType() finds for a path.
    void SetUp() override { OV::GP::initFileTypeTable(); }

    testing_support::TempFolder temp;
};

TEST_F(FilePathFileSystemTest, ExistenceOfFilesAndFolders)
{
    // One file and one folder are enough for the cases below: the same texts are asked once as an
    // entry and once as a folder.
    temp.write("a.wav", "data");
    fs::create_directory(temp.path() / "sub");

    EXPECT_TRUE(FilePath(temp.file("a.wav")).exists());
    EXPECT_FALSE(FilePath(temp.file("missing.wav")).exists());
    // A folder text names no entry; folders answer folderExists.
    EXPECT_FALSE(FilePath(temp.file("sub") + "/").exists());
    EXPECT_TRUE(FilePath(temp.file("sub") + "/").folderExists());
    EXPECT_TRUE(FilePath(temp.file("a.wav")).folderExists()); // the file's folder
    EXPECT_FALSE(FilePath(temp.file("nothere") + "/").folderExists());
    EXPECT_TRUE(FilePath("/").folderExists());
    EXPECT_FALSE(FilePath("").exists());
    EXPECT_FALSE(FilePath("").folderExists());

    // Drive letters never exist here, even where a folder of that name does.
    fs::create_directory(temp.path() / "C:");
    temp.write("C:/x.wav", "data");
    // The current folder is moved to where a real folder "C:" lies, so that a lookup treating
    // "C:/x.wav" as a relative path would find the file.
    const fs::path before = fs::current_path();
    fs::current_path(temp.path());
    EXPECT_FALSE(FilePath("C:/x.wav").exists());
    EXPECT_FALSE(FilePath("C:/").folderExists());
    EXPECT_FALSE(FilePath("C:").exists());
    EXPECT_FALSE(FilePath("C:/new/").createFolders(true));
    EXPECT_FALSE(fs::exists(temp.path() / "C:" / "new"));
    // The current folder belongs to the whole process, so it is put back for the tests that run
    // later.
    fs::current_path(before);
}

TEST_F(FilePathFileSystemTest, ContainerItemNeedsTheContainer)
{
    ASSERT_TRUE(container_test::createContainer(temp.file("pack.bin"), {{"item", "bytes"}}));
    EXPECT_TRUE(FilePath(temp.file("pack.bin") + "<item").exists());
    EXPECT_FALSE(FilePath(temp.file("pack.bin") + "<other").exists());
    EXPECT_TRUE(FilePath(temp.file("pack.bin")).exists());
    temp.write("plain.bin", "not a container");
    // A file that is no container has no contents, so the item does not exist although the file
    // does.
    EXPECT_FALSE(FilePath(temp.file("plain.bin") + "<item").exists());
    EXPECT_FALSE(FilePath(temp.file("missing.bin") + "<item").exists());
}

TEST_F(FilePathFileSystemTest, CreatesFoldersLevelByLevel)
{
    FilePath deep;
    // The doubled slash must not count as a level of its own: the folders made are x, y and z.
    deep.setFolderPath(temp.file("x") + "//y/z", true);
    EXPECT_FALSE(deep.createFolders(false)); // the parent is missing
    EXPECT_TRUE(deep.createFolders(true));
    EXPECT_TRUE(fs::is_directory(temp.path() / "x" / "y" / "z"));
    EXPECT_TRUE(deep.createFolders(true)); // exists already
    // A folder that is already there counts as success, here as in createFolders().
    EXPECT_TRUE(deep.createFolder());

    // A file in the way stops the walk.
    temp.write("blocker", "");
    FilePath blocked;
    blocked.setFolderPath(temp.file("blocker") + "/inner", true);
    EXPECT_FALSE(blocked.createFolders(true));

    FilePath moved;
    moved.setFolderPath(temp.file("moved"), true);
    // The folder moves with everything in it, so x/y/z is found as moved/y/z.
    EXPECT_TRUE(FilePath(temp.file("x") + "/").renameFolder(moved));
    EXPECT_TRUE(fs::is_directory(temp.path() / "moved" / "y" / "z"));
    FilePath leaf(temp.file("moved") + "/y/z/");
    // Only an empty folder can be removed. z is empty and goes, while moved still holds y and is
    // refused below.
    EXPECT_TRUE(leaf.removeFolder());
    EXPECT_FALSE(leaf.folderExists());
    EXPECT_FALSE(FilePath(temp.file("moved") + "/").removeFolder()); // not empty
}

TEST_F(FilePathFileSystemTest, CreatesDeletesAndCopiesFiles)
{
    FilePath file(temp.file("new.wav"));
    EXPECT_FALSE(file.createEmptyFile()); // untyped paths are refused
    // Takes the type from the ending of the name, after which the same call succeeds.
    file.updateFileType();
    EXPECT_TRUE(file.createEmptyFile());
    EXPECT_TRUE(fs::exists(temp.path() / "new.wav"));

    temp.write("kept.wav", "keep me");
    FilePath kept(temp.file("kept.wav"));
    kept.updateFileType();
    EXPECT_TRUE(kept.createEmptyFile());
    EXPECT_EQ(temp.read("kept.wav"), "keep me"); // an existing file is never truncated

    // With true as the last argument an existing target makes the copy fail and keeps its content;
    // with false it is overwritten.
    EXPECT_TRUE(OV::GP::copyFile(temp.file("kept.wav"), temp.file("copy.wav"), true));
    EXPECT_EQ(temp.read("copy.wav"), "keep me");
    temp.write("other.wav", "other");
    EXPECT_FALSE(OV::GP::copyFile(temp.file("other.wav"), temp.file("copy.wav"), true));
    EXPECT_EQ(temp.read("copy.wav"), "keep me");
    EXPECT_TRUE(OV::GP::copyFile(temp.file("other.wav"), temp.file("copy.wav"), false));
    EXPECT_EQ(temp.read("copy.wav"), "other");

    EXPECT_TRUE(FilePath(temp.file("copy.wav")).deleteFile());
    EXPECT_FALSE(fs::exists(temp.path() / "copy.wav"));
    EXPECT_FALSE(FilePath(temp.file("copy.wav")).deleteFile());
    fs::create_directory(temp.path() / "dir");
    // Without a closing slash the text names a file, so the refusal has to come from what is
    // really on the disk.
    EXPECT_FALSE(FilePath(temp.file("dir")).deleteFile()); // folders are not files
    EXPECT_TRUE(fs::is_directory(temp.path() / "dir"));
}

TEST_F(FilePathFileSystemTest, FileInformation)
{
    temp.write("data.bin", std::string(1536, 'x'));
    OV::GP::FileInfo info;
    ASSERT_TRUE(FilePath(temp.file("data.bin")).getFileInfo(info));
    EXPECT_EQ(info.byteSize, 1536u);
    EXPECT_EQ(info.size, 1536u);
    EXPECT_EQ(info.sizeKiB, 2u); // (1536 + 512) / 1024
    // Neither hidden nor read-only, so no attribute bit is set.
    EXPECT_EQ(info.attributes, 0u);
    EXPECT_FALSE(info.lastWriteTime.is_not_a_date_time());
    EXPECT_FALSE(info.creationTime.is_not_a_date_time());
    // Allows the creation time to be up to one second later than the last write.
    EXPECT_LE(info.creationTime, info.lastWriteTime + boost::posix_time::seconds(1));

    temp.write(".hidden", "");
    // The missing write permission gives the read-only bit, and the dot in front of the name gives
    // the hidden bit.
    fs::permissions(temp.path() / ".hidden", fs::perms::owner_read | fs::perms::group_read);
    ASSERT_TRUE(FilePath(temp.file(".hidden")).getFileInfo(info));
    EXPECT_EQ(info.attributes, OV::GP::FileInfo::kReadOnly | OV::GP::FileInfo::kHidden);

    fs::create_directory(temp.path() / "folder");
    // A folder path yields information as well; only a missing entry fails.
    EXPECT_TRUE(FilePath(temp.file("folder") + "/").getFileInfo(info));
    EXPECT_FALSE(FilePath(temp.file("missing")).getFileInfo(info));
}

TEST_F(FilePathFileSystemTest, ShortcutsAreLinkFiles)
{
    temp.write("target.wav", "audio");
    fs::create_directory(temp.path() / "links");
    const FilePath target(temp.file("target.wav"));

    // Into a folder: named after the target.
    ASSERT_TRUE(target.createShellLink(FilePath(temp.file("links") + "/")));
    // The ending is added to the full file name, so ".wav" stays in front of ".lnk".
    const fs::path intoFolder = temp.path() / "links" / "target.wav.lnk";
    EXPECT_TRUE(fs::is_symlink(intoFolder));
    // At a file: ".lnk" is added unless the name ends in it already.
    ASSERT_TRUE(target.createShellLink(FilePath(temp.file("links") + "/named")));
    EXPECT_TRUE(fs::is_symlink(temp.path() / "links" / "named.lnk"));
    ASSERT_TRUE(target.createShellLink(FilePath(temp.file("links") + "/again.lnk")));
    EXPECT_TRUE(fs::is_symlink(temp.path() / "links" / "again.lnk"));
    // An earlier link is replaced, a file that is no link never.
    EXPECT_TRUE(target.createShellLink(FilePath(temp.file("links") + "/again.lnk")));
    // An ordinary file whose name ends like a link. The name must not be enough to let it be
    // replaced.
    temp.write("links/real.lnk", "bytes");
    EXPECT_FALSE(target.createShellLink(FilePath(temp.file("links") + "/real.lnk")));
    EXPECT_EQ(temp.read("links/real.lnk"), "bytes");
    // Folders get no shortcuts.
    EXPECT_FALSE(FilePath(temp.file("links") + "/").createShellLink(FilePath(temp.file("f.lnk"))));

    FilePath resolved;
    // The result is the target's path, and it remembers the link it came from in shortcut().
    ASSERT_TRUE(FilePath::resolveShortcut(intoFolder.string(), resolved, 0));
    EXPECT_EQ(resolved.fullPath(), temp.file("target.wav"));
    EXPECT_EQ(resolved.kind(), FilePath::kFile);
    ASSERT_NE(resolved.shortcut(), nullptr);
    EXPECT_EQ(resolved.shortcut()->fullPath(), intoFolder.string());

    // A link to a folder resolves as a folder path.
    fs::create_directory_symlink(temp.path() / "links", temp.path() / "folder.lnk");
    FilePath folder;
    ASSERT_TRUE(OV::GP::resolveShellLink(temp.file("folder.lnk").c_str(), folder, true));
    // The link's target has no closing slash; the resolved path gets one, which makes it a folder
    // path.
    EXPECT_EQ(folder.fullPath(), temp.file("links") + "/");
    EXPECT_EQ(folder.kind(), FilePath::kFolder);

    // Failures leave the out path alone.
    FilePath untouched("/keep/me.wav");
    EXPECT_FALSE(FilePath::resolveShortcut(temp.file("links/real.lnk"), untouched, 0)); // not a link
    EXPECT_FALSE(OV::GP::resolveShellLink(temp.file("missing.lnk").c_str(), untouched, true));
    // The link's target does not exist, so resolving it fails, yet the link counts as an existing
    // entry of its own.
    fs::create_symlink(temp.path() / "gone.wav", temp.path() / "dangling.lnk");
    EXPECT_FALSE(FilePath::resolveShortcut(temp.file("dangling.lnk"), untouched, 0));
    // The same object went through all three failures, so one check at the end covers them.
    EXPECT_EQ(untouched.fullPath(), "/keep/me.wav");
    EXPECT_TRUE(FilePath(temp.file("dangling.lnk")).exists()); // the link file itself is there
}

} // namespace

// A folder tree goes with everything in it; a linked folder inside is
// removed as a link, its target stays.
TEST(FilePathFileSystem, DeleteFolderTreeRemovesLinksNotTheirTargets)
{
    testing_support::TempFolder temp;
    const std::filesystem::path tree = temp.path() / "tree";
    const std::filesystem::path kept = temp.path() / "kept";
    std::filesystem::create_directories(tree / "a" / "b");
    std::filesystem::create_directories(kept);
    // The temporary stream closes at the end of the statement, so the file is complete and no
    // longer open when the tree is deleted.
    std::ofstream(tree / "a" / "b" / "file.txt") << "x";
    std::ofstream(kept / "keep.txt") << "y";
    // The link lies inside the tree and its target outside. Following it during the deletion would
    // remove keep.txt.
    std::filesystem::create_directory_symlink(kept, tree / "a" / "link");
    OV::GP::FilePath folder;
    folder.setFolderPath(tree.string(), true);
    // Removes nested folders and files in one call, unlike removeFolder(), which refuses a folder
    // that is not empty.
    EXPECT_TRUE(folder.deleteFolderTree());
    EXPECT_FALSE(std::filesystem::exists(tree));
    EXPECT_TRUE(std::filesystem::exists(kept / "keep.txt"));
    // A missing folder is gone already.
    EXPECT_TRUE(folder.deleteFolderTree());
}
