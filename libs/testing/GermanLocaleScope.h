#pragma once
// A German locale (decimal comma) in force for a test's scope: the system's
// own when it has one, else one built with localedef into a temporary folder.
// active() is false when neither works; the caller then skips.

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

namespace testing_support {

class GermanLocaleScope {
public:
    GermanLocaleScope()
        : saved_(std::setlocale(LC_ALL, nullptr))
    {
        if (SwitchToGerman())
            return;
        folder_ = std::filesystem::temp_directory_path() / ("tessaro-locale-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
        const std::string command =
            "localedef -i de_DE -f UTF-8 '" + (folder_ / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
        if (std::system(command.c_str()) == 0)
            ::setenv("LOCPATH", folder_.c_str(), 1);
        SwitchToGerman();
    }

    ~GermanLocaleScope()
    {
        std::setlocale(LC_ALL, saved_.c_str());
        if (!folder_.empty()) {
            ::unsetenv("LOCPATH");
            std::error_code ignored;
            std::filesystem::remove_all(folder_, ignored);
        }
    }

    GermanLocaleScope(const GermanLocaleScope&) = delete;
    GermanLocaleScope& operator=(const GermanLocaleScope&) = delete;

    bool active() const { return active_; }

private:
    bool SwitchToGerman()
    {
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"})
            if (std::setlocale(LC_ALL, name) != nullptr && std::localeconv()->decimal_point[0] == ',')
                return active_ = true;
        return false;
    }

    std::string saved_;
    std::filesystem::path folder_;
    bool active_ = false;
};

} // namespace testing_support
