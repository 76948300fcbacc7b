#pragma once
// The program's database file, filled or read by the test program while the
// test program's own database steps aside.

#include "tessaroui/database/DatabaseFileTypeProxies.h"
#include "tslibs/attributedb/Database.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace app_test {

template <typename Use> void WithProgramDatabase(const std::filesystem::path& file, Use use)
{
    const bool held = OV::DB::isOpen();
    const std::string heldFile = OV::DB::databaseFilePath();
    const std::string heldFactory = OV::DB::factoryDatabaseFolder();
    const std::string heldUser = OV::DB::userDatabaseFolder();
    OV::DB::shutdown();
    bool isNew = false;
    ASSERT_TRUE(OV::DB::initialize("Tessaro", file.string(), {}, {}, isNew));
    RegisterDatabaseFileTypeProxies();
    use(OV::DB::Database::instance());
    OV::DB::shutdown();
    if (held) {
        ASSERT_TRUE(OV::DB::initialize("Tessaro", heldFile, heldFactory, heldUser, isNew));
        RegisterDatabaseFileTypeProxies();
    }
}

} // namespace app_test
