// The current tag tables looked up both ways: from a type to its sub-types and
// from a sub-type to its type, and the character words of each domain.

#include "tslibs/soundconverter/TagTables.h"

#include "tslibs/ovsound/AttributeVocabulary.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using OV::SOUND::AttributeVocabulary;
using OV::SND::TagDomain;

namespace {

using Words = std::set<std::string>;

// Every domain other than Instrument reads the effect table, which lets the tests hold the lookup
// functions against the vocabulary's own lists.
const AttributeVocabulary& domainTable(TagDomain domain)
{
    return OV::SOUND::attributeVocabulary(domain == TagDomain::Instrument ? AttributeVocabulary::kInstrument
                                                                         : AttributeVocabulary::kEffect);
}

} // namespace

TEST(TagTablesTest, TypesLeadToTheirSubTypesAndBack)
{
    struct Case {
        const char* subType;
        const char* type; // "" when the word is no sub-type
    };
    // Matching is exact: "Grand Piano" leads to "Piano/Keys", while "grand piano" and "Grand Piano
    // " with its trailing blank lead nowhere. "Piano/Keys" and "Enhancer" are types themselves, so
    // the sub-type lookup must refuse them.
    const Case cases[] = {
        {"Grand Piano", "Piano/Keys"},   {"Other Piano/Keys", "Piano/Keys"}, {"Rock", "Multitrack"},
        {"Wooden", "Percussion"},        {"Sweeps & Swells", "Synth Misc"}, {"Distorted", "Distortion"},
        {"Ensemble", "Chorus"},          {"De-Esser", "Restoration"},       {"Channelstrip Parallel", "Combination"},
        {"Ensemble/Kit", ""},            {"Piano/Keys", ""},                {"grand piano", ""},
        {"Grand Piano ", ""},            {"Enhancer", ""},                  {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subType);
        EXPECT_EQ(OV::SND::findSubTypeParent(c.subType), c.type);
        EXPECT_EQ(OV::SND::isCategoryValue("SubType", c.subType), *c.type != 0);
        // A type's name is also a category whose values are its sub-types: "Rock" must be a value
        // of "Multitrack". Rows without a parent have no such category to ask.
        if (*c.type != 0) {
            EXPECT_TRUE(OV::SND::isCategoryValue(c.type, c.subType));
        }
    }
    // The other way: every type's listed sub-types lead back to it, in both domains.
    for (TagDomain domain : {TagDomain::Instrument, TagDomain::Effect}) {
        // Walking the tables covers new entries without a new row above. A sub-type listed under
        // two types would fail here, because the lookup gives one parent per word.
        for (const AttributeVocabulary::TagType& entry : domainTable(domain).typeTable()) {
            SCOPED_TRACE(entry.type);
            EXPECT_FALSE(OV::SND::isCategoryValue("SubType", entry.type));
            for (const std::string& subType : entry.subTypes) EXPECT_EQ(OV::SND::findSubTypeParent(subType), entry.type);
        }
    }
    // Types without sub-types are never anybody's parent; "Type" and "Mode" are no lists here.
    EXPECT_FALSE(OV::SND::isCategoryValue("Type", "Delay"));
    EXPECT_FALSE(OV::SND::isCategoryValue("Mode", "LFO"));
}

TEST(TagTablesTest, TablesKeepTheListedOrder)
{
    const AttributeVocabulary& instruments = domainTable(TagDomain::Instrument);
    const AttributeVocabulary& effects = domainTable(TagDomain::Effect);
    // A failed ASSERT ends the test, so front(), back() and index 6 below are not read from a
    // table that is too short.
    ASSERT_EQ(instruments.typeTable().size(), 19u);
    ASSERT_EQ(effects.typeTable().size(), 19u);
    EXPECT_EQ(instruments.typeTable().front().type, "Piano/Keys");
    EXPECT_EQ(instruments.typeTable().front().subTypes,
              (std::vector<std::string>{"Grand Piano", "Upright Piano", "Electric Piano", "Clavinet", "Harpsichord",
                                        "Digital Piano", "Other Piano/Keys"}));
    EXPECT_EQ(instruments.typeTable().back().type, "Multitrack");
    EXPECT_EQ(instruments.typeTable().back().subTypes.front(), "Avantgarde");
    EXPECT_EQ(effects.typeTable()[6].type, "Enhancer");
    EXPECT_TRUE(effects.typeTable()[6].subTypes.empty());
    EXPECT_EQ(effects.typeTable().back().type, "Combination");
    // The SubType lists run through the types in order; no sub-type is listed twice
    // and the domains share none.
    EXPECT_EQ(instruments.subTypeList().size(), 160u);
    EXPECT_EQ(effects.subTypeList().size(), 69u);
    // The first type fills positions 0 to 6 with its seven sub-types, so position 7 is the first
    // sub-type of the second type.
    EXPECT_EQ(instruments.subTypeList()[7], "Electric Organ");
    // A set drops repeats, so 160 words left from 160 entries means none is doubled. Adding the 69
    // effect sub-types must then give 229; one shared word would give 228.
    Words all(instruments.subTypeList().begin(), instruments.subTypeList().end());
    EXPECT_EQ(all.size(), 160u);
    all.insert(effects.subTypeList().begin(), effects.subTypeList().end());
    EXPECT_EQ(all.size(), 160u + 69u);
    EXPECT_EQ(instruments.characterWords().size(), 38u);
    EXPECT_EQ(effects.characterWords().size(), 57u);
}

TEST(TagTablesTest, CharacterWordsComeOutOfATagSet)
{
    struct Case {
        TagDomain domain;
        Words tags;
        Words left;
    };
    // The same word can fare differently by domain: "Rock" is removed for Effect and kept for
    // Instrument. "Wooden" goes although it is also a sub-type of "Percussion", and "warm" stays
    // because case counts.
    const Case cases[] = {
        {TagDomain::Effect, {"Delay", "Long", "Rock"}, {"Delay"}},
        {TagDomain::Instrument, {"Rock", "Warm", "Wooden"}, {"Rock"}},
        {TagDomain::Instrument, {"Warm", "Grand Piano", "Pad", "Lead"}, {"Grand Piano"}},
        {TagDomain::Effect, {"LFO", "Warm", "Plates", "warm"}, {"Plates", "warm"}},
        {TagDomain::Instrument, {}, {}},
    };
    for (const Case& c : cases) {
        // The removal edits the set in place, so it works on a copy of the constant row.
        Words tags = c.tags;
        OV::SND::removeCharacterWords(c.domain, tags);
        EXPECT_EQ(tags, c.left);
    }
}

TEST(TagTablesDeathTest, SecondSetUpWithoutShutDownIsFatal)
{
    EXPECT_TRUE(OV::SND::initSoundConverter());
    EXPECT_TRUE(OV::SND::isSoundConverterInitialised());
    OV::SND::deInitSoundConverter();
    EXPECT_FALSE(OV::SND::isSoundConverterInitialised());
    // Set-up may run again after shut-down; the look-ups answered all along.
    EXPECT_TRUE(OV::SND::initSoundConverter());
    EXPECT_EQ(OV::SND::findSubTypeParent("Tom"), "Drums");
    // The death check runs its statement in a child process, so this process is still set up
    // afterwards and needs the shut-down below.
    EXPECT_DEATH(OV::SND::initSoundConverter(), "");
    OV::SND::deInitSoundConverter();
}
