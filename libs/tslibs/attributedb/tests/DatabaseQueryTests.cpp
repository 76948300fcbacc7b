/*
 * Runs queries against a small database file and compares the item numbers they return. The
 * fixture opens a new database for each test and adds five items, whose numbers 0 to 4 follow the
 * order of the calls; the expected lists depend on that order. Queries go through run, which hands
 * the ordering to runOrdered and copies the result into a plain list with itemsOf. Several tests
 * change items between two sorts, to show that an order computed earlier is not used when it no
 * longer fits.
 */
#include "tslibs/attributedb/Database.h"
#include "tslibs/attributedb/Query.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

using namespace OV::DB;

namespace {

std::vector<int32_t> itemsOf(const Query::Vector::Worker& result)
{
    std::vector<int32_t> items;
    for (int32_t i = 0; i < result.size(); ++i) {
        // Starts at -2, a value no test expects, so an itemAt that wrote nothing would show up; -1
        // is its answer for a bad position.
        int32_t item = -2;
        result.itemAt(item, i);
        items.push_back(item);
    }
    return items;
}

std::shared_ptr<Query::Vector::Worker> runOrdered(const Query& query, const QueryOrdering& ordering = {})
{
    Query::SimpleCallback callback;
    runQuery({query, ordering}, callback);
    // The shared pointer keeps the result alive after the callback is gone. The result is there as
    // soon as runQuery returns.
    return callback.result;
}

std::vector<int32_t> run(const Query& query, const QueryOrdering& ordering = {})
{
    // The temporary result lives until the end of the expression, by which time the numbers have
    // been copied.
    return itemsOf(*runOrdered(query, ordering));
}

// Items 0..4: Piano (Keys, Acoustic), Organ (Keys), Pad (Synth, "ABC pad"), a file without a name, Bass.
class AttributeDatabaseQueries : public ::testing::Test {
protected:
    void SetUp() override
    {
        bool isNew = false;
        ASSERT_TRUE(initialize("Tessaro", folder.file(kDatabaseFileName), {}, {}, isNew));
        add("/s/piano.qzi", "Piano", {"Keys", "Acoustic"}, {"Grand", "Upright"});
        add("/s/organ.qzi", "Organ", {"Keys"}, {"Drawbar"});
        add("/s/pad.qzi", "xxABCyy pad", {"Synth"}, {});
        // Has an empty name, which sorts like an item without a name.
        add("/s/noname.qzi", "", {}, {});
        add("/s/bass.qzi", "Bass", {"Synth"}, {"Upright"});
        // Looked up after the items are added, as the lookup itself does not create a key.
        nameKey = db.findPropertyKey(kKeyName);
        modelsKey = db.findPropertyKey("Models");
    }
    void TearDown() override { shutdown(); }

    void add(const std::string& path, const std::string& name, std::vector<std::string> attributes,
             std::vector<std::string> models)
    {
        const int32_t item = db.updateFileItem(path, nullptr);
        db.setItemString(item, kKeyName, name);
        for (const auto& a : attributes)
            db.addAttributeToItem(item, a);
        db.setItemStringList(item, "Models", models);
        db.lookupPropertyKey("Models");
    }

    Database& db = Database::instance();
    testing_support::TempFolder folder;
    int32_t nameKey = -1;
    int32_t modelsKey = -1;
};

TEST_F(AttributeDatabaseQueries, TermsSelectTheirItems)
{
    using Ids = std::vector<int32_t>;
    const Query keys = Query::hasAttribute("Keys");
    const Query synth = Query::hasAttribute("Synth");
    const Query unknown = Query::hasAttribute("Nope");
    // Full text matches inside a value and ignores case: "abc" finds "xxABCyy pad", "ynt" finds
    // the attribute "Synth", and "NONAME" finds item 3 by its location. Attributes compare by
    // exact bytes, so "keys" does not find "Keys". A term that finds nothing drops out of an Or
    // but empties an And.
    struct Case {
        const char* what;
        Query query;
        Ids expected;
    } cases[] = {
        {"default term: every living item", Query(), Ids{0, 1, 2, 3, 4}},
        {"empty And", Query(Query::kAnd, {}), Ids{0, 1, 2, 3, 4}},
        {"empty Or", Query(Query::kOr, {}), Ids{0, 1, 2, 3, 4}},
        {"attribute", keys, Ids{0, 1}},
        {"attribute, exact bytes", Query::hasAttribute("keys"), Ids{}},
        {"unknown attribute", unknown, Ids{}},
        {"And", Query(Query::kAnd, keys, Query::hasAttribute("Acoustic")), Ids{0}},
        {"Or", Query(Query::kOr, keys, synth), Ids{0, 1, 2, 4}},
        {"unknown in Or adds nothing", Query(Query::kOr, keys, unknown), Ids{0, 1}},
        {"unknown in And empties", Query(Query::kAnd, keys, unknown), Ids{}},
        {"full text, folded", Query::fullText("abc"), Ids{2}},
        {"full text in attributes", Query::fullText("ynt"), Ids{2, 4}},
        {"full text, empty text", Query::fullText(""), Ids{0, 1, 2, 3, 4}},
        {"full text in file locations", Query::fullText("NONAME"), Ids{3}},
        {"key values, list element", Query::keyValues(modelsKey, {"Upright"}), Ids{0, 4}},
        {"key values, plain text", Query::keyValues(nameKey, {"Organ", "Bass"}), Ids{1, 4}},
        {"key values, other key", Query::keyValues(nameKey, {"Upright"}), Ids{}},
        {"property", Query::hasProperty(nameKey, AttributeValue::text("Piano")), Ids{0}},
        {"property never stored", Query::hasProperty(nameKey, AttributeValue::text("Harp")), Ids{}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(run(c.query), c.expected) << c.what;
    // Looking up never adds a value.
    EXPECT_EQ(db.findProperty(nameKey, AttributeValue::text("Harp")), -1);
}

TEST_F(AttributeDatabaseQueries, RemovedItemsLeaveEveryResult)
{
    int32_t organ = db.findFileItem("/s/organ.qzi");
    db.removeItem(organ);
    // The remaining items keep their numbers; 1 is simply gone.
    EXPECT_EQ(run(Query()), (std::vector<int32_t>{0, 2, 3, 4}));
    EXPECT_EQ(run(Query::hasAttribute("Keys")), std::vector<int32_t>{0});
    // Both the name and the location contained the word, so neither may still be searchable.
    EXPECT_EQ(run(Query::fullText("organ")), std::vector<int32_t>{});
}

TEST_F(AttributeDatabaseQueries, SortByTextPutsItemsWithoutValueFirst)
{
    const QueryOrdering byName{{nameKey, AttributeValue::none(), false}};
    // No name (3), Bass (4), Organ (1), Piano (0), xxABCyy pad (2).
    EXPECT_EQ(run(Query(), byName), (std::vector<int32_t>{3, 4, 1, 0, 2}));
    const QueryOrdering descending{{nameKey, AttributeValue::none(), true}};
    EXPECT_EQ(run(Query(), descending), (std::vector<int32_t>{2, 0, 1, 4, 3}));
    // A value that counts as none sorts with the items that have none.
    const QueryOrdering organIsNone{{nameKey, AttributeValue::text("Organ"), false}};
    // Organ now ties with the nameless item, and ties go by item number: 1 before 3, then Bass,
    // Piano and the pad.
    EXPECT_EQ(run(Query(), organIsNone), (std::vector<int32_t>{1, 3, 4, 0, 2}));
    // A changed value is sorted anew.
    db.setItemString(0, kKeyName, "Aaa");
    // Item 0 moves from behind Organ to the front of the named items.
    EXPECT_EQ(run(Query(), byName), (std::vector<int32_t>{3, 0, 4, 1, 2}));
}

TEST_F(AttributeDatabaseQueries, SortByNumbersAndTimes)
{
    const int32_t size = db.findOrAddPropertyKey(kKeySize);
    const int32_t date = db.findOrAddPropertyKey(kKeyDateModified);
    // Indexed by item. The two sevens test a tie, and the zero tests a number that can stand for
    // no value.
    const int64_t values[] = {30, -5, 7, 0, 7};
    for (int32_t item = 0; item < 5; ++item) {
        db.setItemProperty(item, size, AttributeValue::integer(values[item]));
        db.setItemProperty(item, date, AttributeValue::dateTime(values[item] * 1'000'000));
    }
    // Zero counts as none here, so item 3 comes before even -5 (item 1); then both sevens by item
    // number, and 30 last.
    EXPECT_EQ(run(Query(), {{size, AttributeValue::integer(0), false}}), (std::vector<int32_t>{3, 1, 2, 4, 0}));
    // Without a no-value the zero is an ordinary date, so -5 seconds sorts before it.
    EXPECT_EQ(run(Query(), {{date, AttributeValue::none(), false}}), (std::vector<int32_t>{1, 3, 2, 4, 0}));
}

TEST_F(AttributeDatabaseQueries, ResultVectorLooksUpPositions)
{
    const auto ascending = runOrdered(Query::hasAttribute("Synth"), {{nameKey, AttributeValue::none(), false}});
    // Bass (4) comes before the pad (2).
    EXPECT_EQ(itemsOf(*ascending), (std::vector<int32_t>{4, 2}));
    EXPECT_EQ(ascending->indexOf(2), 1);
    // Item 0 exists in the database but not in this result.
    EXPECT_EQ(ascending->indexOf(0), -1);
    // Starts at a valid number, so the -1 expected next must have been written by itemAt.
    int32_t item = 0;
    // The result has two entries, so 2 is the first position past its end.
    ascending->itemAt(item, 2);
    EXPECT_EQ(item, -1);
    ascending->itemAt(item, -1);
    EXPECT_EQ(item, -1);
    const auto descending = runOrdered(Query::hasAttribute("Synth"), {{nameKey, AttributeValue::none(), true}});
    // The position follows the sort direction: the pad was at 1 ascending and is at 0 descending.
    EXPECT_EQ(descending->indexOf(2), 0);
    const Query::Vector::EmptyWorker empty;
    empty.itemAt(item, 0);
    EXPECT_EQ(item, -1);
    EXPECT_EQ(empty.size(), 0);
    EXPECT_EQ(empty.indexOf(0), -1);
}

TEST_F(AttributeDatabaseQueries, RanksFollowADatabaseMadeAnew)
{
    const QueryOrdering byName{{nameKey, AttributeValue::none(), false}};
    // This first sort matters for more than its result: it gives the old database an order that
    // must not survive into the new one.
    ASSERT_EQ(run(Query(), byName), (std::vector<int32_t>{3, 4, 1, 0, 2}));
    // The same file made anew with other texts in other rows.
    shutdown();
    std::filesystem::remove(folder.file(kDatabaseFileName));
    bool isNew = false;
    ASSERT_TRUE(initialize("Tessaro", folder.file(kDatabaseFileName), {}, {}, isNew));
    ASSERT_TRUE(isNew);
    // Added in reverse alphabetical order, so the right result, 2, 1, 0, differs from the order of
    // the item numbers.
    for (const char* name : {"Zed", "Mid", "Alpha"})
        db.setItemString(db.updateFileItem(std::string("/t/") + name, nullptr), kKeyName, name);
    // The number held so far belongs to the old database, so the key is looked up again.
    nameKey = db.findPropertyKey(kKeyName);
    EXPECT_EQ(run(Query(), {{nameKey, AttributeValue::none(), false}}), (std::vector<int32_t>{2, 1, 0}));
}

TEST_F(AttributeDatabaseQueries, BadSearchTextIsSafeAndLiteral)
{
    const char nulText[] = {'a', '\0', 'b'};
    // The length is given because construction from a plain character pointer would stop at the
    // zero byte.
    const std::string withNul(nulText, 3);
    // Its location holds a quote, a percent sign and two dashes, so each must be found as ordinary
    // text. It becomes item 5, and the next one item 6.
    const int32_t quote = db.updateFileItem("/s/it's 100% -- odd", nullptr);
    const int32_t nul = db.updateFileItem("/s/nul", nullptr);
    db.setItemString(nul, kKeyComment, withNul);
    // "' OR 1=1 --" must find nothing, whereas run as SQL it could select everything. The others
    // stress length and encoding: 600 two-byte letters grow from 1200 to 1800 bytes when folded,
    // three bytes form no valid sequence, and a two-byte letter follows 1023 single bytes.
    struct Case {
        std::string text;
        std::vector<int32_t> expected;
    } cases[] = {
        {"'", {quote}},
        {"%", {quote}},
        {"--", {quote}},
        {"' OR 1=1 --", {}},
        {withNul, {nul}},
        {std::string(1500, 'x'), {}},
        {[] {
             std::string t;
             for (int i = 0; i < 600; ++i)
                 t += "\xC9\x90"; // turned a: its upper form is three bytes long
             return t;
         }(),
         {}},
        {std::string("\xFF\xFE\xC3", 3), {}},
        {std::string(1023, 'p') + "\xC3\xA9", {}},
    };
    // A failure reports the text's size, since some of the texts cannot be printed.
    for (const Case& c : cases)
        EXPECT_EQ(run(Query::fullText(c.text)), c.expected) << c.text.size();
    // Many texts in one query: the cache keeps as many as the query used.
    std::vector<Query> words;
    for (const Case& c : cases)
        words.push_back(Query::fullText(c.text));
    // Item 5 matches three of the terms but appears once.
    EXPECT_EQ(run(Query(Query::kOr, words)), (std::vector<int32_t>{5, 6}));
}

TEST_F(AttributeDatabaseQueries, TurnedLettersFoldOnWholeCodePoints)
{
    const int32_t item = db.updateFileItem("/s/turned", nullptr);
    db.addAttributeToItem(item, "\xC9\x90\xC9\x90x"); // "ɐɐx": upper-cases to "ⱯⱯX", longer in bytes
    // The stored letters and the searched one both grow from two bytes to three, so the match has
    // to be made on the folded forms. The next search passes the upper-case form itself and must
    // find the same item.
    EXPECT_EQ(run(Query::fullText("\xC9\x90x")), std::vector<int32_t>{item});
    EXPECT_EQ(run(Query::fullText("\xE2\xB1\xAF\x58")), std::vector<int32_t>{item});
}

} // namespace

namespace {

// Sorts of one key follow every change between them: a narrower result after
// a wide one, an item added without any property, a removed item, a removed
// id taken again, a renamed item.
TEST_F(AttributeDatabaseQueries, AKeptSortOrderFollowsEveryChangeBetweenSorts)
{
    const QueryOrdering byName{{nameKey, AttributeValue::none(), false}};
    EXPECT_EQ(run(Query(), byName), (std::vector<int32_t>{3, 4, 1, 0, 2}));
    // Organ (1) before Piano (0): the narrower result keeps the relative order of the full one.
    EXPECT_EQ(run(Query::hasAttribute("Keys"), byName), (std::vector<int32_t>{1, 0}));
    EXPECT_EQ(run(Query::hasAttribute("Synth"), byName), (std::vector<int32_t>{4, 2}));

    const int32_t bare = db.updateFileItem("/s/bare.qzi", nullptr); // no property at all
    ASSERT_EQ(bare, 5);
    // Item 5 has no name and joins item 3 at the front, after it by number.
    EXPECT_EQ(run(Query(), byName), (std::vector<int32_t>{3, 5, 4, 1, 0, 2}));

    int32_t organ = 1;
    db.removeItem(organ);
    EXPECT_EQ(run(Query(), byName), (std::vector<int32_t>{3, 5, 4, 0, 2}));
    add("/s/accordion.qzi", "Accordion", {"Keys"}, {});
    // The number is looked up rather than assumed, as the new item may take the one just freed.
    const int32_t accordion = db.findFileItem("/s/accordion.qzi");
    // Accordion sorts between the nameless items and Bass. If it has taken number 1, Organ's old
    // place must not be used for it.
    EXPECT_EQ(run(Query(), byName), (std::vector<int32_t>{3, 5, accordion, 4, 0, 2}));
    EXPECT_EQ(run(Query::hasAttribute("Keys"), byName), (std::vector<int32_t>{accordion, 0}));

    db.setItemString(2, kKeyName, "Aardvark pad");
    // "Aardvark pad" sorts before "Accordion", so item 2 moves from the end to the front of the
    // named items.
    EXPECT_EQ(run(Query(), byName), (std::vector<int32_t>{3, 5, 2, accordion, 4, 0}));
    // The exact reverse of the list above, ties included: 5 now comes before 3.
    EXPECT_EQ(run(Query(), {{nameKey, AttributeValue::none(), true}}),
              (std::vector<int32_t>{0, 4, accordion, 2, 5, 3}));
    // Another no-value is another order, kept beside the first.
    EXPECT_EQ(run(Query(), {{nameKey, AttributeValue::text("Bass"), false}}),
              (std::vector<int32_t>{3, 4, 5, 2, accordion, 0}));
    // The first order must come back unchanged after the one with another no-value.
    EXPECT_EQ(run(Query(), byName), (std::vector<int32_t>{3, 5, 2, accordion, 4, 0}));
}

} // namespace
