#pragma once
// The process switched to the German locale, whose decimal point is a
// comma, for as long as the object lives; built with localedef into a temp
// folder when the system lacks it. Texts meant to be read back must not
// change under it.

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

namespace testing_support {

class GermanLocale {
public:
    GermanLocale()
        : saved_(std::setlocale(LC_ALL, nullptr))
    {
        if (Switch())
            return;
        folder_ = std::filesystem::temp_directory_path() / ("tessaro-locale-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
        const std::string command = "localedef -i de_DE -f UTF-8 '" + (folder_ / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
        if (std::system(command.c_str()) == 0)
            ::setenv("LOCPATH", folder_.c_str(), 1);
        active_ = Switch();
    }
    ~GermanLocale()
    {
        std::setlocale(LC_ALL, saved_.c_str());
        if (!folder_.empty()) {
            ::unsetenv("LOCPATH");
            std::error_code ignored;
            std::filesystem::remove_all(folder_, ignored);
        }
    }
    GermanLocale(const GermanLocale&) = delete;
    GermanLocale& operator=(const GermanLocale&) = delete;

    bool active() const { return active_; }

private:
    bool Switch()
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
