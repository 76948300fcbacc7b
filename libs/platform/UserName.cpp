#include "platform/UserName.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace platform {

std::string accountUserName()
{
    const long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
        // The GECOS field: full name, room, phones, each after a comma.
        const std::string gecos = found->pw_gecos != nullptr ? found->pw_gecos : "";
        const std::string fullName = gecos.substr(0, gecos.find(','));
        if (!fullName.empty()) return fullName;
        if (found->pw_name != nullptr && found->pw_name[0] != '\0') return found->pw_name;
    }
    const char* user = std::getenv("USER");
    return user != nullptr ? std::string(user) : std::string();
}

} // namespace platform
