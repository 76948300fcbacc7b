/*
 * Runs the database cleanup, save, export and import jobs against a real attribute database in a
 * temporary folder, and checks which items survive, what was counted and which texts come out. The
 * fixture opens the database, declares the "sounds" subfolder to be the searched one and undoes
 * both afterwards. Tests insert items directly, drive a job with start() and then step() until it
 * returns false, and look the items up by path. Database and settings are process-wide, so
 * anything a test changes beyond the fixture, such as the path translation or the notice handler,
 * it has to reset itself.
 */
#include "tessaroui/database/CancelableJob.h"
#include "tessaroui/database/MaintenanceJobs.h"
#include "tessaroui/database/ImportCacheFilesJob.h"

#include "formats/files/BAppSettings.h"
#include "formats/files/BPath.h"
#include "formats/files/DatabaseFolders.h"
#include "memory/BPoolString.h"
#include "tessaroui/database/DatabaseExport.h"
#include "tessaroui/database/DatabaseStartup.h"
#include "tslibs/attributedb/Database.h"
#include "tslibs/attributedb/Importer.h"
#include "tslibs/attributedb/SoundInfoDocuments.h"
#include "tslibs/soundconverter/SoundInfo.h"
#include "tslibs/soundconverter/DatabaseFileTypes.h"
#include "tslibs/attributedb/CacheFiles.h"
#include "gp/FileType.h"
#include "uia/ProgressIndicator.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <list>

namespace {

using OV::DB::Database;

class DatabaseMaintenance : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Only "sounds" becomes a searched folder below. Entries under "elsewhere" therefore lie
        // outside the searched folders even when their files exist.
        std::filesystem::create_directories(folder.path() / "sounds");
        std::filesystem::create_directories(folder.path() / "elsewhere");
        bool isNew = false;
        ASSERT_TRUE(OV::DB::initialize("Tessaro", folder.file(OV::DB::kDatabaseFileName), {}, {}, isNew));
        // The settings outlive a single test, so they are copied before being overwritten and
        // TearDown() can put them back.
        savedFolders = BAppSettings::Get().searchDbCustomFolders;
        savedSamples = BAppSettings::Get().dbSearchSamples;
        const BPath sounds = BPath::FromFileSystemPath(folder.path() / "sounds", true);
        const BPoolString persistent = sounds.GetPersistentText();
        // The text stays in a local object while its pointer is in use. A null pointer is turned
        // into an empty string, because a std::string must not be built from null.
        const char* text = persistent.GetData();
        BAppSettings::Get().searchDbCustomFolders = {text != nullptr ? text : ""};
        BAppSettings::Get().dbSearchSamples = false;
        // Has to follow both assignments, here and in TearDown(), because it takes no arguments
        // and works from the settings as they stand.
        ApplyDatabaseFolders();
    }
    void TearDown() override
    {
        OV::DB::shutdown();
        BAppSettings::Get().searchDbCustomFolders = savedFolders;
        BAppSettings::Get().dbSearchSamples = savedSamples;
        ApplyDatabaseFolders();
    }

    // Puts an item straight into the database without a scan and returns its id. The optional
    // arguments choose which cleanup rule applies to it: an attribute for its type, a source for
    // where it came from, and a name.
    int32_t entry(const std::string& relative, bool fileExists, const char* attribute = nullptr,
                  const char* source = nullptr, const std::string& name = "Name")
    {
        const std::string path = folder.file(relative);
        // Without this step the item points to a path where no file exists, which is how the tests
        // model a file deleted after it was indexed.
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

    // Asks the database and not the disk: a negative id means that no item has this path, whether
    // or not the file is there.
    bool present(const std::string& relative) { return db.findFileItem(folder.file(relative)) >= 0; }

    template <typename Job>
    static uint32_t runToEnd(Job& job)
    {
        // A true result from start() means that work is left for step(). A job that can finish
        // within start() must not be run through this helper, since the expectation would fail.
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
    // The same sample entry is removed in the test above; only this setting differs. It is set
    // before the job is constructed, so it holds whether the job reads it then or later.
    BAppSettings::Get().dbSearchSamples = true;
    entry("sounds/sample.wav", true, "TypeSample");
    CheckFileSystemsJob job(nullptr);
    EXPECT_EQ(runToEnd(job), 0u);
    EXPECT_TRUE(present("sounds/sample.wav"));
}

// The stored name decides, not the file name: b.qzi is an ordinary path, yet it goes because its
// name property starts with a dot. With the empty name of c.qzi that makes two removals out of
// three entries.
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
    // start() accepts an empty database, and the first step() then reports the end with nothing
    // checked. Callers can't use the result of start() to find out whether there are items.
    EXPECT_TRUE(job.start());
    EXPECT_FALSE(job.step());
    EXPECT_EQ(job.checkedCount(), 0u);
}

TEST_F(DatabaseMaintenance, ItemsOfAnImportedDumpOutsideTheFoldersStay)
{
    const std::string elsewhere = (folder.path() / "elsewhere").string();
    // Turns the root and the rest of a dump's url into a path: "elsewhere" and "dumped.qzi" give
    // the file in the test's own folder. Other roots are refused by returning false. The folder
    // text is captured by value, so the callback doesn't depend on this scope.
    OV::DB::setPathTranslation({}, [elsewhere](const std::string& root, const std::string& rest, std::string& path) {
        path = elsewhere + "/" + rest;
        return root == "elsewhere";
    });
    folder.write("elsewhere/dumped.qzi", "x");
    folder.write("factory.qdb", "<soundinfos version=\"110\"><all/><item><url root=\"elsewhere\">dumped.qzi</url>"
                                "<modification-date>2020/01/02-03:04:05</modification-date>"
                                "<soundinfo version=\"400\"><properties><name>Dumped</name></properties></soundinfo>"
                                "</item></soundinfos>");
    ASSERT_TRUE(OV::DB::importSoundInfoFile(folder.file("factory.qdb")));
    entry("elsewhere/scanned.qzi", true);
    CheckFileSystemsJob job(nullptr);
    // Both files exist and both lie outside the searched folder, so the only difference is how the
    // items got in. The scanned one is removed and the imported one stays.
    EXPECT_EQ(runToEnd(job), 1u);
    EXPECT_TRUE(present("elsewhere/dumped.qzi"));
    EXPECT_FALSE(present("elsewhere/scanned.qzi"));
    // Clears the callback, which would otherwise still be in force for the tests that run later in
    // the process.
    OV::DB::setPathTranslation({}, {});
}

class DatabaseSaveFiles : public DatabaseMaintenance {
protected:
    // Makes count items that carry the instrument type, with existing files p0.qzi, p1.qzi and so
    // on. A second call in the same test uses the same paths again from p0.
    std::list<int32_t> patches(int count)
    {
        std::list<int32_t> items;
        for (int i = 0; i < count; ++i)
            items.push_back(entry("sounds/p" + std::to_string(i) + ".qzi", true, "TessaroInstrument"));
        return items;
    }
    std::vector<std::string> told;
    std::vector<std::string> written;
};

TEST_F(DatabaseSaveFiles, UpTo29FilesAreSavedWithinStartMoreInSlices)
{
    // 29 and 30 stand on either side of the limit. With 29 items start() saves everything and
    // returns false; with 30 it returns true, has processed none, and leaves the work to step().
    for (const int count : {29, 30}) {
        const std::list<int32_t> items = patches(count);
        written.clear();
        SaveTessaroFilesJob job(nullptr, items);
        // Replaces the writing of files, so the test sees which paths the job hands over and
        // decides the result itself.
        job.setWriter([this](const std::string& path, const OV::SND::SoundInfo&) {
            written.push_back(path);
            return int32_t(SaveTessaroFilesJob::kWritten);
        });
        const bool sliced = job.start();
        EXPECT_EQ(sliced, count == 30) << count;
        EXPECT_EQ(job.processedCount(), sliced ? 0u : uint32_t(count)) << count;
        // Also runs after a start() that returned false, so step() on a finished job must return
        // false and write nothing more.
        while (job.step()) {
        }
        EXPECT_EQ(written.size(), size_t(count)) << count;
        EXPECT_EQ(job.progressText(), "Saving files...  (" + std::to_string(count) + " saved)");
    }
}

TEST_F(DatabaseSaveFiles, OldAndNewerFilesAreToldTogetherOtherFailuresAtOnce)
{
    std::list<int32_t> items = patches(4);
    items.push_back(entry("sounds/text.qzi", true)); // no patch type: skipped
    items.push_back(entry("sounds/gone.qzi", false, "TessaroInstrument"));
    // One result per expected call, in item order: p0 old, p1 newer, p2 old, p3 failed. The text
    // file and the missing file must not reach the writer, as there is no fifth entry for them.
    const int32_t results[] = {SaveTessaroFilesJob::kOldestFormat, SaveTessaroFilesJob::kNewerVersion,
                               SaveTessaroFilesJob::kOldestFormat, SaveTessaroFilesJob::kWriteFailed};
    size_t call = 0;
    SaveTessaroFilesJob job(nullptr, items);
    job.setWriter([&](const std::string&, const OV::SND::SoundInfo&) { return results[call++]; });
    job.setMessageSink([this](const std::string& text) { told.push_back(text); });
    EXPECT_FALSE(job.start());
    EXPECT_EQ(call, 4u);
    // The p3 failure comes first although it happened last: it is told at once, while the two old
    // files and the newer one are only counted and go into one closing message.
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[0], "Can't save p3.qzi.");
    EXPECT_EQ(told[1], "2 file(s) in Tessaro 1.x format could not be saved.\nAdding attributes to those files is not "
                       "supported.\n\n\n1 file(s) could not be saved because they were written by a newer version of "
                       "the application.\nPlease update your copy to add attributes to those patches.");
    // With both counts at zero the text is empty, so there is nothing to tell after a run without
    // such files.
    EXPECT_EQ(SaveTessaroFilesJob::summaryMessage(0, 0), "");
}

TEST_F(DatabaseMaintenance, AFailedExportIsToldToTheUser)
{
    std::vector<std::string> told;
    // The handler refers to the local vector, so it must be removed before the test returns; the
    // last line does that.
    SetDatabaseNoticeHandler([&](const std::string& text) { told.push_back(text); });
    entry("sounds/kept.qzi", true);
    OV::DB::Query::SimpleCallback all;
    // A query without conditions collects the items for the export.
    OV::DB::runQuery({OV::DB::Query(), {}}, all);
    EXPECT_FALSE(ExportDatabaseDump(folder.path().string(), all.result)) << "a folder";
    EXPECT_EQ(told.size(), 1u);
    // On Linux this device can be opened, but writes to it fail for lack of space. That covers an
    // error after a successful open, whereas the folder above can't be opened for writing at all.
    // Systems without the device skip the block.
    if (std::filesystem::exists("/dev/full")) {
        EXPECT_FALSE(ExportDatabaseDump("/dev/full", all.result)) << "a full disk";
        ASSERT_EQ(told.size(), 2u);
        EXPECT_NE(told[1].find("No space left on device"), std::string::npos) << told[1];
    }
    EXPECT_TRUE(ExportDatabaseDump(folder.file("out.qdb"), all.result));
    // One or two messages are present, depending on whether the block above ran. The bound shows
    // that a successful export adds none to the two.
    EXPECT_LE(told.size(), 2u);
    SetDatabaseNoticeHandler(nullptr);
}

// Keeps what a job reports to its indicator. It answers that it is open throughout, and counts
// finish() calls so that a test can tell one from none or several.
class RecordingIndicator : public OV::UIA::ProgressIndicator {
public:
    void show() override {}
    void setText(const std::string& text) override { texts.push_back(text); }
    void setProgress(double) override {}
    void finish() override { ++finished; }
    bool isOpen() const override { return true; }
    std::vector<std::string> texts;
    int finished = 0;
};

// The factory dumps are imported once, one per step, and the manifest then
// answers that nothing changed: the start-up check and a second job agree.
TEST_F(DatabaseMaintenance, FactoryDumpsAreImportedOnceEachAndThenKnown)
{
    // The fixture opened the database without a factory folder, so it is closed and opened again
    // on the same file with one.
    OV::DB::shutdown();
    std::filesystem::create_directories(folder.path() / "factory");
    const std::string factory = (folder.path() / "factory").string();
    bool isNew = false;
    ASSERT_TRUE(OV::DB::initialize("Tessaro", folder.file(OV::DB::kDatabaseFileName), factory,
                                   folder.path().string(), isNew));
    OV::GP::initFileTypeTable();
    OV::DB::registerFileTypes();
    OV::DB::setPathTranslation(SplitPathPlaceholder, ResolvePathPlaceholder); // as the program's start-up
    {
        // With an empty factory folder start() returns false and no step follows, yet the
        // indicator must still be finished, exactly once.
        RecordingIndicator indicator;
        ImportCacheFilesJob job(&indicator);
        EXPECT_FALSE(job.start()) << "no dumps";
        EXPECT_EQ(indicator.finished, 1);
    }
    // Each dump describes one item whose url is a full path under "sounds", so Alpha.qdb yields
    // the item sounds/Alpha.qzi. The instrument files themselves are not written.
    for (const char* name : {"Alpha", "Beta"})
        folder.write(std::string("factory/") + name + ".qdb",
                     std::string("<soundinfos version=\"110\"><item><url>file://") + folder.file("sounds/") + name +
                         ".qzi</url><modification-date>2013/03/05-10:11:12</modification-date><soundinfo "
                         "version=\"400\"><properties><name>" + name + "</name></properties></soundinfo></item>"
                         "</soundinfos>");
    // Cleared first, so that the pending flag seen after the sync was set by that sync. It is
    // cleared again below for the same reason, before the check that expects it to stay unset.
    ClearCacheImportPending();
    SyncDatabaseLibraries();
    EXPECT_TRUE(IsCacheImportPending());
    ClearCacheImportPending();

    RecordingIndicator indicator;
    ImportCacheFilesJob job(&indicator);
    ASSERT_TRUE(job.start());
    // Takes one text after start() and one after each step() that returns true. Two dumps
    // therefore give three texts: one per dump and the closing one.
    std::vector<std::string> texts{job.progressText()};
    while (job.step())
        texts.push_back(job.progressText());
    // Folder order; the last text is the end's.
    ASSERT_EQ(texts.size(), 3u);
    // Directory order isn't fixed, so only the two dump texts are sorted. The last one stays in
    // place to prove that it comes at the end.
    std::sort(texts.begin(), texts.begin() + 2);
    EXPECT_EQ(texts, (std::vector<std::string>{"Importing Alpha ...", "Importing Beta ...", "Importing patches ..."}));
    EXPECT_TRUE(present("sounds/Alpha.qzi"));
    EXPECT_TRUE(present("sounds/Beta.qzi"));
    EXPECT_TRUE(std::filesystem::exists(folder.file(OV::DB::kFactoryManifestName)));

    SyncDatabaseLibraries();
    EXPECT_FALSE(IsCacheImportPending());
    ImportCacheFilesJob again(nullptr);
    // Nothing has changed since the import, so the second job has no work. It also runs without an
    // indicator.
    EXPECT_FALSE(again.start());
    OV::DB::setPathTranslation({}, {});
    OV::DB::unregisterFileTypes();
}

} // namespace
