#include "gp/Locale.h"

#include <cctype>
#include <mutex>

namespace OV::GP {

namespace locale_state {

constexpr size_t kMaxCodeLength = 15;

std::mutex mutex;
std::string languageCode;

} // namespace locale_state

void selectLocale(std::string_view locale)
{
    // Territory, code set and modifier do not choose a catalogue.
    const size_t end = locale.find_first_of("_-.@");
    std::string code(locale.substr(0, std::min(end, locale_state::kMaxCodeLength)));
    for (char& c : code)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    // The POSIX names of the default.
    if (code == "c" || code == "posix")
        code.clear();
    std::lock_guard lock(locale_state::mutex);
    locale_state::languageCode = std::move(code);
}

std::string currentLanguageCode()
{
    std::lock_guard lock(locale_state::mutex);
    return locale_state::languageCode;
}

} // namespace OV::GP
