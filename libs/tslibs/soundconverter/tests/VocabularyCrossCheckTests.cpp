// The old documents' word sets against the container's attribute vocabulary:
// where they name the same things they must hold the same words.

#include "tslibs/ovsound/AttributeVocabulary.h"
#include "tslibs/soundconverter/LegacyVocabularies.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

using OV::SOUND::AttributeVocabulary;

namespace {

using Words = std::set<std::string>;

Words containerWords(int32_t index, const std::string& category)
{
    const AttributeVocabulary::WordSet* words = OV::SOUND::attributeVocabulary(index).find(category);
    return words != nullptr ? Words(words->begin(), words->end()) : Words();
}

Words without(Words words, const Words& removed)
{
    for (const std::string& word : removed) words.erase(word);
    return words;
}

} // namespace

TEST(VocabularyCrossCheckTest, SharedWordListsAgree)
{
    const int32_t instrument = AttributeVocabulary::kInstrument;
    const int32_t effect = AttributeVocabulary::kEffect;

    const Words& effectTypes = OV::SND::legacyVocabulary("Instrument", false);
    EXPECT_EQ(effectTypes.size(), 20u);
    EXPECT_EQ(without(effectTypes, {"Other"}), containerWords(effect, "Type"));
    EXPECT_EQ(OV::SND::legacyVocabulary("Type", false), containerWords(effect, "Mode"));
    EXPECT_EQ(OV::SND::legacyVocabulary("Type", false).size(), 20u);
    EXPECT_EQ(OV::SND::legacyVocabulary("Genre", true), containerWords(instrument, "Multitrack"));
    EXPECT_EQ(OV::SND::legacyVocabulary("Genre", false).size(), 18u);

    // The old categories split "Synth" into three types (the old-document
    // reader's synth rule makes them) and had an "Other".
    const Words types = containerWords(instrument, "Type");
    for (const char* synth : {"Synth Lead", "Synth Pad", "Synth Misc"}) EXPECT_EQ(types.count(synth), 1u) << synth;
    EXPECT_EQ(without(OV::SND::legacyVocabulary("Instrument", true), {"Synth", "Other"}),
              without(types, {"Synth Lead", "Synth Pad", "Synth Misc"}));

    // Every instrument mode was an old source or articulation word.
    Words oldModes = OV::SND::legacyVocabulary("Type", true);
    const Words& articulations = OV::SND::legacyVocabulary("Articulation", true);
    oldModes.insert(articulations.begin(), articulations.end());
    for (const std::string& mode : containerWords(instrument, "Mode"))
        EXPECT_EQ(oldModes.count(mode), 1u) << mode;

    // Character words that are also sub-types.
    EXPECT_EQ(OV::SND::legacyVocabulary("Timbre", true).count("Wooden"), 1u);
    EXPECT_EQ(containerWords(instrument, "Percussion").count("Wooden"), 1u);
    EXPECT_EQ(OV::SND::legacyVocabulary("Timbre", true).count("Distorted"), 1u);
    EXPECT_EQ(containerWords(effect, "Distortion").count("Distorted"), 1u);
}
