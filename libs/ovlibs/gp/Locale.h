#pragma once
// The user-interface language of the process: chosen once at start-up from
// the "Locale" setting; the resource managers filter by its code.

#include <string>
#include <string_view>

namespace OV::GP {

// An empty text selects the default language (no code). The code is cut to
// 15 characters and keeps only its language part ("de_DE.UTF-8" -> "de").
void selectLocale(std::string_view locale);
// Empty when the default language is in use.
std::string currentLanguageCode();
// The three-letter code of the catalogues shown: "DEU", "SPA", "FRA", "ITA"
// or "JPN" for those languages, "ENG" for every other. The default language is
// the user's (LC_ALL, LC_MESSAGES, then LANG).
std::string libraryLanguage();

} // namespace OV::GP
