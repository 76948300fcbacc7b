// The attribute containers and their registry over a database the importer
// filled from saved instruments: the standard ids, ids kept across reloads,
// the tree's two columns, the vendor values, sorting and identifiers.

#include "tessaroui/database/SetContainers.h"
#include "tessaroui/database/tests/SoundsDatabase.h"

#include <gtest/gtest.h>

namespace set_containers_test {

using namespace BRWS;
using Names = std::vector<std::string>;

// Switching between these two selections makes a reload drop the instrument classes and build them
// again, which the tests use to see what is kept.
const VocabularySelection kInstruments{"Sound", {"Instrument"}};
const VocabularySelection kSamples{"Sound", {"TypeSample"}};

// The registry without a column chain's own operations in the way.
class Registry : public SetContainers {};

class SetContainersOverSounds : public sounds_database::SoundsDatabaseTest {
protected:
    // A std::set runs in ascending order, so the names come out by id and an expected list also
    // checks the order in which ids were given. Each id must have a container, since the result is
    // used without a null check.
    Names DisplayNames(const std::set<int32_t>& ids)
    {
        Names names;
        for (int32_t id : ids)
            names.push_back(registry.getContainer(id)->getDisplayName());
        return names;
    }
    Registry registry;
};

TEST_F(SetContainersOverSounds, TheStandardContainersAndTheClassesKeepTheirIdsAcrossReloads)
{
    ASSERT_NO_FATAL_FAILURE(OpenWith());
    registry.createStandardContainers();
    // The last identifier field separates containers that share a name: "Vendor" with 1 is the
    // standard one with id 52, while "Vendor" with the default, looked up after the reload, is
    // another container with an id above 54.
    struct Standard {
        const char* name;
        uint32_t code;
        uint8_t info;
        int32_t id;
    } standards[] = {{"Vendor", kPropertyContainerCode, 1, 52},
                     {"Author", kPropertyContainerCode, 1, 53},
                     {"Bank", kPropertyContainerCode, 1, 54},
                     {"Info", kInfoContainerCode, 0, 50}};
    for (const Standard& s : standards)
        EXPECT_EQ(registry.getContainerId({s.name, s.code, 0, s.info}), s.id) << s.name;
    // 54 is the highest standard id, so the containers a reload adds get larger ones. The checks
    // for ids above 54 rest on this.
    EXPECT_EQ(registry.getLastId(), 54);
    EXPECT_EQ(registry.getContainer(50)->getColumnCount(), 3) << "one column per shown property list";

    registry.reloadFromDatabase(kInstruments, false);
    EXPECT_EQ(DisplayNames(registry.getClassIds()), (Names{"Instrument", "Keys", "Organ", "Piano/Keys", "Maker"}));
    const int32_t keys = registry.getContainerId({"Keys", kSetContainerCode});
    const int32_t maker = registry.getContainerId({"Vendor", kPropertyContainerCode});
    const int32_t type = registry.getContainerId({"Type", kTreeContainerCode});
    ASSERT_GT(keys, 54);
    ASSERT_GT(maker, 54);
    ASSERT_GT(type, 54);
    AttributesContainerBase* keysContainer = registry.getContainer(keys);

    registry.reloadFromDatabase(kSamples, false);
    // An identifier without a container gives 0 and not a negative number, and asking for the old
    // id gives null.
    EXPECT_EQ(registry.getContainerId({"Keys", kSetContainerCode}), 0) << "gone with its class";
    EXPECT_EQ(registry.getContainer(keys), nullptr);
    registry.reloadFromDatabase(kInstruments, false);
    // The ids return although the containers were gone in between, so the registry remembers an id
    // by its identifier and not by the container. An id stored elsewhere stays valid across a
    // change of selection.
    EXPECT_EQ(registry.getContainerId({"Keys", kSetContainerCode}), keys);
    EXPECT_EQ(registry.getContainerId({"Vendor", kPropertyContainerCode}), maker);
    EXPECT_EQ(registry.getContainerId({"Type", kTreeContainerCode}), type);
    EXPECT_NE(keysContainer, nullptr);
    for (int32_t id : {52, 53, 54, 50})
        EXPECT_NE(registry.getContainer(id), nullptr) << "reloads never remove the standard containers";
}

// A user class made in the registry comes back, with its id and members,
// from every reload, and a fresh registry (the next start) builds it from
// the stored definitions; a second class of the same name is refused.
TEST_F(SetContainersOverSounds, AUserClassSurvivesReloadsAndIsBuiltAgainFromTheDefinitions)
{
    ASSERT_NO_FATAL_FAILURE(OpenWith());
    registry.createStandardContainers();
    registry.reloadFromDatabase(kInstruments, false);
    // Creating a class gives null for a name that is already taken and for an empty name, so
    // callers have to check the result.
    AttributesContainerBase* moods = registry.createUserClassContainer(kSetContainerCode, "Moods");
    ASSERT_NE(moods, nullptr);
    EXPECT_EQ(registry.createUserClassContainer(kSetContainerCode, "Moods"), nullptr);
    EXPECT_EQ(registry.createUserClassContainer(kSetContainerCode, ""), nullptr);
    // The id is kept rather than the pointer, because a reload may replace the container. The loop
    // below fetches it again each time.
    const int32_t id = moods->id;
    EXPECT_EQ(registry.getUserClassIds(), (std::set<int32_t>{id}));
    ASSERT_TRUE(registry.addToUserClass(moods, "Warm"));
    EXPECT_FALSE(registry.addToUserClass(moods, "Warm")) << "already a member";
    // The user flag is part of the identifier, so the lookup after a reload must pass 1 to find
    // this class.
    EXPECT_EQ(moods->identifier().userClass, 1);
    EXPECT_EQ(registry.getClassIds().count(id), 0u) << "the standard classes hold no user class";

    // The samples come first, which removes the instrument classes; the user class has to get
    // through that as well as through the way back.
    for (const VocabularySelection& kind : {kSamples, kInstruments}) {
        registry.reloadFromDatabase(kind, false);
        EXPECT_EQ(registry.getContainerId({"Moods", kSetContainerCode, 1}), id);
        auto* again = dynamic_cast<AttributeClassContainer*>(registry.getContainer(id));
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->shownValues, (Names{"Warm"}));
    }
    // A second registry over the same database knows nothing of the ids given by the first, so it
    // is checked by name and values and not by id.
    Registry next;
    next.createStandardContainers();
    next.reloadFromDatabase(kInstruments, false);
    // Must hold before the next line, which takes the first element of the set; on an empty set
    // that would be undefined.
    ASSERT_EQ(next.getUserClassIds().size(), 1u);
    auto* stored = dynamic_cast<AttributeClassContainer*>(next.getContainer(*next.getUserClassIds().begin()));
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->getDisplayName(), "Moods");
    EXPECT_EQ(stored->shownValues, (Names{"Warm"}));
}

TEST_F(SetContainersOverSounds, TheTreeShowsItsLevelsAndTheirChildrenAndTheVendorsAreTheItemsOwn)
{
    ASSERT_NO_FATAL_FAILURE(OpenWith());
    // Taken before any container exists and compared at the end, which shows that building and
    // reading the containers adds no set of this name to the database.
    const int32_t setsBefore = db.findSet("Nobody");
    registry.createStandardContainers();
    registry.reloadFromDatabase(kInstruments, false);
    // The cast gives null for a missing container as well as for one of another kind, so the check
    // below covers both.
    auto* tree = dynamic_cast<AttributesTreesContainer*>(
        registry.getContainer(registry.getContainerId({"Type", kTreeContainerCode})));
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->getColumnCount(), 2);
    EXPECT_EQ(tree->getLevelCount(), 2);
    ASSERT_EQ(tree->shownValues.size(), 2u);
    EXPECT_EQ(tree->shownValues[0]->shownValues, (Names{"Piano/Keys", "Organ", "Synth Pad"}));
    EXPECT_EQ(tree->shownValues[1]->shownValues, (Names{"Grand Piano", "Electric Piano", "Upright Piano", "Electric Organ"}));
    // Selecting in the first column narrows the second to the children of the selection: "Organ"
    // leaves only "Electric Organ" of the four. The column finds them through its tree.
    tree->shownValues[0]->showMembers({"Organ"}, false);
    EXPECT_EQ(tree->shownValues[1]->shownValues, (Names{"Electric Organ"}));

    auto* maker = dynamic_cast<PropertyVariantContainer*>(
        registry.getContainer(registry.getContainerId({"Vendor", kPropertyContainerCode})));
    ASSERT_NE(maker, nullptr);
    // The container keeps its values in the order of their ids, so the texts are sorted in a copy
    // before they are compared by name.
    Names vendors = TextsOf(maker->shownValues);
    std::sort(vendors.begin(), vendors.end());
    EXPECT_EQ(vendors, (Names{"Keyworks", "Orvelle", "Pipeline", "Synthetica"}));
    EXPECT_TRUE(std::is_sorted(maker->shownValues.begin(), maker->shownValues.end())) << "by id";
    EXPECT_EQ(db.findSet("Nobody"), setsBefore);
}

TEST_F(SetContainersOverSounds, AColumnOfADeletedTreeNoLongerReachesIt)
{
    ASSERT_NO_FATAL_FAILURE(OpenWith());
    registry.reloadFromDatabase(kInstruments, false);
    auto* tree = dynamic_cast<AttributesTreesContainer*>(
        registry.getContainer(registry.getContainerId({"Type", kTreeContainerCode})));
    ASSERT_NE(tree, nullptr);
    // A plain pointer to the second column, taken before the trees are removed. Whoever holds such
    // a column must expect its tree pointer to be null from then on.
    AttributesTreeSubAttributesContainer* column = tree->shownValues[1];
    registry.removeTreeContainers();
    EXPECT_EQ(column->tree, nullptr);
    // With the tree gone there are no children to look up, so this call must get by with a null
    // tree, and the definition it asks for is null too.
    column->showMembers({"Organ"}, false);
    EXPECT_EQ(column->getTreeDefinition(), nullptr);
}

TEST(AttributesContainers, SortingIdentifiersAndShownValues)
{
    AttributeClassContainer sorted(60, "Mood", 0, 1, 0);
    // Letters are grouped without regard to case, and where two words differ only in case the
    // capital comes first: "Alpha", "alpha", "Beta", "beta".
    sorted.setAttributeValues({"beta", "Alpha", "alpha", "Beta"});
    EXPECT_EQ(sorted.shownValues, (Names{"Alpha", "alpha", "Beta", "beta"}));
    // Brings back the order in which the values were given, so sorting must touch only the shown
    // list and leave the stored one alone.
    sorted.resetShown();
    EXPECT_EQ(sorted.shownValues, (Names{"beta", "Alpha", "alpha", "Beta"})) << "the stored order";

    const AttributesContainerIdentifier genre("Genre", kSetContainerCode, 0, 0);
    const AttributesContainerIdentifier userGenre("Genre", kSetContainerCode, 1, 0);
    const AttributesContainerIdentifier lowerGenre("genre", kSetContainerCode, 0, 0);
    // Same name and code, but the user flag differs: the identifiers are unequal, and 0 sorts
    // before 1.
    EXPECT_FALSE(genre == userGenre);
    EXPECT_TRUE(genre < userGenre);
    // "G" is 71 and "g" is 103, so the capital sorts first. The reverse comparison must be false,
    // as ordered containers need a strict order.
    EXPECT_TRUE(genre < lowerGenre) << "names compare byte-wise";
    EXPECT_FALSE(lowerGenre < genre);

    // Malformed UTF-8 sorts without throwing.
    AttributeClassContainer odd(61, "Odd", 0, 1, 0);
    // The first value contains bytes that never occur in UTF-8, and the last is a lead byte
    // without its continuation. All three values must be kept; their order isn't checked.
    EXPECT_NO_THROW(odd.setAttributeValues({"\xff\xfe", "b", "\xc3"}));
    EXPECT_EQ(odd.shownValues.size(), 3u);
}

TEST_F(SetContainersOverSounds, DottedKeyPathsFindOrMakeTheirCategoryAndKey)
{
    ASSERT_NO_FATAL_FAILURE(OpenWith(false));
    // The key exists before the dotted path is resolved, so the test covers finding a key and not
    // making one.
    const int32_t vendor = db.findOrAddPropertyKey("Vendor");
    EXPECT_EQ(resolvePropertyKey("Vendor"), db.lookupPropertyKey("Vendor"));
    // A name without dots, the empty one included, gives the same result as the plain lookup.
    EXPECT_EQ(resolvePropertyKey(""), db.lookupPropertyKey(""));
    // The leading dot marks a path of category and key. It must lead to the id that the plain name
    // already has, and not to a second "Vendor" key.
    const int32_t dotted = resolvePropertyKey(".Sound.Vendor");
    EXPECT_GE(dotted, 0);
    EXPECT_EQ(dotted, db.findPropertyKey("Vendor"));
    EXPECT_EQ(dotted, vendor);
}

} // namespace set_containers_test
