/*
 * Provides a fixture that writes real instrument files with chosen sound information and lets a
 * file search bring them into an attribute database. SetUp() only prepares folders, settings and a
 * sample; the database is opened by openHere(), which has to come before a search. A test then
 * saves instruments, calls searchAll() to import them and reads the results through valueOf() or,
 * while the database thread runs, itemOf(). TearDown() gives up the remaining database users
 * before closing the database and restoring the settings.
 */
#pragma once
// An attribute database in a test folder whose items the file search brings in
// from instruments saved by the application's own saver.

#include "tessaroui/database/CancelableJob.h"
#include "tessaroui/database/DatabaseFileSearch.h"
#include "tessaroui/database/DatabaseFiles.h"
#include "tessaroui/database/DatabaseFileTypeProxies.h"
#include "tessaroui/database/DatabaseJobs.h"
#include "tessaroui/database/DatabaseStartup.h"
#include "tessaroui/database/MaintenanceJobs.h"
#include "tessaroui/database/SearchFilesJob.h"

#include "engine/core/BInstrument.h"
#include "engine/patch/BProgram.h"
#include "engine/processing/tests/OneGroupEngine.h"
#include "formats/files/BAppSettings.h"
#include "formats/files/DatabaseFolders.h"
#include "formats/files/tests/FolderTestEnvironment.h"
#include "formats/patch/BatchPatchTools.h"
#include "formats/patch/HostStateIO.h"
#include "formats/patch/Preset.h"
#include "formats/patch/PresetFile.h"
#include "formats/patch/tests/PatchFileTestSupport.h"
#include "formats/serialization/SoundInfoForDatabase.h"
#include "memory/BPoolString.h"
#include "tslibs/attributedb/Database.h"
#include "tslibs/attributedb/FileTypeProxy.h"
#include "tslibs/attributedb/Importer.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fcntl.h>

#include <functional>
#include <future>

namespace database_test {

namespace fs = std::filesystem;
using OV::DB::AttributeValue;
using OV::DB::Database;

class SavedPatchesDatabase : public PatchFileTest {
protected:
    // The scan also walks the user's presets folder: the test's own HOME keeps
    // what other programs save there out of its counts.
    FolderTestEnvironment home_;

    void SetUp() override
    {
        // The base class comes first here and last in TearDown(), so its state is there for
        // everything in between.
        PatchFileTest::SetUp();
        fs::create_directories(folder_.path() / "sounds" / "deeper");
        savedFolders_ = BAppSettings::Get().searchDbCustomFolders;
        savedSamples_ = BAppSettings::Get().dbSearchSamples;
        const BPoolString text = BPath::FromFileSystemPath(folder_.path() / "sounds", true).GetPersistentText();
        BAppSettings::Get().searchDbCustomFolders = {text.GetData() != nullptr ? text.GetData() : ""};
        BAppSettings::Get().dbSearchSamples = false;
        ApplyDatabaseFolders();
        // A mono ramp of 300 frames that rises by 40 each, up to 11960, well within 16 bits. It
        // lies beside "sounds" and not in it, so the search doesn't meet it as a file of its own.
        folder_.write("low.wav", Pcm16WavBytes(300, 1, 44100, [](int i, int) { return 40 * i; }));
    }
    void TearDown() override
    {
        // A test that stops halfway can leave users registered. They are released until the count
        // is zero, and only then is the database shut down.
        while (DatabaseUserCount() > 0)
            ReleaseDatabase();
        OV::DB::shutdown();
        BAppSettings::Get().searchDbCustomFolders = savedFolders_;
        BAppSettings::Get().dbSearchSamples = savedSamples_;
        ApplyDatabaseFolders();
        PatchFileTest::TearDown();
    }

    // Kept out of SetUp() so that a test can choose when the database opens. The proxies are
    // registered once it is open; a failed open returns before that.
    void openHere()
    {
        bool isNew = false;
        ASSERT_TRUE(OV::DB::initialize("Tessaro", folder_.file("db"), {}, {}, isNew));
        RegisterDatabaseFileTypeProxies();
    }

    // An instrument with sound information, saved by the application's saver.
    void saveInstrument(const std::string& relative, const std::string& author, const std::set<std::string>& tags)
    {
        saveInstrument(relative, [&](OV::SOUND::SoundInfo& info) {
            info.author = author;
            info.attributes = tags;
        });
    }
    // Builds a one-zone instrument in memory, lets the callback fill in its sound information, and
    // saves it. The callback must run before Save() for its values to reach the file. The shorter
    // overload ends up here too.
    void saveInstrument(const std::string& relative, const std::function<void(OV::SOUND::SoundInfo&)>& describe)
    {
        BInstrument scratch(nullptr);
        BProgram* program = AddOneZoneInstrument(scratch, 0, "low.wav");
        // Leaves only this helper when it fails; the calling test goes on unless it checks for
        // fatal failures.
        ASSERT_NE(program, nullptr);
        // Named after its file, as a loaded instrument shows it.
        program->name = fs::path(relative).stem().string();
        describe(program->GetSoundInfo());
        engine_test::MakeUnityPath(scratch, *program);
        scratch.FinishLoad(-1, false, -1, false);
        Save(scratch, relative, 0, 0);
    }

    static uint64_t searchAll()
    {
        // The importer's count is a running total, so the difference is what this one search
        // imported, whatever earlier searches did.
        const uint64_t before = OV::DB::Importer::importedCount();
        DatabaseFileSearch search(false);
        EXPECT_TRUE(search.start());
        while (search.step()) {
        }
        return OV::DB::Importer::importedCount() - before;
    }

    // The item of a file below the test folder, asked on the database's own thread while it runs.
    int32_t itemOf(const std::string& relative)
    {
        std::promise<int32_t> item;
        auto future = item.get_future();
        const std::string path = folder_.file(relative);
        // The path is copied into the job, while the promise is captured by reference because
        // get() waits here until the job has set it. Without a running database thread that wait
        // would not end.
        PostDatabaseJob([&item, path] { item.set_value(Database::instance().findFileItem(path)); });
        return future.get();
    }

    AttributeValue valueOf(int32_t item, const char* key)
    {
        const int32_t k = db.findPropertyKey(key);
        // An unknown key gives an empty value, so a test can compare the result without asking
        // first whether the key exists.
        return k < 0 ? AttributeValue() : db.getPropertyValue(db.getItemPropertyOfKey(item, k));
    }

    void setTime(const std::string& relative, time_t seconds, long nanoseconds)
    {
        // The first entry is the access time and the second the modification time; both get the
        // same value. The nanoseconds must lie between 0 and 999999999, or the call fails.
        const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
        ASSERT_EQ(::utimensat(AT_FDCWD, folder_.file(relative).c_str(), times, 0), 0);
    }

    Database& db = Database::instance();
    std::vector<std::string> savedFolders_;
    bool savedSamples_ = false;
};

} // namespace database_test
