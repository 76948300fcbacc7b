/*
 * Opens one SQLite attribute database for a single writer and puts cached statements, row
 * numbering, usage tables and search caches on top of it. The constructor claims the lock file,
 * checks the database and then works either on the file itself or on a database in memory that is
 * never saved. On the file a transaction is open from the start: commit() ends it and begins the
 * next, and the destructor commits the last one before the lock goes. Most SQL runs through
 * Statement, which borrows from the cache behind prepared(). A usage change made through
 * updateUsedBy() empties the search and sort caches, while folded texts, living items and string
 * ranks are built on demand and kept.
 */
#include "tslibs/attributedb/DatabaseFile.h"

#include "platform/FileLock.h"
#include "platform/Process.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>
#include <vector>

namespace OV::DB {

namespace {

// Indexed by the numeric value of UsedByTable, so the order here has to match that enum.
// createSchema() makes one (Row, Item) table for each name.
constexpr const char* kUsedByNames[] = {
    "Attributes_UsedBy",      "PropertiesMap_B_UsedBy",   "PropertyKeys_UsedBy",
    "PropertyStrings_B_UsedBy", "PropertyIntegers_UsedBy", "PropertyDateTimes_UsedBy",
    "PropertyStringLists_UsedBy", "ListValueMap_UsedBy",
};

// The tables of the current format; IF NOT EXISTS so that an older file gains
// the ones it lacks.
constexpr const char* kSchema = R"SQL(
CREATE TABLE IF NOT EXISTS Version(Name BLOB);
CREATE TABLE IF NOT EXISTS Items(id INTEGER PRIMARY KEY, Identifier INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS ItemProperties(Item INTEGER, Position INTEGER, Property INTEGER, PRIMARY KEY(Item, Position)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS ItemAttributes(Item INTEGER, Position INTEGER, Attribute INTEGER, PRIMARY KEY(Item, Position)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS Attributes(id INTEGER PRIMARY KEY, Value BLOB NOT NULL, UpperCase BLOB NOT NULL);
CREATE INDEX IF NOT EXISTS Attributes_Value ON Attributes(Value);
CREATE TABLE IF NOT EXISTS PropertiesMap_B(id INTEGER PRIMARY KEY, "Key" INTEGER NOT NULL, Type INTEGER NOT NULL, Value INTEGER NOT NULL);
CREATE UNIQUE INDEX IF NOT EXISTS PropertiesMap_H ON PropertiesMap_B("Key", Type, Value);
CREATE TABLE IF NOT EXISTS PropertyCategories(id INTEGER PRIMARY KEY, Parent INTEGER NOT NULL, Name BLOB NOT NULL);
CREATE INDEX IF NOT EXISTS PropertyCategories_Name ON PropertyCategories(Parent, Name);
CREATE TABLE IF NOT EXISTS PropertyKeys(id INTEGER PRIMARY KEY, "Key" BLOB NOT NULL, Category INTEGER NOT NULL DEFAULT 0);
CREATE INDEX IF NOT EXISTS PropertyKeys_Key ON PropertyKeys("Key");
CREATE TABLE IF NOT EXISTS PropertyStrings_B(id INTEGER PRIMARY KEY, Value BLOB NOT NULL, UpperCase BLOB NOT NULL);
CREATE INDEX IF NOT EXISTS PropertyStrings_H ON PropertyStrings_B(Value);
CREATE INDEX IF NOT EXISTS PropertyStringsUpper_H ON PropertyStrings_B(UpperCase, id);
CREATE TABLE IF NOT EXISTS PropertyIntegers(id INTEGER PRIMARY KEY, Value INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS PropertyIntegers_H ON PropertyIntegers(Value);
CREATE TABLE IF NOT EXISTS PropertyDateTimes(id INTEGER PRIMARY KEY, Value INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS PropertyDateTimes_H ON PropertyDateTimes(Value);
CREATE TABLE IF NOT EXISTS PropertyStringLists(id INTEGER PRIMARY KEY, "Values" BLOB NOT NULL);
CREATE INDEX IF NOT EXISTS PropertyStringLists_Values ON PropertyStringLists("Values");
CREATE TABLE IF NOT EXISTS ListValueMap(id INTEGER PRIMARY KEY, "Key" INTEGER NOT NULL, Value INTEGER NOT NULL);
CREATE UNIQUE INDEX IF NOT EXISTS ListValueMap_H ON ListValueMap("Key", Value);
CREATE TABLE IF NOT EXISTS Sets(id INTEGER PRIMARY KEY, Title BLOB NOT NULL);
CREATE TABLE IF NOT EXISTS SetMembers(SetId INTEGER, Position INTEGER, Attribute INTEGER, PRIMARY KEY(SetId, Position)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS DeadItems("Index" INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS DeadAttributes("Index" INTEGER NOT NULL);
)SQL";

// A query that cannot be prepared also answers false, so a schema that cannot be read looks like a
// missing table.
bool tableExists(sqlite3* db, const char* name)
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_master WHERE type='table' AND name=?1", -1, &statement, nullptr) !=
        SQLITE_OK)
        return false;
    // SQLITE_STATIC makes no copy: name has to stay alive until the statement is finalized below.
    sqlite3_bind_text(statement, 1, name, -1, SQLITE_STATIC);
    const bool found = sqlite3_step(statement) == SQLITE_ROW;
    sqlite3_finalize(statement);
    return found;
}

// -1 when the number cannot be read. SQLite itself answers 0 for a file whose number was never
// set, which openFile() treats as version 1 if the file has tables.
int32_t userVersion(sqlite3* db)
{
    sqlite3_stmt* statement = nullptr;
    int32_t version = -1;
    if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        version = sqlite3_column_int(statement, 0);
    sqlite3_finalize(statement);
    return version;
}

// Only kDamaged may lead to the file being moved aside; on kUnreadable openFile() gives up and
// touches nothing.
enum class FileState { kSound, kDamaged, kUnreadable };

// SQLite's own quick check. Its first read plays back a journal a crash left,
// when the connection may write, so that the committed state is checked. Only
// a file SQLite finds corrupt or no database at all counts as damaged; one it
// cannot read now (busy, a journal it may not play back) stays as it is.
FileState checkFile(sqlite3* db)
{
    sqlite3_stmt* statement = nullptr;
    int result = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &statement, nullptr);
    bool ok = false;
    // quick_check answers with the single row "ok" or with rows that describe faults, so the first
    // row decides. The text belongs to the statement and has to be compared before the finalize.
    if (result == SQLITE_OK && (result = sqlite3_step(statement)) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        ok = text != nullptr && std::strcmp(text, "ok") == 0;
    }
    sqlite3_finalize(statement);
    if (result == SQLITE_ROW)
        return ok ? FileState::kSound : FileState::kDamaged;
    // The low byte is the primary code, so extended codes count too: SQLITE_CORRUPT_VTAB is 267,
    // and 267 & 0xff is 11, SQLITE_CORRUPT.
    const int primary = result & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB ? FileState::kDamaged : FileState::kUnreadable;
}

// Reads from the start of the file, whatever the descriptor's position, and stops adding once 8192
// bytes are held. A failed seek or read gives what was read so far, possibly nothing.
std::string readLockRecord(int descriptor)
{
    std::string text;
    char buffer[512];
    if (::lseek(descriptor, 0, SEEK_SET) < 0)
        return text;
    ssize_t got;
    while ((got = ::read(descriptor, buffer, sizeof buffer)) > 0 && text.size() < 8192)
        text.append(buffer, static_cast<size_t>(got));
    return text;
}

// Truncates first so that a shorter record leaves no tail of the old one; an empty record just
// clears the file. Failures are silent, as the record only matters where flock does not work.
void writeLockRecord(int descriptor, const std::string& record)
{
    if (::ftruncate(descriptor, 0) != 0 || ::lseek(descriptor, 0, SEEK_SET) < 0)
        return;
    size_t done = 0;
    // write() may take only part of the bytes, so the loop goes on from where it stopped.
    while (done < record.size()) {
        const ssize_t wrote = ::write(descriptor, record.data() + done, record.size() - done);
        if (wrote <= 0)
            return;
        done += static_cast<size_t>(wrote);
    }
    ::fsync(descriptor);
}

// The files SQLite keeps beside a database, by suffix: the rollback journal and
// the write-ahead log with its index.
constexpr const char* kCompanionSuffixes[] = {"-journal", "-wal", "-shm"};

// A free name for the file and its companions. One that cannot even be looked
// at (too long) counts as free: renaming to it fails the same way.
std::string movedAsidePath(const std::string& path)
{
    // A name is taken as soon as the file or one of its companions exists there, so a stray
    // journal is never paired with the moved database.
    const auto taken = [](const std::string& candidate) {
        std::error_code error;
        const auto there = [&](const std::string& name) { return std::filesystem::exists(name, error); };
        return there(candidate) || std::any_of(std::begin(kCompanionSuffixes), std::end(kCompanionSuffixes),
                                               [&](const char* suffix) { return there(candidate + suffix); });
    };
    std::string candidate = path + ".damaged";
    // The first try has no number, the second is 2: ".damaged", ".damaged2", ".damaged3".
    for (int n = 2; taken(candidate); ++n)
        candidate = path + ".damaged" + std::to_string(n);
    return candidate;
}

// Renames the file with its companions, which keep their suffixes so that
// SQLite finds them beside the moved file. All or nothing: a journal left at
// the old name would be deleted by SQLite once a new file is made there.
bool moveAside(const std::string& from, const std::string& to)
{
    std::vector<std::string> suffixes = {""};
    std::error_code error;
    for (const char* suffix : kCompanionSuffixes) {
        // One that cannot be looked at is tried too: when it fails, nothing moves.
        if (std::filesystem::exists(from + suffix, error) || error)
            suffixes.emplace_back(suffix);
    }
    // The database itself has the empty suffix and goes first, its companions after it.
    for (size_t moved = 0; moved < suffixes.size(); ++moved) {
        std::filesystem::rename(from + suffixes[moved], to + suffixes[moved], error);
        if (error) {
            // Undoes the finished renames in reverse. If index 2 failed, moved-- steps to 1 and
            // then 0, so the failed one is not touched.
            while (moved-- > 0)
                std::filesystem::rename(to + suffixes[moved], from + suffixes[moved], error);
            return false;
        }
    }
    return true;
}

} // namespace

const char* usedByTableName(UsedByTable table) { return kUsedByNames[static_cast<int32_t>(table)]; }

// Borrows the cached statement for this SQL text. Two live Statements with the same text would
// share one cursor and one set of bindings, so the first has to end before the second begins.
Statement::Statement(DatabaseFile& file, const std::string& sql) : statement_(file.prepared(sql)) {}

// Resets rather than finalizes, since the cache owns the statement. The reset also ends an
// unfinished read, which is why many lookups in this code sit in a block of their own.
Statement::~Statement()
{
    if (statement_ != nullptr) {
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
    }
}

// Indexes start at 1, as in SQLite. A statement that failed to prepare ignores bindings, and
// step() and run() then answer false, so calls can be chained without a check.
Statement& Statement::bind(int index, int64_t value)
{
    if (statement_ != nullptr)
        sqlite3_bind_int64(statement_, index, value);
    return *this;
}

// Texts are bound as blobs because the columns hold blobs, and SQLite never finds a TEXT value
// equal to a BLOB. SQLITE_TRANSIENT copies the bytes, so a temporary string may be passed.
Statement& Statement::bindBlob(int index, std::string_view bytes)
{
    // A zero-length blob, not NULL, for the empty text.
    if (statement_ != nullptr)
        sqlite3_bind_blob64(statement_, index, bytes.empty() ? "" : bytes.data(), bytes.size(), SQLITE_TRANSIENT);
    return *this;
}

// False means either no more rows or an error; the two cannot be told apart here.
bool Statement::step() { return statement_ != nullptr && sqlite3_step(statement_) == SQLITE_ROW; }

bool Statement::run()
{
    if (statement_ == nullptr)
        return false;
    // A row counts as success too, for statements that return one. The statement is not reset
    // here, so binding new values takes a new Statement.
    const int result = sqlite3_step(statement_);
    return result == SQLITE_DONE || result == SQLITE_ROW;
}

int64_t Statement::integer(int column) const { return sqlite3_column_int64(statement_, column); }

// Call only after step() returned true. SQLite gives a null pointer for a zero-length blob as well
// as for NULL, and both come back as an empty string.
std::string Statement::blob(int column) const
{
    const void* bytes = sqlite3_column_blob(statement_, column);
    const int size = sqlite3_column_bytes(statement_, column);
    return bytes != nullptr ? std::string(static_cast<const char*>(bytes), static_cast<size_t>(size)) : std::string();
}

DatabaseFile::DatabaseFile(const std::string& productName, const std::string& path, OpenReport& report) : path_(path)
{
    report = {};
    // A failed open leaves db_ null, and every later operation then finds no statement to run.
    if (!openFile(productName, report)) {
        if (db_ != nullptr)
            sqlite3_close_v2(db_);
        db_ = nullptr;
        releaseLock();
    }
    if (readOnly_)
        releaseLock(); // a reader leaves the claim to whoever writes
    // opened is also true for a database in memory, so readOnly has to be looked at to know
    // whether changes are kept.
    report.opened = db_ != nullptr;
    report.readOnly = readOnly_;
}

DatabaseFile::~DatabaseFile()
{
    if (db_ != nullptr) {
        // The order matters: commit, finalize the cached statements, close, and only then release
        // the lock, so that the next writer finds the last changes in the file.
        if (inTransaction_)
            exec("COMMIT");
        for (auto& [sql, statement] : statements_)
            sqlite3_finalize(statement);
        statements_.clear();
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
    releaseLock();
}

// Claims the right to write. False without otherInstance means that the lock file could not be
// opened, as in a write-protected folder; openFile() goes on read-only in both cases.
bool DatabaseFile::takeLock(OpenReport& report)
{
    const std::string lockPath = path_ + kLockSuffix;
    // There is no O_TRUNC: the record of another instance has to survive until the claim is won.
    lockDescriptor_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lockDescriptor_ < 0)
        return false;
    const std::string self = platform::runningProgramPath();
    bool busy = false;
    // The lock and the check are one step: the flock is the claim, so two
    // starts cannot both find the record stale and both write.
    if (!platform::tryFlockExclusive(lockDescriptor_, busy)) {
        if (busy) {
            report.otherInstance = true;
            return false;
        }
        // No flock on this file system: trust the record of a live program of ours.
        const std::string record = readLockRecord(lockDescriptor_);
        // The record is the process id, a newline, the program path and a newline. From "812",
        // newline, "/opt/app", newline come pid 812 and program "/opt/app"; a record without a
        // newline gives pid 0 and an empty path.
        const size_t newline = record.find('\n');
        const int pid = newline == std::string::npos ? 0 : std::atoi(record.substr(0, newline).c_str());
        std::string program = newline == std::string::npos ? std::string() : record.substr(newline + 1);
        if (!program.empty() && program.back() == '\n')
            program.pop_back();
        // All of it has to hold for another instance to count: a different process that is alive,
        // runs the recorded program, and that program is ours. This way an id since reused by some
        // other program does not block the start.
        if (pid != platform::currentProcessId() && platform::processExists(pid) &&
            platform::programPathOfProcess(pid) == program && program == self) {
            report.otherInstance = true;
            return false;
        }
    }
    writeLockRecord(lockDescriptor_, std::to_string(platform::currentProcessId()) + "\n" + self + "\n");
    lockWritten_ = true;
    return true;
}

// May be called repeatedly: the constructor calls it for readers and failed opens, and the
// destructor calls it again.
void DatabaseFile::releaseLock()
{
    if (lockDescriptor_ < 0)
        return;
    // Only the one who wrote the record clears it; an instance that lost the claim would otherwise
    // wipe the winner's. Clearing comes before the close, while the flock is still held.
    if (lockWritten_)
        writeLockRecord(lockDescriptor_, {});
    lockWritten_ = false;
    ::close(lockDescriptor_); // also drops the flock
    lockDescriptor_ = -1;
}

// Picks one of three ways: write to the file, work on a copy of it in memory, or work on an empty
// database in memory. False means that no usable database came out of it.
bool DatabaseFile::openFile(const std::string& productName, OpenReport& report)
{
    std::error_code error;
    const bool existed = std::filesystem::exists(path_, error);
    report.isNew = !existed;
    const bool writer = takeLock(report);

    if (existed) {
        // Look before changing anything: a newer or foreign file stays as it is,
        // but for the playback of a journal a crash left, which any writer of
        // the file would do first and without which the file reads as damaged.
        sqlite3* probe = nullptr;
        int32_t version = -1;
        FileState state = FileState::kUnreadable;
        // Without SQLITE_OPEN_CREATE a file that vanished in the meantime is not made anew by the
        // probe. The handle needs closing even when the open failed.
        if (sqlite3_open_v2(path_.c_str(), &probe, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
            sqlite3_busy_timeout(probe, 2000);
            state = checkFile(probe);
            version = state == FileState::kSound ? userVersion(probe) : -1;
        }
        if (state == FileState::kUnreadable) {
            sqlite3_close_v2(probe);
            return false;
        }
        if (state == FileState::kDamaged) {
            sqlite3_close_v2(probe);
            if (!writer) {
                // Without the claim the file may not be moved, so this run gets an empty database
                // in memory.
                report.message = "The sound database is damaged; it is in use by another instance and is left as it is.";
                readOnly_ = true;
                if (sqlite3_open_v2(":memory:", &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
                    return false;
                return createSchema();
            }
            // After the move nothing is left at path_, and the open further down makes the new
            // file there.
            const std::string aside = movedAsidePath(path_);
            if (!moveAside(path_, aside))
                return false;
            report.movedAsideTo = aside;
            report.isNew = true;
            report.message = "The sound database was damaged. It was moved to \"" + report.movedAsideTo +
                             "\" and a new, empty database was made.";
        } else if (version >= kFormatVersion + 1 || !writer) {
            // Reached by a newer file, 14 or above while the format is 13, and by any sound file
            // when the claim was not won. Only the first sets newerVersion.
            readOnly_ = true;
            report.newerVersion = version > kFormatVersion;
            // Read-only runs work on a copy in memory: nothing reaches the file.
            if (sqlite3_open_v2(":memory:", &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
                sqlite3_close_v2(probe);
                return false;
            }
            // A step of -1 copies all pages in one call, user_version included. The backup has to
            // be finished before either connection is closed; finishing a null one does nothing.
            sqlite3_backup* backup = sqlite3_backup_init(db_, "main", probe, "main");
            const bool copied = backup != nullptr && sqlite3_backup_step(backup, -1) == SQLITE_DONE;
            sqlite3_backup_finish(backup);
            sqlite3_close_v2(probe);
            if (!copied)
                return false;
            // A newer format is used as it was copied: neither this program's tables nor its
            // upgrade steps are applied to it.
            if (report.newerVersion)
                return true;
            // An older copy is brought up to date in memory only; the file keeps its version until
            // a writer opens it.
            if (!createSchema())
                return false;
            return version >= kFormatVersion || upgrade(version);
        } else {
            sqlite3_close_v2(probe);
        }
    } else if (!writer) {
        readOnly_ = true;
        if (sqlite3_open_v2(":memory:", &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
            return false;
        return createSchema();
    }

    if (sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK)
        return false;
    sqlite3_busy_timeout(db_, 2000);
    int32_t version = userVersion(db_);
    // Has to be asked before createSchema(), which makes Items. An existing file without either
    // table, such as one of zero bytes, counts as fresh and skips the upgrade.
    const bool fresh = !tableExists(db_, "Items") && !tableExists(db_, "PropertyMap");
    if (fresh)
        version = kFormatVersion;
    else if (version <= 0)
        version = 1;
    // Schema, upgrade steps and version number share this transaction, so a crash part way leaves
    // the file at its old version.
    if (!exec("BEGIN"))
        return false;
    inTransaction_ = true;
    if (!createSchema())
        return false;
    // The product name is stored once; a file that already has one keeps it.
    if (count("SELECT COUNT(*) FROM Version") == 0) {
        Statement add(*this, "INSERT INTO Version(Name) VALUES(?1)");
        add.bindBlob(1, productName).run();
    }
    if (fresh) {
        exec("PRAGMA user_version = 13");
        commit();
        return true;
    }
    if (version < kFormatVersion) {
        if (!upgrade(version))
            return false;
        commit();
    }
    return true;
}

// Makes whatever is missing and leaves existing tables alone. The key (Row, Item) allows an item
// once per row and keeps the users of a row together, sorted by item.
bool DatabaseFile::createSchema() { return exec(kSchema) && [this] {
    for (const char* table : kUsedByNames) {
        const std::string sql = std::string("CREATE TABLE IF NOT EXISTS ") + table +
                                "(Row INTEGER, Item INTEGER, PRIMARY KEY(Row, Item)) WITHOUT ROWID";
        if (!exec(sql.c_str()))
            return false;
    }
    return true;
}(); }

// Expects createSchema() to have run, since the steps fill its tables. Each step tests the version
// the file came with: 7 gets every step from the table moves on, 10 gets only the moves, and 12
// just the new number.
bool DatabaseFile::upgrade(int32_t version)
{
    if (version < 2)
        exec("UPDATE PropertyKeys SET Category = -1");
    if (version < 7)
        exec("DROP TABLE IF EXISTS Lock"); // the lock lives beside the file now
    // Comes before the step for versions below 8, which reads PropertiesMap_B. The ids are carried
    // over unchanged, so references from ItemProperties and the usage tables stay valid.
    if (version < 12) {
        // Older files kept the property map and the strings in plain tables.
        if (tableExists(db_, "PropertyMap")) {
            exec(R"(INSERT OR IGNORE INTO PropertiesMap_B(id, "Key", Type, Value) SELECT id, "Key", Type, Value FROM PropertyMap)");
            exec("DROP TABLE PropertyMap");
        }
        if (tableExists(db_, "PropertyMap_UsedBy")) {
            exec("INSERT OR IGNORE INTO PropertiesMap_B_UsedBy(Row, Item) SELECT Row, Item FROM PropertyMap_UsedBy");
            exec("DROP TABLE PropertyMap_UsedBy");
        }
        if (tableExists(db_, "PropertyStrings")) {
            exec("INSERT OR IGNORE INTO PropertyStrings_B(id, Value, UpperCase) SELECT id, Value, UpperCase FROM PropertyStrings");
            exec("DROP TABLE PropertyStrings");
        }
        if (tableExists(db_, "PropertyStrings_UsedBy")) {
            exec("INSERT OR IGNORE INTO PropertyStrings_B_UsedBy(Row, Item) SELECT Row, Item FROM PropertyStrings_UsedBy");
            exec("DROP TABLE PropertyStrings_UsedBy");
        }
        if (version <= 9) {
            exec("DROP TABLE IF EXISTS Attributes_H");
            exec("DROP TABLE IF EXISTS PropertyKeys_H");
        }
    }
    if (version < 8) {
        // Every string property of an item gets its key-value row.
        Statement strings(*this, R"(SELECT ip.Item, m."Key", m.Value FROM ItemProperties ip
            JOIN PropertiesMap_B m ON m.id = ip.Property WHERE m.Type = 1 ORDER BY ip.Item)");
        // All rows are collected first, so that reading is over before the loop starts to write.
        std::vector<std::array<int64_t, 3>> rows;
        while (strings.step())
            rows.push_back({strings.integer(0), strings.integer(1), strings.integer(2)});
        for (const auto& [item, key, value] : rows) {
            int32_t row = -1;
            {
                Statement find(*this, R"(SELECT id FROM ListValueMap WHERE "Key" = ?1 AND Value = ?2)");
                find.bind(1, key).bind(2, value);
                if (find.step())
                    row = static_cast<int32_t>(find.integer(0));
            }
            // Items sharing the same key and value share one ListValueMap row; only the first of
            // them adds it.
            if (row < 0) {
                row = nextId("ListValueMap");
                Statement add(*this, R"(INSERT INTO ListValueMap(id, "Key", Value) VALUES(?1, ?2, ?3))");
                add.bind(1, row).bind(2, key).bind(3, value).run();
            }
            updateUsedBy(UsedByTable::kListValueMap, row, static_cast<int32_t>(item), true);
        }
    }
    if (version < kInvalidFileStripVersion) {
        int32_t attribute = -1;
        {
            Statement find(*this, "SELECT id FROM Attributes WHERE Value = ?1");
            find.bindBlob(1, kInvalidFile);
            if (find.step())
                attribute = static_cast<int32_t>(find.integer(0));
        }
        if (attribute >= 0) {
            // A copy of the user list, so removing entries in the loop does not disturb the walk.
            const std::vector<int32_t> users = usedBy(UsedByTable::kAttributes, attribute);
            for (auto it = users.rbegin(); it != users.rend(); ++it) {
                // Takes out the entry with the lowest position. The later ones keep their numbers,
                // so positions 0, 1, 2 without 1 become 0, 2.
                Statement first(*this, "SELECT MIN(Position) FROM ItemAttributes WHERE Item = ?1 AND Attribute = ?2");
                first.bind(1, *it).bind(2, attribute);
                if (first.step()) {
                    const int64_t position = first.integer(0);
                    Statement remove(*this, "DELETE FROM ItemAttributes WHERE Item = ?1 AND Position = ?2");
                    remove.bind(1, *it).bind(2, position).run();
                }
                updateUsedBy(UsedByTable::kAttributes, attribute, *it, false);
            }
        }
    }
    return exec("PRAGMA user_version = 13");
}

// Does nothing for a database in memory, where no transaction was begun. Otherwise the next
// transaction opens at once, and later writes gather in it until the next commit.
void DatabaseFile::commit()
{
    if (readOnly_ || db_ == nullptr || !inTransaction_)
        return;
    exec("COMMIT");
    inTransaction_ = exec("BEGIN");
}

// Each distinct SQL text stays cached until the destructor, so values belong in bindings and not
// in the text. A failure is not cached: the same text is tried again next time, when its table may
// exist.
sqlite3_stmt* DatabaseFile::prepared(const std::string& sql)
{
    if (db_ == nullptr)
        return nullptr;
    auto found = statements_.find(sql);
    if (found != statements_.end())
        return found->second;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v3(db_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        return nullptr;
    }
    statements_.emplace(sql, statement);
    return statement;
}

// Runs several statements separated by semicolons, as kSchema needs, and stops at the first that
// fails.
bool DatabaseFile::exec(const char* sql)
{
    return db_ != nullptr && sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Ids start at 0, not at SQLite's usual 1: an empty table gives 0, a highest id of 41 gives 42.
// While ids have no gaps this is also the row count.
int32_t DatabaseFile::nextId(const char* table)
{
    return static_cast<int32_t>(count(std::string("SELECT COALESCE(MAX(id) + 1, 0) FROM ") + table));
}

// 0 is also the answer when the query fails.
int64_t DatabaseFile::count(const std::string& sql)
{
    Statement statement(*this, sql);
    return statement.step() ? statement.integer(0) : 0;
}

// Ignores which item changed and empties all three caches, since any cached result may involve it.
// The search cache and its order list have to be cleared together.
void DatabaseFile::invalidateItem(int32_t)
{
    textSearchCache.clear();
    textSearchOrder.clear();
    sortCache.clear();
}

// The tables hold no count of uses: an item using a row twice has one entry, and one removal drops
// it. Negative ids, meaning none, are ignored.
void DatabaseFile::updateUsedBy(UsedByTable table, int32_t row, int32_t item, bool add)
{
    if (row < 0 || item < 0)
        return;
    invalidateItem(item);
    const std::string name = usedByTableName(table);
    Statement statement(*this, add ? "INSERT OR IGNORE INTO " + name + "(Row, Item) VALUES(?1, ?2)"
                                   : "DELETE FROM " + name + " WHERE Row = ?1 AND Item = ?2");
    statement.bind(1, row).bind(2, item).run();
}

std::vector<int32_t> DatabaseFile::usedBy(UsedByTable table, int32_t row)
{
    std::vector<int32_t> items;
    Statement statement(*this, std::string("SELECT Item FROM ") + usedByTableName(table) + " WHERE Row = ?1 ORDER BY Item");
    statement.bind(1, row);
    while (statement.step())
        items.push_back(static_cast<int32_t>(statement.integer(0)));
    return items;
}

// bitCount should cover the highest item id; nextId("Items") does, as in livingItems(). The order
// of the rows does not matter for bits, so none is asked for.
ItemBitset DatabaseFile::usedBySet(UsedByTable table, int32_t row, size_t bitCount)
{
    ItemBitset set(bitCount);
    Statement statement(*this, std::string("SELECT Item FROM ") + usedByTableName(table) + " WHERE Row = ?1");
    statement.bind(1, row);
    while (statement.step())
        set.set(static_cast<size_t>(statement.integer(0)));
    return set;
}

// Trims now and does not remember the capacity. Entries go from the back of the order list: with
// 10 cached and a capacity of 8, the last two are dropped.
void DatabaseFile::setTextSearchCapacity(size_t capacity)
{
    while (textSearchOrder.size() > capacity) {
        textSearchCache.erase(textSearchOrder.back());
        textSearchOrder.pop_back();
    }
}

// Reads only what was added since the last call: after id 41 it starts at 42. A row changed or
// deleted later would go unnoticed. Adding may move the vector's storage, so references to its
// elements do not outlast the next refresh.
void DatabaseFile::refreshFolded(const char* table, std::vector<FoldedRow>& rows)
{
    const int64_t next = rows.empty() ? 0 : rows.back().id + 1;
    Statement read(*this, std::string("SELECT id, UpperCase FROM ") + table + " WHERE id >= ?1 ORDER BY id");
    read.bind(1, next);
    while (read.step())
        rows.push_back({static_cast<int32_t>(read.integer(0)), read.blob(1)});
}

const std::vector<DatabaseFile::FoldedRow>& DatabaseFile::foldedStrings()
{
    refreshFolded("PropertyStrings_B", foldedStrings_);
    return foldedStrings_;
}

const std::vector<DatabaseFile::FoldedRow>& DatabaseFile::foldedAttributes()
{
    refreshFolded("Attributes", foldedAttributes_);
    return foldedAttributes_;
}

// An item is living while its Identifier is 0 or more; dead rows stay in the table with a negative
// one. The set is reused until livingValid_ is reset, which invalidateItem() does not do.
const ItemBitset& DatabaseFile::livingItems()
{
    if (!livingValid_) {
        living_ = ItemBitset(static_cast<size_t>(nextId("Items")));
        Statement read(*this, "SELECT id FROM Items WHERE Identifier >= 0");
        while (read.step())
            living_.set(static_cast<size_t>(read.integer(0)));
        livingValid_ = true;
    }
    return living_;
}

// Gives each string id its place in the order of the upper-case texts, so sorting can compare
// numbers. Ids 0, 1, 2 holding "B", "A", "C" get ranks 1, 0, 2; equal texts rank by id.
const std::vector<int32_t>& DatabaseFile::stringRanks()
{
    const int64_t strings = nextId("PropertyStrings_B"); // rows are only ever added
    // The next free id serves as the change mark: a new string raises it, and then all ranks are
    // computed again, since one insertion can shift every rank after it.
    if (strings != rankedStrings_) {
        ranks_.assign(static_cast<size_t>(nextId("PropertyStrings_B")), 0);
        Statement order(*this, "SELECT id FROM PropertyStrings_B ORDER BY UpperCase, id");
        int32_t rank = 0;
        while (order.step()) {
            const auto id = static_cast<size_t>(order.integer(0));
            if (id < ranks_.size())
                ranks_[id] = rank++;
        }
        rankedStrings_ = strings;
    }
    return ranks_;
}

} // namespace OV::DB
