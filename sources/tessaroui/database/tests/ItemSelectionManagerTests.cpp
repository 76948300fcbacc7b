// The database tab's record of the selected items over instruments saved by
// the application and brought in by the file search: the counts of their
// attributes and info values, the diff of a new selection, the ticks, the
// pending edits and their commit into the database and the patch files.

#include "tessaroui/database/ItemSelectionManager.h"
#include "tessaroui/database/tests/SavedPatchesDatabase.h"

#include <gtest/gtest.h>

#include <list>
#include <map>
#include <string>
#include <vector>

namespace item_selection_test {

using BRWS::ItemAttributesMap;
using BRWS::ItemSelectionManager;
using database_test::AttributeValue;

// Counts notifications and ignores which manager sent them. The tests compare heard with an exact
// number, so a missing call and an extra one both fail.
struct CountingListener : ItemSelectionManager::Listener {
    void onSelectionChanged(ItemSelectionManager&) override { ++heard; }
    int heard = 0;
};

// Works on real patch files and the database they were searched into. The tests name a patch by
// its index, and the manager gets the database id kept for that index.
class ItemSelection : public database_test::SavedPatchesDatabase {
protected:
    void SetUp() override
    {
        SavedPatchesDatabase::SetUp();
        openHere();
    }

    // Instruments p0..p(n-1), each with the tags and vendor given, searched in.
    void savePatches(const std::vector<std::pair<std::set<std::string>, std::string>>& described)
    {
        // All files are written before the one search, whose result has to equal the number of
        // patches described.
        for (size_t i = 0; i < described.size(); ++i)
            saveInstrument(relative(i), [&](OV::SOUND::SoundInfo& info) {
                info.attributes = described[i].first;
                info.vendor = described[i].second;
            });
        ASSERT_EQ(searchAll(), described.size());
        // The ids are looked up by path and not taken from the order of the search, so ids_[i]
        // belongs to described[i] whichever file was found first.
        ids_.clear();
        for (size_t i = 0; i < described.size(); ++i) {
            ids_.push_back(db.findFileItem(folder_.file(relative(i))));
            ASSERT_GE(ids_.back(), 0);
        }
    }
    static std::string relative(size_t i) { return "sounds/p" + std::to_string(i) + ".qzi"; }

    // Keeps the order and any repeats of the indices, so {1, 0} hands over the same two items
    // reversed. Indices aren't checked against ids_, so savePatches has to run first with enough
    // patches.
    std::vector<int32_t> ids(std::initializer_list<int> indices) const
    {
        std::vector<int32_t> out;
        for (const int i : indices)
            out.push_back(ids_[size_t(i)]);
        return out;
    }
    int32_t vendorKey() { return db.lookupPropertyKey(OV::DB::kKeyVendor); }
    // The id stands for the vendor key together with this text. It is a lookup, and the tests ask
    // only for vendors that savePatches has already written.
    int32_t vendorProperty(const std::string& name)
    {
        return db.findProperty(vendorKey(), AttributeValue::text(name));
    }

    std::vector<int32_t> ids_;
};

TEST_F(ItemSelection, SetItemsWorksOnTheDifferenceWhenHalfTheOldSelectionStays)
{
    // Each patch carries its own tag, so the counts say which items are counted.
    const char* tags[] = {"Bass", "Organ", "Guitar", "Brass", "Flute", "Drums"};
    std::vector<std::pair<std::set<std::string>, std::string>> described;
    for (const char* tag : tags)
        described.push_back({{tag}, ""});
    savePatches(described);
    struct Case {
        std::vector<int> before, after, expectedOrder;
    };
    // What stays decides the path: twice the number of common items is held against the old count.
    // In the third case 1 and 2 stay, 2 x 2 = 4 is not below 4, so the old 4, 3, 2, 1 is sorted,
    // loses 3 and 4 and gets 5 at its end. Without the sort the result would be 2, 1, 5. The
    // expected order also needs patch 1 to have a smaller id than patch 2.
    const Case cases[] = {
        {{1, 2, 3, 4}, {5, 4}, {5, 4}},             // one in common: 2 x 1 < 4, rebuilt in argument order
        {{1, 2, 3, 4}, {2, 3, 4, 5}, {2, 3, 4, 5}}, // 1 removed, 5 appended
        {{4, 3, 2, 1}, {5, 2, 1}, {1, 2, 5}},       // sorted first: 2 x 2 = 4, diffed
        {{3, 1}, {1, 1, 0}, {1, 0}},                // duplicates drop out
        {{}, {2, 0}, {2, 0}},                       // from nothing: argument order
        {{0, 1}, {}, {}},
    };
    for (const Case& c : cases) {
        ItemSelectionManager manager;
        std::vector<int32_t> before;
        for (const int i : c.before)
            before.push_back(ids_[size_t(i)]);
        // The old selection is built item by item, so it stands in the order of the case, such as
        // 4, 3, 2, 1, when setItems meets it.
        for (const int32_t item : before)
            manager.addItem(item);
        // Joins only after the old selection is in place, so the addItem calls above don't enter
        // its count.
        CountingListener listener;
        manager.addListener(&listener);
        std::vector<int32_t> after;
        for (const int i : c.after)
            after.push_back(ids_[size_t(i)]);
        manager.setItems(after);

        std::list<int32_t> expected;
        std::map<std::string, int> counts;
        for (const int i : c.expectedOrder) {
            expected.push_back(ids_[size_t(i)]);
            // A tag belongs to one patch, so its count is 1, while the two attributes below are on
            // every saved instrument and reach the size of the selection. For {5, 4} that gives
            // Drums 1, Flute 1 and 2 for each of the shared ones.
            counts[tags[i]] = 1;
            ++counts["TessaroInstrument"];
            ++counts["Instrument"];
        }
        EXPECT_EQ(manager.items, expected) << c.before.size() << " -> " << c.after.size();
        EXPECT_EQ(manager.itemCount, int32_t(expected.size()));
        // Whole maps are compared, so an entry left at zero for a removed item would fail as well
        // as a wrong count.
        EXPECT_EQ(manager.attributeCounts, counts);
        EXPECT_EQ(listener.heard, 2) << "once on joining, once for the call";
    }
}

TEST_F(ItemSelection, TheSameSelectionAgainKeepsTheCountsAndDropsThePendingEdits)
{
    savePatches({{{"Bass"}, "Acme"}, {{"Organ"}, "Zeta"}});
    ItemSelectionManager manager;
    manager.setItems(ids({0, 1}));
    // These are copies, taken before the ticks, because ticking changes the manager's counts in
    // place.
    const auto counts = manager.attributeCounts;
    const auto properties = manager.propertyCounts;
    manager.setAttributeTicked("Guitar", true);
    manager.setPropertyTicked(vendorProperty("Zeta"), true);
    ASSERT_TRUE(manager.modified);
    CountingListener listener;
    manager.addListener(&listener);
    // The same two items in the other order still count as the same selection. The counts must
    // return to the values from before the ticks, and the listener hears of it although no item
    // came or went.
    manager.setItems(ids({1, 0}));
    EXPECT_EQ(listener.heard, 2);
    EXPECT_FALSE(manager.modified);
    EXPECT_TRUE(manager.attributeEdits.empty());
    EXPECT_EQ(manager.attributeCounts, counts);
    EXPECT_EQ(manager.propertyCounts, properties);
}

TEST_F(ItemSelection, ComponentsCountAsAttributesAndEmptyInfoValuesDoNot)
{
    saveInstrument("sounds/Keys.qzi", "Ann", {"Organ"});
    ASSERT_EQ(searchAll(), 1u);
    const int32_t keys = db.findFileItem(folder_.file("sounds/Keys.qzi"));
    // Organ is now both a tag and a component of the one item, so it counts twice, while Strings
    // is a component only and counts once. An attribute's count can therefore be higher than the
    // number of items.
    db.setItemStringList(keys, OV::DB::kKeyComponents, {"Organ", "Strings"});
    // An empty vendor text, as an older import may have left it.
    db.setItemProperty(keys, vendorKey(), AttributeValue::text(""));

    ItemAttributesMap map;
    map.addItem(keys);
    EXPECT_EQ(map.attributeCounts["Organ"], 2);
    EXPECT_EQ(map.attributeCounts["Strings"], 1);
    // Asked with count(), since operator[] would insert the missing key and spoil the check for an
    // empty map further down.
    EXPECT_EQ(map.propertyCounts.count(vendorKey()), 0u) << "an empty text is no value";
    const int32_t authorKey = db.lookupPropertyKey(OV::DB::kKeyAuthor);
    const int32_t ann = db.findProperty(authorKey, AttributeValue::text("Ann"));
    // The outer map goes by property key, the inner one from property id to the number of items
    // with that value: one author, carried by one item.
    EXPECT_EQ(map.propertyCounts[authorKey], (std::map<int, int>{{ann, 1}}));

    // Removal has to take off everything that adding put on, both counts of Organ included, and
    // erase entries that reach zero, or the maps would not be empty.
    map.removeItem(keys);
    EXPECT_TRUE(map.attributeCounts.empty());
    EXPECT_TRUE(map.propertyCounts.empty());
    EXPECT_TRUE(map.items.empty());
}

TEST_F(ItemSelection, ThreeItemsShowNoneAllOrSomeAndTicksChangeOnlyTheRecord)
{
    // Of three items Bass is on 3, Organ on 2 and Lead on 0, which gives all, some and none. Acme
    // is on 2 and Zeta on 1, so both vendors show as some.
    savePatches({{{"Bass", "Organ"}, "Acme"}, {{"Bass"}, "Acme"}, {{"Bass", "Organ"}, "Zeta"}});
    ItemSelectionManager manager;
    manager.setItems(ids({0, 1, 2}));
    EXPECT_EQ(manager.attributeTick("Bass"), ItemAttributesMap::kTickAll);
    EXPECT_EQ(manager.attributeTick("Organ"), ItemAttributesMap::kTickSome);
    EXPECT_EQ(manager.attributeTick("Lead"), ItemAttributesMap::kTickNone);
    EXPECT_EQ(manager.propertyTick(vendorKey(), vendorProperty("Acme")), ItemAttributesMap::kTickSome);
    EXPECT_EQ(manager.propertyTick(vendorKey(), vendorProperty("Zeta")), ItemAttributesMap::kTickSome);

    // A click on a value some carry adds it to all; on one all carry removes it.
    manager.setAttributeTicked("Organ", true);
    manager.setAttributeTicked("Bass", false);
    // An item has one vendor, so giving Zeta to all takes Acme from all: Zeta goes from 1 to 3 and
    // Acme from 2 to 0.
    manager.setPropertyTicked(vendorProperty("Zeta"), true);
    EXPECT_EQ(manager.attributeTick("Organ"), ItemAttributesMap::kTickAll);
    EXPECT_EQ(manager.attributeTick("Bass"), ItemAttributesMap::kTickNone);
    EXPECT_EQ(manager.propertyTick(vendorKey(), vendorProperty("Zeta")), ItemAttributesMap::kTickAll);
    EXPECT_EQ(manager.propertyTick(vendorKey(), vendorProperty("Acme")), ItemAttributesMap::kTickNone);
    EXPECT_TRUE(manager.modified);

    // Nothing of it is in the database until the edits are committed.
    EXPECT_FALSE(db.itemHasAttribute(ids_[1], "Organ"));
    EXPECT_TRUE(db.itemHasAttribute(ids_[0], "Bass"));
    EXPECT_EQ(valueOf(ids_[0], OV::DB::kKeyVendor), AttributeValue::text("Acme"));
    // Reads the stored attributes again without applying the pending edits, so Organ falls back
    // from 3 of 3 to 2 of 3 while its edit stays waiting.
    manager.recount();
    EXPECT_EQ(manager.attributeTick("Organ"), ItemAttributesMap::kTickSome) << "recounted from the database";
    EXPECT_TRUE(manager.modified) << "a recount keeps the edits";

    // Unticking a vendor leaves the items with no vendor at all: the whole key goes from the
    // counts, Acme with it, not just the entry for Zeta.
    manager.setPropertyTicked(vendorProperty("Zeta"), false);
    EXPECT_EQ(manager.propertyCounts.count(vendorKey()), 0u);
}

TEST_F(ItemSelection, CommittedEditsReachTheDatabaseAndTheSavedPatches)
{
    savePatches({{{"Bass"}, "Acme"}, {{"Bass", "Guitar"}, "Acme"}, {{"Drums"}, "Zeta"}});
    // Only patch 1 gets a list, so the same list edits meet one selected item without Styles and
    // one that has them.
    db.setItemStringList(ids_[1], "Styles", {"Jazz", "Funk"});
    ItemSelectionManager manager;
    manager.setItems(ids({0, 1}));
    manager.setAttributeTicked("Organ", true);
    manager.setAttributeTicked("Guitar", false);
    // This id exists because patch 2, which is not selected, already carries Zeta.
    const int32_t zeta = vendorProperty("Zeta");
    manager.setPropertyTicked(zeta, true);
    manager.setListValueTicked("Styles", "Ambient", true);
    manager.setListValueTicked("Styles", "Funk", false);
    const int32_t commentKey = db.lookupPropertyKey(OV::DB::kKeyComment);
    // An edit by value, for a text that has no property in the database yet. The vendor above is
    // chosen by the id of a stored one.
    manager.valueEdits[commentKey] = AttributeValue::text("edited together");

    // Starts at 0 so that the -1 expected below must come from the call. The number of comment
    // properties is taken to show that the question added none.
    int32_t pending = 0;
    const int32_t propertiesBefore = int32_t(db.getPropertiesOfKey(commentKey).size());
    EXPECT_TRUE(manager.getPendingProperty(ids_[0], commentKey, pending));
    EXPECT_EQ(pending, -1) << "looking at a pending value stores nothing";
    EXPECT_EQ(int32_t(db.getPropertiesOfKey(commentKey).size()), propertiesBefore);

    manager.commitEdits();
    for (const int i : {0, 1}) {
        const int32_t item = ids_[size_t(i)];
        EXPECT_TRUE(db.itemHasAttribute(item, "Organ")) << i;
        EXPECT_TRUE(db.itemHasAttribute(item, "Bass")) << i;
        EXPECT_FALSE(db.itemHasAttribute(item, "Guitar")) << i;
        EXPECT_EQ(valueOf(item, OV::DB::kKeyVendor), AttributeValue::text("Zeta")) << i;
        EXPECT_EQ(valueOf(item, OV::DB::kKeyComment), AttributeValue::text("edited together")) << i;
    }
    // Patch 0 starts from nothing and gets Ambient; there is no Funk to take away. Patch 1 has
    // Jazz and Funk, gains Ambient, loses Funk and ends as Ambient, Jazz.
    EXPECT_EQ(valueOf(ids_[0], "Styles"), AttributeValue::textList({"Ambient"})) << "a new list";
    EXPECT_EQ(valueOf(ids_[1], "Styles"), AttributeValue::textList({"Ambient", "Jazz"})) << "sorted, Funk gone";
    EXPECT_FALSE(db.itemHasAttribute(ids_[2], "Organ")) << "not selected";
    EXPECT_EQ(valueOf(ids_[2], OV::DB::kKeyVendor), AttributeValue::text("Zeta"));
    // The edit can still be asked for after the commit, and now yields the id of the property that
    // the commit stored.
    EXPECT_TRUE(manager.getPendingProperty(ids_[0], commentKey, pending));
    EXPECT_EQ(pending, db.getItemPropertyOfKey(ids_[0], commentKey));

    const std::list<int32_t> saved = manager.items;
    SaveTessaroFilesJob job(nullptr, saved);
    std::vector<std::string> told;
    job.setMessageSink([&](const std::string& text) { told.push_back(text); });
    EXPECT_FALSE(job.start());
    // The message is built only when the expectation fails, which is when told holds a text, so
    // front() is not called on an empty vector.
    EXPECT_TRUE(told.empty()) << told.front();
    for (const int i : {0, 1}) {
        SoundInfoRecord read;
        // Read from the patch file and not from the database, so this holds only if the edits were
        // written to disk.
        ASSERT_TRUE(ReadSoundInfoForDatabase(PathOf(relative(size_t(i))), read)) << i;
        EXPECT_EQ(read.vendor, "Zeta") << i;
        EXPECT_EQ(read.comment, "edited together") << i;
        EXPECT_EQ(read.attributes.count("Organ"), 1u) << i;
        EXPECT_EQ(read.attributes.count("Guitar"), 0u) << i;
    }
    SoundInfoRecord untouched;
    ASSERT_TRUE(ReadSoundInfoForDatabase(PathOf(relative(2)), untouched));
    EXPECT_EQ(untouched.attributes.count("Organ"), 0u);
}

TEST_F(ItemSelection, ListenersHearOncePerCallAndNotForClearingNothing)
{
    savePatches({{{"Bass"}, ""}, {{"Lead"}, ""}});
    ItemSelectionManager manager;
    CountingListener first, second;
    manager.addListener(&first);
    EXPECT_EQ(first.heard, 1) << "told at once";
    manager.addListener(&first);
    EXPECT_EQ(first.heard, 2) << "told again, kept once";
    // Joining tells only the newcomer, so first stays at 2 while second starts at 1.
    manager.addListener(&second);
    manager.clear();
    EXPECT_EQ(first.heard, 2) << "clearing nothing";

    // Four calls that each change the selection, to 1, 2, 1 and 0 items. First goes from 2 to 6
    // and second from 1 to 5. The last clear() is heard because patch 1 was still selected.
    manager.selectOnly(ids_[0]);
    manager.setItems(ids({0, 1}));
    manager.removeItem(ids_[0]);
    manager.clear();
    EXPECT_EQ(first.heard, 6);
    EXPECT_EQ(second.heard, 5);
    // Although first was added twice, one removal is enough, and removing it again does nothing.
    // The addItem below reaches second alone.
    manager.removeListener(&first);
    manager.removeListener(&first);
    manager.addItem(ids_[1]);
    EXPECT_EQ(first.heard, 6);
    EXPECT_EQ(second.heard, 6);
}

} // namespace item_selection_test
