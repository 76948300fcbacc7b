// The database tab's result list over a real attribute database whose items
// are the files of a test folder: cell texts, the selection kept by item
// across results, sorting through the owner and the alt-click that removes
// it, the column layouts and the sort kept across a restart of the settings,
// stored layouts the list cannot take, and loading by Enter.

#include "tessaroui/widgets/BrowserListColumns.h"
#include "tessaroui/widgets/BrowserResultsList.h"

#include "gp/Registry.h"
#include "vux/core/src/controls/tests/RecordingParent.h"
#include "gp/RegistryBackEnd.h"
#include "platform/SettingsStore.h"
#include "testing/TempFolder.h"
#include "tslibs/attributedb/Database.h"
#include "uia/KeyCodes.h"
#include "uia/WindowEvents.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace browser_results_list_test {
namespace {

namespace DB = OV::DB;
namespace UIA = OV::UIA;

constexpr const char* kRegistryName = "Tessaro Results Test";

// Plays the three roles the list talks to at once: the actions, the query's owner and the
// selection target. What arrives is kept in call order, so a test can check both the content and
// the number of calls.
struct RecordingOwner : BRWS::BrowserResultsActions, BRWS::BrowserDBQueryResult, BRWS::ItemSelectionTarget {
    void LoadItems(const std::vector<int32_t>& items) override { loads.push_back(items); }
    bool SaveItems(const std::vector<int32_t>&) override { return true; }
    void DragItems(const std::vector<int32_t>& items) override { drags.push_back(items); }
    void EditItems() override {}
    bool BeginAttributeAssignment() override { return false; }
    void AssignToSelectedItems(const std::string&, int32_t) override {}
    void SetOrdering(const DB::QueryOrdering& ordering) override { orderings.push_back(ordering); }
    void setItems(const std::vector<int32_t>& items) override { told.push_back(items); }
    void clear() override { ++cleared; }

    std::vector<std::vector<int32_t>> loads, drags, told;
    std::vector<DB::QueryOrdering> orderings;
    int32_t cleared = 0;
};

// A finished query result holding these items, one row each in the order given.
std::shared_ptr<DB::Query::Vector::Worker> resultOf(std::vector<int32_t> items)
{
    return std::make_shared<DB::VectorWorker>(std::move(items), false);
}

// Gives each test a database and settings of its own inside a temporary folder. The folder is a
// member, so it is still there while TearDown closes the stores that lie in it.
class BrowserResultsListTest : public testing::Test {
protected:
    void SetUp() override
    {
        bool isNew = false;
        ASSERT_TRUE(DB::initialize("Tessaro", folder_.file(DB::kDatabaseFileName), {}, {}, isNew));
        // Items 0..4: the files of the folder.
        const char* names[] = {"Piano", "Organ", "Pad", "Bass", "Strings"};
        for (const char* name : names) {
            const std::string file = folder_.file(std::string(name) + ".qzi");
            // The temporary stream closes at the end of the statement, so the file is complete on
            // disk before the database is told of it.
            std::ofstream(file) << name;
            const int32_t item = db().updateFileItem(file, nullptr);
            db().setItemString(item, DB::kKeyName, name);
            // The database hands out the ids, so tests go through items_[n] and never assume that
            // an id equals n.
            items_.push_back(item);
        }
        RestartSettings();
    }
    void TearDown() override
    {
        // The registry goes down before its folders are reset, so that the next test starts with
        // neither this test's values nor its paths.
        OV::GP::shutdownRegistry();
        platform::SettingsStore::setFolderOverrides("", "");
        OV::GP::DETAIL::resetRegistryStores();
        DB::shutdown();
    }

    static DB::Database& db() { return DB::Database::instance(); }

    // The settings written to disk and read again, as by a new start.
    void RestartSettings()
    {
        // Flushed before the shutdown so that the values come back from disk. SetUp calls this
        // too, for the first start, when nothing has been written yet.
        OV::GP::flushRegistry();
        OV::GP::shutdownRegistry();
        platform::SettingsStore::setFolderOverrides(folder_.file("user"), folder_.file("machine"));
        OV::GP::DETAIL::resetRegistryStores();
        OV::GP::initRegistry(kRegistryName);
    }

    // A list as its form gives it: its place, the settings read, the owner wired.
    std::unique_ptr<BRWS::BrowserResultsList> MakeList()
    {
        auto list = std::make_unique<BRWS::BrowserResultsList>();
        list->setRect({0, 0, 600, 200});
        // Read before the owner is wired, so whatever loading restores cannot reach owner_ and the
        // recorded calls start empty.
        list->LoadSettings();
        list->SetActions(&owner_);
        list->SetQueryOwner(&owner_);
        list->SetSelectionTarget([this] { return &owner_; });
        return list;
    }

    // Takes a column's data id and looks up its place in the view, which is what getCellText
    // wants. The column should be shown first.
    static std::string Cell(const BRWS::BrowserResultsList& list, int32_t row, int32_t columnId)
    {
        std::string text;
        list.getCellText(row, list.viewColumnFromData(columnId), text);
        return text;
    }

    static bool Key(BRWS::BrowserResultsList& list, uint32_t key)
    {
        // Sent through onEvent like a real key press; the answer tells whether the list took the
        // key.
        UIA::KeyRecord record{key};
        return list.onEvent(UIA::WindowEvent::kKeyDown, &record, 0);
    }

    testing_support::TempFolder folder_;
    std::vector<int32_t> items_;
    RecordingOwner owner_;
};

TEST(BrowserCellTexts, SizesAndTemposFormatAsTheirColumnsShowThem)
{
    struct Case {
        int32_t column;
        DB::AttributeValue value;
        const char* text;
    };
    // Sizes count in KB and change unit above 512 of the smaller one: 512 stays KB, while 513 /
    // 1024 gives 0.50 MB and 524289 / 1048576 gives 0.50 GB. Tempos are stored in thousandths.
    // Zero, a missing value, text in a size column and a column id past the table all give an
    // empty cell.
    const Case cases[] = {
        {BRWS::kColumnSampleSize, DB::AttributeValue::integer(0), ""},
        {BRWS::kColumnSampleSize, DB::AttributeValue::integer(512), "512 KB"},
        {BRWS::kColumnSampleSize, DB::AttributeValue::integer(513), "0.50 MB"},
        {BRWS::kColumnSampleSize, DB::AttributeValue::integer(524288), "512.00 MB"},
        {BRWS::kColumnSampleSize, DB::AttributeValue::integer(524289), "0.50 GB"},
        {BRWS::kColumnSampleSize, DB::AttributeValue::text("12"), ""},
        {BRWS::kColumnTempo, DB::AttributeValue::integer(120000), "120.000"},
        {BRWS::kColumnTempo, DB::AttributeValue::integer(0), ""},
        {BRWS::kColumnComment, DB::AttributeValue::textList({"warm"}), "warm"},
        {BRWS::kColumnComment, DB::AttributeValue::textList({"warm", "soft"}), "warm, soft"},
        {BRWS::kColumnName, DB::AttributeValue::integer(42), "42"},
        {BRWS::kColumnName, DB::AttributeValue::none(), ""},
        {9, DB::AttributeValue::text("beyond the table"), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BRWS::FormatBrowserCell(c.column, c.value), c.text) << c.column << " " << c.text;
}

TEST_F(BrowserResultsListTest, CellsShowTheItemsStoredProperties)
{
    // Only Organ gets a size and a tempo, so Piano's row shows what a missing property looks like.
    db().setItemProperty(items_[1], db().findOrAddPropertyKey(DB::kKeySize), DB::AttributeValue::integer(524289));
    db().setItemProperty(items_[1], db().findOrAddPropertyKey("Tempo"), DB::AttributeValue::integer(120000));
    auto list = MakeList();
    // Neither column is in the default layout, so both have to be shown before their cells can be
    // found.
    ASSERT_TRUE(list->setColumnShown(BRWS::kColumnSampleSize, true));
    ASSERT_TRUE(list->setColumnShown(BRWS::kColumnTempo, true));
    list->SetResults(resultOf({items_[0], items_[1]}));
    ASSERT_EQ(list->getRowCount(), 2);
    EXPECT_EQ(Cell(*list, 1, BRWS::kColumnName), "Organ");
    EXPECT_EQ(Cell(*list, 1, BRWS::kColumnSampleSize), "0.50 GB");
    EXPECT_EQ(Cell(*list, 1, BRWS::kColumnTempo), "120.000");
    EXPECT_EQ(Cell(*list, 0, BRWS::kColumnSampleSize), "");
    EXPECT_EQ(list->getColumnTitle(0), "Name");
}

TEST_F(BrowserResultsListTest, ANewResultKeepsTheSelectedItemsItStillHolds)
{
    auto list = MakeList();
    list->SetResults(resultOf(items_));
    // Organ, Pad and Bass.
    for (int32_t row : {1, 2, 3})
        list->storeRowSelected(row, true);
    // Organ (item 1) is not in the new result; Pad and Bass move up.
    list->SetResults(resultOf({items_[0], items_[2], items_[3], items_[4]}));
    EXPECT_FALSE(list->isRowSelected(0));
    EXPECT_TRUE(list->isRowSelected(1));
    EXPECT_TRUE(list->isRowSelected(2));
    // Row 3 was selected before and now holds Strings: a selection kept by row instead of by item
    // would fail here.
    EXPECT_FALSE(list->isRowSelected(3));
    ASSERT_FALSE(owner_.told.empty());
    EXPECT_EQ(owner_.told.back(), (std::vector<int32_t>{items_[2], items_[3]}));
    EXPECT_EQ(list->GetFocusItem(), items_[2]);
    // A result without them clears the selection and says so.
    list->SetResults(resultOf({items_[0]}));
    EXPECT_FALSE(list->isRowSelected(0));
    // The loss of the selection arrives as setItems with an empty list; calls of clear are not
    // looked at here.
    EXPECT_EQ(owner_.told.back(), std::vector<int32_t>{});
    EXPECT_EQ(list->GetFocusItem(), -1);
}

TEST_F(BrowserResultsListTest, EnterLoadsTheSelectionAndWithNothingSelectedCallsNobody)
{
    auto list = MakeList();
    list->SetResults(resultOf(items_));
    // The key counts as handled even though there is nothing to load.
    EXPECT_TRUE(Key(*list, UIA::kKeyEnter));
    EXPECT_TRUE(owner_.loads.empty());
    // Selected from the bottom up, yet the load below lists the items in row order.
    list->storeRowSelected(4, true);
    list->storeRowSelected(0, true);
    EXPECT_TRUE(Key(*list, UIA::kKeyEnter));
    ASSERT_EQ(owner_.loads.size(), 1u);
    EXPECT_EQ(owner_.loads[0], (std::vector<int32_t>{items_[0], items_[4]}));
}

TEST_F(BrowserResultsListTest, AltClickOnTheSortedHeaderRemovesTheSortAndStoresDirectionTwo)
{
    auto list = MakeList();
    list->SetResults(resultOf(items_));
    // Direction 1 is descending, as the ordering sent to the owner shows.
    list->setSortColumn(0, 1);
    ASSERT_EQ(owner_.orderings.size(), 1u);
    ASSERT_EQ(owner_.orderings[0].size(), 1u);
    EXPECT_EQ(owner_.orderings[0][0].key, db().findPropertyKey(DB::kKeyName));
    EXPECT_TRUE(owner_.orderings[0][0].descending);
    // The marker runs opposite to the direction: descending gives 0 and ascending 1, while 2
    // stands for unsorted in both.
    EXPECT_EQ(list->GetSortMarker(0), 0);
    int32_t stored = -1;
    ASSERT_TRUE(OV::GP::readRegistryInt("BrowserResultsListSortDirection", -1, stored, 0));
    EXPECT_EQ(stored, 1);

    // The header's first column, alt held: the press is taken, the release unsorts.
    const OV::GP::Rect& pane = list->getView();
    // 20 pixels in from the left and halfway down the header lands on the first column, Name,
    // which is the sorted one.
    const int32_t x = pane.left + 20;
    const int32_t y = pane.top + list->getHeaderHeight() / 2;
    UIA::MouseButtonRecord down{x, y, UIA::kKeyAlt, UIA::kLeftButton, UIA::kButtonDown};
    UIA::MouseButtonRecord up{x, y, UIA::kKeyAlt, UIA::kLeftButton, UIA::kButtonUp};
    EXPECT_TRUE(list->onEvent(UIA::WindowEvent::kMouseButton, &down, 0));
    // The press alone must not change the sort; the second ordering comes with the release.
    EXPECT_EQ(owner_.orderings.size(), 1u);
    EXPECT_TRUE(list->onEvent(UIA::WindowEvent::kMouseButton, &up, 0));
    ASSERT_EQ(owner_.orderings.size(), 2u);
    // An empty ordering is still sent, so the owner learns that the sort is gone.
    EXPECT_TRUE(owner_.orderings[1].empty());
    EXPECT_EQ(list->GetSortMarker(0), 2);
    ASSERT_TRUE(OV::GP::readRegistryInt("BrowserResultsListSortDirection", -1, stored, 0));
    EXPECT_EQ(stored, 2);
}

TEST_F(BrowserResultsListTest, LayoutsAndTheSortSurviveARestart)
{
    std::string defaults0;
    std::string defaults1;
    {
        auto list = MakeList();
        // No stored settings: Name and Bank, then Name and Comment.
        EXPECT_EQ(list->getVisibleColumns(), (std::vector<int32_t>{BRWS::kColumnName, BRWS::kColumnBank}));
        list->SelectLayoutSet(1);
        EXPECT_EQ(list->getVisibleColumns(), (std::vector<int32_t>{BRWS::kColumnName, BRWS::kColumnComment}));
        defaults1 = list->GetLayoutText(1);
        // Back to set 0, so that the changes below touch that set and set 1 can be compared with
        // its defaults afterwards.
        list->SelectLayoutSet(0);
        defaults0 = list->GetLayoutText(0);
        ASSERT_TRUE(list->setColumnShown(BRWS::kColumnPath, true));
        // Sort columns are view positions, so Path must already be shown to have one.
        list->setSortColumn(list->viewColumnFromData(BRWS::kColumnPath), 0);
        list->SaveSettings();
    }
    RestartSettings();
    auto again = MakeList();
    EXPECT_EQ(again->getVisibleColumns(),
              (std::vector<int32_t>{BRWS::kColumnName, BRWS::kColumnBank, BRWS::kColumnPath}));
    // Guards against a load that quietly falls back to the defaults.
    EXPECT_NE(again->GetLayoutText(0), defaults0);
    EXPECT_EQ(again->GetLayoutText(1), defaults1);
    ASSERT_EQ(again->getSortKeys().size(), 1u);
    // The stored sort is found again by its column id, whatever place that column has in the view.
    EXPECT_EQ(again->dataColumnFromView(again->getSortKeys()[0].column), BRWS::kColumnPath);
    EXPECT_EQ(again->getSortKeys()[0].direction, 0);
    EXPECT_EQ(again->GetSortMarker(again->getSortKeys()[0].column), 1);
}

TEST_F(BrowserResultsListTest, StoredLayoutsItCannotTakeGiveTheDefaults)
{
    std::string defaults;
    {
        auto list = MakeList();
        // Taken while nothing is stored, so this is the text a rejected layout has to lead back
        // to.
        defaults = list->GetLayoutText(0);
    }
    // Each text fails in its own way: a column id that does not exist (42), a count of 1000 with a
    // single pair behind it, another version tag, and words where the count belongs.
    const std::string stored[] = {
        "Version_005 9 42 150 1 -128 2 -128 3 128 4 -400 5 -135 6 -135 7 -50 8 -40 ",
        "Version_005 1000 0 150 ",
        "Version_004 2 0 150 4 300 ",
        "Version_005 two columns",
    };
    for (const std::string& text : stored) {
        ASSERT_TRUE(OV::GP::writeRegistryString("BrowserResultsListOrder", text, 0));
        auto list = MakeList();
        EXPECT_EQ(list->GetLayoutText(0), defaults) << text;
    }
    // A sort column that is not shown, or a direction beyond 2, is not taken.
    ASSERT_TRUE(OV::GP::writeRegistryString("BrowserResultsListOrder", "Version_005 " + defaults, 0));
    // Column 5 is not in the default layout; column 0 is, but its direction 3 is out of range.
    for (const auto& [column, direction] : std::vector<std::pair<int32_t, int32_t>>{{5, 0}, {0, 3}}) {
        ASSERT_TRUE(OV::GP::writeRegistryInt("BrowserResultsListSortCol", column, 0));
        ASSERT_TRUE(OV::GP::writeRegistryInt("BrowserResultsListSortDirection", direction, 0));
        EXPECT_TRUE(MakeList()->getSortKeys().empty()) << column << " " << direction;
    }
}


// Attached, the Name column takes what the others leave; a user's resize of
// another column stops that, and Name dragged back to exactly its fitting
// width follows the list again.
TEST_F(BrowserResultsListTest, TheNameColumnFitsTheWidthUntilTheUserSizesAColumn)
{
    // Declared before the list and so destroyed after it.
    control_test::RecordingParent parent;
    auto list = MakeList();
    list->attach(&parent);
    const int32_t name = list->viewColumnFromData(BRWS::kColumnName);
    const int32_t bank = list->viewColumnFromData(BRWS::kColumnBank);
    ASSERT_GE(bank, 0);
    // Holds for the default layout of two columns, with one spacing between them.
    const auto fills = [&] {
        return list->getColumnWidth(name) + list->getColumnWidth(bank) + list->getColumnSpacing() ==
               list->getView().width();
    };
    list->updateLayout();
    EXPECT_FALSE(list->IsUserSized());
    EXPECT_TRUE(fills());
    list->setRect({0, 0, 800, 200});
    list->updateLayout();
    EXPECT_TRUE(fills()) << "a wider list widens Name";

    // Any width other than the present one will do; the change is what marks the list as sized by
    // the user.
    list->setColumnWidth(bank, list->getColumnWidth(bank) + 40);
    EXPECT_TRUE(list->IsUserSized());
    const int32_t kept = list->getColumnWidth(name);
    list->setRect({0, 0, 700, 200});
    list->updateLayout();
    EXPECT_EQ(list->getColumnWidth(name), kept) << "sized by the user, Name keeps its width";

    // The fitting width is worked out for the present 700 pixels. Setting exactly that value is
    // what hands Name back to the automatic fit.
    list->setColumnWidth(name, list->ComputeFitWidth());
    EXPECT_FALSE(list->IsUserSized());
    // A further resize shows that Name really follows again and does not just happen to fit at
    // 700.
    list->setRect({0, 0, 650, 200});
    list->updateLayout();
    EXPECT_TRUE(fills());
    list->detach();
}

} // namespace
} // namespace browser_results_list_test
