#include "gp/Locale.h"

#include <array>
#include <cctype>
#include <cstdlib>
#include <mutex>

namespace OV::GP {

namespace locale_state {

constexpr size_t kMaxCodeLength = 15;

std::mutex mutex;
std::string languageCode;

struct CatalogueLanguage {
    const char* twoLetters;
    const char* threeLetters;
};

// The languages the program has catalogues for, by their ISO 639-1 and 639-2 codes.
constexpr std::array<CatalogueLanguage, 5> kCatalogueLanguages{{
    {"de", "deu"}, {"es", "spa"}, {"fr", "fra"}, {"it", "ita"}, {"ja", "jpn"}}};

std::string lowerLanguagePart(std::string_view locale)
{
    // Territory, code set and modifier do not choose a catalogue.
    const size_t end = locale.find_first_of("_-.@");
    std::string code(locale.substr(0, std::min(end, kMaxCodeLength)));
    for (char& c : code)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    // The POSIX names of the default.
    if (code == "c" || code == "posix")
        code.clear();
    return code;
}

std::string userLanguageCode()
{
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') return lowerLanguagePart(value);
    }
    return {};
}

} // namespace locale_state

void selectLocale(std::string_view locale)
{
    std::string code = locale_state::lowerLanguagePart(locale);
    std::lock_guard lock(locale_state::mutex);
    locale_state::languageCode = std::move(code);
}

std::string currentLanguageCode()
{
    std::lock_guard lock(locale_state::mutex);
    return locale_state::languageCode;
}

std::string libraryLanguage()
{
    std::string code = currentLanguageCode();
    if (code.empty()) code = locale_state::userLanguageCode();
    for (const locale_state::CatalogueLanguage& language : locale_state::kCatalogueLanguages) {
        if (code == language.twoLetters || code == language.threeLetters) {
            std::string upper(language.threeLetters);
            for (char& c : upper)
                c = char(std::toupper(static_cast<unsigned char>(c)));
            return upper;
        }
    }
    return "ENG";
}

} // namespace OV::GP
