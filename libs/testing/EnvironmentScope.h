/*
 * The destructor puts back what remember noted before the first change of each variable; set and
 * unset both call it first.
 */
#pragma once
// Environment variables set for one test; the old values come back afterwards.

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace testing_support {

class EnvironmentScope {
public:
    ~EnvironmentScope()
    {
        for (const auto& [name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }
    void set(const std::string& name, const std::string& value)
    {
        remember(name);
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    void unset(const std::string& name)
    {
        remember(name);
        ::unsetenv(name.c_str());
    }

private:
    void remember(const std::string& name)
    {
        // A variable that was a, then set to b and to c, still has a saved here.
        if (saved_.count(name) != 0)
            return;
        const char* value = std::getenv(name.c_str());
        // An empty optional marks a variable that did not exist, which the destructor removes
        // rather than sets to an empty text.
        saved_[name] = value != nullptr ? std::optional<std::string>(value) : std::nullopt;
    }

    std::map<std::string, std::optional<std::string>> saved_;
};

} // namespace testing_support
