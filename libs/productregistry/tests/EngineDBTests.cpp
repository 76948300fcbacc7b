#include "gp/FilePath.h"
#include "productregistry/EngineDB.h"
#include "productregistry/SqlDatabase.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>

using namespace OV::VT3;

namespace {

OV::GP::FilePath fileIn(const testing_support::TempFolder& folder, const std::string& name)
{
    return OV::GP::FilePath(folder.file(name));
}

} // namespace

TEST(SqlDatabase, QueriesCollectRowsAndLeaveContainersOnMismatch)
{
    testing_support::TempFolder folder;
    SqlDatabase database;
    std::vector<std::string> rows{"kept"};
    EXPECT_FALSE(database.queryStrings("SELECT 1;", rows));
    EXPECT_EQ(rows, std::vector<std::string>{"kept"});
    EXPECT_FALSE(database.open(fileIn(folder, "missing.db"), SQLITE_OPEN_READWRITE));
    ASSERT_TRUE(database.open(fileIn(folder, "t.db"), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE));
    ASSERT_TRUE(database.execute("CREATE TABLE t ( a TEXT, b INTEGER, c TEXT, d INTEGER );"));
    const SqlParameters hostile = {std::string("x'\"); DROP TABLE t; --"), int64_t{7}, std::string("c"), int64_t{9}};
    ASSERT_TRUE(database.execute("INSERT INTO t VALUES (?1, ?2, ?3, ?4);", hostile));
    ASSERT_TRUE(database.execute("INSERT INTO t VALUES (NULL, 8, NULL, 10);"));

    EXPECT_FALSE(database.queryStrings("SELECT a, b FROM t;", rows));
    EXPECT_EQ(rows, std::vector<std::string>{"kept"});
    ASSERT_TRUE(database.queryStrings("SELECT a FROM t ORDER BY b;", rows));
    EXPECT_EQ(rows, (std::vector<std::string>{"x'\"); DROP TABLE t; --", ""}));
    const SqlParameters none = {int64_t{99}};
    ASSERT_TRUE(database.queryStrings("SELECT a FROM t WHERE b = ?1;", rows, none));
    EXPECT_TRUE(rows.empty());

    std::vector<std::pair<int32_t, std::string>> pairs;
    ASSERT_TRUE(database.queryIntPairs("SELECT c, b FROM t ORDER BY b;", pairs));
    EXPECT_EQ(pairs, (std::vector<std::pair<int32_t, std::string>>{{7, "c"}, {8, ""}}));
    std::vector<SqlRow4> four;
    ASSERT_TRUE(database.queryRows4("SELECT a, b, c, d FROM t ORDER BY b;", four));
    ASSERT_EQ(four.size(), 2u);
    EXPECT_EQ(four[0].number, 9);
    EXPECT_EQ(four[0].third, "c");
    EXPECT_EQ(four[0].second, "7");
    EXPECT_EQ(four[1].first, "");

    int32_t value = -1;
    EXPECT_TRUE(database.queryInt("SELECT COUNT(*) FROM t;", value));
    EXPECT_EQ(value, 2);
    EXPECT_FALSE(database.queryInt("SELECT b FROM t;", value));
    EXPECT_EQ(value, 2);
    // Double-quoted texts name columns only: no value slips in as a literal.
    EXPECT_FALSE(database.queryStrings("SELECT a FROM t WHERE a = \"zz\";", rows));
    EXPECT_FALSE(database.execute("NOT SQL"));
    database.close();
    EXPECT_FALSE(database.isOpen());
}

TEST(EngineDB, InstalledVersionsPersistBetweenRuns)
{
    testing_support::TempFolder folder;
    const Uuid product = uuidFromText("11111111-2222-4333-8444-555555555555");
    {
        EngineDB database(fileIn(folder, "pal.db"));
        Version version;
        EXPECT_EQ(database.getInstalledVersion(product, version), 20);
        EXPECT_EQ(database.setInstalledVersion(product, Version::parse("1.2.3")), 0);
        EXPECT_EQ(database.setInstalledVersion(product, Version::parse("1.2.4")), 0);
    }
    EngineDB again(fileIn(folder, "pal.db"));
    Version version;
    ASSERT_EQ(again.getInstalledVersion(product, version), 0);
    EXPECT_EQ(version, Version::parse("1.2.4"));
    SqlDatabase raw;
    ASSERT_TRUE(raw.open(fileIn(folder, "pal.db"), SQLITE_OPEN_READONLY));
    std::vector<std::string> rows;
    ASSERT_TRUE(raw.queryStrings("SELECT version FROM inst_state;", rows));
    EXPECT_EQ(rows, std::vector<std::string>{"1.2.4.0"});
}

TEST(EngineDB, ResourceVersions)
{
    testing_support::TempFolder folder;
    EngineDB database(fileIn(folder, "pal.db"));
    ResourceRecord record{Version::parse("2.0.0.0"), "Orvelle", "Prod", "image"};
    EXPECT_FALSE(database.hasResourceCacheEntry(record));
    EXPECT_FALSE(database.isResourceCacheCurrent(record));
    ASSERT_EQ(database.setResourceCacheVersion(record), 0);
    EXPECT_TRUE(database.hasResourceCacheEntry(record));
    const std::pair<const char*, bool> cases[] = {{"1.9.9.9", true}, {"2.0.0.0", true}, {"2.0.0.1", false}};
    for (const auto& [text, current] : cases) {
        ResourceRecord asked = record;
        asked.version = Version::parse(text);
        EXPECT_EQ(database.isResourceCacheCurrent(asked), current) << text;
    }
    // The key is vendor|name, or the name alone.
    ResourceRecord plain{Version::parse("1"), "", "Orvelle|Prod", "image"};
    EXPECT_TRUE(database.hasResourceCacheEntry(plain));
    ResourceRecord hostile{Version::parse("1"), "V\"); DELETE FROM inst_state; --", "N'", "type\""};
    EXPECT_EQ(database.setResourceCacheVersion(hostile), 0);
    EXPECT_TRUE(database.isResourceCacheCurrent(hostile));
    for (ResourceRecord incomplete : {ResourceRecord{Version(), "V", "", "image"}, ResourceRecord{Version(), "V", "N", ""}}) {
        EXPECT_EQ(database.setResourceCacheVersion(incomplete), 12);
        EXPECT_FALSE(database.isResourceCacheCurrent(incomplete));
    }
    EXPECT_EQ(database.clearResourceCache(), 0);
    EXPECT_FALSE(database.hasResourceCacheEntry(record));
}

// The start clears the resource cache whenever it finds no local resources:
// the file is opened by the first operation that needs it, and a clear asked
// before then is applied by that open, ahead of the operation.
TEST(EngineDB, OpensItsFileOnFirstUseAndAppliesAnEarlierClear)
{
    testing_support::TempFolder folder;
    const std::filesystem::path file = folder.file("pal.db");
    const Uuid product = uuidFromText("11111111-2222-4333-8444-555555555555");
    const ResourceRecord record{Version::parse("2.0.0.0"), "Orvelle", "Prod", "image"};
    {
        EngineDB database(fileIn(folder, "pal.db"));
        EXPECT_EQ(database.clearResourceCache(), 0);
        EXPECT_FALSE(std::filesystem::exists(file));
        ASSERT_EQ(database.setResourceCacheVersion(record), 0);
        EXPECT_TRUE(std::filesystem::exists(file));
        ASSERT_EQ(database.setInstalledVersion(product, Version::parse("1.2.3")), 0);
    }
    EngineDB next(fileIn(folder, "pal.db"));
    EXPECT_EQ(next.clearResourceCache(), 0);
    EXPECT_FALSE(next.hasResourceCacheEntry(record));
    Version version;
    ASSERT_EQ(next.getInstalledVersion(product, version), 0);
    EXPECT_EQ(version, Version::parse("1.2.3"));
    // Once open, a clear is at once.
    ASSERT_EQ(next.setResourceCacheVersion(record), 0);
    EXPECT_EQ(next.clearResourceCache(), 0);
    EXPECT_FALSE(next.hasResourceCacheEntry(record));
}

TEST(EngineDB, AFileThatCannotBeOpenedFailsEveryOperation)
{
    testing_support::TempFolder folder;
    EngineDB database(fileIn(folder, "no/such/folder/pal.db"));
    const Uuid product = newRandomUuid();
    Version version;
    EXPECT_EQ(database.setInstalledVersion(product, Version(1, 0, 0)), 25);
    EXPECT_EQ(database.getInstalledVersion(product, version), 20);
    const ResourceRecord record{Version(1, 0, 0), "V", "N", "image"};
    EXPECT_EQ(database.setResourceCacheVersion(record), 25);
    EXPECT_FALSE(database.isResourceCacheCurrent(record));
    EXPECT_EQ(database.clearResourceCache(), 25);
}
