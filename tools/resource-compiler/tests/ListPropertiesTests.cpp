/*
 * Compiles one list control line, loads the resulting form and compares the list's getters with
 * the values written in the line. Both the accepted line and the refused ones go through the same
 * helper, which gives back a form or an error text.
 */
#include "ResourceSource.h"

#include "gp/IStorage.h"
#include "gp/MemoryStream.h"
#include "vux/core/src/ControlFactory.h"
#include "vux/core/src/forms/Form.h"
#include "vux/core/src/lists/ListControl2.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

class ListProperties : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(OV::VUX::initToolkit()); }
    void TearDown() override { OV::VUX::exitToolkit(); }

    // The line compiled into a form, read back to its last byte as the program reads it.
    std::unique_ptr<OV::VUX::Form> formWith(const std::string& control, std::string& error)
    {
        const auto result = OV::RESC::compileResourceSource("form 9\ncontrol " + control + "\n", "l.txt");
        error = result.error;
        // A null form with an empty error therefore means that the loading failed, not the
        // compiling.
        if (!error.empty()) return nullptr;
        OV::GP::MemoryStream stream;
        if (!stream.openConstBuffer(result.resources[0].bytes.data(), result.resources[0].bytes.size()))
            return nullptr;
        auto form = std::make_unique<OV::VUX::Form>();
        // Bytes left over mean that the compiler wrote more than the loader reads, which counts as
        // a failure even if load succeeds.
        if (!form->load(stream) || stream.storage()->remaining() != 0) return nullptr;
        return form;
    }
};

TEST_F(ListProperties, EveryFieldOfTheCellListRecordReachesTheLoadedList)
{
    std::string error;
    const auto form = formWith(
        "List2 1 rect 0 0 200 100 layer 3 anchors 0 headerFont 3 headerInsets 2 2 1 1 headerColour 0xFF303040 "
        "headerVisible 0 cellFont 4 cellSelectedFont 5 cellDisabledFont 6 cellHorizontalAlignment 1 "
        "cellInsets 3 3 2 2 cellColour 0xFFE0E0E0 selectedColour 0xFF2050A0 disabledColour 0xFF606060 "
        "selectedOnTop 1 disabledOnTop 1 backgroundColour 0xFF101010 gridColour 0xFF112233 selectionMode 2 "
        "columnWidth 90 columnSpacing 4 rowSpacing 3 sortable 0 rowIcons 11 12 rowIconSpacing 2 hint \"Devices\"",
        error);
    ASSERT_EQ(error, "");
    ASSERT_NE(form, nullptr);
    auto& list = dynamic_cast<OV::VUX::ListControl2&>(*form->findControl(1));
    EXPECT_EQ(list.getHeaderItem().fontId(), 3u);
    // Insets are written left, right, top, bottom: 2 2 1 1 gives a left inset of 2.
    EXPECT_EQ(list.getHeaderItem().insetLeft(), 2);
    EXPECT_EQ(list.getHeaderItem().colour(), 0xFF303040u);
    EXPECT_FALSE(list.isHeaderVisible());
    const auto& cells = list.getCellItem(0);
    EXPECT_EQ(cells.fontId(), 4u);
    EXPECT_EQ(cells.highlightFontId(), 5u);
    EXPECT_EQ(cells.disabledFontId(), 6u);
    EXPECT_EQ(cells.horizontalAlignment(), 1);
    // The same order turns 3 3 2 2 into a top inset of 2.
    EXPECT_EQ(cells.insetTop(), 2);
    EXPECT_EQ(cells.colour(), 0xFFE0E0E0u);
    EXPECT_EQ(cells.highlightColour(), 0xFF2050A0u);
    EXPECT_EQ(cells.disabledColour(), 0xFF606060u);
    EXPECT_TRUE(cells.highlightOnTop());
    EXPECT_TRUE(cells.disabledOnTop());
    EXPECT_EQ(list.getBackground().colour(), 0xFF101010u);
    EXPECT_EQ(list.getGridColor(), 0xFF112233u);
    EXPECT_EQ(list.getSelectionMode(), 2);
    EXPECT_EQ(list.getDefaultColumnWidth(), 90);
    EXPECT_EQ(list.getColumnSpacing(), 4);
    EXPECT_EQ(list.getRowSpacing(), 3);
    EXPECT_FALSE(list.isSortable(0));
    EXPECT_EQ(list.getRowIconPictureIdA(), 11u);
    EXPECT_EQ(list.getRowIconPictureIdB(), 12u);
    EXPECT_EQ(list.getRowIconSpacing(), 2);
    EXPECT_EQ(list.getHint(), "Devices");

    // A value past its range, a pair with its second number missing and a name no reader knows.
    for (const char* bad : {"selectionMode 3", "rowIcons 1", "cellFlavour 1"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(formWith(std::string("List2 1 rect 0 0 5 5 layer 3 anchors 0 ") + bad, error), nullptr);
        // Only the place is compared here, not the wording that follows it.
        EXPECT_NE(error.find("l.txt:2: "), std::string::npos) << error;
    }
}

} // namespace
