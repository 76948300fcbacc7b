#pragma once
// A fresh folder for one test, removed afterwards: under TEST_TMPDIR when the
// run names one (scripts/test keeps them in the build), else under the
// system's temp folder. Its name carries the test process's id: a process
// killed before it could remove its folders leaves them to the next test
// program, which removes the folders of processes that are gone.

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace testing_support {

namespace temp_folder_detail {

inline constexpr std::string_view kPrefix = "tessaro-test-p";

// The id of the process that made a folder of that name; 0 for another name.
inline pid_t makerOf(std::string_view name)
{
    if (name.substr(0, kPrefix.size()) != kPrefix)
        return 0;
    name.remove_prefix(kPrefix.size());
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
    return error == std::errc() && end != name.data() && *end == '-' && pid > 0 ? pid : 0;
}

inline void removeFoldersOfEndedProcesses(const std::filesystem::path& temp)
{
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(temp, ec)) {
        const pid_t maker = makerOf(entry.path().filename().string());
        if (maker > 0 && ::kill(maker, 0) != 0 && errno == ESRCH)
            std::filesystem::remove_all(entry.path(), ec);
    }
}

} // namespace temp_folder_detail

// Where the tests' folders go.
inline std::filesystem::path testTempRoot()
{
    const char* named = std::getenv("TEST_TMPDIR");
    return named != nullptr && *named != '\0' ? std::filesystem::path(named) : std::filesystem::temp_directory_path();
}

class TempFolder {
public:
    TempFolder() : TempFolder(testTempRoot()) {}
    // Under `temp` instead: for a test whose folder another user must reach,
    // as the run's own folder may lie below one only its owner may enter.
    explicit TempFolder(const std::filesystem::path& temp)
    {
        static const bool swept = (temp_folder_detail::removeFoldersOfEndedProcesses(temp), true);
        (void)swept;
        // Every name has the same length, so files that store a path inside
        // the folder (an instrument's sample paths) keep one size from run to run.
        std::random_device rd;
        char unique[40];
        std::snprintf(unique, sizeof unique, "%07d-%09u-%09u", int(::getpid()), unsigned(rd() % 1000000000u),
                      unsigned(rd() % 1000000000u));
        path_ = temp / (std::string(temp_folder_detail::kPrefix) + unique);
        std::filesystem::create_directories(path_);
    }
    ~TempFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Path text of a child, with "/" between folder and name.
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    std::string folderText() const { return path_.string() + "/"; }

    void write(const std::string& name, const std::string& bytes) const
    {
        std::ofstream out(path_ / name, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    std::string read(const std::string& name) const
    {
        // In one piece: tests poll files that grow.
        std::ifstream in(path_ / name, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

private:
    std::filesystem::path path_;
};

} // namespace testing_support
