#include "gp/FilePath.h"
#include "gp/FileType.h"
#include "gp/KnownFolders.h"

#include "EnvironmentScope.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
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
        home = temp.file("home");
        env.set("HOME", home);
        env.set("XDG_CONFIG_HOME", temp.file("config"));
        env.unset("XDG_DOCUMENTS_DIR");
        env.unset("XDG_DATA_HOME");
        env.unset("XDG_MUSIC_DIR");
    }
    void TearDown() override { OV::GP::setMakerFolderName("Orvelle"); }

    std::string documents()
    {
        std::string path;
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
    temp.write("config/user-dirs.dirs", "# written by xdg-user-dirs-update\n"
                                        "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                        "XDG_DOCUMENTS_DIR=\"$HOME/Meine Dokumente\"\n"
                                        "XDG_MUSIC_DIR=\"/srv/music/\"\n"
                                        "XDG_PICTURES_DIR=\"relative/not/allowed\"\n");
    EXPECT_EQ(documents(), home + "/Meine Dokumente");
    std::string path;
    ASSERT_TRUE(OV::GP::findKnownFolder(KnownFolderId::kMusic, path));
    EXPECT_EQ(path, "/srv/music");
    ASSERT_TRUE(OV::GP::findKnownFolder(KnownFolderId::kPictures, path));
    EXPECT_EQ(path, home + "/Pictures"); // the broken entry is ignored

    env.set("XDG_DOCUMENTS_DIR", "/data/docs");
    EXPECT_EQ(documents(), "/data/docs");
}

TEST_F(KnownFoldersTest, MakerFolderInsideDocuments)
{
    EXPECT_EQ(OV::GP::makerFolderName(), "Orvelle");
    EXPECT_EQ(OV::GP::getDocumentsFolder(), std::filesystem::path(home + "/Documents/Orvelle").u16string());
    OV::GP::setMakerFolderName("");
    EXPECT_EQ(OV::GP::getDocumentsFolder(), std::filesystem::path(home + "/Documents").u16string());
    EXPECT_EQ(OV::GP::getKnownFolderPath(KnownFolderId::kProfile), std::filesystem::path(home).u16string());
}

TEST_F(KnownFoldersTest, PathsAtKnownFolders)
{
    FilePath path("/stale/file.wav");
    ASSERT_TRUE(path.setToDocuments(true, "Snapshots"));
    EXPECT_EQ(path.fullPath(), home + "/Documents/Orvelle/Snapshots/");
    EXPECT_EQ(path.kind(), FilePath::kFolder);

    ASSERT_TRUE(path.setToLocalAppData(false, nullptr));
    EXPECT_EQ(path.fullPath(), home + "/.local/share/");
    env.set("XDG_DATA_HOME", temp.file("data"));
    ASSERT_TRUE(path.setToLocalAppData(true, ""));
    EXPECT_EQ(path.fullPath(), temp.file("data") + "/Orvelle/");

    ASSERT_TRUE(path.setToCommonProgramFiles(true));
    EXPECT_EQ(path.fullPath(), "/usr/local/share/Orvelle/");
}

} // namespace
