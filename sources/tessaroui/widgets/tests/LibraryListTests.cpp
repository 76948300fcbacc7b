// The library list over a real content folder: what it lists in each mode,
// its up row and icons, the right button, and the selected paths; the list
// helpers of the cell lists.

#include "tessaroui/widgets/FileList.h"
#include "tessaroui/widgets/LibraryList.h"
#include "tessaroui/widgets/List2ControlEx.h"
#include "vux/core/src/lists/ListEvents.h"
#include "testing/TempFolder.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/controls/tests/RecordingParent.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace library_list_test {
namespace {

namespace fs = std::filesystem;

// Keeps the code of every notice, but a path only for the library list's own range of codes. The
// two vectors can therefore differ in length, and an index into one does not fit the other.
class NoticeLog : public OV::VUX::ControlListener {
public:
    bool onControlEvent(int32_t, int32_t code, void* data) override
    {
        codes.push_back(code);
        // The range check guards the cast: only for these codes is data read as a
        // LibraryListEventInfo, so a code outside the range must not reach it.
        if (code >= LibraryListNotice::kFolderShown && code <= LibraryListNotice::kFolderChanged)
            paths.push_back(static_cast<const LibraryListEventInfo*>(data)->path.ToFileSystemPath());
        return true;
    }
    std::vector<int32_t> codes;
    std::vector<fs::path> paths;
};

// Rows 10 high and 2 apart (no font), header hidden.
class TestLibraryList : public LibraryList {
public:
    // Sets the rectangle and flags directly in the inherited fields and then attaches. The log is
    // added last, so it does not hear notices sent while the list is being set up.
    explicit TestLibraryList(control_test::RecordingParent* parent)
    {
        rect_ = {0, 0, 200, 200};
        enabled_ = true;
        visible_ = true;
        attach(parent);
        setColumn(0, "", 180);
        addListener(&log);
    }
    // Sends a mouse event to the middle of a row and returns whether the list handled it. Rows
    // start 12 apart: row 1 covers 12 to 22 below the top of the view and is hit at 17. Scrolling
    // is not taken into account, so the row counts from the top only while the list is unscrolled.
    bool Mouse(int32_t row, int32_t button, int32_t click)
    {
        OV::UIA::MouseButtonRecord record{getView().left + 20, getView().top + row * 12 + 5, 0, button, click};
        return handleEvent(OV::UIA::WindowEvent::kMouseButton, &record, 0);
    }
    // Returns the first column of all rows from top to bottom. Inside a folder the up row is
    // included as row 0.
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> out;
        for (int32_t row = 0; row < getRowCount(); ++row) out.push_back(getCellText(row, 0));
        return out;
    }
    // The row value is the icon number, given in the same order as Texts so that the two can be
    // compared row by row.
    std::vector<int32_t> Icons() const
    {
        std::vector<int32_t> out;
        for (int32_t row = 0; row < getRowCount(); ++row) out.push_back(getRowValue(row));
        return out;
    }
    NoticeLog log;
};

// Creates missing parent folders first, since opening a stream does not create them. Every file
// gets the same one-letter content, so the files differ only in name and place.
void Touch(const fs::path& path)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
}

class LibraryListTest : public testing::Test {
protected:
    void SetUp() override
    {
        OV::GP::initRegionNodeAllocator();
        const fs::path root = folder.path();
        // Each name stands for a case: Pads mixes an instrument with a text file, Empty has no
        // instrument, Bank.QZB has its extension in capitals, .hidden.qzi must not be listed, and
        // Samples is outside both the Instruments and the Multis folder.
        for (const char* name : {"Instruments/Piano.qzi", "Instruments/Pads/Warm.qzi", "Instruments/Pads/notes.txt",
                                 "Instruments/Empty/readme.txt", "Instruments/Bank.QZB", "Instruments/.hidden.qzi",
                                 "Multis/Set.qzm", "Samples/a.wav"})
            Touch(root / name);
    }
    BPath Root() const { return BPath::FromFileSystemPath(folder.path(), true); }
    testing_support::TempFolder folder;
    control_test::RecordingParent form;
};

TEST_F(LibraryListTest, EachModeListsItsFoldersThenInstrumentsBanksAndMultis)
{
    TestLibraryList list(&form);
    // The id is not 0, so folders are filtered: Empty is missing from the instruments and Samples
    // from the browse list.
    ASSERT_EQ(list.SetLibraryRoot(Root(), 0x123, 0), 0);
    EXPECT_TRUE(list.HasInstrumentsFolder());
    EXPECT_TRUE(list.HasMultisFolder());
    const struct {
        int32_t mode;
        std::vector<std::string> texts;
        std::vector<int32_t> icons;
    } cases[] = {
        // A folder without an instrument is left out for a library with an id.
        {LibraryList::kInstruments, {"Pads", "Bank.QZB", "Piano.qzi"}, {0, 3, 3}},
        {LibraryList::kMultis, {"Set.qzm"}, {4}},
        {LibraryList::kBrowse, {"Instruments", "Multis"}, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        // The mode is set first and Refresh then fills the rows for it. The same list goes through
        // all modes, so rows left from the mode before would fail the comparison.
        list.SetMode(c.mode);
        ASSERT_EQ(list.Refresh(), 0);
        // Each mode opens at its own top, so there is no up row and the first row is already
        // content.
        EXPECT_FALSE(list.CanGoUp());
        EXPECT_EQ(list.Texts(), c.texts);
        EXPECT_EQ(list.Icons(), c.icons);
    }
    // Without an id every folder shows.
    ASSERT_EQ(list.SetLibraryRoot(Root(), 0, 0), 0);
    list.SetMode(LibraryList::kBrowse);
    ASSERT_EQ(list.Refresh(), 0);
    EXPECT_EQ(list.Texts(), (std::vector<std::string>{"Instruments", "Multis", "Samples"}));
    // An empty path and a folder that does not exist are both refused with -1.
    EXPECT_EQ(list.SetLibraryRoot(BPath(), 0, 0), -1);
    EXPECT_EQ(list.SetLibraryRoot(BPath::FromFileSystemPath(folder.path() / "missing", true), 0, 0), -1);
}

TEST_F(LibraryListTest, DoubleClicksEnterAndLeaveFoldersAndTheRightButtonAsksForTheMenu)
{
    TestLibraryList list(&form);
    ASSERT_EQ(list.SetLibraryRoot(Root(), 0x123, 0), 0);
    ASSERT_EQ(list.Refresh(), 0);
    // Row 0 is Pads: a double click enters it, the up row comes first.
    list.Mouse(0, OV::UIA::kLeftButton, OV::UIA::kButtonDown);
    list.Mouse(0, OV::UIA::kLeftButton, OV::UIA::kButtonUp);
    // Drops the notices of the single click, leaving only those of the double click to compare.
    list.log.codes.clear();
    list.Mouse(0, OV::UIA::kLeftButton, OV::UIA::kDoubleClick);
    EXPECT_EQ(list.Texts(), (std::vector<std::string>{"Pads\\..", "Warm.qzi"}));
    EXPECT_EQ(list.Icons(), (std::vector<int32_t>{LibraryList::kUpIcon, LibraryList::kInstrumentIcon}));
    EXPECT_TRUE(list.CanGoUp());
    const std::vector<int32_t> entered{LibraryListNotice::kFolderChanged, LibraryListNotice::kFolderShown};
    std::vector<int32_t> own;
    // Codes below kFolderShown are skipped, so only the library list's own notices are compared.
    // The change of folder has to be told before the folder is shown.
    for (const int32_t code : list.log.codes)
        if (code >= LibraryListNotice::kFolderShown) own.push_back(code);
    EXPECT_EQ(own, entered);
    EXPECT_EQ(list.log.paths.front(), BPath::FromFileSystemPath(folder.path() / "Instruments" / "Pads", true).ToFileSystemPath());

    // Without its icon strip (no picture manager here) highlighting changes no frame.
    list.HighlightRow(0, true);
    EXPECT_EQ(list.getRowValue(0), LibraryList::kUpIcon);

    // A double click on a file asks for it to be loaded.
    list.log.codes.clear();
    list.log.paths.clear();
    // The up row now takes row 0, which moves Warm.qzi to row 1.
    list.Mouse(1, OV::UIA::kLeftButton, OV::UIA::kButtonDown);
    list.Mouse(1, OV::UIA::kLeftButton, OV::UIA::kButtonUp);
    list.Mouse(1, OV::UIA::kLeftButton, OV::UIA::kDoubleClick);
    // Exactly one path means that the press and release before the double click sent no notice
    // with a path.
    ASSERT_EQ(list.log.paths.size(), 1u);
    EXPECT_EQ(list.log.paths.front(), folder.path() / "Instruments" / "Pads" / "Warm.qzi");
    std::vector<BPath> selected;
    ASSERT_TRUE(list.GetSelectedPaths(selected));
    EXPECT_EQ(selected.front().ToFileSystemPath(), folder.path() / "Instruments" / "Pads" / "Warm.qzi");

    // The right button selects the row under it; its release asks for the menu.
    list.log.codes.clear();
    // Row 1 is still selected from the double click, so the press has to move the selection and
    // not add to it.
    list.Mouse(0, OV::UIA::kRightButton, OV::UIA::kButtonDown);
    EXPECT_TRUE(list.isRowSelected(0));
    EXPECT_FALSE(list.isRowSelected(1));
    list.Mouse(0, OV::UIA::kRightButton, OV::UIA::kButtonUp);
    EXPECT_EQ(list.log.codes.back(), LibraryListNotice::kContextMenu);

    // The up row leaves the folder again; not above the instruments folder.
    list.Mouse(0, OV::UIA::kLeftButton, OV::UIA::kDoubleClick);
    EXPECT_EQ(list.Texts(), (std::vector<std::string>{"Pads", "Bank.QZB", "Piano.qzi"}));
    // Multis exists but lies outside the instruments folder. The next path begins inside it and
    // climbs with its two steps to above the library root. Both are refused, while the sub folder
    // Pads is accepted.
    EXPECT_FALSE(list.SetCurrentFolder(LibraryList::kInstruments, "Multis"));
    EXPECT_FALSE(list.SetCurrentFolder(LibraryList::kInstruments, "Instruments/../.."));
    EXPECT_TRUE(list.SetCurrentFolder(LibraryList::kInstruments, "Instruments/Pads"));
}

TEST(ListHelpers, CellAtPointAnswersOnlyForCellsAndRevealRowScrollsJustEnough)
{
    OV::GP::initRegionNodeAllocator();
    control_test::RecordingParent form;
    FileList list;
    list.setRect({0, 0, 200, 100});
    list.attach(&form);
    list.setColumnCount(2);
    list.setColumn(0, "A", 60);
    list.setColumn(1, "B", 60);
    // Thirty rows do not fit into a height of 100, so there is something to scroll. addRow gives
    // the index that setCellText needs.
    for (int32_t i = 0; i < 30; ++i) list.setCellText(list.addRow(), 0, std::to_string(i));
    // The layout is brought up to date before the view and the header height are read, as all test
    // points are worked out from them.
    list.updateLayout();
    const OV::GP::Rect view = list.getView();
    const int32_t rowsTop = view.top + list.getHeaderHeight();
    // Both start at -1, so a hit has to write them.
    int32_t column = -1;
    int32_t row = -1;
    EXPECT_TRUE(CellAtPoint(list, {view.left + 5, rowsTop + 2}, column, row));
    EXPECT_EQ(column, 0);
    EXPECT_EQ(row, 0);
    EXPECT_FALSE(CellAtPoint(list, {view.left + 5, view.top + 1}, column, row)) << "header";
    // The hit before left 0 here, so a miss must set the row back to -1 and not leave the old
    // answer.
    EXPECT_EQ(row, -1);
    // The two columns take 120 of the list's 200 pixels, so a point near the right edge is level
    // with a row but in no cell.
    EXPECT_FALSE(CellAtPoint(list, {view.right - 2, rowsTop + 2}, column, row)) << "past the last column";
    EXPECT_FALSE(CellAtPoint(list, {view.left + 5, view.bottom + 5}, column, row)) << "below the view";

    RevealRow(list, 29);
    // The offset is negative when scrolled down, and 0 is the top.
    const int32_t scrolled = list.getScrollOffset().y;
    EXPECT_LT(scrolled, 0);
    // With the last row in view the one above it is visible too, so the offset must stay as it is.
    RevealRow(list, 28);
    EXPECT_EQ(list.getScrollOffset().y, scrolled) << "a shown row moves nothing";
    RevealRow(list, 0);
    EXPECT_EQ(list.getScrollOffset().y, 0);
    list.detach();
}


// The program's own list: several rows at once, no keyboard focus, each
// invalidation told first as 100201 with row -1; without an inner form there
// is no editor to focus.
TEST(ListHelpers, TheExtendedListTellsEachInvalidationAndItsEditorTakesTheFocusFlag)
{
    OV::GP::initRegionNodeAllocator();
    control_test::RecordingParent form;
    List2ControlEx list;
    list.setRect({0, 0, 200, 100});
    list.attach(&form);
    EXPECT_TRUE(list.isMultipleSelection());
    EXPECT_FALSE(list.canFocus());
    // Records the row of the kEditorPlaced notices only, and checks data for null before reading
    // it.
    struct Heard : OV::VUX::ControlListener {
        bool onControlEvent(int32_t, int32_t code, void* data) override
        {
            if (code == OV::VUX::ListNotice::kEditorPlaced && data != nullptr)
                rows.push_back(static_cast<const OV::VUX::ListEventInfo*>(data)->row);
            return false;
        }
        std::vector<int32_t> rows;
    } heard;
    list.addListener(&heard);
    list.invalidate(OV::VUX::Control::kAllDirty);
    // One invalidation gives exactly one notice, and its row of -1 names no row.
    EXPECT_EQ(heard.rows, std::vector<int32_t>{-1});
    EXPECT_EQ(list.getTextEditor(), nullptr);
    // With no editor there is nothing to focus; the call only has to cope with that.
    SetTextEditorFocused(list, true);
    // The listener is declared after the list and so is destroyed before it. Removing it here
    // keeps the list from holding a pointer to an object that is gone.
    list.removeListener(&heard);
    list.detach();
}

} // namespace
} // namespace library_list_test
