/*
 * Drives in-place cell editing of a list on a real form, from opening an editor by key or click to
 * the text or value landing in the cell. The fixture builds a list of 4 rows and 3 columns and
 * feeds it key, text, mouse and wheel records through handleEvent, while a listener notes the
 * notices, the editor control and the event that ended the edit. Typed text goes to the list as
 * well and reaches the open editor from there. Tests clear the log just before the step they
 * check, so an expected sequence holds what that step caused and nothing from the set-up.
 */
#include "../../forms/tests/FormTestParts.h"

#include "uia/KeyCodes.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/controls/ValueEditControl.h"
#include "vux/core/src/lists/ListControl2.h"
#include "vux/core/src/lists/ListTextEditControl.h"
#include "vux/resource/tests/StockResources.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace list_edit_test {

namespace UIA = OV::UIA;
namespace VUX = OV::VUX;
namespace Notice = OV::VUX::ListNotice;

class EditLog : public VUX::ControlListener {
public:
    bool onControlEvent(int32_t, int32_t code, void* data) override
    {
        // The cast comes before the code is known, but info is not dereferenced until focus
        // notices have been turned away, so their data is never read as a ListEventInfo.
        const auto* info = static_cast<const VUX::ListEventInfo*>(data);
        // The list's own focus notices are not the list's news.
        if (code == VUX::ControlNotice::kFocus) return false;
        heard.push_back({code, info->row, info->column});
        // For this notice the info's data is the editor control, or null when the column opens an
        // edit without one.
        if (code == Notice::kEditorPlaced) editor = static_cast<VUX::Control*>(info->data);
        // This notice also follows an edit that was committed, so it marks the end of an edit and
        // not the loss of its text. The info's code is then the ending event, or 0 if no event
        // ended it.
        if (code == Notice::kEditCancelled) endedBy = info->code;
        return false;
    }
    // Each entry is {code, row, column}, in order of arrival.
    std::vector<std::vector<int32_t>> heard;
    // The event code that ended the last edit.
    int32_t endedBy = -1;
    VUX::Control* editor = nullptr;
};

// A list of names (text edits), levels (value edits) and flags (kind 5) on a
// real form, so that its editors live in its inner form.
struct EditFixture : ::testing::Test {
    void SetUp() override
    {
        OV::GP::initRegionNodeAllocator();
        form.setOwner(&container);
        form.setResourceManager(&resources);
        form.setSize({300, 200});
        form.initialize();
        // The form holds the list from addControl on and deletes it in TearDown, so the fixture
        // must not delete this pointer itself.
        list = new VUX::ListControl2();
        list->setRect({10, 10, 290, 190});
        list->setId(7);
        form.addControl(list);
        list->setColumnCount(3);
        list->setColumnKind(0, 2);
        list->setColumnKind(1, 3);
        list->setColumnKind(2, 5);
        list->setRowCount(4, false);
        for (int32_t row = 0; row < 4; ++row) {
            list->setCellText(row, 0, "name " + std::to_string(row));
            list->getRow(row)->cells[1].setInt(row * 10);
        }
        // Added after the cells are filled, so filling them leaves nothing in the log. The focus
        // notice that the next line may cause is dropped by EditLog.
        list->addListener(&log);
        list->setFocused(true);
    }
    // Runs before the members are destroyed, so the list goes while its listener, the resources
    // and the container still exist.
    void TearDown() override { form.deleteAllControls(); }

    // The middle of the cell in the coordinates that mouse records use. These are not the content
    // coordinates of getCellRect, in which the editor is placed.
    OV::GP::Point cellPoint(int32_t row, int32_t column) const
    {
        const OV::GP::Rect cell = list->getCellScreenRect(row, column);
        return {(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2};
    }
    bool mouse(OV::GP::Point at, int32_t click)
    {
        UIA::MouseButtonRecord record{at.x, at.y, 0, UIA::kLeftButton, click};
        return list->handleEvent(UIA::WindowEvent::kMouseButton, &record, 0);
    }
    bool key(uint32_t code)
    {
        UIA::KeyRecord record{code, -1, 1};
        return list->handleEvent(UIA::WindowEvent::kKeyDown, &record, 0);
    }
    // Taken by value, so that data() gives a writable, null-terminated buffer that lives until
    // handleEvent returns.
    void typeText(std::string text) { list->handleEvent(UIA::WindowEvent::kTextInput, text.data(), 0); }

    VUX::TESTS::StockResources resources;
    form_test::TestContainer container;
    VUX::Form form;
    VUX::ListControl2* list = nullptr;
    EditLog log;
};

TEST_F(EditFixture, F2OpensTheTextEditorOverTheCellAndEnterWritesTheTextBack)
{
    list->selectCell(1, 0, false, false, false);
    log.heard.clear();
    ASSERT_TRUE(key(UIA::kKeyFunction | 2));
    EXPECT_EQ(log.heard, (std::vector<std::vector<int32_t>>{{Notice::kEditRequested, 1, 0}, {Notice::kEditorPlaced, 1, 0}}));
    VUX::ListTextEditControl* editor = list->getTextEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(log.editor, editor);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->getRect(), list->getCellRect(1, 0)) << "in the content's coordinates";
    EXPECT_EQ(editor->text(), "name 1");
    EXPECT_NE(editor->state(), 0) << "editing at once";

    log.heard.clear();
    // The cell ends up as "X" and not "name 1X": the first typed text replaces what the editor
    // opened with.
    typeText("X");
    key(UIA::kKeyEnter);
    EXPECT_FALSE(list->isEditing());
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(list->getRow(1)->cells[0].getText(), "X");
    EXPECT_EQ(list->getRow(1)->cells[0].kind, 2);
    // The change is reported before the end of the edit, and a commit sends both.
    EXPECT_EQ(log.heard, (std::vector<std::vector<int32_t>>{{VUX::ControlNotice::kValueChanged, 1, 0},
                                                             {Notice::kEditCancelled, 1, 0}}));
}

TEST_F(EditFixture, EscapeAndLosingTheFocusEndTheEdit)
{
    list->selectCell(2, 0, false, false, false);
    key(UIA::kKeyEnter);
    ASSERT_TRUE(list->isEditing());
    typeText("lost");
    key(UIA::kKeyEsc);
    EXPECT_FALSE(list->isEditing());
    EXPECT_EQ(log.endedBy, UIA::WindowEvent::kKeyDown);
    EXPECT_TRUE(list->isFocused()) << "the list has the keys again";
    EXPECT_EQ(list->getFocusRow(), 2);
    // Cleared after Escape, so that its end notice does not precede the two opening notices
    // expected below.
    log.heard.clear();
    EXPECT_EQ(list->getRow(2)->cells[0].getText(), "name 2") << "Escape keeps the cell";

    key(UIA::kKeyEnter);
    ASSERT_TRUE(list->isEditing());
    EXPECT_EQ(log.heard, (std::vector<std::vector<int32_t>>{{Notice::kEditRequested, 2, 0}, {Notice::kEditorPlaced, 2, 0}}));
    typeText("kept");
    // Escape left kKeyDown here. With -1 in its place, the 0 expected below can only come from the
    // new end notice.
    log.endedBy = -1;
    list->getTextEditor()->setFocused(false);
    EXPECT_FALSE(list->isEditing());
    EXPECT_EQ(log.endedBy, 0) << "the focus moved: no event ended it";
    EXPECT_EQ(list->getRow(2)->cells[0].getText(), "kept") << "leaving the editor commits";
}

TEST_F(EditFixture, TheValueEditorTakesTheCellsTypeAndRangeAndWritesTheValueBack)
{
    // The type is given to this one cell, and the editor takes its range from it: kMidiChannel
    // gives 1 to 16, whatever the other cells of the column hold.
    list->getRow(3)->cells[1].setInt(30, VUX::AlphaNumericalValue::kMidiChannel);
    list->selectCell(3, 1, false, false, false);
    ASSERT_TRUE(key(UIA::kKeyFunction | 2));
    VUX::ValueEditControl* editor = list->getValueEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(log.editor, editor);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->valueType(), VUX::AlphaNumericalValue::kMidiChannel);
    EXPECT_EQ(editor->minimum().toInt(), 1);
    EXPECT_EQ(editor->maximum().toInt(), 16);
    EXPECT_FALSE(list->getTextEditor()->isVisible());

    // The test plays the editor's part: it builds the notice for a changed value and hands it to
    // the list under the value editor's id, so no typing in the editor is involved.
    VUX::ValueEditNoticeRecord changed;
    changed.value = VUX::AlphaNumericalValue::fromTyped(9, VUX::AlphaNumericalValue::kMidiChannel);
    static_cast<VUX::ControlListener*>(list)->onControlEvent(VUX::ListControl2::kValueEditorId,
                                                             VUX::ControlNotice::kValueChanged, &changed);
    EXPECT_EQ(list->getRow(3)->cells[1].toInt(), 9);
    EXPECT_EQ(list->getRow(3)->cells[1].kind, 3);
}

TEST_F(EditFixture, AColumnOfKind5OpensTheEditWithoutAnEditor)
{
    // Forty rows do not fit the list's 180 pixels, so the wheel would have something to scroll.
    // With the four rows of SetUp an offset of 0 would prove nothing.
    list->setRowCount(40, true);
    list->selectCell(0, 2, false, false, false);
    log.heard.clear();
    ASSERT_TRUE(key(UIA::kKeyFunction | 2));
    EXPECT_TRUE(list->isEditing());
    EXPECT_EQ(log.heard, (std::vector<std::vector<int32_t>>{{Notice::kEditRequested, 0, 2}, {Notice::kEditorPlaced, 0, 2}}));
    EXPECT_EQ(log.editor, nullptr);
    EXPECT_FALSE(list->getTextEditor()->isVisible());
    EXPECT_FALSE(list->getValueEditor()->isVisible());

    // The wheel leaves the rows where the edit is.
    const OV::GP::Point at = cellPoint(0, 0);
    UIA::WheelRecord wheel{at.x, at.y, 0, -120, 1};
    EXPECT_TRUE(list->handleEvent(UIA::WindowEvent::kMouseWheel, &wheel, 0));
    EXPECT_EQ(list->getScrollOffset().y, 0);
}

TEST_F(EditFixture, AClickOnTheSelectedRowsCellOpensItsEditorUnderThePointer)
{
    mouse(cellPoint(1, 0), UIA::kButtonDown);
    mouse(cellPoint(1, 0), UIA::kButtonUp);
    EXPECT_FALSE(list->isEditing()) << "the first click selects";
    // The row is selected by now, so the press alone opens the editor. The release that follows
    // lands on the editor and must not end the edit.
    mouse(cellPoint(1, 0), UIA::kButtonDown);
    ASSERT_TRUE(list->isEditing());
    EXPECT_TRUE(list->getTextEditor()->isVisible());
    mouse(cellPoint(1, 0), UIA::kButtonUp);
    EXPECT_TRUE(list->isEditing());
    // Clicks in the editor stay there: the edit neither ends nor starts again.
    log.heard.clear();
    mouse(cellPoint(1, 0), UIA::kButtonDown);
    mouse(cellPoint(1, 0), UIA::kButtonUp);
    EXPECT_TRUE(list->isEditing());
    EXPECT_EQ(log.heard, (std::vector<std::vector<int32_t>>{})) << "the editor's press is not the list's";
    EXPECT_TRUE(list->getTextEditor()->isFocused());
    // Leaving the editor ends the edit, however it was opened.
    list->getTextEditor()->setFocused(false);
    EXPECT_FALSE(list->isEditing());
    // The row stayed selected when the edit ended, so a single press opens the editor again.
    mouse(cellPoint(1, 0), UIA::kButtonDown);
    ASSERT_TRUE(list->isEditing());
    // A click on another row ends the edit.
    mouse(cellPoint(3, 0), UIA::kButtonDown);
    EXPECT_FALSE(list->isEditing());
}

} // namespace list_edit_test
