/*
 * Exercises the lookup of user and program folders, the folder iterator and the operations that
 * delete, remove and copy folders, on real files below a test root. Tests start from a
 * FolderTestEnvironment, build the tree they need and compare paths after turning them into file
 * system form. Looked-up folders are cached for the process, so a changed environment variable
 * takes effect after ForgetUserFolders. Iterator and operations report plain numbers: 0 is
 * success, 2 the end of a listing, 3 a folder that cannot be opened, and 4 an operation that was
 * refused or left something behind.
 */
#include "FolderTestEnvironment.h"

#include "formats/files/BFolderIterator.h"
#include "formats/files/FolderOperations.h"
#include "formats/files/ProgramDataFolders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

namespace fs = std::filesystem;

namespace {

// Folder paths come out with a separator at the end, and std::filesystem counts that as a
// difference: "a/b/" is not equal to "a/b". This is why the expected folders in these tests end in
// "/".
fs::path Disk(const BPath& path)
{
    return path.ToFileSystemPath();
}

// Missing parent folders are made first, so one call can set up a file several levels deep. The
// bytes matter where a test checks the size.
void Touch(const fs::path& file, const std::string& bytes = "x")
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

} // namespace

TEST(UserFolders, ProductFoldersFollowTheXdgFoldersAndStayCached)
{
    FolderTestEnvironment env;
    EXPECT_EQ(Disk(GetDocumentsFolder()), env.Root() / "Documents/Orvelle/Tessaro/");
    EXPECT_EQ(Disk(GetLocalAppDataFolder()), env.Root() / "data/Orvelle/Tessaro/");
    const BPath defaults = GetLocalAppDataDefaultFolder();
    // The element two places from the end is read next, which needs at least two elements.
    ASSERT_GE(defaults.GetElementCount(), 2);
    EXPECT_EQ(defaults.GetElementName(defaults.GetElementCount() - 2), "Tessaro");
    EXPECT_EQ(defaults.GetElementName(defaults.GetElementCount() - 1), "default");
    const BPath common = GetCommonFilesFolder();
    EXPECT_EQ(common.GetElementName(common.GetElementCount() - 1), "Tessaro");
    EXPECT_EQ(common.GetElementName(common.GetElementCount() - 2), "Orvelle");

    // Computed once for the life of the process.
    env.Set("XDG_DOCUMENTS_DIR", (env.Root() / "Elsewhere").string());
    // The variable already points elsewhere, but the cached folder is still returned; the new
    // value shows up after ForgetUserFolders.
    EXPECT_EQ(Disk(GetDocumentsFolder()), env.Root() / "Documents/Orvelle/Tessaro/");
    ForgetUserFolders();
    EXPECT_EQ(Disk(GetDocumentsFolder()), env.Root() / "Elsewhere/Orvelle/Tessaro/");
}

TEST(UserFolders, TheUserInstrumentFolderIsMadeWhenMissing)
{
    FolderTestEnvironment env;
    const fs::path expected = env.Root() / "Documents/Orvelle/User Content/Tessaro/";
    ASSERT_FALSE(fs::exists(expected));
    // The folder was absent a line earlier and the test does not create it, so the lookup itself
    // must have done so.
    EXPECT_EQ(Disk(GetUserInstrumentFolder()), expected);
    EXPECT_TRUE(fs::is_directory(expected));
}

// The program's data: its local data folder, its shared data folder and the
// examples of the build the tests run from; nothing beside them, however the
// path is spelled.
TEST(UserFolders, ProgramDataIsItsOwnFoldersAndTheBuildsExamples)
{
    FolderTestEnvironment env;
    const BPath examples = GetProgramExamplesFolder();
    ASSERT_FALSE(examples.IsEmpty()) << "the tests run inside a build tree";
    EXPECT_TRUE(fs::is_regular_file(Disk(examples) / "piano" / "Piano.qzi"));
    const fs::path common = Disk(GetCommonFilesFolder());
    // The false cases cover different slips. "examples/../README.md" begins with the examples
    // folder until the ".." is resolved. "Tessaro2" and "examples-other" share the first letters
    // of an own folder, so whole elements have to be compared. The second parent_path is there
    // because the first one just strips the separator at the end. The user's documents do not
    // count as program data, while the data folder itself does.
    const struct {
        fs::path path;
        bool own;
    } cases[] = {
        {Disk(examples) / "piano" / "Piano.qzi", true},
        {Disk(examples) / "piano" / ".." / "piano" / "Piano.qzi", true},
        {Disk(examples) / ".." / "README.md", false},
        {Disk(examples).parent_path().parent_path() / "examples-other" / "Piano.qzi", false},
        {env.Root() / "data/Orvelle/Tessaro/default/tessaro_def.qzi", true},
        {env.Root() / "data/Orvelle/Tessaro", true},
        {env.Root() / "data/Orvelle/Tessaro2/x.qzi", false},
        {common / "default" / "tessaro_def.qzi", true},
        {env.Root() / "Documents/Orvelle/User Content/Tessaro/Piano.qzi", false},
        {env.Root() / "Piano.qzi", false},
    };
    for (const auto& [path, own] : cases)
        EXPECT_EQ(IsInProgramData(BPath::FromFileSystemPath(path)), own) << path;
    // A relative name is not looked up against the current folder, and an empty path belongs
    // nowhere.
    EXPECT_FALSE(IsInProgramData(BPath("Piano.qzi", false))) << "a name alone";
    EXPECT_FALSE(IsInProgramData(BPath()));
}

TEST(UserFolders, ContentFoldersLieBelowTheDocumentsFolder)
{
    FolderTestEnvironment env;
    EXPECT_EQ(Disk(GetUserContentFolder()), env.Root() / "Documents/Orvelle/User Content/");
    EXPECT_EQ(Disk(GetUserPresetsFolder()), env.Root() / "Documents/Orvelle/Tessaro/presets/");
    const BPath edited = GetEditedSamplesFolder();
    EXPECT_EQ(Disk(edited), env.Root() / "Documents/Orvelle/Tessaro/Edited Samples/");
    // Nothing in the test makes this folder, so it has to exist as a result of the lookup.
    EXPECT_TRUE(fs::is_directory(Disk(edited)));
    const BPath presets = GetCommonPresetsFolder();
    EXPECT_EQ(presets.GetElementName(presets.GetElementCount() - 1), "presets");
}

TEST(UserFolders, DemoContentFolderComesFromTheMachineKey)
{
    FolderTestEnvironment env;
    EXPECT_TRUE(GetDemoContentFolder().IsEmpty());
    {
        // The inner scope ends the key object's life before the folder is looked up again.
        OV::GP::Registry key;
        ASSERT_TRUE(key.open("Software\\Orvelle\\Tessaro 6 Demo Content",
                             OV::GP::Registry::KeyWrite | OV::GP::Registry::KeyCreate |
                                 OV::GP::Registry::KeyLocalMachine));
        ASSERT_TRUE(key.writeString("ContentDir", (env.Root() / "Demo").string()));
    }
    // A missing key left the cache empty, so the value is found now; a file
    // element at the end becomes a folder.
    const BPath demo = GetDemoContentFolder();
    EXPECT_FALSE(demo.IsFile());
    EXPECT_EQ(demo.GetElementName(demo.GetElementCount() - 1), "Demo");
}

class FolderIteratorTest : public ::testing::Test {
protected:
    FolderTestEnvironment env;
    // Lists a folder to its end and marks folders with "/". The names go into a set because the
    // order of entries is not part of what is checked. After the end, one more Next must give 2
    // again.
    std::set<std::string> List(const BPath& folder, bool foldersOnly, bool monolithsAsFolders, bool hidden)
    {
        std::set<std::string> names;
        BFolderIterator iterator;
        EXPECT_EQ(iterator.Start(folder, foldersOnly, false, monolithsAsFolders, false, hidden), 0);
        while (iterator.Next() == 0)
            names.insert(iterator.GetName() + (iterator.IsFolder() ? "/" : ""));
        EXPECT_EQ(iterator.Next(), 2);
        return names;
    }
};

TEST_F(FolderIteratorTest, ListsEntriesByTheStartOptions)
{
    Touch(env.Root() / "list/a.wav", "12345");
    Touch(env.Root() / "list/.hidden");
    Touch(env.Root() / "list/lib.qzx");
    fs::create_directories(env.Root() / "list/sub");
    const BPath folder = env.Path("list", true);

    // lib.qzx holds a single byte, so it is taken for a monolith by its name and not its content.
    // It is listed as a folder even with monolithsAsFolders off; that option decides whether it
    // stays in a listing of folders only. Names with a leading dot appear when hidden is set.
    EXPECT_EQ(List(folder, false, false, false), (std::set<std::string>{"a.wav", "lib.qzx/", "sub/"}));
    EXPECT_EQ(List(folder, false, false, true), (std::set<std::string>{".hidden", "a.wav", "lib.qzx/", "sub/"}));
    EXPECT_EQ(List(folder, true, false, false), (std::set<std::string>{"sub/"}));
    EXPECT_EQ(List(folder, true, true, false), (std::set<std::string>{"lib.qzx/", "sub/"}));

    BFolderIterator iterator;
    ASSERT_EQ(iterator.Start(folder), 0);
    // An iterator that is already started refuses a second Start with 1.
    EXPECT_EQ(iterator.Start(folder), 1);
    while (iterator.Next() == 0) {
        const BPath& current = iterator.GetCurrentPath();
        // IsFolder is true for monoliths and folders alike, so the kind of the last path element
        // is what tells them apart.
        const uint16_t kind = current.GetElement(current.GetElementCount() - 1)->GetKind();
        if (iterator.GetName() == "lib.qzx") {
            EXPECT_EQ(kind, kPathMonolith);
        }
        if (iterator.GetName() == "a.wav") {
            EXPECT_EQ(kind, kPathFile);
            EXPECT_EQ(iterator.GetFileSizeLow(), 5u);
            EXPECT_NE(iterator.GetDateText(), "???");
            uint32_t high = 0;
            uint32_t low = 0;
            iterator.GetLastWriteTime(high, low);
            EXPECT_NE(high, 0u);
        }
    }
}

TEST_F(FolderIteratorTest, RefusesWhatIsNotAFolderOfTheDisk)
{
    Touch(env.Root() / "file.wav");
    fs::create_directories(env.Root() / "empty");
    BFolderIterator iterator;
    // A file, a relative folder and a missing folder give the same result, 3.
    EXPECT_EQ(iterator.Start(env.Path("file.wav", false)), 3);
    EXPECT_EQ(iterator.Start(BPath("relative", true)), 3);
    EXPECT_EQ(iterator.Start(env.Path("missing", true)), 3);
    // Without a successful Start, Next gives 3 and not 2, so a caller can tell this from an empty
    // folder.
    EXPECT_EQ(iterator.Next(), 3);
    // The earlier refusals do not spoil the iterator; it can still be started. An empty folder
    // opens with 0 and reaches its end at the first Next, with no name to return.
    ASSERT_EQ(iterator.Start(env.Path("empty", true)), 0);
    EXPECT_EQ(iterator.Next(), 2);
    EXPECT_EQ(iterator.GetName(), "");
}

class FolderOperationsTest : public ::testing::Test {
protected:
    FolderTestEnvironment env;
    // Members are initialized in the order they are declared, so env has to stay above tree, which
    // uses its root.
    fs::path tree = env.Root() / "tree";
    void SetUp() override
    {
        Touch(tree / "a.wav");
        Touch(tree / ".hidden");
        Touch(tree / "sub/b.wav");
        Touch(tree / "sub/deeper/c.wav");
        Touch(tree / "kit.qzx");
    }
};

TEST_F(FolderOperationsTest, DeletingWithoutRecursionKeepsSubFoldersAndFails)
{
    // The 4 does not mean that nothing happened: the files directly in the folder are gone,
    // including the hidden one and the monolith, and the result reports the sub folder that is
    // left.
    EXPECT_EQ(DeleteFolderContents(env.Path("tree", true), false), 4);
    EXPECT_FALSE(fs::exists(tree / "a.wav"));
    EXPECT_FALSE(fs::exists(tree / ".hidden"));
    EXPECT_FALSE(fs::exists(tree / "kit.qzx"));
    EXPECT_TRUE(fs::exists(tree / "sub/deeper/c.wav"));
}

TEST_F(FolderOperationsTest, DeletingRecursivelyEmptiesTheTreeButNotLinkedFolders)
{
    Touch(env.Root() / "outside/keep.wav");
    // The link lies one level down, so the recursion has to meet it. Following it would delete
    // keep.wav outside the tree; the link itself must go, or sub could not be removed.
    fs::create_directory_symlink(env.Root() / "outside", tree / "sub/link");
    EXPECT_EQ(DeleteFolderContents(env.Path("tree", true), true), 0);
    EXPECT_TRUE(fs::is_empty(tree));
    EXPECT_TRUE(fs::exists(env.Root() / "outside/keep.wav"));
    // RemoveFolder works on an empty folder, so the contents have to be deleted first. Once the
    // folder is gone, deleting its contents gives 3.
    EXPECT_EQ(RemoveFolder(env.Path("tree", true)), 0);
    EXPECT_FALSE(fs::exists(tree));
    EXPECT_EQ(DeleteFolderContents(env.Path("tree", true), true), 3);
}

TEST_F(FolderOperationsTest, RemovingAFolderWithContentFails)
{
    EXPECT_EQ(RemoveFolder(env.Path("tree", true)), 4);
    // A path to a file gives the same 4 as a folder with content, and the file stays.
    EXPECT_EQ(RemoveFolder(env.Path("tree/a.wav", false)), 4);
    EXPECT_TRUE(fs::exists(tree / "a.wav"));
}

TEST_F(FolderOperationsTest, CopyingATreeCopiesFoldersOnly)
{
    // The copy's folders are created down to sub/deeper. kit.qzx is not copied and gets no folder
    // in its place, although the iterator can list monoliths as folders.
    EXPECT_EQ(CopyFolderTree(env.Path("tree", true), env.Path("copy", true)), 0);
    EXPECT_TRUE(fs::is_directory(env.Root() / "copy/sub/deeper"));
    EXPECT_FALSE(fs::exists(env.Root() / "copy/a.wav"));
    EXPECT_FALSE(fs::exists(env.Root() / "copy/sub/b.wav"));
    EXPECT_FALSE(fs::exists(env.Root() / "copy/kit.qzx"));

    // A target whose last element is a file is refused before anything is created under that name.
    EXPECT_EQ(CopyFolderTree(env.Path("tree", true), env.Path("target.wav", false)), 4);
    EXPECT_FALSE(fs::exists(env.Root() / "target.wav"));
    // Into itself: refused instead of copying the folders it creates.
    EXPECT_EQ(CopyFolderTree(env.Path("tree", true), env.Path("tree/sub/inner", true)), 4);
    EXPECT_FALSE(fs::exists(tree / "sub/inner"));
}
