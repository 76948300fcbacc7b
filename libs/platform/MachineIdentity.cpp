#include "platform/MachineIdentity.h"

#include <sys/stat.h>

#include <cstdio>

namespace platform {

namespace {

// The fields are one short line; a larger file is not one of them.
constexpr size_t kMaxFieldBytes = 4096;

} // namespace

bool hasDmiFields(const std::string& folder)
{
    struct stat status {};
    return stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::string readDmiField(const std::string& folder, const std::string& field)
{
    FILE* file = std::fopen((folder + "/" + field).c_str(), "rb");
    if (file == nullptr) return {};
    std::string text(kMaxFieldBytes, '\0');
    const size_t got = std::fread(text.data(), 1, text.size(), file);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) return {};
    text.resize(got);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\t' || text.back() == '\0'))
        text.pop_back();
    return text;
}

} // namespace platform
