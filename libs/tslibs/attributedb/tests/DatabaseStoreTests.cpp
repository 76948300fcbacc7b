/*
 * Checks how the attribute database treats its file: creating, reopening, committing, upgrading
 * old formats, and sharing it with other processes. Free helpers open their own SQLite connections
 * to prepare a file or look into it, apart from the database under test. Most checks of the file
 * therefore come after shutdown, when the database has let go of it. The lock tests start a second
 * process that opens the same path and reports through a small file whether it may write.
 */
#include "tslibs/attributedb/Database.h"
#include "tslibs/attributedb/Query.h"

#include "BesideProgram.h"
#include "ChildProcess.h"
#include "TempFolder.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <array>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <thread>

using namespace OV::DB;

namespace {

// Reads the format number that SQLite keeps in the file header. It returns -1 when the file cannot
// be opened or read, and the read-only flag keeps it from creating a missing file.
int32_t fileVersion(const std::string& path)
{
    sqlite3* db = nullptr;
    int32_t version = -1;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            version = sqlite3_column_int(statement, 0);
        // The statement has to go before the connection, because sqlite3_close refuses to close
        // while one is open. Finalizing a null statement does nothing.
        sqlite3_finalize(statement);
    }
    // A failed open can still hand back a connection, so it is closed in that case too.
    sqlite3_close(db);
    return version;
}

// Runs one or more statements in a single call and stops at the first error. sqlite3_open creates
// a missing file, which the upgrade test needs to build its old database.
bool runSql(const std::string& path, const std::string& sql)
{
    sqlite3* db = nullptr;
    bool ok = sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
              sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// Returns the exact bytes, without newline translation. A file that cannot be opened gives an
// empty string.
std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Drops the isNew answer; tests that need details of the open ask lastOpenReport instead.
bool open(const std::string& path)
{
    bool isNew = false;
    return initialize("Tessaro", path, {}, {}, isNew);
}

// Runs a query without further options and returns the item ids in the order of the result.
std::vector<int32_t> storedItemsOf(const Query& query)
{
    Query::SimpleCallback callback;
    runQuery({query, {}}, callback);
    std::vector<int32_t> items;
    for (int32_t i = 0; i < callback.result->size(); ++i) {
        int32_t item = -1;
        callback.result->itemAt(item, i);
        items.push_back(item);
    }
    return items;
}

// A database of an earlier format, written table by table as that format kept it.
std::string craftedOldFile(int32_t version)
{
    // Holds two items: 0 is /s/a.qzi, named Piano, with Pad and Invalid File; 1 is /s/b.qzi, named
    // Organ, with Invalid File only. Names are reached in steps: item 1 has property 3,
    // PropertyMap row 3 is key 1 (Name) with value 3, and PropertyStrings row 3 is Organ.
    // ListValueMap is written only from version 8 on, so a version 7 file lacks it. The version
    // number is set last, after all the tables.
    return R"SQL(
CREATE TABLE Version(Name BLOB); INSERT INTO Version VALUES(CAST('Tessaro' AS BLOB));
CREATE TABLE Items(id INTEGER PRIMARY KEY, Identifier INTEGER NOT NULL);
INSERT INTO Items VALUES(0, 0); INSERT INTO Items VALUES(1, 2);
CREATE TABLE ItemProperties(Item INTEGER, Position INTEGER, Property INTEGER, PRIMARY KEY(Item, Position)) WITHOUT ROWID;
INSERT INTO ItemProperties VALUES(0, 0, 0), (0, 1, 1), (1, 0, 2), (1, 1, 3);
CREATE TABLE ItemAttributes(Item INTEGER, Position INTEGER, Attribute INTEGER, PRIMARY KEY(Item, Position)) WITHOUT ROWID;
INSERT INTO ItemAttributes VALUES(0, 0, 0), (0, 1, 1), (1, 0, 1);
CREATE TABLE Attributes(id INTEGER PRIMARY KEY, Value BLOB NOT NULL, UpperCase BLOB NOT NULL);
INSERT INTO Attributes VALUES(0, CAST('Pad' AS BLOB), CAST('PAD' AS BLOB)), (1, CAST('Invalid File' AS BLOB), CAST('INVALID FILE' AS BLOB));
CREATE TABLE Attributes_UsedBy(Row INTEGER, Item INTEGER, PRIMARY KEY(Row, Item)) WITHOUT ROWID;
INSERT INTO Attributes_UsedBy VALUES(0, 0), (1, 0), (1, 1);
CREATE TABLE Attributes_H(_H INTEGER, _R INTEGER);
CREATE TABLE PropertyKeys(id INTEGER PRIMARY KEY, "Key" BLOB NOT NULL, Category INTEGER NOT NULL DEFAULT 0);
INSERT INTO PropertyKeys VALUES(0, CAST('URL' AS BLOB), 0), (1, CAST('Name' AS BLOB), 0);
CREATE TABLE PropertyKeys_UsedBy(Row INTEGER, Item INTEGER, PRIMARY KEY(Row, Item)) WITHOUT ROWID;
INSERT INTO PropertyKeys_UsedBy VALUES(0, 0), (0, 1), (1, 0), (1, 1);
CREATE TABLE PropertyMap(id INTEGER PRIMARY KEY, "Key" INTEGER, Type INTEGER, Value INTEGER);
INSERT INTO PropertyMap VALUES(0, 0, 1, 0), (1, 1, 1, 1), (2, 0, 1, 2), (3, 1, 1, 3);
CREATE TABLE PropertyMap_UsedBy(Row INTEGER, Item INTEGER, PRIMARY KEY(Row, Item)) WITHOUT ROWID;
INSERT INTO PropertyMap_UsedBy VALUES(0, 0), (1, 0), (2, 1), (3, 1);
CREATE TABLE PropertyStrings(id INTEGER PRIMARY KEY, Value BLOB, UpperCase BLOB);
INSERT INTO PropertyStrings VALUES(0, CAST('/s/a.qzi' AS BLOB), CAST('/S/A.QZI' AS BLOB)), (1, CAST('Piano' AS BLOB), CAST('PIANO' AS BLOB)),
  (2, CAST('/s/b.qzi' AS BLOB), CAST('/S/B.QZI' AS BLOB)), (3, CAST('Organ' AS BLOB), CAST('ORGAN' AS BLOB));
CREATE TABLE PropertyStrings_UsedBy(Row INTEGER, Item INTEGER, PRIMARY KEY(Row, Item)) WITHOUT ROWID;
INSERT INTO PropertyStrings_UsedBy VALUES(0, 0), (1, 0), (2, 1), (3, 1);
)SQL" + std::string(version >= 8 ? R"SQL(
CREATE TABLE ListValueMap(id INTEGER PRIMARY KEY, "Key" INTEGER NOT NULL, Value INTEGER NOT NULL);
INSERT INTO ListValueMap VALUES(0, 0, 0), (1, 1, 1), (2, 0, 2), (3, 1, 3);
CREATE TABLE ListValueMap_UsedBy(Row INTEGER, Item INTEGER, PRIMARY KEY(Row, Item)) WITHOUT ROWID;
INSERT INTO ListValueMap_UsedBy VALUES(0, 0), (1, 0), (2, 1), (3, 1);
)SQL" : "") + "PRAGMA user_version = " + std::to_string(version) + ";";
}

// Looks the name up in SQLite's own schema table, comparing with case. A file that cannot be
// opened counts as not having the table.
bool tableExists(const std::string& path, const std::string& name)
{
    sqlite3* db = nullptr;
    bool found = false;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_master WHERE name = ?1", -1, &statement, nullptr) == SQLITE_OK) {
            sqlite3_bind_text(statement, 1, name.c_str(), -1, SQLITE_TRANSIENT);
            found = sqlite3_step(statement) == SQLITE_ROW;
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return found;
}

// Leaves the opening to each test, since many must prepare the file first. folder is declared
// before path because path is built from it.
class AttributeDatabaseStore : public ::testing::Test {
protected:
    void TearDown() override { shutdown(); }
    testing_support::TempFolder folder;
    std::string path = folder.file(kDatabaseFileName);
};

TEST_F(AttributeDatabaseStore, NewFileAtCurrentVersionKeepsItemsAcrossReopen)
{
    bool isNew = false;
    ASSERT_TRUE(initialize("Tessaro", path, {}, {}, isNew));
    EXPECT_TRUE(isNew);
    EXPECT_FALSE(Database::instance().isReadOnly());
    Database& db = Database::instance();
    const int32_t item = db.updateFileItem("/sounds/Piano.qzi", nullptr);
    db.setItemString(item, kKeyName, "Grand");
    db.addAttributeToItem(item, "Keys");
    shutdown();

    // Read after shutdown, so this is the version that stays in the file.
    EXPECT_EQ(fileVersion(path), kFormatVersion);
    ASSERT_TRUE(initialize("Tessaro", path, {}, {}, isNew));
    EXPECT_FALSE(isNew);
    // The reopened database must give the item its old id, not merely find the same path.
    EXPECT_EQ(db.findFileItem("/sounds/Piano.qzi"), item);
    EXPECT_EQ(db.getItemAttributes(item), std::vector<std::string>{"Keys"});
    EXPECT_EQ(db.getPropertyValue(db.getItemPropertyOfKey(item, db.findPropertyKey(kKeyName))).string, "Grand");
}

TEST_F(AttributeDatabaseStore, NamedForItsFirstUseItOpensOnceForThreadsThatAskTogether)
{
    // Atomic because the callback runs while several threads are asking for the database at once.
    std::atomic<int> opens{0};
    std::atomic<bool> writable{false};
    // What runs after the open uses the database itself, as the program's does.
    initializeOnFirstUse("Tessaro", path, {}, {}, [&](bool opened) {
        ++opens;
        writable = opened && !Database::instance().isReadOnly();
    });
    // Naming the database must not touch the disk; the file appears only with the first use.
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(isOpen());
    EXPECT_TRUE(opensOnFirstUse());
    std::array<std::atomic<int32_t>, 4> items{};
    std::vector<std::thread> users;
    // Each thread writes its own slot and uses its own path. The index is captured by value
    // because the loop goes on while the threads run.
    for (size_t i = 0; i < items.size(); ++i)
        users.emplace_back([&, i] { items[i] = Database::instance().updateFileItem("/sounds/" + std::to_string(i) + ".qzi", nullptr); });
    for (std::thread& user : users)
        user.join();
    // Four threads asked, but the callback must have run once, and all four items must be in the
    // one database that it opened.
    EXPECT_EQ(opens, 1);
    EXPECT_TRUE(writable);
    EXPECT_TRUE(isOpen());
    EXPECT_FALSE(opensOnFirstUse());
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_GE(items[i], 0);
        EXPECT_EQ(Database::instance().findFileItem("/sounds/" + std::to_string(i) + ".qzi"), items[i]);
    }
    shutdown();
    EXPECT_FALSE(opensOnFirstUse());

    // Closed again before any use: nothing opens, nothing is told.
    initializeOnFirstUse("Tessaro", path, {}, {}, [&](bool) { ++opens; });
    // Shutting down also withdraws the pending open. The use of the database on the next line must
    // not bring it back, so the count stays at 1.
    shutdown();
    EXPECT_TRUE(Database::instance().isReadOnly()) << "a closed database answers read-only";
    EXPECT_EQ(opens, 1);
}

TEST_F(AttributeDatabaseStore, CommitWritesWithoutClosing)
{
    ASSERT_TRUE(open(path));
    Database::instance().updateFileItem("/sounds/a.qzi", nullptr);
    Database::instance().commit();
    sqlite3* db = nullptr;
    // A separate connection sees only what was really committed to the file, while the database
    // under test is still open.
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM Items", -1, &statement, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(statement, 0), 1);
    sqlite3_finalize(statement);
    sqlite3_close(db);
}

TEST_F(AttributeDatabaseStore, NewerFormatOpensReadOnlyAndStaysByteIdentical)
{
    ASSERT_TRUE(open(path));
    Database::instance().updateFileItem("/sounds/a.qzi", nullptr);
    shutdown();
    // Raises the stored version above the one this code writes, so the next open meets a file from
    // a later format.
    ASSERT_TRUE(runSql(path, "PRAGMA user_version = 14"));
    // Taken after the version change, so only what the second open does can make a difference.
    const std::string before = readAll(path);

    ASSERT_TRUE(open(path));
    EXPECT_TRUE(Database::instance().isReadOnly());
    EXPECT_TRUE(lastOpenReport().newerVersion);
    // Edits live in memory for the run only.
    Database::instance().updateFileItem("/sounds/b.qzi", nullptr);
    Database::instance().commit();
    shutdown();
    // Neither the edit, the commit nor the shutdown may change a single byte, and no rollback
    // journal may be left beside the file.
    EXPECT_EQ(readAll(path), before);
    EXPECT_FALSE(std::filesystem::exists(path + "-journal"));
}

TEST_F(AttributeDatabaseStore, DamagedFileIsMovedAsideAndANewOneMade)
{
    const std::string garbage(4096, '\x5a');
    {
        // The text is the 15 visible characters that begin every SQLite file, so the file looks
        // like a database at first, but the bytes after it are not a valid header. The temporary
        // stream closes at the end of the statement, before the open.
        std::ofstream(path, std::ios::binary) << "SQLite format 3" << garbage;
    }
    ASSERT_TRUE(open(path));
    const OpenReport report = lastOpenReport();
    EXPECT_FALSE(Database::instance().isReadOnly());
    EXPECT_TRUE(report.isNew);
    ASSERT_FALSE(report.movedAsideTo.empty());
    EXPECT_NE(report.message.find(report.movedAsideTo), std::string::npos);
    // Skipping those 15 characters leaves the filler, which shows that the damaged content was
    // kept and not overwritten.
    EXPECT_EQ(readAll(report.movedAsideTo).substr(15), garbage);
    EXPECT_GE(Database::instance().updateFileItem("/sounds/a.qzi", nullptr), 0);
    shutdown();
    EXPECT_EQ(fileVersion(path), kFormatVersion);
}

TEST_F(AttributeDatabaseStore, AFileAnotherProgramLocksIsNotTakenForDamaged)
{
    ASSERT_TRUE(open(path));
    Database::instance().updateFileItem("/sounds/a.qzi", nullptr);
    shutdown();
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    // An exclusive transaction keeps other connections from reading the file, so the open fails
    // although the content is sound.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    // The open gives up after its busy wait and moves nothing.
    EXPECT_FALSE(open(path));
    EXPECT_TRUE(lastOpenReport().movedAsideTo.empty());
    // The lock has to be released before the second open, which must then find the item stored
    // earlier.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_FALSE(std::filesystem::exists(path + ".damaged"));
    ASSERT_TRUE(open(path));
    EXPECT_GE(Database::instance().findFileItem("/sounds/a.qzi"), 0);
}

struct UpgradeCase {
    int32_t version;
    // True for versions 9 and 11. Upgrading from 7 or 8 drops the Invalid File attribute from the
    // items.
    bool keepsInvalidFile;
};

class AttributeDatabaseUpgrade : public ::testing::TestWithParam<UpgradeCase> {
protected:
    void TearDown() override { shutdown(); }
    testing_support::TempFolder folder;
    std::string path = folder.file(kDatabaseFileName);
};

TEST_P(AttributeDatabaseUpgrade, OldFileEndsAtCurrentVersionWithItsRows)
{
    const UpgradeCase c = GetParam();
    ASSERT_TRUE(runSql(path, craftedOldFile(c.version)));
    ASSERT_TRUE(open(path));
    Database& db = Database::instance();
    EXPECT_FALSE(db.isReadOnly());
    // Ids from the old file must survive the upgrade unchanged.
    EXPECT_EQ(db.findFileItem("/s/a.qzi"), 0);
    EXPECT_EQ(db.findFileItem("/s/b.qzi"), 1);
    // The lower-case search word has to find "Piano", and only on item 0.
    EXPECT_EQ(storedItemsOf(Query::fullText("piano")), std::vector<int32_t>{0});
    EXPECT_EQ(db.itemHasAttribute(0, kInvalidFile), c.keepsInvalidFile);
    EXPECT_EQ(db.itemHasAttribute(1, kInvalidFile), c.keepsInvalidFile);
    EXPECT_TRUE(db.itemHasAttribute(0, "Pad"));
    // Both crafted items carry the attribute, so its user list holds two entries when it is kept
    // and none when it is dropped.
    EXPECT_EQ(db.getAttributeUsers(kInvalidFile).size(), c.keepsInvalidFile ? 2u : 0u);
    // The key-value rows of string properties exist after every upgrade.
    EXPECT_EQ(storedItemsOf(Query::keyValues(db.findPropertyKey(kKeyName), {"Organ"})), std::vector<int32_t>{1});
    // The remaining checks look at the tables in the file itself, so the database is closed first.
    shutdown();
    EXPECT_EQ(fileVersion(path), kFormatVersion);
    EXPECT_FALSE(tableExists(path, "PropertyMap"));
    EXPECT_FALSE(tableExists(path, "PropertyStrings"));
    // Every crafted file starts with this table. It is dropped when upgrading from 7, 8 or 9 and
    // left in place when coming from 11.
    EXPECT_EQ(tableExists(path, "Attributes_H"), c.version > 9);
    EXPECT_TRUE(tableExists(path, "PropertiesMap_B"));
}

// The last argument names the runs Version11, Version9 and so on; GoogleTest requires such names
// to be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(Versions, AttributeDatabaseUpgrade,
                         ::testing::Values(UpgradeCase{11, true}, UpgradeCase{9, true}, UpgradeCase{8, false},
                                           UpgradeCase{7, false}),
                         [](const auto& info) { return "Version" + std::to_string(info.param.version); });

// A second process of the build holds the database while this one opens it.
class AttributeDatabaseLock : public ::testing::Test {
protected:
    void TearDown() override
    {
        shutdown();
        if (holder > 0)
            testing_support::stopChild(holder);
    }

    // Starts the second process on the same path and returns the word it writes: "writable" or
    // "read-only". If the child cannot be started or exits early, the result is "holder ended", so
    // the wait does not go on forever.
    std::string startHolder()
    {
        const std::string ready = folder.file("holder-ready");
        // A ready file left by an earlier start would end the wait before the new child has opened
        // anything.
        std::filesystem::remove(ready);
        holder = testing_support::spawn({testing_support::besideProgramText(TESSARO_LOCK_HOLDER), path, ready},
                                        testing_support::environmentWith("TESSARO_LOCK_HOLDER_RUN", "1"));
        // Waits for the holder's word, however long the machine takes.
        int status = 0;
        while (!std::filesystem::exists(ready)) {
            // With WNOHANG, waitpid returns 0 while the child runs and its process id once it has
            // ended.
            if (holder <= 0 || ::waitpid(holder, &status, WNOHANG) == holder)
                return "holder ended";
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::string word;
        std::ifstream(ready) >> word;
        return word;
    }

    testing_support::TempFolder folder;
    std::string path = folder.file(kDatabaseFileName);
    int holder = -1;
};

TEST_F(AttributeDatabaseLock, ReadOnlyWhileAnotherInstanceRunsWritableAfterItEnds)
{
    ASSERT_EQ(startHolder(), "writable");
    ASSERT_TRUE(open(path));
    EXPECT_TRUE(Database::instance().isReadOnly());
    EXPECT_TRUE(lastOpenReport().otherInstance);
    // Work in memory is possible, nothing reaches the file.
    EXPECT_GE(Database::instance().updateFileItem("/sounds/only-here.qzi", nullptr), 0);
    // This process closes first and then the holder ends, so the next open finds nobody else using
    // the file.
    shutdown();
    testing_support::stopChild(holder);

    ASSERT_TRUE(open(path));
    EXPECT_FALSE(Database::instance().isReadOnly());
    // The item was added while read-only, so a reopened database must not know it.
    EXPECT_EQ(Database::instance().findFileItem("/sounds/only-here.qzi"), -1);
}

TEST_F(AttributeDatabaseLock, KilledHolderLeavesAStaleLockTheNextStartTakesOver)
{
    ASSERT_EQ(startHolder(), "writable");
    ::kill(holder, SIGKILL);
    // SIGKILL gives the holder no chance to tidy up its lock. Waiting for it here matters because
    // a killed child keeps its process id until its parent has collected it.
    int status = 0;
    ::waitpid(holder, &status, 0);
    // Keeps TearDown from stopping a process id that no longer belongs to the child.
    holder = -1;
    ASSERT_FALSE(readAll(path + kLockSuffix).empty()); // the dead holder's record is still there
    ASSERT_TRUE(open(path));
    EXPECT_FALSE(Database::instance().isReadOnly());
}

TEST_F(AttributeDatabaseLock, AnotherInstanceOpensReadOnlyWhileThisOneHoldsIt)
{
    // The roles are swapped here: this process opens first, and the child must report that it
    // cannot write.
    ASSERT_TRUE(open(path));
    ASSERT_FALSE(Database::instance().isReadOnly());
    // While this process holds it, a second instance gets it read-only.
    EXPECT_EQ(startHolder(), "read-only");
}

} // namespace
