// Files sent to the Trash of a test home: where they go, what their info file
// records, and what happens when there is no Trash to go to.

#include "gp/FilePath.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace file_path_trash_test {

namespace fs = std::filesystem;
using OV::GP::FilePath;

// XDG_DATA_HOME pointed into the test's folder while the test runs.
class TestHome {
public:
    // The old value is copied into a string before setenv runs, because the pointer from getenv
    // may not survive a change of the environment.
    explicit TestHome(const std::string& dataHome)
    {
        const char* value = std::getenv("XDG_DATA_HOME");
        if (value != nullptr) saved_ = value;
        setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
    }
    // A variable that was unset before is removed again rather than set to an empty text, which is
    // why the saved value is optional.
    ~TestHome()
    {
        if (saved_) setenv("XDG_DATA_HOME", saved_->c_str(), 1);
        else unsetenv("XDG_DATA_HOME");
    }

private:
    std::optional<std::string> saved_;
};

class FilePathTrashTest : public ::testing::Test {
protected:
    std::string trash() const { return folder.file("data/Trash"); }
    std::string info(const std::string& name) const { return folder.read("data/Trash/info/" + name + ".trashinfo"); }
    // Creates missing parent folders and replaces an existing file. The stream is a temporary, so
    // the bytes are flushed and the file closed when the statement ends.
    void writeFile(const std::string& path, const std::string& bytes) const
    {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // A missing file reads as an empty text, so comparing with non-empty bytes also proves that
    // the file exists.
    static std::string contents(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // Must be declared before home, whose initializer uses it. Destruction runs in reverse, so the
    // environment is restored while this object still exists.
    testing_support::TempFolder folder;
    TestHome home{folder.file("data")};
};

// "[Trash Info]", the escaped path, the local time of the deletion.
std::string recordedPath(const std::string& info)
{
    // The whole text must match, and "." does not match a line break, so the path has to fit on
    // one line. Anything else comes back as a marked text that shows up in the failed comparison.
    const std::regex layout("\\[Trash Info\\]\nPath=(.*)\nDeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n");
    std::smatch match;
    return std::regex_match(info, match, layout) ? match[1].str() : "<not an info file: " + info + ">";
}

TEST_F(FilePathTrashTest, EntriesGoToTheHomeTrashWithTheirInfoFiles)
{
    // The space and the percent sign both need escapes in the info file, "%20" and "%25", but stay
    // as they are in the name under files.
    const std::string file = folder.file("notes 100%.txt");
    writeFile(file, "first");
    FilePath recycled("/somewhere/else");
    ASSERT_TRUE(FilePath(file).moveToRecycleBin(false, &recycled));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(contents(trash() + "/files/notes 100%.txt"), "first");
    // The output receives the path the entry had before the move, not its place in the Trash.
    EXPECT_EQ(recycled.fullPath(), file);
    EXPECT_EQ(recordedPath(info("notes 100%.txt")), folder.file("notes%20100%25.txt"));

    // A second entry of that name takes the next free one; the first stays.
    writeFile(file, "second");
    ASSERT_TRUE(FilePath(file).moveToRecycleBin(false));
    EXPECT_EQ(contents(trash() + "/files/notes 100%.txt"), "first");
    // The number goes behind the extension, and the info file carries the same numbered name while
    // still recording the original path.
    EXPECT_EQ(contents(trash() + "/files/notes 100%.txt.2"), "second");
    EXPECT_EQ(recordedPath(info("notes 100%.txt.2")), folder.file("notes%20100%25.txt"));

    // A folder goes whole, named without its closing separator.
    writeFile(folder.file("samples/kick.wav"), "wave");
    FilePath samples;
    samples.setFolderFromText(folder.file("samples"));
    ASSERT_EQ(samples.kind(), FilePath::kFolder);
    ASSERT_TRUE(samples.moveToRecycleBin(false));
    EXPECT_FALSE(fs::exists(folder.file("samples")));
    EXPECT_EQ(contents(trash() + "/files/samples/kick.wav"), "wave");
    EXPECT_EQ(recordedPath(info("samples")), folder.file("samples"));
    // Masked to the permission bits: the owner has full access, group and others none.
    EXPECT_EQ(fs::status(trash() + "/files").permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(FilePathTrashTest, ALongPathIsTrashedWholeAndItsFoldersStay)
{
    std::string deep = folder.folderText();
    while (deep.size() < 300) deep += "a-folder-with-a-long-name/";
    const std::string file = deep + "take.wav";
    ASSERT_GT(file.size(), 300u);
    writeFile(file, "take");
    // A neighbour in the same folder tells moving the file apart from moving the folder that holds
    // it.
    writeFile(deep + "keep.wav", "keep");
    ASSERT_TRUE(FilePath(file).moveToRecycleBin(false));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(contents(deep + "keep.wav"), "keep") << "the folder and its other files stay";
    EXPECT_EQ(contents(trash() + "/files/take.wav"), "take");
    EXPECT_EQ(recordedPath(info("take.wav")), file);
}

TEST_F(FilePathTrashTest, WithoutATrashTheFileIsDeletedOnlyUnderTheFlag)
{
    // The data home is a file: no Trash can be made in it.
    writeFile(folder.file("data"), "not a folder");
    const std::string file = folder.file("take.wav");
    writeFile(file, "take");
    FilePath recycled("/somewhere/else");
    // Without the flag a failed move leaves the file in place and empties the output path.
    EXPECT_FALSE(FilePath(file).moveToRecycleBin(false, &recycled));
    EXPECT_EQ(contents(file), "take");
    EXPECT_TRUE(recycled.isEmpty());
    EXPECT_TRUE(FilePath(file).moveToRecycleBin(true));
    EXPECT_FALSE(fs::exists(file));
    // The flag does not turn a missing file into a success.
    EXPECT_FALSE(FilePath(folder.file("missing.wav")).moveToRecycleBin(true));
}

TEST_F(FilePathTrashTest, AFileOnAnotherFileSystemGoesToThatVolumesTrash)
{
    struct stat shm {};
    struct stat temp {};
    // Equal device numbers mean that both folders are on one file system, where this case cannot
    // arise.
    if (stat("/dev/shm", &shm) != 0 || stat(folder.path().c_str(), &temp) != 0 || shm.st_dev == temp.st_dev)
        GTEST_SKIP() << "no second file system at /dev/shm";
    const std::string name = "trash-test-" + std::to_string(getpid());
    const std::string file = "/dev/shm/" + name + "/take.wav";
    writeFile(file, "take");
    // The volume's own Trash sits at its top folder and carries the user id in its name.
    const std::string volumeTrash = "/dev/shm/.Trash-" + std::to_string(getuid());
    // The folder is named by the test's process, so that parallel runs do not meet in that Trash.
    FilePath folderPath;
    folderPath.setFolderFromText("/dev/shm/" + name);
    ASSERT_TRUE(folderPath.moveToRecycleBin(false));
    EXPECT_FALSE(fs::exists("/dev/shm/" + name));
    const std::string infoText = contents(volumeTrash + "/info/" + name + ".trashinfo");
    // Unlike in the home Trash, the path is relative to the volume's top: "/dev/shm/" is left out
    // and only the folder name remains.
    EXPECT_EQ(recordedPath(infoText), name) << "recorded from the volume's top";
    EXPECT_EQ(contents(volumeTrash + "/files/" + name + "/take.wav"), "take");
    EXPECT_FALSE(fs::exists(trash() + "/files/" + name)) << "nothing copied to the home";
    // The error-code overloads keep a failed cleanup from throwing. Only this test's two entries
    // are removed, because other runs of the same user share that Trash.
    std::error_code ignored;
    fs::remove_all(volumeTrash + "/files/" + name, ignored);
    fs::remove(volumeTrash + "/info/" + name + ".trashinfo", ignored);
}

} // namespace file_path_trash_test
