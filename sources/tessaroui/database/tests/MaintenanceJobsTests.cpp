#include "tessaroui/database/CancelableJob.h"
#include "tessaroui/database/MaintenanceJobs.h"

#include "formats/files/BAppSettings.h"
#include "formats/files/BPath.h"
#include "formats/files/DatabaseFolders.h"
#include "memory/BPoolString.h"
#include "tslibs/attributedb/Database.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using OV::DB::Database;

class DatabaseMaintenance : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(folder.path() / "sounds");
        std::filesystem::create_directories(folder.path() / "elsewhere");
        bool isNew = false;
        ASSERT_TRUE(OV::DB::initialize("Tessaro", folder.file(OV::DB::kDatabaseFileName), {}, {}, isNew));
        savedFolders = BAppSettings::Get().searchDbCustomFolders;
        savedSamples = BAppSettings::Get().dbSearchSamples;
        const BPath sounds = BPath::FromFileSystemPath(folder.path() / "sounds", true);
        const BPoolString persistent = sounds.GetPersistentText();
        const char* text = persistent.GetData();
        BAppSettings::Get().searchDbCustomFolders = {text != nullptr ? text : ""};
        BAppSettings::Get().dbSearchSamples = false;
        ApplyDatabaseFolders();
    }
    void TearDown() override
    {
        OV::DB::shutdown();
        BAppSettings::Get().searchDbCustomFolders = savedFolders;
        BAppSettings::Get().dbSearchSamples = savedSamples;
        ApplyDatabaseFolders();
    }

    int32_t entry(const std::string& relative, bool fileExists, const char* attribute = nullptr,
                  const char* source = nullptr, const std::string& name = "Name")
    {
        const std::string path = folder.file(relative);
        if (fileExists)
            folder.write(relative, "x");
        const int32_t item = db.updateFileItem(path, nullptr);
        db.setItemString(item, OV::DB::kKeyName, name);
        if (attribute != nullptr)
            db.addAttributeToItem(item, attribute);
        if (source != nullptr)
            db.setItemString(item, DatabaseCleanupJob::kSourceKey, source);
        return item;
    }

    bool present(const std::string& relative) { return db.findFileItem(folder.file(relative)) >= 0; }

    template <typename Job>
    static uint32_t runToEnd(Job& job)
    {
        EXPECT_TRUE(job.start());
        int slices = 0;
        while (job.step())
            ++slices;
        return job.removedCount();
    }

    Database& db = Database::instance();
    testing_support::TempFolder folder;
    std::vector<std::string> savedFolders;
    bool savedSamples = false;
};

TEST_F(DatabaseMaintenance, MissingFilesGoDumpAndCacheEntriesStay)
{
    entry("sounds/kept.qzi", true);
    entry("sounds/missing.qzi", false);
    entry("elsewhere/instrument.qzi", true);
    entry("elsewhere/preset.qzp", true, "TessaroPreset");
    entry("elsewhere/gone-preset.qzp", false, "TessaroPreset");
    entry("elsewhere/from-dump.qzi", false, nullptr, "dump");
    entry("elsewhere/from-cache.qzi", false, nullptr, "cache");
    entry("sounds/sample.wav", true, "TypeSample");
    CheckFileSystemsJob job(nullptr);
    EXPECT_EQ(runToEnd(job), 4u);
    EXPECT_EQ(job.checkedCount(), 8u);
    struct Case {
        const char* path;
        bool kept;
    } cases[] = {{"sounds/kept.qzi", true},           {"sounds/missing.qzi", false},
                 {"elsewhere/instrument.qzi", false}, {"elsewhere/preset.qzp", true},
                 {"elsewhere/gone-preset.qzp", false}, {"elsewhere/from-dump.qzi", true},
                 {"elsewhere/from-cache.qzi", true},  {"sounds/sample.wav", false}};
    for (const Case& c : cases)
        EXPECT_EQ(present(c.path), c.kept) << c.path;
    EXPECT_EQ(job.progressText(), "Removing invalid references...(8 checked, 4 removed)");
}

TEST_F(DatabaseMaintenance, SamplesStayWhenTheyAreIndexed)
{
    BAppSettings::Get().dbSearchSamples = true;
    entry("sounds/sample.wav", true, "TypeSample");
    CheckFileSystemsJob job(nullptr);
    EXPECT_EQ(runToEnd(job), 0u);
    EXPECT_TRUE(present("sounds/sample.wav"));
}

TEST_F(DatabaseMaintenance, HiddenAndNamelessEntriesGo)
{
    entry("sounds/a.qzi", true, nullptr, nullptr, "Piano");
    entry("sounds/b.qzi", true, nullptr, nullptr, ".DS_Store");
    entry("sounds/c.qzi", true, nullptr, nullptr, "");
    RemoveDotFilesJob job(nullptr);
    EXPECT_EQ(job.progressText(), "Removing invalid files...");
    EXPECT_EQ(runToEnd(job), 2u);
    EXPECT_TRUE(present("sounds/a.qzi"));
    EXPECT_FALSE(present("sounds/b.qzi"));
    EXPECT_FALSE(present("sounds/c.qzi"));
}

TEST_F(DatabaseMaintenance, AnEmptyDatabaseEndsAtTheFirstSlice)
{
    CancelableJob0<RemoveDotFilesJob> job(nullptr);
    EXPECT_TRUE(job.start());
    EXPECT_FALSE(job.step());
    EXPECT_EQ(job.checkedCount(), 0u);
}

} // namespace
