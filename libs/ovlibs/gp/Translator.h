#pragma once
// Translations of one catalogue with their answers kept: a returned text lives
// as long as the translator, and every translator below lives until the process
// ends. Lookups may come from any thread.

#include "gp/LocaCatalogue.h"

#include <map>
#include <mutex>
#include <string>

namespace OV::GP {

class Translator {
public:
    explicit Translator(LocaCatalogue catalogue);
    Translator(const Translator&) = delete;
    Translator& operator=(const Translator&) = delete;

    // Kept by the literal's address: only for texts of static storage.
    const std::string& translate(const char* source);
    // Kept by the text's value, for texts read from resources.
    const std::string& translateText(const std::string& source);

    const LocaCatalogue& catalogue() const { return catalogue_; }

private:
    const LocaCatalogue catalogue_;
    std::mutex mutex_;
    std::map<const char*, std::string> byAddress_;
    std::map<std::string, std::string> byText_;
};

// The process's translators, each made on first use in the library language of
// that moment; a later change of the language does not reload them.
Translator& getApplicationCatalogue();
Translator& getLibCatalogue();
Translator& getResourcesCatalogue();

} // namespace OV::GP
