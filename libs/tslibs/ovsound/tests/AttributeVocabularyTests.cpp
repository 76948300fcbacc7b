/*
 * Checks the word tables behind the attribute vocabularies, first through the look-ups by device
 * type and word, then by walking the tables themselves. Index 1 holds the instrument words and
 * index 2 the effect words, while a device type is a bit set that picks between them. The last two
 * tests cover the library's start and exit, whose state is global to the process. They must leave
 * it shut down, since a second init without a shutdown ends the process.
 */
#include "tslibs/ovsound/AttributeVocabulary.h"
#include "tslibs/ovsound/ItemFactory.h"
#include "tslibs/ovsound/init_sound.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

using namespace OV::SOUND;

namespace {

using Words = AttributeVocabulary::WordSet;

// Returns a shared empty set when the category is missing, so callers can compare or count without
// a null check. A count of 0 thus does not tell an empty category from a missing one; the
// comparison with types.size() + 3 further down does.
const Words& categoryOf(int32_t index, const std::string& name)
{
    const Words* words = attributeVocabulary(index).find(name);
    static const Words none;
    return words != nullptr ? *words : none;
}

} // namespace

TEST(AttributeVocabularyTest, LookUpsFollowTheDeviceTypeBits)
{
    enum Kind { kType, kSubType, kMode };
    struct Case {
        Kind kind;
        int32_t deviceType;
        const char* word;
        bool expected;
    };
    const Case cases[] = {
        {kType, 1, "Organ", true},
        {kType, 1, "Multitrack", true},
        {kSubType, 1, "Accordion", true},
        {kSubType, 1, "Jazz", true},
        {kType, 2, "Bass", false},
        {kType, 2, "Delay", true},
        {kType, 3, "Delay", false}, // 3 asks the instrument vocabulary only
        {kType, 3, "Bass", true},
        {kMode, 3, "LFO", false},
        {kMode, 2, "LFO", true},
        {kMode, 1, "Tempo-synced", true},
        {kMode, 2, "Tempo-synced", true},
        {kSubType, 2, "Space Echo", true},
        {kSubType, 1, "Space Echo", false},
        {kType, 1, "organ", false}, // case-sensitive
        {kType, 1, "Organ ", false},
        {kType, 1, "Type", false},   // a category name is no word
        {kSubType, 1, "Organ", false}, // a type is no sub-type
        {kType, 0, "Organ", false},
        {kSubType, 0, "Accordion", false},
        {kMode, 0, "Dry", false},
        {kType, 4, "Organ", false},
        {kSubType, 4, "Accordion", false},
        {kMode, 4, "Dry", false},
        {kType, 5, "Organ", true}, // bit 0 set
        {kType, 6, "Delay", true}, // bit 1 set
    };
    for (const Case& c : cases) {
        const bool got = c.kind == kType      ? isVocabularyType(c.deviceType, c.word)
                         : c.kind == kSubType ? isVocabularySubType(c.deviceType, c.word)
                                              : isVocabularyMode(c.deviceType, c.word);
        EXPECT_EQ(got, c.expected) << c.kind << " " << c.deviceType << " '" << c.word << "'";
    }
}

TEST(AttributeVocabularyTest, TypeOfSubTypeSearchesInstrumentsBeforeEffects)
{
    struct Case {
        int32_t deviceType;
        const char* word;
        const char* type; // null: not found
    };
    // With 3 both vocabularies are searched, so "Space Echo" is still found among the effects,
    // unlike a type look-up with 3, which stops at the instruments.
    const Case cases[] = {
        {3, "Space Echo", "Delay"},
        {1, "Space Echo", nullptr},
        {2, "Space Echo", "Delay"},
        {1, "Picked Bass", "Bass"},
        {1, "Jazz", "Multitrack"},
        {3, "Distorted", "Distortion"},
        {1, "Wooden", "Percussion"},
        {2, "Wooden", nullptr},
        {0, "Picked Bass", nullptr},
        {4, "Space Echo", nullptr},
        {1, "Bass", nullptr}, // types are not searched
        {2, "LFO", nullptr},  // nor modes
    };
    for (const Case& c : cases) {
        // The out parameter starts with a marker, because a failed search must leave it untouched
        // as well as return false.
        std::string type = "unchanged";
        EXPECT_EQ(typeOfSubType(c.deviceType, c.word, type), c.type != nullptr) << c.deviceType << " " << c.word;
        EXPECT_EQ(type, c.type != nullptr ? c.type : "unchanged") << c.deviceType << " " << c.word;
    }
}

TEST(AttributeVocabularyTest, TablesHoldTheListedWordsSortedAndDisjoint)
{
    struct Count {
        int32_t index;
        const char* category;
        size_t n;
    };
    const Count counts[] = {
        {1, "Type", 19},  {1, "SubType", 160}, {1, "Mode", 19},      {2, "Type", 19},     {2, "SubType", 69},
        {2, "Mode", 20},  {1, "Multitrack", 18}, {1, "Drums", 12},   {1, "Percussion", 12}, {2, "Filter/EQ", 11},
        {2, "Vocoder", 0}, {2, "Amp Simulator", 0}, {2, "Lo-Fi", 2},
    };
    for (const Count& c : counts)
        EXPECT_EQ(categoryOf(c.index, c.category).size(), c.n) << c.index << " " << c.category;
    EXPECT_TRUE(attributeVocabulary(0).categories().empty());

    // Exact words in their sorted order, blanks and punctuation included.
    EXPECT_EQ(categoryOf(1, "Synth Misc"), (Words{"Classic Synth", "FX Synth", "Melodic Sequences", "Other Sequences",
                                                  "Percussive Synth", "Stabs & Hits", "Sweeps & Swells"}));
    EXPECT_EQ(categoryOf(2, "Restoration"), (Words{"Click Remover", "Crackle Remover", "De-Esser"}));

    for (int32_t index : {1, 2}) {
        const Words& types = categoryOf(index, "Type");
        size_t union_size = 0;
        // Starts empty for each index, so a word may occur in both vocabularies but under only one
        // type within one; otherwise a sub-type would have no single type to report.
        std::set<std::string> seen;
        for (const auto& [name, words] : attributeVocabulary(index).categories()) {
            EXPECT_TRUE(std::is_sorted(words.begin(), words.end())) << name;
            // Equal words are neighbours once the list is sorted, so this one pass rules out
            // duplicates in the whole list.
            EXPECT_EQ(std::adjacent_find(words.begin(), words.end()), words.end()) << name;
            // These three span all types, so adding them in would inflate the sum that must match
            // SubType.
            if (name == "Type" || name == "SubType" || name == "Mode") continue;
            // Every other category is a type's, and every type has one.
            EXPECT_TRUE(std::binary_search(types.begin(), types.end(), name)) << name;
            for (const std::string& word : words) EXPECT_TRUE(seen.insert(word).second) << word << " twice";
            union_size += words.size();
        }
        // The names were checked above to be types, so equal numbers mean that no type lacks its
        // category: 19 types and the 3 general ones make 22.
        EXPECT_EQ(attributeVocabulary(index).categories().size(), types.size() + 3);
        EXPECT_EQ(union_size, categoryOf(index, "SubType").size());
    }
}

TEST(SoundLibraryInitTest, InitRecordsTheApplicationAndInstallsTheFactory)
{
    struct OwnFactory : ItemFactory {};
    OwnFactory own;
    OV::GP::Version version;
    version.majorNumber = 7;
    version.minorNumber = 2;
    version.buildNumber = 5;
    version.hasBuild = true;

    ASSERT_TRUE(init(2, version, &own));
    EXPECT_TRUE(isInitialised());
    EXPECT_EQ(authoringApp().code, 2u);
    EXPECT_EQ(authoringApp().version, version);
    EXPECT_EQ(&installedFactory(), &own);
    shutdown();
    EXPECT_FALSE(isInitialised());
    EXPECT_EQ(authoringApp().code, 0u);
    EXPECT_EQ(authoringApp().version, OV::GP::Version());

    // After shutdown it may start again; a null factory keeps the installed one.
    ASSERT_TRUE(init(3, OV::GP::Version(), nullptr));
    EXPECT_EQ(&installedFactory(), &own);
    EXPECT_EQ(authoringApp().code, 3u);
    shutdown();
    // shutdown leaves the factory installed, and `own` is destroyed when the test returns, so the
    // pointer must be dropped here.
    setItemFactory(nullptr);
}

TEST(SoundLibraryInitDeathTest, SecondInitWithoutShutdownIsFatal)
{
    // The block runs in a child process, so its first init does not leave this process initialised
    // and no shutdown is needed. The expected text joins the file and number passed to
    // reportFatalError with a colon, so it has to change together with that call.
    EXPECT_EXIT(
        {
            init(2, OV::GP::Version(), nullptr);
            init(2, OV::GP::Version(), nullptr);
        },
        testing::ExitedWithCode(1), testing::HasSubstr("libs/tslibs/ovsound/src/init_sound:48"));
}
