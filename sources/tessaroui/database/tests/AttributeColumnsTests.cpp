// The cascade of attribute columns over imported instruments: a tick in the
// first column narrows the vendors, an empty narrowing empties every column
// to its right, an integer property column, the anchor of a kept selection,
// and the chain's order.

#include "tessaroui/database/DatabaseQueryResult.h"
#include "tessaroui/database/tests/SoundsDatabase.h"

#include <gtest/gtest.h>

namespace attribute_columns_test {

using namespace BRWS;
using Names = std::vector<std::string>;

// A column as the attribute panel's list shows one: its entries, its ticks
// and the term of its ticks through its own query source.
class Column : public AttributeColumnList {
public:
    // The source is built with this column's address, and the tests register the address of its
    // query as well, so a column has to stay where it was made; that is why copying is ruled out.
    Column(int32_t kind, int32_t position) : kind(kind), position(position), source(this) {}
    Column(const Column&) = delete;
    int32_t getListKind() const override { return kind; }
    int32_t getColumnPosition() const override { return position; }
    const std::vector<std::string>& getTextEntries() const override { return texts; }
    const std::vector<int32_t>& getIdEntries() const override { return ids; }
    // Rows come out in ascending order because the ticks are a set. Kind 0 gives the entry's text,
    // any other kind the property id in decimal: with ids {7, 9} and row 1 ticked the result is
    // (1, "9"). Each tick must index the current entries, as nothing checks the range.
    std::vector<std::pair<int32_t, std::string>> getTickedRows() const override
    {
        std::vector<std::pair<int32_t, std::string>> rows;
        for (int32_t row : ticked)
            rows.emplace_back(row, kind == 0 ? texts[size_t(row)] : std::to_string(ids[size_t(row)]));
        return rows;
    }
    int32_t getPropertyKey() const override { return key; }
    const OV::DB::Query& getColumnQuery() const override { return source.query; }
    void showColumnState(const ColumnState& state) override
    {
        ++shown;
        texts = state.attributeEntries;
        ids = state.propertyEntries;
        ticked = state.selectedIndices;
        // Comes last because Terms() looks the new ticks up in the new entries; run earlier, it
        // would mix old rows with new texts.
        source.setValues(Terms(), true);
    }
    // Ticks rows and sets the term as the list does.
    void Tick(std::set<int32_t> rows)
    {
        ticked = std::move(rows);
        source.setValues(Terms(), false);
    }
    // Builds one term per tick, so no ticks give an empty list. Columns other than kind 0 ask for
    // the property id and not for the value's text.
    std::vector<OV::DB::Query> Terms() const
    {
        std::vector<OV::DB::Query> terms;
        for (int32_t row : ticked)
            terms.push_back(kind == 0 ? OV::DB::Query::hasAttribute(texts[size_t(row)])
                                      : OV::DB::Query::hasPropertyId(ids[size_t(row)]));
        return terms;
    }

    int32_t kind;
    int32_t position;
    AttributeListQuerySource source;
    std::vector<std::string> texts;
    std::vector<int32_t> ids;
    std::set<int32_t> ticked;
    int32_t key = -1;
    // Counts the states shown, so that a test can tell an untouched column from one shown the same
    // entries again.
    int shown = 0;
};

class Results : public DatabaseQueryResult {
public:
    bool canQuery() const override { return true; }
    void onResult(const std::shared_ptr<OV::DB::Query::Vector::Worker>& result) override
    {
        ++runs;
        last = result;
    }
    int runs = 0;
    std::shared_ptr<OV::DB::Query::Vector::Worker> last;
};

class AttributeColumnsOverSounds : public sounds_database::SoundsDatabaseTest {
protected:
    // The base may skip or fail, and a return from it does not end this method, hence the explicit
    // test. The results are initialized last because that already runs a query, which needs the
    // open database.
    void SetUp() override
    {
        SoundsDatabaseTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_NO_FATAL_FAILURE(OpenWith());
        results.initialize();
    }
    // The owner is set before the source enters the chain at its position, so a later tick finds
    // the results it has to run.
    void Join(Column& column)
    {
        column.source.setOwner(&results);
        results.addQuerySource(&column.source.query);
        column.source.setColumn(true, column.position);
    }
    // Entries are property ids, which TextsOf turns into names for comparing; the key has to be in
    // the database already.
    void FillVendors(Column& column)
    {
        column.key = db.findPropertyKey("Vendor");
        column.ids = db.getPropertiesOfKey(column.key);
    }
    // Works on a copy, so the column keeps its own order, which its ticks refer to.
    Names Sorted(Names names)
    {
        std::sort(names.begin(), names.end());
        return names;
    }
    Results results;
};

TEST_F(AttributeColumnsOverSounds, ATickNarrowsTheColumnsRightOfItAndAnEmptyNarrowingEmptiesThem)
{
    Column types(0, 1), vendors(1, 2), subTypes(0, 3);
    types.texts = {"Piano/Keys", "Organ", "Synth Pad"};
    FillVendors(vendors);
    subTypes.texts = {"Grand Piano", "Electric Piano", "Upright Piano", "Electric Organ"};
    for (Column* c : {&types, &vendors, &subTypes})
        Join(*c);
    results.getSetContainers().recomputeColumns();
    EXPECT_EQ(Sorted(TextsOf(vendors.ids)), (Names{"Keyworks", "Orvelle", "Pipeline", "Synthetica"}));

    // Row 0 is "Piano/Keys". Two of the four vendors and three of the four sub-types stay;
    // "Electric Organ" goes.
    types.Tick({0});
    EXPECT_EQ(Sorted(TextsOf(vendors.ids)), (Names{"Keyworks", "Orvelle"})) << "the piano items' vendors";
    EXPECT_EQ(Sorted(subTypes.texts), (Names{"Electric Piano", "Grand Piano", "Upright Piano"}));
    EXPECT_EQ(results.last->size(), 3) << "the results follow the tick";

    // Ticks are rows, not ids, so the vendor's row is looked up in the narrowed list instead of
    // assuming an order.
    const size_t orvelle = size_t(std::find(vendors.ids.begin(), vendors.ids.end(),
                                            db.findProperty(vendors.key, OV::DB::AttributeValue::text("Orvelle"))) -
                                  vendors.ids.begin());
    vendors.Tick({int32_t(orvelle)});
    // Compared without Sorted, so the order of the entries counts here too.
    EXPECT_EQ(subTypes.texts, (Names{"Grand Piano", "Upright Piano"}));
    EXPECT_EQ(results.last->size(), 2) << "Grand and Upright";

    // A column ticked into nothing empties itself and every one after it.
    types.texts.push_back("Harp");
    // Row 3 is the entry appended just above, which none of the items carries. The earlier vendor
    // tick has to vanish together with its entry.
    types.Tick({3});
    EXPECT_TRUE(vendors.ids.empty());
    EXPECT_TRUE(vendors.ticked.empty());
    EXPECT_TRUE(subTypes.texts.empty());
    EXPECT_EQ(results.last->size(), 0);

    // The column is empty by now, so its entries could not reveal a needless update; the counter
    // can.
    const int shownBefore = subTypes.shown;
    results.getSetContainers().updateColumnsAfter(&subTypes);
    EXPECT_EQ(subTypes.shown, shownBefore) << "nothing lies right of the last column";
}

TEST_F(AttributeColumnsOverSounds, AnIntegerPropertyColumnNarrowsByItsOwnValues)
{
    const int32_t rating = db.findOrAddPropertyKey("Rating");
    const struct {
        const char* file;
        int64_t value;
    } ratings[] = {{"sounds/Grand.qzi", 5}, {"sounds/Rhodes.qzi", 3}, {"sounds/Drawbar.qzi", 5}};
    for (const auto& r : ratings)
        db.setItemProperty(ItemOf(r.file), rating, OV::DB::AttributeValue::integer(r.value));
    Column stars(1, 1), vendors(1, 2);
    FillVendors(vendors);
    stars.key = rating;
    stars.ids = db.getPropertiesOfKey(rating);
    // Three items were rated but only two values used, so the 5 shared by two of them is listed
    // once.
    ASSERT_EQ(stars.ids.size(), 2u);
    Join(stars);
    Join(vendors);
    const auto five = std::find(stars.ids.begin(), stars.ids.end(),
                                db.findProperty(rating, OV::DB::AttributeValue::integer(5)));
    stars.Tick({int32_t(five - stars.ids.begin())});
    // Grand and Drawbar carry the 5 and keep their vendors in the list; Rhodes, rated 3, drops
    // out.
    EXPECT_EQ(Sorted(TextsOf(vendors.ids)), (Names{"Orvelle", "Pipeline"}));
}

TEST_F(AttributeColumnsOverSounds, TheChainKeepsPositionsInOrderAndTakesOnlyColumnKinds)
{
    SetContainers& chain = results.getSetContainers();
    Column a(0, 2), b(0, 1), c(0, 2), valueList(2, 0);
    for (Column* column : {&a, &b, &c, &valueList})
        chain.addColumn(column);
    // Columns of equal position keep the order they were added in, so a stays before c. The column
    // of kind 2 is refused, though its position 0 would have put it first.
    EXPECT_EQ(chain.getColumns(), (std::list<AttributeColumnList*>{&b, &a, &c}));
    chain.clearColumns();
    chain.recomputeColumns();
    // Neither adding the columns nor recomputing the cleared chain may show a state to any of the
    // three.
    EXPECT_EQ(a.shown + b.shown + c.shown, 0);
}

TEST(ColumnStateSelection, KeptTicksMoveWithTheirEntriesAndTheAnchorWithThem)
{
    // C moves from row 2 to row 1. An anchor on row 2 follows it; one on row 0 pointed at A, which
    // is gone, and one on row 5 at no ticked row, so both fall to the remaining tick at row 1.
    const struct {
        int32_t anchor;
        int32_t expectedAnchor;
    } cases[] = {{2, 1}, {0, 1}, {5, 1}};
    for (const auto& c : cases) {
        ColumnState state;
        state.attributeEntries = {"B", "C"};
        state.selectedAttributes = {"A", "C"};
        state.selectedIndices = {0, 2};
        state.anchor = c.anchor;
        state.restoreSelection();
        EXPECT_EQ(state.selectedAttributes, (Names{"C"})) << c.anchor;
        EXPECT_EQ(state.selectedIndices, (std::set<int32_t>{1})) << c.anchor;
        EXPECT_EQ(state.anchor, c.expectedAnchor) << c.anchor;
    }
    // The anchor 4 lies beyond the single entry and still stays, because the state is only changed
    // when something was selected.
    ColumnState untouched;
    untouched.attributeEntries = {"B"};
    untouched.anchor = 4;
    untouched.restoreSelection();
    EXPECT_EQ(untouched.anchor, 4) << "nothing selected leaves the state alone";
}

} // namespace attribute_columns_test
