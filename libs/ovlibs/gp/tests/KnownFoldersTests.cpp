/*
 * Checks which paths the known folders resolve to when the environment points into a temp folder,
 * so that the settings of the user running the tests have no say. SetUp() fixes HOME and
 * XDG_CONFIG_HOME and clears the other XDG variables used; tests then write config/user-dirs.dirs
 * or set variables and look again. For the documents folder a variable wins over that file, and
 * the file over the default below HOME. Results are read as plain text, as UTF-16 or as a FilePath
 * that the call turns into a folder.
 */
#include "gp/FilePath.h"
#include "gp/FileType.h"
#include "gp/KnownFolders.h"

#include "EnvironmentScope.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

using OV::GP::FilePath;
using OV::GP::KnownFolderId;
using testing_support::EnvironmentScope;

namespace {

class KnownFoldersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OV::GP::initFileTypeTable();
        // Only the path is made; no test creates this folder, so the lookups must not depend on
        // its being there.
        home = temp.file("home");
        env.set("HOME", home);
        env.set("XDG_CONFIG_HOME", temp.file("config"));
        env.unset("XDG_DOCUMENTS_DIR");
        env.unset("XDG_DATA_HOME");
        env.unset("XDG_MUSIC_DIR");
    }
    // The maker name is shared by the whole program. One test empties it, and without this later
    // tests would miss the "/Orvelle" part.
    void TearDown() override { OV::GP::setMakerFolderName("Orvelle"); }

    std::string documents()
    {
        std::string path;
        // ASSERT macros need a function returning void, so a failure is only recorded here and the
        // caller's comparison still runs.
        EXPECT_TRUE(OV::GP::findKnownFolder(KnownFolderId::kDocuments, path));
        return path;
    }

    testing_support::TempFolder temp;
    EnvironmentScope env;
    std::string home;
};

TEST_F(KnownFoldersTest, DocumentsFollowTheUserDirs)
{
    EXPECT_EQ(documents(), home + "/Documents"); // no user-dirs file

    std::filesystem::create_directories(temp.path() / "config");
    // Found through XDG_CONFIG_HOME. "$HOME" is replaced by the test's home, and a value has to be
    // an absolute path to count.
    temp.write("config/user-dirs.dirs", "# written by xdg-user-dirs-update\n"
                                        "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                        "XDG_DOCUMENTS_DIR=\"$HOME/Meine Dokumente\"\n"
                                        "XDG_MUSIC_DIR=\"/srv/music/\"\n"
                                        "XDG_PICTURES_DIR=\"relative/not/allowed\"\n");
    EXPECT_EQ(documents(), home + "/Meine Dokumente");
    std::string path;
    ASSERT_TRUE(OV::GP::findKnownFolder(KnownFolderId::kMusic, path));
    // The trailing "/" of the entry is dropped.
    EXPECT_EQ(path, "/srv/music");
    ASSERT_TRUE(OV::GP::findKnownFolder(KnownFolderId::kPictures, path));
    EXPECT_EQ(path, home + "/Pictures"); // the broken entry is ignored

    // Set after two lookups have already answered: the environment is read again each time, not
    // remembered.
    env.set("XDG_DOCUMENTS_DIR", "/data/docs");
    EXPECT_EQ(documents(), "/data/docs");
}

TEST_F(KnownFoldersTest, MakerFolderInsideDocuments)
{
    EXPECT_EQ(OV::GP::makerFolderName(), "Orvelle");
    EXPECT_EQ(OV::GP::getDocumentsFolder(), std::filesystem::path(home + "/Documents/Orvelle").u16string());
    OV::GP::setMakerFolderName("");
    // An empty maker name adds no folder and no extra "/".
    EXPECT_EQ(OV::GP::getDocumentsFolder(), std::filesystem::path(home + "/Documents").u16string());
    EXPECT_EQ(OV::GP::getKnownFolderPath(KnownFolderId::kProfile), std::filesystem::path(home).u16string());
}

TEST_F(KnownFoldersTest, PathsAtKnownFolders)
{
    FilePath path("/stale/file.wav");
    // The flag adds the maker folder and the text a folder below it: Documents, then Orvelle, then
    // Snapshots. Nothing of the old path stays.
    ASSERT_TRUE(path.setToDocuments(true, "Snapshots"));
    EXPECT_EQ(path.fullPath(), home + "/Documents/Orvelle/Snapshots/");
    EXPECT_EQ(path.kind(), FilePath::kFolder);

    ASSERT_TRUE(path.setToLocalAppData(false, nullptr));
    EXPECT_EQ(path.fullPath(), home + "/.local/share/");
    env.set("XDG_DATA_HOME", temp.file("data"));
    // An empty subfolder text adds nothing, just as the null pointer did above.
    ASSERT_TRUE(path.setToLocalAppData(true, ""));
    EXPECT_EQ(path.fullPath(), temp.file("data") + "/Orvelle/");

    ASSERT_TRUE(path.setToCommonProgramFiles(true));
    EXPECT_EQ(path.fullPath(), "/usr/local/share/Orvelle/");
}

TEST_F(KnownFoldersTest, EveryShellFolderOfTheTestHome)
{
    std::filesystem::create_directories(temp.path() / "config");
    temp.write("config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
                                        "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
    // The value already ends in "/"; the expected path has one and not two.
    env.set("TMPDIR", temp.file("tmp") + "/");
    env.unset("CommonProgramFiles(x86)");
    FilePath path;
    const struct {
        const char* name;
        std::function<bool(FilePath&)> set;
        std::string expected;
    } cases[] = {
        {"desktop", [](FilePath& p) { return p.setToDesktop(); }, home + "/Schreibtisch/"},
        {"profile", [](FilePath& p) { return p.setToUserProfile(); }, home + "/"},
        {"music", [](FilePath& p) { return p.setToMusic(); }, home + "/Music/"},
        {"pictures", [](FilePath& p) { return p.setToPictures(); }, home + "/Bilder/"},
        {"temporary", [](FilePath& p) { return p.setToTempFolder(); }, temp.file("tmp") + "/"},
        {"common documents", [](FilePath& p) { return p.setToCommonDocuments(true, "Tessaro"); },
         "/usr/local/share/Orvelle/Tessaro/"},
        {"documents by id", [](FilePath& p) { return p.setToShellFolder(KnownFolderId::kDocuments); },
         home + "/Documents/"},
    };
    for (const auto& c : cases) {
        // Each case starts from a file path, so the folder text and the folder kind can only come
        // from the call.
        path = FilePath("/stale/file.wav");
        ASSERT_TRUE(c.set(path)) << c.name;
        EXPECT_EQ(path.fullPath(), c.expected) << c.name;
        EXPECT_EQ(path.kind(), FilePath::kFolder) << c.name;
    }

    // The install prefix is the folder above the program's own.
    ASSERT_TRUE(path.setToProgramFiles(false, nullptr));
    // On Linux this link names the running program. A program at /opt/x/bin/tests would give the
    // prefix /opt/x/.
    const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
    EXPECT_EQ(path.fullPath(), std::filesystem::path(program).parent_path().parent_path().string() + "/");
    ASSERT_TRUE(path.setToProgramFiles(true, "Tessaro"));
    EXPECT_EQ(path.fullPath(), std::filesystem::path(program).parent_path().parent_path().string() + "/Orvelle/Tessaro/");

    path = FilePath("/kept/file.wav");
    // With the variable unset there is no such folder: the call fails and the path keeps its old
    // value.
    EXPECT_FALSE(path.setToCommonProgramFilesX86(true));
    EXPECT_EQ(path.fullPath(), "/kept/file.wav");
    env.set("CommonProgramFiles(x86)", "/opt/common");
    ASSERT_TRUE(path.setToCommonProgramFilesX86(true));
    EXPECT_EQ(path.fullPath(), "/opt/common/Orvelle/");

    // A temporary folder too long to take leaves the path.
    env.set("TMPDIR", "/" + std::string(1100, 't'));
    path = FilePath("/kept/file.wav");
    EXPECT_FALSE(path.setToTempFolder());
    EXPECT_EQ(path.fullPath(), "/kept/file.wav");
    // Without TMPDIR the temporary folder falls back to /tmp.
    env.unset("TMPDIR");
    ASSERT_TRUE(path.setToTempFolder());
    EXPECT_EQ(path.fullPath(), "/tmp/");
}

} // namespace
