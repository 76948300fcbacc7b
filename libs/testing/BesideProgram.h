#pragma once
// Files a test reads or runs, named by the build relative to the test program's own
// folder (tessaro_test_path in cmake/Targets.cmake): no absolute path is compiled in,
// so that a clone in another folder hits the compiler cache, and a program run by
// hand from any folder still finds them.

#include <cstdlib>
#include <filesystem>
#include <string>

namespace testing_support {

inline std::filesystem::path besideProgram(const char* relative)
{
    const std::filesystem::path folder = std::filesystem::canonical("/proc/self/exe").parent_path();
    return (folder / relative).lexically_normal();
}

inline std::string besideProgramText(const char* relative) { return besideProgram(relative).string(); }

// The folder ctest hands over as TESSARO_TEST_DATA, else `relative` beside the program.
inline std::filesystem::path testDataFolder(const char* relative)
{
    const char* data = std::getenv("TESSARO_TEST_DATA");
    return data != nullptr ? std::filesystem::path(data) : besideProgram(relative);
}

} // namespace testing_support
