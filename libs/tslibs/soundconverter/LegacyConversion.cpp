#include "tslibs/soundconverter/LegacyConversion.h"

#include "tslibs/ovsound/AttributeVocabulary.h"
#include "tslibs/ovsound/SoundInfo.h"
#include "tslibs/soundconverter/SoundInfo.h"
#include "tslibs/soundconverter/SoundInfoBuilder.h"
#include "tslibs/soundconverter/TagTables.h"

#include <vector>

namespace OV::SND {

int toCurrentTags(const std::set<std::string>& attributes, std::set<std::string>& tags)
{
    tags = attributes;
    if (tags.count("Instrument") != 0)
        removeCharacterWords(TagDomain::Instrument, tags);
    else if (tags.count("Effect") != 0)
        removeCharacterWords(TagDomain::Effect, tags);
    if (tags.count("Multitrack") == 0) {
        using OV::SOUND::AttributeVocabulary;
        const AttributeVocabulary& instruments = OV::SOUND::attributeVocabulary(AttributeVocabulary::kInstrument);
        if (const AttributeVocabulary::WordSet* genres = instruments.find("Multitrack"))
            for (const std::string& genre : *genres) tags.erase(genre);
    }
    std::vector<std::string> parents;
    for (const std::string& word : tags)
        if (isCategoryValue(OV::SOUND::AttributeVocabulary::kSubType, word)) parents.push_back(findSubTypeParent(word));
    tags.insert(parents.begin(), parents.end());
    return 0;
}

int exportSoundInfo(const SoundInfo& source, OV::SOUND::SoundInfo& target)
{
    SoundInfo current = source;
    toCurrentTags(source.attributes, current.attributes);
    // A user value names its tag even when the tag itself was a character word.
    for (const auto& [word, value] : source.userValues) current.attributes.insert(word);
    // The builder takes the kind from its word, so that a one-shot or loop
    // that came in through importSoundInfo goes out with its kind again.
    SoundInfoBuilder builder;
    builder.FillFrom(current);
    target.clear();
    builder.CopyTo(target);
    return 0;
}

int importSoundInfo(const OV::SOUND::SoundInfo& source, SoundInfo& target)
{
    SoundInfoBuilder builder;
    builder.FillFrom(source);
    builder.CopyTo(target);
    return 0;
}

} // namespace OV::SND
