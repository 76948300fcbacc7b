#pragma once
// The application's libraries started once around all tests of the program,
// with default settings (nothing written to the user's store).

#include "app/BAppModule.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace app_test {

class AppModuleEnvironment : public testing::Environment {
public:
    void SetUp() override { module_.Init(false); }
    void TearDown() override { module_.Exit(); }

private:
    BAppModule module_;
};

inline testing::Environment* const kAppModuleEnvironment =
    testing::AddGlobalTestEnvironment(new AppModuleEnvironment);

// The committed examples (the program's test data folder).
inline std::filesystem::path ExamplesFolder()
{
    const char* data = std::getenv("TESSARO_TEST_DATA");
    return data != nullptr ? std::filesystem::path(data) : std::filesystem::path(TESSARO_EXAMPLES_FOLDER);
}

} // namespace app_test
