#pragma once
// The application's libraries started once around all tests of the program,
// with the settings store and the user's data folder in a temporary folder,
// so that nothing of the user's is read or written.

#include "app/BAppModule.h"
#include "testing/BesideProgram.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace app_test {

class AppModuleEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        setenv("XDG_CONFIG_HOME", (home_.path() / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (home_.path() / "data").c_str(), 1);
        // The crash logs' folder too.
        setenv("XDG_DOCUMENTS_DIR", (home_.path() / "Documents").c_str(), 1);
        // Without a runtime folder the sound server's library makes one in the
        // temp folder for every fresh home (each run of the program) and never
        // removes it. ctest names one; a run by hand gets one here, which the
        // programs the tests start inherit.
        setenv("PULSE_RUNTIME_PATH", (home_.path() / "pulse-runtime").c_str(), 0);
        module_.InitLibraries();
    }
    void TearDown() override { module_.ExitLibraries(); }
    // For a test that starts the libraries itself (through another module)
    // and hands them back.
    void Suspend() { module_.ExitLibraries(); }
    void Resume() { module_.InitLibraries(); }

private:
    testing_support::TempFolder home_;
    BAppModule module_;
};

inline AppModuleEnvironment* const kAppModuleEnvironment = static_cast<AppModuleEnvironment*>(
    testing::AddGlobalTestEnvironment(new AppModuleEnvironment));

// The committed examples (the program's test data folder).
inline std::filesystem::path ExamplesFolder() { return testing_support::testDataFolder(TESSARO_EXAMPLES_FOLDER); }

} // namespace app_test
