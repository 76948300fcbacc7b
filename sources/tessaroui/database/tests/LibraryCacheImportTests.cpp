/*
 * Brings a library's pre-built patch cache into the program's database, first by direct calls on a
 * library and then through the check made at start-up. The fixture writes caches below a temporary
 * home, collects the texts of message boxes and puts the process-wide settings back afterwards.
 * Whether a cache is due depends on its modification time, which the tests therefore set
 * themselves. In the start-up case the test's own thread plays the UI thread: it has to keep
 * running the queued calls, because the database thread waits for one of them.
 */
#include "tessaroui/database/DatabaseJobs.h"
#include "tessaroui/database/DatabaseStartup.h"

#include "formats/files/BAppSettings.h"
#include "formats/files/BLibraryInfo.h"
#include "formats/files/DatabaseFolders.h"
#include "formats/files/LibraryFolders.h"
#include "gp/MessageBox.h"
#include "tslibs/attributedb/Database.h"
#include "uia/InvokeInGuiThread.h"

#include "../../../formats/files/tests/FolderTestEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>

namespace {

using OV::UIA::InvokeInGuiThread;

// A library's pre-built database, written as its installer leaves it, and the
// database of the program opened below a temporary home.
class LibraryCacheImport : public ::testing::Test {
protected:
    // The settings outlive a single test, so the user's folders are put aside and an empty list
    // applied before any database is opened. The box handler answers OK at once, so no dialog can
    // hold up a test.
    void SetUp() override
    {
        InvokeInGuiThread::create();
        savedFolders = BAppSettings::Get().searchDbCustomFolders;
        BAppSettings::Get().searchDbCustomFolders.clear();
        ApplyDatabaseFolders();
        OV::GP::setMessageBoxHandler([this](std::string_view text, int32_t, int32_t, int32_t, const char*) {
            boxes.emplace_back(text);
            return int32_t(OV::GP::kButtonOK);
        });
        SetDatabaseNoticeHandler([](const std::string&) {});
    }
    // Users of the database are counted, so it is released until none is left and the next test
    // starts with it closed. The handlers go before the fixture they point into, and calls still
    // queued run before the invoker is destroyed. The temporary home is still there, as members
    // are destroyed only after this.
    void TearDown() override
    {
        while (DatabaseUserCount() > 0)
            ReleaseDatabase();
        SetDatabaseNoticeHandler(nullptr);
        OV::GP::setMessageBoxHandler({});
        BAppSettings::Get().searchDbCustomFolders = savedFolders;
        ApplyDatabaseFolders();
        InvokeInGuiThread::ProcessPending();
        InvokeInGuiThread::destroy();
    }

    std::filesystem::path libraryFolder(const std::string& name) const { return env.Root() / "libraries" / name; }

    void writeCache(const std::string& name, const std::string& text)
    {
        const std::filesystem::path file = libraryFolder(name) / "Info/db.cache";
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
        // A fixed time makes the cache change only when a test says so. The number is no
        // particular date, since the epoch of this clock is left to the library; a test needs only
        // a later value to make the cache new.
        std::filesystem::last_write_time(file, std::filesystem::file_time_type(std::chrono::seconds(1'700'000'000)));
    }

    // Puts each location into the text as it stands, without XML escaping, so it must not contain
    // characters such as & or <. The name is the file's stem: "/Violin.qzi" becomes Violin.
    static std::string dump(const std::vector<std::string>& locations)
    {
        std::string text = "<soundinfos version=\"110\">";
        for (const std::string& location : locations) {
            const std::string stem = std::filesystem::path(location).stem().string();
            text += "<item><url root=\"librarydir\">" + location +
                    "</url><modification-date>2013/03/05-10:11:12</modification-date><soundinfo version=\"400\">"
                    "<properties><name>" + stem + "</name></properties></soundinfo></item>";
        }
        return text + "</soundinfos>";
    }

    bool present(const std::string& file) const
    {
        return OV::DB::Database::instance().findFileItem(file) >= 0;
    }

    // Jobs run in the order they were posted, so when this one runs, those before it are done. It
    // blocks the calling thread without running the UI queue, so it must not be used while an
    // earlier job waits for the UI thread. Waiting here also keeps the promise alive for the job
    // that refers to it.
    void waitForDatabaseJobs()
    {
        std::promise<void> reached;
        auto future = reached.get_future();
        PostDatabaseJob([&] { reached.set_value(); });
        future.wait();
    }

    // Declared first, so it is destroyed last, after the other members.
    FolderTestEnvironment env;
    std::vector<std::string> savedFolders;
    std::vector<std::string> boxes;
};

TEST_F(LibraryCacheImport, ALibraryOutsideTheDatabaseFoldersIsImportedOnlyWhenItsFolderMayBeAdded)
{
    InitDatabase(false);
    ASSERT_TRUE(IsDatabaseReady());
    // The first two show that a leading slash makes no difference: both end up directly in the
    // library's folder. The third would resolve to Escape.qzi beside that folder, the path asked
    // for below.
    writeCache("Strings", dump({"/Violin.qzi", "Cello.qzi", "/../Escape.qzi"}));
    BLibraryInfo strings(1234, "Strings", "Strings", false, 0);
    strings.SetContentFolder(BPath::FromFileSystemPath(libraryFolder("Strings"), true));
    const std::string folder = libraryFolder("Strings").string();
    EXPECT_TRUE(strings.NeedsDbCacheImport());

    // Without leave to add the folder nothing may change: no item, no new folder, and the import
    // stays due.
    EXPECT_FALSE(strings.ImportDbCache(false));
    EXPECT_FALSE(present(folder + "/Violin.qzi"));
    EXPECT_TRUE(BAppSettings::Get().searchDbCustomFolders.empty());
    EXPECT_TRUE(strings.NeedsDbCacheImport());

    EXPECT_TRUE(strings.ImportDbCache(true));
    EXPECT_TRUE(strings.IsContentFolderInDatabase());
    EXPECT_EQ(BAppSettings::Get().searchDbCustomFolders.size(), 1u);
    EXPECT_TRUE(present(folder + "/Violin.qzi"));
    EXPECT_TRUE(present(folder + "/Cello.qzi"));
    EXPECT_FALSE(present(libraryFolder("Escape.qzi").string())) << "a location climbing out of its library";
    EXPECT_FALSE(strings.NeedsDbCacheImport());
    EXPECT_TRUE(boxes.empty());

    // Already a database folder: imported again without a second entry.
    std::filesystem::last_write_time(libraryFolder("Strings") / "Info/db.cache",
                                     std::filesystem::file_time_type(std::chrono::seconds(1'700'000'001)));
    // One second on the file is enough to make the import due again. This time false will do,
    // because the argument is about adding the folder and the folder is already there.
    EXPECT_TRUE(strings.NeedsDbCacheImport());
    EXPECT_TRUE(strings.ImportDbCache(false));
    EXPECT_EQ(BAppSettings::Get().searchDbCustomFolders.size(), 1u);
    EXPECT_FALSE(strings.NeedsDbCacheImport());
}

TEST_F(LibraryCacheImport, ACacheThatDoesNotParseIsToldAndTriedAgainLater)
{
    InitDatabase(false);
    // Neither the item nor the outer element is closed, so the parser has to give up.
    writeCache("Brass", "<soundinfos version=\"110\"><item>");
    BLibraryInfo brass(2345, "Brass", "Brass Section", false, 0);
    brass.SetContentFolder(BPath::FromFileSystemPath(libraryFolder("Brass"), true));
    EXPECT_FALSE(brass.ImportDbCache(true));
    ASSERT_EQ(boxes.size(), 1u);
    // The box shows the library's third constructor argument, Brass Section, and not the shorter
    // name Brass.
    EXPECT_EQ(boxes[0], "The import of the pre-built patch database for library 'Brass Section' failed.\n");
    // A failed import is not recorded as done, otherwise the cache would not be tried again.
    EXPECT_TRUE(brass.NeedsDbCacheImport());
}

// The start-up check finds the due library on the database's thread, which
// then waits while the UI thread imports it, once: a job posted behind the
// check finds the library's sounds in.
TEST_F(LibraryCacheImport, TheStartUpCheckHoldsTheDatabaseThreadWhileTheUiThreadImports)
{
    writeCache("Strings", dump({"/Violin.qzi"}));
    // The library is registered before the database is opened, so it is there for the check to
    // find.
    ASSERT_TRUE(AddUserLibrary(0x0777, "", "Strings", BPath::FromFileSystemPath(libraryFolder("Strings"), true)));
    InitDatabase(true);
    // Lets the jobs posted while opening finish before the database is asked whether it is ready
    // and the import count is read.
    waitForDatabaseJobs();
    ASSERT_TRUE(IsDatabaseReady());
    const std::string violin = libraryFolder("Strings").string() + "/Violin.qzi";
    // The counter runs on through the whole process, so the test compares with this value and not
    // with zero.
    const uint32_t imports = LibraryDatabaseImportCount();

    StartDatabaseLibrarySync();
    std::promise<bool> behind;
    std::future<bool> seen = behind.get_future();
    // Posted after the check, so it can run only once the check has let go of the thread. It
    // records whether the violin was in at that moment, which a look from this thread later on
    // could not tell.
    PostDatabaseJob([&] { behind.set_value(present(violin)); });
    // The UI thread's queue runs until the job behind the check has run.
    while (seen.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
        InvokeInGuiThread::ProcessPending();
    EXPECT_TRUE(seen.get()) << "a job behind the check ran before the import";
    EXPECT_EQ(LibraryDatabaseImportCount(), imports + 1);
    EXPECT_FALSE(IsCacheImportPending());
    const auto libraries = ListLibraries();
    for (const auto& library : libraries)
        EXPECT_FALSE(library->NeedsDbCacheImport()) << library->GetName();

    // The next start finds nothing due and queues nothing.
    StartDatabaseLibrarySync();
    waitForDatabaseJobs();
    // An empty queue shows that the second check asked nothing of the UI thread. That is also why
    // the plain wait above can end without the queue being run.
    EXPECT_TRUE(InvokeInGuiThread::instance()->queue().empty());
    EXPECT_EQ(LibraryDatabaseImportCount(), imports + 1);
}

} // namespace
