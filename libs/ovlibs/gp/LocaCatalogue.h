#pragma once
// The translations of one gettext catalogue, read from the MO form the build
// compiles the .po sources into and the executable carries as "LOCA" resources.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace OV::GP {

class Stream;

struct LocaCatalogue {
    // Source text (its first string) -> translation (its first string).
    std::map<std::string, std::string> entries;
};

// Adds the entries of the MO catalogue at the stream's position. A wrong magic,
// a revision other than 0, or counts and offsets past the data's end stop the
// reading; what was read before stays.
void readMOCatalogue(LocaCatalogue& catalogue, Stream& stream);
// The same over bytes in memory.
void readMOCatalogue(LocaCatalogue& catalogue, const uint8_t* data, uint64_t size);

// The catalogue `name` (with "_" and the language appended when one is given):
// the executable's "LOCA" resource of that name, else the named resource of the
// registry. False when neither exists.
bool loadLocaCatalogue(LocaCatalogue& catalogue, const std::string& name, const char* language);
// The catalogue `name` in the library language.
LocaCatalogue openCatalogue(const std::string& name);
// The translation of `source`, or `source` itself when the catalogue lacks it.
std::string_view lookupCatalogueText(const LocaCatalogue& catalogue, const char* source);

// Language code -> display name, for every language whose catalogues the
// executable carries.
std::map<std::string, std::string> getAvailableLanguages();

} // namespace OV::GP
