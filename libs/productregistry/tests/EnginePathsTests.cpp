#include "RegistryTestHome.h"

#include "productregistry/ApplicationNameTable.h"
#include "productregistry/Engine.h"

#include <gtest/gtest.h>

using namespace OV::VT3;
namespace fs = std::filesystem;

TEST(EnginePaths, DatabaseSettingPlacesTheEngineStateDatabaseBesideIt)
{
    RegistryTestHome home;
    const fs::path database = home.root() / "db" / "Mine.db";
    RegistryTestHome::setString(true, "Database", database.string());
    OV::GP::FilePath path;
    ASSERT_TRUE(Engine::instance().getPath(kPathProductsDatabase, path));
    EXPECT_EQ(path.text(), database.string());
    EXPECT_EQ(Engine::instance().engineDatabasePath().text(), (home.root() / "db" / "pal.db").string());
}

TEST(EnginePaths, DefaultsLieInTheUserDataFolderWhichIsCreated)
{
    RegistryTestHome home;
    const fs::path userData = home.root() / "Documents" / "Orvelle" / "Vantree";
    OV::GP::FilePath path;
    ASSERT_TRUE(Engine::instance().getPath(kPathProductsDatabase, path));
    EXPECT_EQ(path.text(), (userData / "Products.db").string());
    EXPECT_TRUE(fs::is_directory(userData));
    ASSERT_TRUE(Engine::instance().getPath(kPathLogFile, path));
    EXPECT_EQ(path.text(), userData.string() + "/");
    ASSERT_TRUE(Engine::instance().getPath(kPathDownloadFolder, path));
    EXPECT_EQ(path.text(), (home.root() / "Desktop").string() + "/");
}

TEST(EnginePaths, KindsAndTheirSources)
{
    RegistryTestHome home;
    OV::GP::FilePath path;
    // No system key yet: the installation folder is unknown.
    EXPECT_FALSE(Engine::instance().getPath(kPathInstallFolder, path));
    RegistryTestHome::setString(false, "InstallDir", "/opt/vantree");
    ASSERT_TRUE(Engine::instance().getPath(kPathConfFolder, path));
    EXPECT_EQ(path.text(), "/opt/vantree/conf/");
    RegistryTestHome::setString(false, "InstallDir", "");
    ASSERT_TRUE(Engine::instance().getPath(kPathInstallFolder, path));
    EXPECT_TRUE(path.isEmpty());

    ASSERT_TRUE(Engine::instance().getPath(kPathSharedFolder, path));
    EXPECT_EQ(path.text(), (home.root() / "system" / "Orvelle" / "Vantree").string() + "/");
    ASSERT_TRUE(Engine::instance().getPath(kPathMakerSharedFolder, path));
    EXPECT_EQ(path.text(), (home.root() / "system" / "Orvelle").string() + "/");
    EXPECT_FALSE(Engine::instance().getPath(kPathSharedFolderX86, path));
    home.environment().set("CommonProgramFiles(x86)", (home.root() / "x86").string());
    ASSERT_TRUE(Engine::instance().getPath(kPathSharedFolderX86, path));
    EXPECT_EQ(path.text(), (home.root() / "x86" / "Orvelle" / "Vantree").string() + "/");
    ASSERT_TRUE(Engine::instance().getPath(kPathTempFolder, path));
    EXPECT_EQ(path.text(), (home.root() / "tmp").string() + "/");

    RegistryTestHome::setString(true, "DownloadLocation", "/downloads");
    ASSERT_TRUE(Engine::instance().getPath(kPathDownloadFolder, path));
    EXPECT_EQ(path.text(), "/downloads/");

    // The installer's folder is named even when it is missing.
    EXPECT_FALSE(Engine::instance().getPath(kPathInstallerFolder, path));
    EXPECT_EQ(path.text(), (home.root() / "data" / "Orvelle" / "Portavo").string() + "/");
    for (const int32_t kind : {12, -1}) {
        EXPECT_FALSE(Engine::instance().getPath(kind, path));
        EXPECT_TRUE(path.isEmpty());
    }
}

TEST(ApplicationNames, NormalisedNamesAndIds)
{
    const ApplicationNameTable& table = ApplicationNameTable::instance();
    const std::pair<const char*, int32_t> cases[] = {
        {"Quadrix 2", 5}, {"Quadrix2", 0}, {"", 0},      {"Mixolo", 1000}, {"tessaro", 2},
        {"3rdparty", 500}, {"Echora B2", 29}, {"ZQ6", 8}, {"vt", 11},       {"Colossa X", 7},
    };
    for (const auto& [name, id] : cases)
        EXPECT_EQ(table.idOf(name), id) << name;
    EXPECT_EQ(table.nameOf(31), "");
    EXPECT_EQ(table.nameOf(1000), "mixolo");
    EXPECT_EQ(table.nameOf(32), "colossax");
}
