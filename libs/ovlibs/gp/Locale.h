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

} // namespace OV::GP
