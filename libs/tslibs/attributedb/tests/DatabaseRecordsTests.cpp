/*
 * Checks the attribute database through its single shared instance: a fixture opens a new file for
 * each test and shuts it down afterwards. The tests write items, properties, attributes and sets,
 * then read them back by id, by value and by user list. They pin down when a row is shared, when
 * it is replaced in place and when an id is given out again. Since the instance outlives each
 * test, the shutdown and the new folder keep one test's rows from the next.
 */
#include "tslibs/attributedb/Database.h"
#include "tslibs/soundconverter/SoundInfo.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

using namespace OV::DB;

namespace {

class AttributeDatabaseRecords : public ::testing::Test {
protected:
    void SetUp() override
    {
        bool isNew = false;
        // A fatal failure here keeps the test body from running, so no test works on a database
        // that did not open.
        ASSERT_TRUE(initialize("Tessaro", folder.file(kDatabaseFileName), {}, {}, isNew));
    }
    void TearDown() override { shutdown(); }

    // This refers to the one shared object, so the reference stays valid through shutdown and a
    // later open.
    Database& db = Database::instance();
    testing_support::TempFolder folder;
};

TEST_F(AttributeDatabaseRecords, SameValueSameProperty)
{
    const int32_t name = db.findOrAddPropertyKey(kKeyName);
    const int32_t vendor = db.findOrAddPropertyKey(kKeyVendor);
    struct Case {
        AttributeValue value;
    } cases[] = {{AttributeValue::text("Piano")},
                 {AttributeValue::integer(42)},
                 {AttributeValue::dateTime(1'700'000'000'000'000)},
                 {AttributeValue::textList({"b", "a"})},
                 {AttributeValue::none()}};
    // Each value is added twice and then only looked up, and all three calls must give one id. The
    // same value under Vendor must give another id, so a property row stands for key and value
    // together.
    for (const Case& c : cases) {
        const int32_t first = db.findOrAddProperty(name, c.value);
        ASSERT_GE(first, 0);
        EXPECT_EQ(db.findOrAddProperty(name, c.value), first);
        EXPECT_EQ(db.findProperty(name, c.value), first);
        const int32_t other = db.findOrAddProperty(vendor, c.value);
        EXPECT_NE(other, first);
        const AttributeValue read = db.getPropertyValue(first);
        // A value of kind none is read back as the integer 0, so the last case cannot be compared
        // with what was stored.
        EXPECT_EQ(read, c.value.kind == AttributeValue::kNone ? AttributeValue::integer(0) : c.value);
    }
    // A list keeps its order: another order is another value.
    EXPECT_NE(db.findOrAddProperty(name, AttributeValue::textList({"a", "b"})),
              db.findOrAddProperty(name, AttributeValue::textList({"b", "a"})));
}

TEST_F(AttributeDatabaseRecords, NameReplacedInPlaceAndUsersFollow)
{
    const int32_t item = db.updateFileItem("/s/a.qzi", nullptr);
    // Vendor is set before Name so that Name ends up at index 2 of the item's property list, which
    // the checks below rely on.
    db.setItemString(item, kKeyVendor, "V");
    db.setItemString(item, kKeyName, "First");
    const int32_t nameKey = db.findPropertyKey(kKeyName);
    const int32_t first = db.getItemPropertyOfKey(item, nameKey);
    const std::vector<int32_t> before = db.getItemProperties(item);
    db.setItemString(item, kKeyName, "Second");
    const std::vector<int32_t> after = db.getItemProperties(item);
    // The size must match before the lists are indexed.
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after[0], before[0]);
    EXPECT_EQ(after[1], before[1]);
    // A new text gets a new property row, but the item refers to it from the old position. The row
    // for "First" loses its user and is still readable by its id.
    EXPECT_NE(after[2], before[2]);
    EXPECT_EQ(db.getPropertyValue(after[2]).string, "Second");
    EXPECT_TRUE(db.getPropertyUsers(first).empty());
    EXPECT_EQ(db.getPropertyValue(first).string, "First"); // the row stays
    // Setting an empty string removes the property: the item then answers -1 for the key, and the
    // key has no users left.
    db.setItemString(item, kKeyName, "");
    EXPECT_EQ(db.getItemPropertyOfKey(item, nameKey), -1);
    EXPECT_TRUE(db.getKeyUsers(nameKey).empty());
}

TEST_F(AttributeDatabaseRecords, NewIdentifierMovesTheItemsIdentity)
{
    const int32_t item = db.updateFileItem("/s/a.qzi", nullptr);
    const int32_t urlKey = db.findPropertyKey(kKeyURL);
    // The URL property serves as the item's identity. Writing it moves the identifier along, so
    // the item is found under the new location and the old one answers -1.
    db.setItemString(item, kKeyURL, "/s/b.qzi");
    EXPECT_EQ(db.getItemIdentifier(item), db.getItemPropertyOfKey(item, urlKey));
    EXPECT_EQ(db.findFileItem("/s/b.qzi"), item);
    EXPECT_EQ(db.findFileItem("/s/a.qzi"), -1);
}

TEST_F(AttributeDatabaseRecords, RemovedItemIdIsReused)
{
    const int32_t a = db.updateFileItem("/s/a.qzi", nullptr);
    int32_t b = db.updateFileItem("/s/b.qzi", nullptr);
    // removeItem sets its argument to -1, so the id is copied first for the comparisons below.
    const int32_t removed = b;
    db.addAttributeToItem(b, "Pad");
    db.removeItem(b);
    EXPECT_EQ(b, -1);
    EXPECT_EQ(db.deadItems(), std::vector<int32_t>{removed});
    EXPECT_TRUE(db.getAttributeUsers("Pad").empty());
    EXPECT_EQ(db.findFileItem("/s/b.qzi"), -1);
    // The next new item takes the dead id instead of a higher one, which empties the list of dead
    // items.
    EXPECT_EQ(db.updateFileItem("/s/c.qzi", nullptr), removed);
    EXPECT_TRUE(db.deadItems().empty());
    EXPECT_NE(a, removed);
}

TEST_F(AttributeDatabaseRecords, UsedByListsAscendWhateverTheOrderOfUse)
{
    std::vector<int32_t> items;
    for (const char* path : {"/s/1", "/s/2", "/s/3", "/s/4"})
        items.push_back(db.updateFileItem(path, nullptr));
    // The items are used in the order 4, 1, 3, 2, yet both user lists must come back as 1, 2, 3,
    // 4. Comparing with items works because a new database hands out rising ids.
    for (int32_t item : {items[3], items[0], items[2], items[1]}) {
        db.addAttributeToItem(item, "Pad");
        db.setItemString(item, kKeyVendor, "Same");
    }
    db.addAttributeToItem(items[3], "Pad"); // once per item
    EXPECT_EQ(db.getAttributeUsers("Pad"), items);
    EXPECT_EQ(db.getPropertyUsers(db.findProperty(db.findPropertyKey(kKeyVendor), AttributeValue::text("Same"))), items);
    // Removing one user closes the gap and leaves the others in order.
    db.removeAttributeFromItem(items[2], "Pad");
    EXPECT_EQ(db.getAttributeUsers("Pad"), (std::vector<int32_t>{items[0], items[1], items[3]}));
}

TEST_F(AttributeDatabaseRecords, FileLocationsKeepTheirExactBytes)
{
    const int32_t upper = db.updateFileItem("/s/Piano.qzi", nullptr);
    const int32_t lower = db.updateFileItem("/s/piano.qzi", nullptr);
    EXPECT_NE(upper, lower);
    EXPECT_EQ(db.updateFileItem("/s/Piano.qzi", nullptr), upper);
    // Other texts may still be shared across case on request.
    const int32_t key = db.findOrAddPropertyKey(kKeyBank);
    // The last argument asks for an exact match. With false, "STRINGS" finds the stored "Strings";
    // with true it gets a row of its own. The loose look-up has to run first, while only one
    // spelling is stored.
    const int32_t stored = db.findOrAddStringProperty(key, "Strings", true);
    EXPECT_EQ(db.findOrAddStringProperty(key, "STRINGS", false), stored);
    EXPECT_NE(db.findOrAddStringProperty(key, "STRINGS", true), stored);
}

TEST_F(AttributeDatabaseRecords, KeyPathRegistersCategoriesAndFindsTheSameKey)
{
    const int32_t plain = db.lookupPropertyKey("Tempo");
    // The part before the colon is a category and not part of the key's name, so both spellings
    // give one id. A lone colon has nothing to split and stays a name.
    EXPECT_EQ(db.lookupPropertyKey("Musical:Tempo"), plain);
    EXPECT_EQ(db.findOrAddCategory(-1, "Musical"), db.findOrAddCategory(-1, "Musical"));
    EXPECT_EQ(db.getKeyName(db.lookupPropertyKey(":")), ":");
}

TEST_F(AttributeDatabaseRecords, SetsKeepMembersOnce)
{
    const int32_t set = db.findOrAddSet("Moods");
    EXPECT_EQ(db.findOrAddSet("Moods"), set);
    db.addSetMember(set, "Dark");
    db.addSetMember(set, "Bright");
    db.addSetMember(set, "Dark");
    // Members keep the order in which they were first added, and adding "Dark" again neither
    // repeats nor moves it.
    EXPECT_EQ(db.getSetMembers(set), (std::vector<std::string>{"Dark", "Bright"}));
}

TEST_F(AttributeDatabaseRecords, SoundInfoRoundTripsThroughAnItem)
{
    OV::SND::SoundInfo info;
    info.name = "Glass Pad";
    info.vendor = "Orvelle";
    info.author = "Someone";
    info.comment = "soft";
    info.color = "3";
    info.inputs = "2";
    info.outputs = "8";
    info.setBank("Factory");
    info.attributes = {"Pad", "Ambient", "Synth"};
    info.components = {"Osc", "Filter"};
    info.modules = {"Reverb"};
    const int32_t item = db.updateFileItem("/s/glass.qzi", nullptr);
    ASSERT_TRUE(db.storeSoundInfo(info, item));
    OV::SND::SoundInfo read;
    ASSERT_TRUE(db.loadSoundInfo(read, item));
    EXPECT_EQ(read, info);
    // The item lists its attributes alphabetically, not in the order given above.
    EXPECT_EQ(db.getItemAttributes(item), (std::vector<std::string>{"Ambient", "Pad", "Synth"}));

    // A second store replaces; empty fields remove their keys.
    OV::SND::SoundInfo less;
    less.name = "Glass";
    less.attributes = {"Pad"};
    ASSERT_TRUE(db.storeSoundInfo(less, item));
    // read still holds the first sound, so the comparison also shows that loading clears fields
    // the item no longer has.
    ASSERT_TRUE(db.loadSoundInfo(read, item));
    EXPECT_EQ(read, less);
    EXPECT_EQ(db.getAttributeUsers("Ambient"), std::vector<int32_t>{});
    // Storing a sound leaves the item's file location alone, so the path still leads to the same
    // item.
    EXPECT_EQ(db.updateFileItem("/s/glass.qzi", nullptr), item);
}

TEST_F(AttributeDatabaseRecords, ReservedNames)
{
    for (const char* name : {"Sound", "TypeSample", ".MID"}) {
        EXPECT_TRUE(isContentTypeName(name));
        EXPECT_TRUE(isReservedAttributeName(name));
    }
    EXPECT_TRUE(isReservedAttributeName(kInvalidFile));
    EXPECT_FALSE(isContentTypeName(kInvalidFile));
    // Reserved names are compared with case, so "sound" stays free for use.
    EXPECT_FALSE(isReservedAttributeName("sound"));
}

TEST_F(AttributeDatabaseRecords, ClosedDatabaseAnswersNothing)
{
    // TearDown calls shutdown again, so a second call has to be harmless.
    shutdown();
    EXPECT_EQ(db.updateFileItem("/s/a", nullptr), -1);
    EXPECT_TRUE(db.isReadOnly());
    EXPECT_TRUE(db.getItemAttributes(0).empty());
}

} // namespace
