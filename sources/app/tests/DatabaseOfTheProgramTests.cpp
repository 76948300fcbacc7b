// The sound database of the running program: at its start it scans the
// database folder its settings name, and at the next start it imports again
// only the file whose time moved by a second; a start that finds nothing
// changed leaves the database closed.

#include "app/tests/ProgramRun.h"
#include "formats/files/BPath.h"
#include "memory/BPoolString.h"
#include "platform/SettingsStore.h"
#include "tessaroui/database/DatabaseStartup.h"
#include "testing/TempFolder.h"
#include "tslibs/attributedb/Database.h"

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>

#include <fcntl.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace database_of_the_program_test {

namespace fs = std::filesystem;
using OV::DB::AttributeValue;

constexpr int64_t kFirstTime = 1700000000;

// Whether a committed row of the file holds the value; read beside the
// running program, which holds the database.
bool Committed(const fs::path& file, const char* query, const auto& bind)
{
    sqlite3* db = nullptr;
    bool found = false;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, query, -1, &statement, nullptr) == SQLITE_OK) {
            bind(statement);
            found = sqlite3_step(statement) == SQLITE_ROW;
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return found;
}

bool CommittedText(const fs::path& file, const std::string& text)
{
    return Committed(file, "SELECT 1 FROM PropertyStrings_B WHERE Value = ?", [&](sqlite3_stmt* statement) {
        sqlite3_bind_blob(statement, 1, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    });
}

bool CommittedTime(const fs::path& file, int64_t seconds)
{
    return Committed(file, "SELECT 1 FROM PropertyDateTimes WHERE Value = ?", [&](sqlite3_stmt* statement) {
        sqlite3_bind_int64(statement, 1, seconds * 1000000);
    });
}

void SetTime(const fs::path& file, int64_t seconds, long nanoseconds)
{
    const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

class DatabaseOfTheProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The test program's own database gives way to the one the program wrote.
        while (DatabaseUserCount() > 0)
            ReleaseDatabase();
        OV::DB::shutdown();
        fs::create_directories(sounds_);
        fs::copy_file(app_test::PianoPath(), piano_);
        std::ofstream(broken_, std::ios::binary) << std::string(300, 'Z');
        SetTime(piano_, kFirstTime, 300000000);
        const BPoolString folder = BPath::FromFileSystemPath(sounds_, true).GetPersistentText();
        ASSERT_NE(folder.GetData(), nullptr);
        ASSERT_TRUE(app_test::SaveEarlierRunSettings(home_.path(), {{"searchDBFolderCustom_0000", folder.GetData()}}));
        ASSERT_TRUE(app_test::StoreProgramSettings(home_.path(), [](platform::SettingsStore& store, const auto& key) {
            store.set(key, "numSearchDBCustomFolders", platform::SettingsValue::uint32(1));
        }));
    }

    void TearDown() override { OV::DB::shutdown(); }

    // Runs the program until its database shows the committed value, then ends it.
    template <typename Condition>
    void RunUntil(Condition committed)
    {
        app_test::ProgramRun run(home_.path(), {});
        ASSERT_TRUE(run.WaitForOutput("Ctrl-C quits")) << run.out() << run.err();
        EXPECT_TRUE(app_test::WaitFor([&] { return committed(); })) << run.err();
        EXPECT_EQ(run.Signal(SIGTERM), 0) << run.err();
    }

    AttributeValue ValueOf(int32_t item, const char* key)
    {
        OV::DB::Database& db = OV::DB::Database::instance();
        const int32_t k = db.findPropertyKey(key);
        return k < 0 ? AttributeValue() : db.getPropertyValue(db.getItemPropertyOfKey(item, k));
    }

    testing_support::TempFolder home_;
    const fs::path sounds_ = home_.path() / "sounds";
    const fs::path piano_ = sounds_ / "Piano.qzi";
    const fs::path broken_ = sounds_ / "Broken.qzi";
    const fs::path database_ = home_.path() / "data" / "Tessaro" / "Db" / OV::DB::kDatabaseFileName;
};

TEST_F(DatabaseOfTheProgram, ItsStartScansTheConfiguredFolderAndAgainOnlyWhatChanged)
{
    ASSERT_NO_FATAL_FAILURE(RunUntil([&] { return CommittedText(database_, piano_.string()); }));
    bool isNew = true;
    ASSERT_TRUE(OV::DB::initialize("Tessaro", database_.string(), {}, {}, isNew));
    EXPECT_FALSE(isNew);
    OV::DB::Database& db = OV::DB::Database::instance();
    EXPECT_FALSE(db.isReadOnly()) << "the program let its database go at exit";
    const int32_t piano = db.findFileItem(piano_.string());
    ASSERT_GE(piano, 0);
    EXPECT_EQ(ValueOf(piano, OV::DB::kKeyName), AttributeValue::text("Piano"));
    EXPECT_EQ(ValueOf(piano, OV::DB::kKeyDateModified), AttributeValue::dateTime(kFirstTime * 1000000));
    EXPECT_EQ(ValueOf(piano, OV::DB::kKeySize).kind, AttributeValue::kInteger);
    EXPECT_TRUE(db.itemHasAttribute(piano, "TessaroInstrument"));
    const int32_t broken = db.findFileItem(broken_.string());
    ASSERT_GE(broken, 0);
    EXPECT_TRUE(db.itemHasAttribute(broken, OV::DB::kInvalidFile));
    EXPECT_EQ(ValueOf(broken, OV::DB::kKeyDateModified).kind, AttributeValue::kNone);
    const int32_t itemRows = db.itemRowCount();
    OV::DB::shutdown();

    // The next start finds the piano one second newer.
    SetTime(piano_, kFirstTime + 1, 0);
    ASSERT_NO_FATAL_FAILURE(RunUntil([&] { return CommittedTime(database_, kFirstTime + 1); }));
    ASSERT_TRUE(OV::DB::initialize("Tessaro", database_.string(), {}, {}, isNew));
    EXPECT_EQ(db.findFileItem(piano_.string()), piano);
    EXPECT_EQ(ValueOf(piano, OV::DB::kKeyDateModified), AttributeValue::dateTime((kFirstTime + 1) * 1000000));
    EXPECT_EQ(db.itemRowCount(), itemRows) << "no item was added";
    OV::DB::shutdown();
}

TEST_F(DatabaseOfTheProgram, AStartThatFindsNothingChangedLeavesItClosedAndTheNextChangeIsScanned)
{
    // The program's database jobs are done once it has settled.
    auto settledRun = [&](const auto& whileRunning) {
        app_test::ProgramRun run(home_.path(), {});
        ASSERT_TRUE(run.WaitForOutput("Ctrl-C quits")) << run.out() << run.err();
        ASSERT_TRUE(run.Settle()) << run.err();
        whileRunning();
        EXPECT_EQ(run.Signal(SIGTERM), 0) << run.err();
    };
    ASSERT_NO_FATAL_FAILURE(settledRun([] {}));
    ASSERT_TRUE(CommittedText(database_, piano_.string()));
    const auto written = fs::last_write_time(database_);
    const auto size = fs::file_size(database_);

    // Nothing changed: the running program holds no database, so this one
    // opens it for writing, and the file is as the first start left it.
    ASSERT_NO_FATAL_FAILURE(settledRun([&] {
        bool isNew = true;
        ASSERT_TRUE(OV::DB::initialize("Tessaro", database_.string(), {}, {}, isNew));
        EXPECT_FALSE(OV::DB::Database::instance().isReadOnly()) << "the program opened its database";
        OV::DB::shutdown();
    }));
    EXPECT_EQ(fs::last_write_time(database_), written);
    EXPECT_EQ(fs::file_size(database_), size);

    // A file added to the folder is found at the next start.
    const fs::path second = sounds_ / "Second.qzi";
    fs::copy_file(piano_, second);
    ASSERT_NO_FATAL_FAILURE(settledRun([] {}));
    EXPECT_TRUE(CommittedText(database_, second.string()));

    // So is a file whose time moved by a nanosecond, and the start after
    // that finds nothing changed again.
    SetTime(second, kFirstTime, 1);
    ASSERT_NO_FATAL_FAILURE(settledRun([] {}));
    EXPECT_TRUE(CommittedTime(database_, kFirstTime));
    ASSERT_NO_FATAL_FAILURE(settledRun([&] {
        bool isNew = true;
        ASSERT_TRUE(OV::DB::initialize("Tessaro", database_.string(), {}, {}, isNew));
        EXPECT_FALSE(OV::DB::Database::instance().isReadOnly()) << "the program opened its database";
        OV::DB::shutdown();
    }));
}

} // namespace database_of_the_program_test
