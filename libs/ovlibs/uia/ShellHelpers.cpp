#include "uia/ShellHelpers.h"

#include "gp/FileURL.h"
#include "gp/Registry.h"
#include "platform/ProgramStart.h"

#include <cctype>
#include <filesystem>
#include <sstream>
#include <string_view>
#include <vector>

namespace OV::UIA {

namespace shell_helpers {

constexpr const char* kDesktopOpener = "xdg-open";

bool startsWithScheme(std::string_view text, std::string_view scheme)
{
    if (text.size() <= scheme.size())
        return false;
    for (size_t i = 0; i < scheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != scheme[i])
            return false;
    return true;
}

// A link is one word: no blanks or control characters, which a receiving
// program could read as a second argument or an option.
bool isSingleWord(std::string_view text)
{
    for (const char c : text)
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7F)
            return false;
    return true;
}

// The file URL of an absolute path, as the library writes every file URL;
// a comma is escaped as well, or dbus-send would split its array there.
std::string fileUri(const std::string& path)
{
    std::string uri;
    for (const char c : GP::pathTextToFileURL(path))
        uri += c == ',' ? std::string("%2C") : std::string(1, c);
    return uri;
}

} // namespace shell_helpers

bool showItemInFileManager(const std::string& file)
{
    if (file.empty() || file.front() != '/')
        return false;
    return platform::runProgram("dbus-send", {"--session", "--print-reply", "--reply-timeout=2000",
                                              "--dest=org.freedesktop.FileManager1", "--type=method_call",
                                              "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1.ShowItems",
                                              "array:string:" + shell_helpers::fileUri(file), "string:"}) == 0;
}

bool openWith(const std::string& path)
{
    // A leading '-' would reach the opener as an option.
    if (path.empty() || path.front() == '-')
        return false;
    return platform::startProgram(shell_helpers::kDesktopOpener, {path});
}

bool openUrl(const char* url)
{
    if (url == nullptr)
        return false;
    const std::string_view text(url);
    const bool allowed = shell_helpers::startsWithScheme(text, "http://") ||
                         shell_helpers::startsWithScheme(text, "https://") ||
                         shell_helpers::startsWithScheme(text, "mailto:");
    if (!allowed || !shell_helpers::isSingleWord(text))
        return false;
    return platform::startProgram(shell_helpers::kDesktopOpener, {std::string(text)});
}

bool shellOpen(const char* program, const char* parameters)
{
    if (program == nullptr || *program == '\0')
        return false;
    std::vector<std::string> arguments;
    std::istringstream words(parameters != nullptr ? parameters : "");
    for (std::string word; words >> word;)
        arguments.push_back(word);
    return platform::startProgram(program, arguments);
}

bool startCompanionApp(const char* parameters)
{
    // Where its installer registered it, for the current user.
    const std::string path =
        readRegistryString(GP::Registry::KeyCurrentUser, "Software\\Orvelle\\Portavo", "ExecutablePath");
    std::error_code error;
    if (path.empty() || !std::filesystem::exists(path, error))
        return false;
    return shellOpen(path.c_str(), parameters);
}

std::string readRegistryString(uint32_t root, const std::string& subKey, const std::string& valueName)
{
    for (const uint32_t view : {0u, uint32_t(GP::Registry::KeyView32)}) {
        GP::Registry key;
        std::string value;
        if (key.open(subKey, GP::Registry::KeyRead | root | view) && key.readString(valueName, value) && !value.empty())
            return value;
    }
    return {};
}

} // namespace OV::UIA
