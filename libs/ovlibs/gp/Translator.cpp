#include "gp/Translator.h"

#include <utility>

namespace OV::GP {

Translator::Translator(LocaCatalogue catalogue) : catalogue_(std::move(catalogue)) {}

const std::string& Translator::translate(const char* source)
{
    std::lock_guard lock(mutex_);
    auto found = byAddress_.find(source);
    if (found == byAddress_.end())
        found = byAddress_.emplace(source, std::string(lookupCatalogueText(catalogue_, source))).first;
    return found->second;
}

const std::string& Translator::translateText(const std::string& source)
{
    std::lock_guard lock(mutex_);
    auto found = byText_.find(source);
    if (found == byText_.end()) {
        const auto translated = catalogue_.entries.find(source);
        found = byText_.emplace(source, translated != catalogue_.entries.end() ? translated->second : source).first;
    }
    return found->second;
}

// Never destroyed: answers are handed out until the process ends.
Translator& getApplicationCatalogue()
{
    static Translator* translator = new Translator(openCatalogue("application"));
    return *translator;
}

Translator& getLibCatalogue()
{
    static Translator* translator = new Translator(openCatalogue("lib"));
    return *translator;
}

Translator& getResourcesCatalogue()
{
    static Translator* translator = new Translator(openCatalogue("resources"));
    return *translator;
}

} // namespace OV::GP
