#include "tslibs/soundconverter/TagTables.h"

#include "gp/FatalError.h"
#include "tslibs/ovsound/AttributeVocabulary.h"

#include <atomic>

namespace OV::SND {

namespace {

using OV::SOUND::AttributeVocabulary;

std::atomic<bool> gConverterInitialised{false};

const AttributeVocabulary& domainVocabulary(TagDomain domain)
{
    return OV::SOUND::attributeVocabulary(domain == TagDomain::Instrument ? AttributeVocabulary::kInstrument
                                                                         : AttributeVocabulary::kEffect);
}

bool listHolds(const AttributeVocabulary& vocabulary, std::string_view category, std::string_view value)
{
    // "Type" and "Mode" are no lists of this table; only a type's own list or
    // the union of them all.
    if (category == AttributeVocabulary::kType || category == AttributeVocabulary::kMode) return false;
    const AttributeVocabulary::WordSet* words = vocabulary.find(std::string(category));
    return words != nullptr && AttributeVocabulary::contains(*words, value);
}

} // namespace

bool initSoundConverter()
{
    if (gConverterInitialised.exchange(true)) GP::reportFatalError("libs/tslibs/soundconverter/TagTables", 1, nullptr);
    OV::SOUND::buildVocabulary();
    return true;
}

void deInitSoundConverter() { gConverterInitialised = false; }

bool isSoundConverterInitialised() { return gConverterInitialised; }

bool isCategoryValue(std::string_view category, std::string_view value)
{
    return listHolds(domainVocabulary(TagDomain::Instrument), category, value) ||
           listHolds(domainVocabulary(TagDomain::Effect), category, value);
}

std::string findSubTypeParent(std::string_view value)
{
    for (TagDomain domain : {TagDomain::Instrument, TagDomain::Effect})
        if (const std::string* parent = domainVocabulary(domain).parentOf(value)) return *parent;
    return {};
}

void removeCharacterWords(TagDomain domain, std::set<std::string>& tags)
{
    for (const std::string& word : domainVocabulary(domain).characterWords()) tags.erase(word);
}

} // namespace OV::SND
