/*
 * Checks how QueryNarrower cuts a list of offered properties, attributes or key values down to
 * those used by the items a query selects. SetUp fills a fresh database with three items, two
 * tagged Keys and one tagged Synth, and each test runs narrowers of its own against it. A narrower
 * remembers its selection from call to call, so the order of calls within a test matters.
 */
#include "tslibs/attributedb/Database.h"
#include "tslibs/attributedb/QueryNarrower.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

using namespace OV::DB;

namespace {

class AttributeDatabaseNarrowing : public ::testing::Test {
protected:
    void SetUp() override
    {
        bool isNew = false;
        ASSERT_TRUE(initialize("Tessaro", folder.file(kDatabaseFileName), {}, {}, isNew));
        size = db.findOrAddPropertyKey(kKeySize);
        date = db.findOrAddPropertyKey(kKeyDateModified);
        name = db.findOrAddPropertyKey(kKeyName);
        models = db.findOrAddPropertyKey("Models");
        struct Row {
            const char* path;
            const char* tag;
            int64_t size;
            const char* name;
            std::vector<std::string> models;
        } rows[] = {{"/s/a", "Keys", 10, "Piano", {"Grand"}},
                    {"/s/b", "Keys", 20, "Organ", {"Drawbar", "Tonewheel"}},
                    {"/s/c", "Synth", 30, "Pad", {"Analog"}}};
        // The rows get the item ids 0, 1 and 2 in this order, which the user lists compared below
        // rely on. No value occurs in two rows, so each property has a single user.
        for (const Row& r : rows) {
            const int32_t item = db.updateFileItem(r.path, nullptr);
            db.addAttributeToItem(item, r.tag);
            db.setItemProperty(item, size, AttributeValue::integer(r.size));
            db.setItemProperty(item, date, AttributeValue::dateTime(r.size * 1000));
            db.setItemString(item, kKeyName, r.name);
            db.setItemStringList(item, "Models", r.models);
        }
    }
    void TearDown() override { shutdown(); }

    std::vector<int32_t> propertiesOf(int32_t key) { return db.getPropertiesOfKey(key); }

    Database& db = Database::instance();
    testing_support::TempFolder folder;
    int32_t size = -1, date = -1, name = -1, models = -1;
};

TEST_F(AttributeDatabaseNarrowing, EveryKindOfPropertyKeepsTheValuesOfTheSelectedItems)
{
    const Query keys = Query::hasAttribute("Keys");
    for (int32_t key : {size, date, name, models}) {
        QueryNarrower narrower;
        std::vector<int32_t> offered = propertiesOf(key);
        // The models key counts three as well, although the rows hold four texts: a list is one
        // property of its item.
        ASSERT_EQ(offered.size(), 3u);
        ASSERT_TRUE(narrower.narrowProperties(keys, offered)) << db.getKeyName(key);
        ASSERT_EQ(offered.size(), 2u) << db.getKeyName(key);
        for (int32_t property : offered) {
            const std::vector<int32_t> users = db.getPropertyUsers(property);
            EXPECT_TRUE(users == std::vector<int32_t>{0} || users == std::vector<int32_t>{1});
        }
    }
}

TEST_F(AttributeDatabaseNarrowing, AttributesAndKeyValuesNarrowAndStayNarrowed)
{
    QueryNarrower narrower;
    std::vector<std::string> attributes{"Keys", "Synth", "Gone"};
    // Tonewheel selects /s/b and Analog selects /s/c, so both tags stay, while Gone is used by
    // neither and drops out.
    ASSERT_TRUE(narrower.narrowAttributes(Query::keyValues(models, {"Tonewheel", "Analog"}), attributes));
    EXPECT_EQ(attributes, (std::vector<std::string>{"Keys", "Synth"}));
    std::vector<std::string> texts{"Grand", "Drawbar", "Analog"};
    // Keys alone would also select /s/a and keep Grand. The first call left only /s/b and /s/c, so
    // /s/b remains and with it Drawbar.
    ASSERT_TRUE(narrower.narrowKeyValues(Query::hasAttribute("Keys"), models, texts));
    EXPECT_EQ(texts, std::vector<std::string>{"Drawbar"});
}

TEST_F(AttributeDatabaseNarrowing, AnEmptySelectionLeavesTheListAsItWas)
{
    QueryNarrower narrower;
    std::vector<std::string> attributes{"Keys", "Synth"};
    // False tells the caller that the list was not narrowed, so an untouched list is not mistaken
    // for a result.
    EXPECT_FALSE(narrower.narrowAttributes(Query::hasAttribute("Nope"), attributes));
    EXPECT_EQ(attributes, (std::vector<std::string>{"Keys", "Synth"}));
    // Nothing is left to narrow afterwards.
    EXPECT_FALSE(narrower.narrowAttributes(Query(), attributes));
    EXPECT_FALSE(narrower.base().any());
}

} // namespace
