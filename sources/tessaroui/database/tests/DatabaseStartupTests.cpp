/*
 * Checks the life of the database from its opening to the last release, always in a temporary data
 * folder. InitDatabase(true) leaves the opening to a job on the database's thread, while
 * InitDatabase(false) returns with the database open. Jobs run in the order posted, so a test
 * waits by posting one more, and results meant for the GUI thread arrive only when the test
 * processes its queue. Other groups turn folder paths into placeholders and back, find and import
 * single files, and kill a writing process to see what the next start keeps.
 */
#include "tessaroui/database/DatabaseFiles.h"
#include "tessaroui/database/DatabaseJobs.h"
#include "tessaroui/database/DatabaseStartup.h"

#include "formats/files/BLibraryInfo.h"
#include "formats/files/BPath.h"
#include "tslibs/attributedb/Importer.h"
#include "tslibs/attributedb/Database.h"
#include "uia/InvokeInGuiThread.h"

#include "BesideProgram.h"
#include "ChildProcess.h"
#include "EnvironmentScope.h"
#include "TempFolder.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using OV::UIA::InvokeInGuiThread;

// Gives each test an empty data folder and a GUI queue, and collects the notices the user would
// see.
class DatabaseStartup : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Must come before any start, because the database folder is derived from this variable.
        environment.set("XDG_DATA_HOME", folder.path().string());
        InvokeInGuiThread::create();
        SetDatabaseNoticeHandler([this](const std::string& text) {
            // Notices can come from the database's thread while the test reads them, hence the
            // lock.
            std::lock_guard lock(noticeLock);
            notices.push_back(text);
        });
    }
    void TearDown() override
    {
        // A test that stopped at a failed assertion may leave one or more users, so all of them
        // are released here. The handler refers to this fixture and is removed only afterwards, as
        // closing may still report something; the GUI queue is emptied before it is destroyed.
        while (DatabaseUserCount() > 0)
            ReleaseDatabase();
        SetDatabaseNoticeHandler(nullptr);
        InvokeInGuiThread::ProcessPending();
        InvokeInGuiThread::destroy();
    }

    // Waits for the jobs posted so far by posting one more behind them.
    void waitForDatabaseJobs()
    {
        // The promise is a local the job refers to; waiting below keeps it alive until the job has
        // run.
        std::promise<void> reached;
        auto future = reached.get_future();
        PostDatabaseJob([&] { reached.set_value(); });
        future.wait();
    }

    // Declared before the environment and so destroyed after it: the folder outlives the
    // variable's setting.
    testing_support::TempFolder folder;
    testing_support::EnvironmentScope environment;
    std::mutex noticeLock;
    std::vector<std::string> notices;
};

TEST_F(DatabaseStartup, OpensOnTheThreadBelowTheDataFolderAndClosesAtRelease)
{
    EXPECT_EQ(GetDatabaseFolder(), folder.path().string() + "/Tessaro/Db");
    InitDatabase(true);
    // Without the wait the checks would race with the opening.
    waitForDatabaseJobs();
    EXPECT_TRUE(IsDatabaseReady());
    EXPECT_FALSE(IsDatabaseReadOnly());
    EXPECT_TRUE(std::filesystem::exists(GetDatabaseFilePath()));
    EXPECT_EQ(OV::DB::databaseFilePath(), GetDatabaseFilePath());
    PostDatabaseJob([] { OV::DB::Database::instance().updateFileItem("/s/kept.qzi", nullptr); });
    waitForDatabaseJobs();
    ReleaseDatabase();
    EXPECT_FALSE(IsDatabaseReady());
    // A closed database counts as read-only, so asking for that alone does not tell whether one is
    // open.
    EXPECT_TRUE(IsDatabaseReadOnly());
    EXPECT_EQ(DatabaseThread(), nullptr);
    EXPECT_FALSE(OV::DB::isOpen());

    // Written at close: the next start finds it.
    InitDatabase(false);
    EXPECT_TRUE(IsDatabaseReady());
    EXPECT_GE(OV::DB::Database::instance().findFileItem("/s/kept.qzi"), 0);
}

TEST_F(DatabaseStartup, TheReadyFlagTurnsOnceTheOpenJobHasRun)
{
    // The thread is created ahead of the start so that a blocking job can be queued before the
    // opening; otherwise the state in between could not be held still.
    CreateDatabaseThread();
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    PostDatabaseJob([opened] { opened.wait(); });
    InitDatabase(true);
    EXPECT_FALSE(IsDatabaseReady());
    // Until the opening has run, the state is the same as after a release: not ready and
    // read-only.
    EXPECT_TRUE(IsDatabaseReadOnly());
    gate.set_value();
    waitForDatabaseJobs();
    EXPECT_TRUE(IsDatabaseReady());
    // A second user shares the open database; only the last release closes it.
    InitDatabase(true);
    waitForDatabaseJobs();
    // The second start raised the count instead of opening again, so the first release below
    // leaves one user and the database ready.
    EXPECT_EQ(DatabaseUserCount(), 2);
    ReleaseDatabase();
    EXPECT_TRUE(IsDatabaseReady());
    ReleaseDatabase();
    EXPECT_FALSE(IsDatabaseReady());
}

TEST_F(DatabaseStartup, SortingByTextAfterARebuildUsesTheNewTexts)
{
    InitDatabase(false);
    OV::DB::Database& db = OV::DB::Database::instance();
    for (const char* name : {"Beta", "Alpha"})
        db.setItemString(db.updateFileItem(std::string("/old/") + name, nullptr), OV::DB::kKeyName, name);
    // The property key is looked up on each call, because a rebuild makes a new database in which
    // an earlier key need not hold.
    auto sortedByName = [&] {
        OV::DB::Query::SimpleCallback callback;
        OV::DB::runQuery({OV::DB::Query(), {{db.findPropertyKey(OV::DB::kKeyName), {}, false}}}, callback);
        std::vector<int32_t> items;
        for (int32_t i = 0; i < callback.result->size(); ++i) {
            int32_t item = -1;
            callback.result->itemAt(item, i);
            items.push_back(item);
        }
        return items;
    };
    // Item 0 is Beta and item 1 Alpha, so ascending order by name gives 1, 0.
    ASSERT_EQ(sortedByName(), (std::vector<int32_t>{1, 0}));
    RebuildDatabase();
    for (const char* name : {"Zulu", "Mike", "Echo"})
        db.setItemString(db.updateFileItem(std::string("/new/") + name, nullptr), OV::DB::kKeyName, name);
    // Ids start from 0 again after the rebuild: Zulu is 0, Mike 1, Echo 2. An order remembered for
    // the old texts would be wrong for the new ones and would not know the third.
    EXPECT_EQ(sortedByName(), (std::vector<int32_t>{2, 1, 0}));
}

TEST_F(DatabaseStartup, AJobThatThrowsDoesNotStopTheStart)
{
    InitDatabase(true);
    // The exception must end only this job. If it ended the thread, the wait below would never
    // return.
    PostDatabaseJob([] { throw std::runtime_error("broken job"); });
    waitForDatabaseJobs();
    EXPECT_TRUE(IsDatabaseReady());
    // The failure is not lost but counted on the thread.
    EXPECT_EQ(DatabaseThread()->FailedJobCount(), 1u);
}

TEST_F(DatabaseStartup, DamagedFileIsMovedAsideWithItsJournalAndTheUserTold)
{
    std::filesystem::create_directories(GetDatabaseFolder());
    const std::string path = GetDatabaseFilePath();
    // A journal whose header never reached the disk, which SQLite neither plays
    // back nor deletes: whoever looks into the damaged file needs it beside it,
    // under the name SQLite looks for.
    const std::map<std::string, std::string> files = {{"", std::string(3000, '\x01')},
                                                      {"-journal", std::string(16, '\0') + "pages"}};
    for (const auto& [suffix, bytes] : files)
        std::ofstream(path + suffix, std::ios::binary) << bytes;
    // A file set aside earlier must not be overwritten, which is why the new one is expected under
    // ".damaged2".
    std::ofstream(path + ".damaged", std::ios::binary) << "an earlier one";
    InitDatabase(true);
    waitForDatabaseJobs();
    EXPECT_TRUE(IsDatabaseReady());
    EXPECT_FALSE(IsDatabaseReadOnly());
    {
        std::lock_guard lock(noticeLock);
        // Two files are moved, but the user gets a single notice.
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_NE(notices[0].find("damaged"), std::string::npos);
        EXPECT_NE(notices[0].find(path + ".damaged2"), std::string::npos);
    }
    // Both files must arrive byte for byte, the journal under the new name with its suffix kept at
    // the end.
    for (const auto& [suffix, bytes] : files) {
        std::ifstream in(path + ".damaged2" + suffix, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), bytes) << suffix;
    }
    ReleaseDatabase();
    // A journal left under the live name would belong to another database than the new one beside
    // it.
    EXPECT_FALSE(std::filesystem::exists(path + "-journal"));
}

TEST_F(DatabaseStartup, OlderFileNameIsCopiedOnFirstStart)
{
    std::filesystem::create_directories(GetDatabaseFolder());
    {
        // The block closes the old database before the start, so that its item is in the file when
        // that is copied.
        bool isNew = false;
        ASSERT_TRUE(OV::DB::initialize("Tessaro", GetDatabaseFolder() + "/tessarodb", {}, {}, isNew));
        OV::DB::Database::instance().updateFileItem("/s/old.qzi", nullptr);
        OV::DB::shutdown();
    }
    InitDatabase(false);
    EXPECT_GE(OV::DB::Database::instance().findFileItem("/s/old.qzi"), 0);
    // The older file stays in place: it is copied, not renamed.
    EXPECT_TRUE(std::filesystem::exists(GetDatabaseFolder() + "/tessarodb"));
}

TEST_F(DatabaseStartup, RebuildLeavesTheUserCountAndAnEmptyReadyDatabase)
{
    InitDatabase(false);
    OV::DB::Database::instance().updateFileItem("/s/gone.qzi", nullptr);
    ASSERT_EQ(DatabaseUserCount(), 1);
    RebuildDatabase();
    // The rebuild closes and opens the database without touching the count, so a single release
    // still closes it.
    EXPECT_EQ(DatabaseUserCount(), 1);
    EXPECT_TRUE(IsDatabaseReady());
    EXPECT_EQ(OV::DB::Database::instance().findFileItem("/s/gone.qzi"), -1);
}

class DatabasePlaceholders : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Two of the entries lie inside the presets folder on purpose, one as a placeholder and
        // one as a library, to show which folder wins. One path ends in a slash and the others do
        // not; the key function makes both forms match.
        PathPlaceholderMaps maps;
        maps.placeholders[PlaceholderKeyOfFolder("/opt/tessaro/presets")] = "presetsdir";
        maps.placeholders[PlaceholderKeyOfFolder("/opt/tessaro/Database/")] = "databasedir";
        maps.placeholders[PlaceholderKeyOfFolder("/opt/tessaro/presets/inner")] = "tessarolibdir";
        maps.libraryFolders[PlaceholderKeyOfFolder("/libs/Strings")] = "librarydir";
        maps.libraryFolders[PlaceholderKeyOfFolder("/opt/tessaro/presets/lib")] = "librarydir";
        InstallPathPlaceholders(maps);
        OV::DB::setPathTranslation(SplitPathPlaceholder, ResolvePathPlaceholder); // as the program's start-up
    }
    void TearDown() override
    {
        // The translation and the maps are global and would otherwise reach the tests that run
        // later.
        OV::DB::setPathTranslation({}, {});
        InstallPathPlaceholders({});
    }
};

TEST_F(DatabasePlaceholders, SplitAndResolveRoundTrip)
{
    struct Case {
        const char* path;
        const char* placeholder;
        const char* rest;
    } cases[] = {
        {"/opt/tessaro/presets/Piano.qzi", "presetsdir", "/Piano.qzi"},
        {"/opt/tessaro/presets/inner/a b.qzi", "presetsdir", "/inner/a%20b.qzi"}, // the outer folder wins
        {"/opt/tessaro/presets/lib/x.qzi", "presetsdir", "/lib/x.qzi"},           // placeholders before libraries
        {"/opt/tessaro/Database/f.qdb", "databasedir", "/f.qdb"},
        {"/libs/Strings/Violin.qzi", "librarydir", "/Violin.qzi"},
        {"/libs/StringsMore/Viola.qzi", "", "file:///libs/StringsMore/Viola.qzi"}, // a prefix, not a folder
        {"/home/u/mine.qzi", "", "file:///home/u/mine.qzi"},
    };
    for (const Case& c : cases) {
        // Starts with a text that no case expects, so an empty placeholder in the result was
        // written by the call.
        std::string placeholder = "?";
        std::string rest;
        // False still fills both outputs: the placeholder is emptied and the rest becomes a file
        // URL, which the resolving below accepts.
        EXPECT_EQ(SplitPathPlaceholder(c.path, placeholder, rest), *c.placeholder != '\0') << c.path;
        EXPECT_EQ(placeholder, c.placeholder) << c.path;
        EXPECT_EQ(rest, c.rest) << c.path;
        if (placeholder == "librarydir")
            continue; // resolved by the library's own code
        std::string path;
        EXPECT_TRUE(ResolvePathPlaceholder(placeholder, rest, path)) << c.path;
        // The way back has to give the very path of the start, with %20 turned into a space again.
        EXPECT_EQ(path, c.path);
    }
}

TEST_F(DatabasePlaceholders, ResolveRefusesWhatLeadsNowhereOrOutside)
{
    // Escapes are decoded before the parent steps are judged: "/a/%2E%2E/%2e%2e/x" means
    // "/a/../../x" and leaves the folder. "/a..b/x" passes, because the dots are part of a name. A
    // file URL has no folder to stay in, but parent steps are refused there as well.
    struct Case {
        const char* placeholder;
        const char* rest;
        bool resolves;
        const char* path;
    } cases[] = {
        {"databasedir", "f.qdb", true, "/opt/tessaro/Database/f.qdb"}, // a separator is added
        {"databasedir", "", true, "/opt/tessaro/Database"},
        {"nosuchdir", "/f.qdb", false, ""},
        {"librarydir", "/Violin.qzi", false, ""},
        {"presetsdir", "/../../etc/passwd", false, ""},
        {"presetsdir", "/a/%2E%2E/%2e%2e/x", false, ""},
        {"presetsdir", "/..", false, ""},
        {"presetsdir", "/a..b/x", true, "/opt/tessaro/presets/a..b/x"},
        {"", "", false, ""},
        {"", "not a url", false, ""},
        {"", "file:///tmp/x.qzi", true, "/tmp/x.qzi"},
        {"", "file:///tmp/../etc/x", false, ""},
    };
    for (const Case& c : cases) {
        std::string path;
        EXPECT_EQ(ResolvePathPlaceholder(c.placeholder, c.rest, path), c.resolves) << c.placeholder << c.rest;
        // On a refusal only the returned false counts; what the path then holds is left open.
        if (c.resolves) {
            EXPECT_EQ(path, c.path) << c.placeholder << c.rest;
        }
    }
}

TEST_F(DatabasePlaceholders, LibraryLocationsStayInsideTheirLibrary)
{
    // Both libraries in the set-up share one placeholder, so the placeholder alone does not say
    // which is meant; the key does.
    const std::string library = PlaceholderKeyOfFolder("/libs/Strings");
    struct Case {
        const char* root;
        const char* text;
        bool resolves;
        const char* path;
    } cases[] = {
        {"librarydir", "/Violin.qzi", true, "/libs/Strings/Violin.qzi"},
        {"librarydir", "Violin.qzi", true, "/libs/Strings/Violin.qzi"},
        {"librarydir", "/../Brass/Horn.qzi", false, ""},
        {"librarydir", "/sub/%2e%2e/%2E%2E/x", false, ""},
        {"presetsdir", "/Piano.qzi", true, "/opt/tessaro/presets/Piano.qzi"},
        {"nosuchdir", "/Piano.qzi", false, ""},
    };
    // A location may also start from another placeholder, such as the presets folder, and is then
    // resolved there and not in the library.
    for (const Case& c : cases) {
        std::string path;
        EXPECT_EQ(BLibraryInfo::ResolveLibraryUrl(library, c.root, c.text, path), c.resolves) << c.root << c.text;
        if (c.resolves) {
            EXPECT_EQ(path, c.path);
        }
    }
    std::string path;
    // Without a library key, "librarydir" leads nowhere.
    EXPECT_FALSE(BLibraryInfo::ResolveLibraryUrl("", "librarydir", "/Violin.qzi", path));
}

} // namespace

namespace {

class CountingReceiver : public OV::DB::Query::Callback {
public:
    void onResult(const std::shared_ptr<OV::DB::Query::Vector::Worker>& result) override
    {
        ++calls;
        size = result->size();
    }
    int calls = 0;
    // Stays at -1 until a result arrives, which sets an empty result apart from none.
    int32_t size = -1;
};

TEST_F(DatabaseStartup, AsyncQueriesAreDeliveredUnlessCancelled)
{
    InitDatabase(true);
    // Queued before the queries, so both items are there when these run.
    PostDatabaseJob([] {
        OV::DB::Database::instance().updateFileItem("/s/a.qzi", nullptr);
        OV::DB::Database::instance().updateFileItem("/s/b.qzi", nullptr);
    });
    CountingReceiver delivered;
    CountingReceiver cancelled;
    AsyncQueryOwner keeps;
    auto dropping = std::make_unique<AsyncQueryOwner>();
    RunQueryAsync(OV::DB::Query(), {}, &delivered, &keeps);
    RunQueryAsync(OV::DB::Query(), {}, &cancelled, dropping.get());
    // Delivery needs this thread to process its queue, so both queries are still pending here,
    // however fast the database's thread is.
    EXPECT_EQ(PendingAsyncQueryCount(), 2u);
    dropping.reset(); // cancels its query
    // Runs until the cancelled query is settled too; only then does its zero count prove that it
    // will not arrive later.
    while (PendingAsyncQueryCount() > 0)
        InvokeInGuiThread::ProcessPending();
    EXPECT_EQ(delivered.calls, 1);
    EXPECT_EQ(delivered.size, 2);
    EXPECT_EQ(cancelled.calls, 0);
    EXPECT_EQ(keeps.PendingCount(), 0u);
}

} // namespace

namespace {

TEST_F(DatabaseStartup, FilesOfANameAreFoundInTheFoldersTheDatabaseKnows)
{
    InitDatabase(false);
    OV::DB::Database& db = OV::DB::Database::instance();
    struct Entry {
        const char* path;
        const char* name;
        // The first two entries differ in the case of the name, the third has the right name but
        // the wrong type, and the fourth only the right type.
        const char* type;
    } entries[] = {{"/a/x/Kick.wav", "Kick.wav", "TypeSample"},
                   {"/b/KICK.wav", "KICK.wav", "TypeSample"},
                   {"/c/Kick.wav", "Kick.wav", "TessaroInstrument"},
                   {"/d/Snare.wav", "Snare.wav", "TypeSample"}};
    for (const Entry& e : entries) {
        const int32_t item = db.updateFileItem(e.path, nullptr);
        db.setItemString(item, OV::DB::kKeyName, e.name);
        db.addAttributeToItem(item, e.type);
    }
    std::vector<BPath> folders;
    FindSamplesInDatabase(BPath("kick.wav", false), folders);
    // Names match whatever their case, and the answer lists the folders, not the files.
    ASSERT_EQ(folders.size(), 2u);
    EXPECT_EQ(folders[0].ToFileSystemPath(), std::filesystem::path("/a/x/"));
    EXPECT_EQ(folders[1].ToFileSystemPath(), std::filesystem::path("/b/"));
    // The vector still holds two folders from the call before, so the empty result also shows that
    // the function clears it.
    FindMonolithsInDatabase(BPath("kick.wav", false), folders);
    EXPECT_TRUE(folders.empty());
}

TEST_F(DatabaseStartup, AWrittenFileIsImportedOnlyWhereTheDatabaseLooks)
{
    InitDatabase(false);
    // One letter is no patch, but the file becomes an item all the same once the database takes
    // it.
    folder.write("saved.qzi", "x");
    const BPath saved = BPath::FromFileSystemPath(folder.path() / "saved.qzi");
    UpdateFileInDatabase(saved, true); // outside every database folder
    waitForDatabaseJobs();
    EXPECT_EQ(OV::DB::Database::instance().findFileItem(folder.file("saved.qzi")), -1);
    // With false the folder check is dropped and the same file goes in.
    UpdateFileInDatabase(saved, false);
    waitForDatabaseJobs();
    EXPECT_GE(OV::DB::Database::instance().findFileItem(folder.file("saved.qzi")), 0);
}

} // namespace

namespace {

TEST_F(DatabaseStartup, TheLibraryCheckInstallsThePlaceholdersOnTheDatabaseThread)
{
    InitDatabase(true);
    StartDatabaseLibrarySync();
    waitForDatabaseJobs();
    std::string placeholder;
    std::string rest;
    // The test installed no placeholders itself, so a successful split shows that the posted check
    // did.
    EXPECT_TRUE(SplitPathPlaceholder(GetFactoryDatabaseFolder() + "/Factory.qdb", placeholder, rest));
    EXPECT_EQ(placeholder, "databasedir");
    EXPECT_EQ(rest, "/Factory.qdb");
    EXPECT_FALSE(IsCacheImportPending()); // no library brings a pre-built database here
    // The fixture's tear-down does not reset the placeholders, so the test does it.
    InstallPathPlaceholders({});
}

} // namespace

namespace {

// A second process starts the database as the program does and adds items as
// a large scan does; it is killed at a point it reported, and the next start
// keeps what it committed.
class DatabaseAfterACrash : public DatabaseStartup {
protected:
    // Items per commit: half a batch is more than SQLite's page cache holds,
    // so that its pages reach the file before the commit, as a scan's do.
    static constexpr int64_t kPerCommit = 8000;

    // The writer works inside the temporary folder, so it has to be gone before the fixture is
    // taken down.
    void TearDown() override
    {
        killWriter();
        DatabaseStartup::TearDown();
    }

    // May be called at any time and more than once. The test for a positive id matters: kill()
    // with -1 would signal every process this one may signal. Waiting for the child makes sure
    // that it has ended and that its locks on the file are gone before the next start.
    void killWriter()
    {
        if (writer > 0) {
            ::kill(writer, SIGKILL);
            ::waitpid(writer, nullptr, 0);
        }
        writer = -1;
        for (int* descriptor : {&reports, &go}) {
            if (*descriptor >= 0)
                ::close(*descriptor);
            *descriptor = -1;
        }
    }

    // Lets the writer go on until it reports `line`, then kills it; false when
    // it ended before.
    bool killWriterAt(const std::string& line)
    {
        int toTest[2];
        int toWriter[2];
        if (::pipe(toTest) != 0 || ::pipe(toWriter) != 0)
            return false;
        reports = toTest[0];
        // Both ends kept here are closed in the child when it starts its program. If it inherited
        // the sending end of its own pipe, it would never see that pipe close.
        go = toWriter[1];
        ::fcntl(reports, F_SETFD, FD_CLOEXEC);
        ::fcntl(go, F_SETFD, FD_CLOEXEC);
        writer = testing_support::spawn({testing_support::besideProgramText(TESSARO_DATABASE_WRITER),
                                         std::to_string(toTest[1]), std::to_string(toWriter[0]),
                                         std::to_string(kPerCommit)},
                                        testing_support::environmentWith("XDG_DATA_HOME", folder.path().string()));
        ::close(toTest[1]);
        ::close(toWriter[0]);
        // The writer's ends were closed here after the spawn, so read() returns 0 once the writer
        // has gone, and the loop ends instead of hanging.
        std::string received;
        char byte = 0;
        while (writer > 0 && ::read(reports, &byte, 1) == 1) {
            if (byte != '\n') {
                received += byte;
                continue;
            }
            if (received == line) {
                // Taken while the writer is held, as the journal shows in which state the kill
                // leaves the file.
                journalAtKill = readJournalHead();
                killWriter();
                return true;
            }
            received.clear();
            if (::write(go, "g", 1) != 1)
                break;
        }
        // The awaited line did not come; nothing may be left running or open all the same.
        killWriter();
        return false;
    }

    // A journal that is missing or shorter than 8 bytes gives an empty string, which never equals
    // the magic.
    std::string readJournalHead() const
    {
        std::ifstream in(GetDatabaseFilePath() + "-journal", std::ios::binary);
        std::string head(8, '\0');
        return in.read(head.data(), 8) ? head : std::string();
    }

    int writer = -1;
    int reports = -1;
    int go = -1;
    std::string journalAtKill;
};

// SQLite's own answer on the file, read without the program's code.
std::string integrityOf(const std::string& path)
{
    sqlite3* db = nullptr;
    std::string answer = "no database";
    sqlite3_stmt* statement = nullptr;
    // Each step runs only if the one before succeeded, so the preset answer stays when the file
    // cannot be read. A sound file gives "ok".
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        answer = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    // Both calls accept null and so also follow a failed step. The statement goes first, as a
    // connection with an open statement refuses to close; the answer was copied before its text is
    // freed.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return answer;
}

// The magic a journal's header gets once it is synced, the mark of a journal
// SQLite must play back.
const std::string kHotJournalMagic("\xd9\xd5\x05\xf9\x20\xa1\x63\xd7", 8);

TEST_F(DatabaseAfterACrash, TheNextStartKeepsEveryCommittedItem)
{
    // With 8000 items per commit the kills come at items 4000, 8000 and 12000. Items after the
    // last commit are lost: 4000 keeps none, 12000 keeps 8000.
    struct Case {
        const char* name;
        std::string killedAt;
        int64_t kept;
        bool hotJournal;
    } cases[] = {
        {"early", "opened 0", 0, false},
        {"in the first transaction", "adding " + std::to_string(kPerCommit / 2), 0, true},
        {"after a commit", "committed " + std::to_string(kPerCommit), kPerCommit, false},
        {"in a later transaction", "adding " + std::to_string(kPerCommit + kPerCommit / 2), kPerCommit, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without a file, so the counts do not add up over the cases.
        std::filesystem::remove_all(GetDatabaseFolder());
        ASSERT_TRUE(killWriterAt(c.killedAt));
        // Confirms that the kill hit the intended state; without a synced journal the cases inside
        // a transaction would not test the playback.
        ASSERT_EQ(journalAtKill == kHotJournalMagic, c.hotJournal);

        InitDatabase(false);
        ASSERT_TRUE(IsDatabaseReady());
        EXPECT_FALSE(IsDatabaseReadOnly());
        OV::DB::Database& db = OV::DB::Database::instance();
        EXPECT_EQ(db.itemRowCount(), c.kept);
        if (c.kept > 0) {
            EXPECT_GE(db.findFileItem("/sounds/scan/Sound 0.qzi"), 0);
            EXPECT_GE(db.findFileItem("/sounds/scan/Sound " + std::to_string(c.kept - 1) + ".qzi"), 0);
        }
        // Items are numbered from 0, so with 8000 kept the last one is 7999 and number 8000 has to
        // be missing; with none kept, number 0 is.
        EXPECT_EQ(db.findFileItem("/sounds/scan/Sound " + std::to_string(c.kept) + ".qzi"), -1);
        ReleaseDatabase();
        // Checked after the release, when the program has closed the file.
        EXPECT_EQ(integrityOf(GetDatabaseFilePath()), "ok");
        // An interrupted transaction is ordinary recovery: the file must not be set aside as
        // damaged, nor the user told.
        EXPECT_FALSE(std::filesystem::exists(GetDatabaseFilePath() + ".damaged"));
        std::lock_guard lock(noticeLock);
        EXPECT_TRUE(notices.empty()) << notices.front();
        // Keeps a notice from one case from failing the following ones as well.
        notices.clear();
    }
}

} // namespace
