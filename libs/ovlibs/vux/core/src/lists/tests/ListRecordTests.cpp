/*
 * Checks the binary record of a list control: version 12 loads and is written back byte for byte,
 * versions 9 to 11 load with their older tail, and other versions or data cut short make the load
 * fail. The builder functions append fields in stream order, and the tests join them into whole
 * records or change single bytes at offsets worked out from the builders' sizes. A change to the
 * order or width of a field therefore has to be made in the builder and the reader together.
 */
#include "gp/Region.h"
#include "vux/core/src/lists/ListControl2.h"
#include "vux/core/src/tests/RecordBytes.h"

#include <gtest/gtest.h>

namespace list_record_test {

using namespace record_bytes;
using OV::VUX::ListControl2;
using OV::VUX::DETAIL::PanelItem;
using OV::VUX::DETAIL::SelectableTextPanelItem;

// Adds no behaviour, so loading and saving are those of ListControl2. It only makes inherited
// members public for the checks.
class RecordList : public ListControl2 {
public:
    using ListControl2::cellItem;
    using ListControl2::columnSpacing;
    using ListControl2::defaultColumnWidth;
    using ListControl2::defaultRowHeight;
    using ListControl2::headerItem;
    using ListControl2::headerVisible;
    using ListControl2::rowSpacing;
    using ListControl2::selectionMode;
    using ListControl2::sortable;
};

Bytes listPane()
{
    Bytes b;
    b.u32(1);
    // The nine parts get the colours 0xFF404040 to 0xFF404048. As no two are alike, parts that
    // were swapped on loading or saving would show in the byte comparison.
    for (uint32_t part = 0; part < 9; ++part) b.add(panel1(1, 0xFF404040 + part, 0));
    b.i32(9).i32(3).i32(2).i32(2);
    b.i32(3).i32(3).i32(3).i32(3);
    b.i32(1).i32(1).i32(1).i32(1);
    b.i32(0).i32(0).i32(0).i32(0);
    b.u32(0).u32(1).u32(1).u32(1);
    return b;
}

Bytes header() { return textPanel2(panel1(1, 0xFF303040, 0), text2(7, 1, 1, ""), 2, 2, 1, 1); }
// The last four numbers are insets that differ from the header's. The 3 is read back as insetLeft,
// and the two 2s enter the row height of 8 + 2 + 2.
Bytes cells() { return textPanel2(panel1(1, 0xFFE0E0E0, 0), text2(8, 0, 1, ""), 3, 3, 2, 2); }

// The cell item's own part after its text panel.
Bytes selectable1(uint32_t selectedFont, uint32_t disabledFont, uint32_t selected, uint32_t disabled, uint8_t selectedOnTop,
                  uint8_t disabledOnTop)
{
    return Bytes().u32(1).ref(selectedFont).ref(disabledFont).u32(selected).u32(disabled).u8(selectedOnTop).u8(
        disabledOnTop);
}

Bytes list12()
{
    Bytes b = control7(10, 20, 210, 120, 0, 5, 3, "Devices");
    b.u32(12).add(header()).u8(1);
    b.add(cells()).add(selectable1(9, 10, 0xFF2050A0, 0xFF606060, 1, 0));
    // The byte 0xA5 is neither 0 nor 1, and the byte comparison demands that it comes back
    // unchanged, so it must not be reduced to a flag on the way.
    b.u8(0xA5).u32(0xFF112233).add(panel1(1, 0xFF101010, 0));
    // Read back by the getters as selection mode 2, column width 90, column spacing 4, not
    // sortable, then row spacing 3, icon pictures 11 and 12 and icon spacing 2. The -7 has no
    // getter check, but it must be saved as it was read.
    b.i32(2).i32(90).i32(4).u8(0).i32(-7).i32(3).u32(11).u32(12).i32(2);
    return b.add(listPane());
}

// Versions 9 to 11: everything after the cell item, up to the highlight-on-top byte.
Bytes olderTail(uint32_t backgroundColour)
{
    // The first four are selection mode, column spacing, row spacing and icon spacing, side by
    // side here but spread out in version 12.
    return Bytes().i32(2).i32(4).i32(3).i32(5).u32(backgroundColour).u32(0xFF445566).u32(0xFF2050A0).u32(77).u32(
        78).u8(0x5A).u32(0xFF112233).u32(11).u32(12).u8(0).u8(1);
}

TEST(CellListRecord, TheNewestLayoutIsReadAndWrittenBackByteForByte)
{
    const Bytes record = list12();
    RecordList list;
    ASSERT_TRUE(loadFrom(list, record));
    EXPECT_EQ(list.getRect(), (OV::GP::Rect{10, 20, 210, 120}));
    EXPECT_EQ(list.headerItem.fontId(), 7u);
    EXPECT_EQ(list.cellItem.fontId(), 8u);
    EXPECT_EQ(list.cellItem.highlightFontId(), 9u);
    EXPECT_EQ(list.cellItem.disabledFontId(), 10u);
    EXPECT_EQ(list.cellItem.highlightColour(), 0xFF2050A0u);
    EXPECT_TRUE(list.cellItem.highlightOnTop());
    EXPECT_FALSE(list.cellItem.disabledOnTop());
    EXPECT_EQ(list.getGridColor(), 0xFF112233u);
    EXPECT_EQ(list.getBackground().colour(), 0xFF101010u);
    EXPECT_EQ(list.getSelectionMode(), 2);
    EXPECT_EQ(list.getDefaultColumnWidth(), 90);
    EXPECT_EQ(list.getColumnSpacing(), 4);
    EXPECT_EQ(list.getRowSpacing(), 3);
    EXPECT_FALSE(list.isSortable(0));
    EXPECT_EQ(list.getRowIconPictureIdA(), 11u);
    EXPECT_EQ(list.getRowIconPictureIdB(), 12u);
    EXPECT_EQ(list.getRowIconSpacing(), 2);
    // No font resolved yet: 8 pixels and the cell insets.
    EXPECT_EQ(list.defaultRowHeight, 8 + 2 + 2);
    // One step is a row and the gap beside it, 15 pixels.
    EXPECT_EQ(list.getVerticalLineStep(), 3 + 12);
    EXPECT_EQ(savedBytes(list), record.data);

    // What it wrote reads back to the same bytes again.
    const std::vector<uint8_t> saved = savedBytes(list);
    RecordList copy;
    ASSERT_TRUE(loadFrom(copy, saved.data(), saved.size()));
    EXPECT_EQ(savedBytes(copy), record.data);
}

TEST(CellListRecord, OlderLayoutsAreReadAndOthersFailQuietly)
{
    // The part that comes before the list's version number. Each case copies it before appending,
    // so the shared one stays as it is.
    const Bytes root = control7(0, 0, 100, 80, 1, 0, 3, "");
    {
        SCOPED_TRACE("version 11 has the selectable cell item");
        RecordList list;
        const Bytes b = Bytes(root).u32(11).add(header()).add(cells()).add(selectable1(9, 0, 0xFF0000FF, 0xFF00FF00, 0, 1)).add(
            olderTail(0xFF203040));
        ASSERT_TRUE(loadFrom(list, b));
        EXPECT_EQ(list.cellItem.highlightFontId(), 9u);
        EXPECT_TRUE(list.cellItem.disabledOnTop());
        // The selected colour of the tail wins over the item's own.
        EXPECT_EQ(list.cellItem.highlightColour(), 0xFF2050A0u);
        // The item's own byte was 0. The last byte of the tail is 1 and is applied after it.
        EXPECT_TRUE(list.cellItem.highlightOnTop());
        EXPECT_EQ(list.getBackground().colour(), 0xFF203040u);
        EXPECT_EQ(list.getBackground().fillMode(), PanelItem::kColourFill);
        EXPECT_EQ(list.part(0).item.colour(), 0xFF445566u);
        EXPECT_EQ(list.getSelectionMode(), 2);
        EXPECT_EQ(list.getColumnSpacing(), 4);
        EXPECT_EQ(list.getRowSpacing(), 3);
        EXPECT_EQ(list.getRowIconSpacing(), 5);
        EXPECT_EQ(list.getGridColor(), 0xFF112233u);
        EXPECT_EQ(list.getRowIconPictureIdB(), 12u);
        EXPECT_FALSE(list.isSortable(0));
        EXPECT_EQ(list.defaultRowHeight, 8 + 2 + 2);
    }
    for (uint32_t version : {9u, 10u}) {
        SCOPED_TRACE(version);
        RecordList list;
        // A transparent background colour turns the background off.
        const Bytes b = Bytes(root).u32(version).add(header()).add(cells()).add(olderTail(0x00FFFFFF));
        ASSERT_TRUE(loadFrom(list, b));
        // Versions 9 and 10 have no selectable part, so the disabled look keeps its defaults.
        EXPECT_EQ(list.cellItem.disabledColour(), 0u);
        EXPECT_FALSE(list.cellItem.disabledOnTop());
        EXPECT_EQ(list.cellItem.highlightColour(), 0xFF2050A0u) << "the tail's colour comes after";
        EXPECT_EQ(list.cellItem.insetLeft(), 3);
        EXPECT_EQ(list.getBackground().fillMode(), PanelItem::kNoFill);
        // Written back in the newest layout, which reads again.
        const std::vector<uint8_t> saved = savedBytes(list);
        // The control part is saved in the same length as root, so this is the lowest byte of the
        // version number.
        EXPECT_EQ(saved[root.data.size()], 12);
        RecordList copy;
        EXPECT_TRUE(loadFrom(copy, saved.data(), saved.size()));
    }
    // 8 and 13 lie just outside the accepted range of 9 to 12. The whole record appended behind
    // the number leaves plenty to read, so the load fails for the version and not for lack of
    // data.
    for (uint32_t version : {8u, 13u, 0u}) {
        SCOPED_TRACE(version);
        RecordList list;
        EXPECT_FALSE(loadFrom(list, Bytes(root).u32(version).add(list12())));
    }
    {
        SCOPED_TRACE("a pane record of another version fails the list");
        Bytes b = list12();
        // The pane is the last part, so its size counted back from the end gives the first byte of
        // its version, which turns from 1 to 2.
        b.data[b.data.size() - listPane().data.size()] = 2;
        RecordList list;
        EXPECT_FALSE(loadFrom(list, b));
    }
    {
        SCOPED_TRACE("a record cut short fails");
        Bytes b = list12();
        // Leaves one byte of the last four-byte field.
        b.data.resize(b.data.size() - 3);
        RecordList list;
        EXPECT_FALSE(loadFrom(list, b));
    }
}

TEST(CellListRecordDeathTest, ANewerSelectableItemEndsTheProgramWithItsMessage)
{
    const Bytes b = Bytes(cells()).add(selectable1(0, 0, 0, 0, 0, 0));
    Bytes newer = b;
    // The item's version follows the cell text panel, so that panel's size is its offset. Unlike a
    // wrong list version, which makes the load return false, this one exits the process.
    newer.data[cells().data.size()] = 2;
    SelectableTextPanelItem item;
    // The unchanged bytes load, so the exit below is due to the one changed byte. EXPECT_EXIT runs
    // the load in a child process, and the test itself goes on.
    EXPECT_TRUE(loadFrom(item, b));
    EXPECT_EXIT(loadFrom(item, newer), testing::ExitedWithCode(1),
                testing::HasSubstr("Invalid SelTextPanel Item resource version!"));
}

} // namespace list_record_test
