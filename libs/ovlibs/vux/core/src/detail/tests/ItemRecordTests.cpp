// The drawing helpers' records: bytes spelled out from the layouts, read,
// and written back the same; older layouts and newer ones.

#include "vux/core/src/detail/PanelItem.h"
#include "vux/core/src/detail/RecordIO.h"
#include "vux/core/src/detail/ScrollablePane.h"
#include "vux/core/src/detail/TextItem.h"
#include "vux/core/src/detail/TextPanelItem.h"
#include "vux/core/src/detail/tests/TestPane.h"
#include "vux/core/src/tests/RecordBytes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

namespace item_record_test {

using namespace record_bytes;
using OV::VUX::DETAIL::PanelItem;
using OV::VUX::DETAIL::TextItem;
using OV::VUX::DETAIL::TextPanelItem;

// The record's fields that the pane keeps to itself.
class RecordPane : public pane_test::TestPane {
public:
    RecordPane() : TestPane({0, 0, 100, 100}, 0, 0) {}
    int32_t buttonGapValue() const { return buttonGap; }
    int32_t verticalMode() const { return verticalBarMode; }
    int32_t cornerModeValue() const { return cornerMode; }
    const Edges& viewInsetsValue() const { return viewInsets; }
};

// Builds a pane's record: the version, nine panel records, sixteen coordinates in groups of four,
// and four mode words. The values inside a group of coordinates differ, so a field read from its
// neighbour's place shows up.
Bytes paneRecord(uint32_t version)
{
    Bytes b;
    b.u32(version);
    // Fill mode, colour and picture id follow from the part's number: part 3 gets fill mode 3 and
    // picture 103, part 8 gets fill mode 0 and picture 108.
    for (uint32_t part = 0; part < 9; ++part)
        b.add(panel1(part % 4, 0xFF000000 | part, 100 + part));
    // The first two come back as the vertical track's width, 14, and the button gap, 4.
    b.i32(14).i32(4).i32(1).i32(2);
    b.i32(5).i32(6).i32(7).i32(8);
    b.i32(1).i32(2).i32(3).i32(4);
    // The right inset is the third of the four here, 11, whereas a text panel stores its right
    // inset second.
    b.i32(9).i32(10).i32(11).i32(12);
    // In order: the button layout, the vertical bar's mode, the horizontal bar's mode and the
    // corner mode.
    b.u32(2).u32(0).u32(2).u32(0);
    return b;
}

// Each record is loaded into a new object, its fields are checked, and the object is saved again.
// The bytes can only match because the records already have the version that save writes.
TEST(ItemRecords, ReadTheirFieldsAndWriteTheSameBytes)
{
    const Bytes panel = panel1(3, 0x80112233, 17);
    PanelItem item;
    ASSERT_TRUE(loadFrom(item, panel));
    EXPECT_EQ(item.fillMode(), PanelItem::kStretchedPictureFill);
    EXPECT_EQ(item.colour(), 0x80112233u);
    EXPECT_EQ(item.pictureId(), 17u);
    EXPECT_EQ(savedBytes(item), panel.data);

    // The text is UTF-8 in version 2, so its two-byte last letter comes through unchanged.
    const Bytes text = text2(5, 1, 2, "caf\xC3\xA9");
    TextItem textItem;
    ASSERT_TRUE(loadFrom(textItem, text));
    EXPECT_EQ(textItem.fontId(), 5u);
    EXPECT_EQ(textItem.horizontalAlignment(), TextItem::kCentre);
    EXPECT_EQ(textItem.verticalAlignment(), TextItem::kEnd);
    EXPECT_EQ(textItem.text(), "caf\xC3\xA9");
    EXPECT_EQ(savedBytes(textItem), text.data);

    // Four different insets tell left from right and top from bottom.
    const Bytes textPanel = textPanel2(panel1(1, 0xFF102030, 0), text2(9, 0, 1, "Gain"), 2, 3, 4, 5);
    TextPanelItem both;
    ASSERT_TRUE(loadFrom(both, textPanel));
    EXPECT_EQ(both.fillMode(), PanelItem::kColourFill);
    EXPECT_EQ(both.colour(), 0xFF102030u);
    EXPECT_EQ(both.text(), "Gain");
    EXPECT_EQ(both.fontId(), 9u);
    EXPECT_EQ((std::vector<int32_t>{both.insetLeft(), both.insetRight(), both.insetTop(), both.insetBottom()}),
              (std::vector<int32_t>{2, 3, 4, 5}));
    EXPECT_EQ(savedBytes(both), textPanel.data);

    const Bytes pane = paneRecord(1);
    RecordPane recordPane;
    // Taken before loading, since the pane may have been laid out while it was built.
    const int32_t layouts = recordPane.layouts;
    ASSERT_TRUE(loadFrom(recordPane, pane));
    EXPECT_EQ(recordPane.layouts, layouts) << "the owner lays the pane out";
    EXPECT_EQ(recordPane.part(8).item.pictureId(), 108u);
    EXPECT_EQ(recordPane.part(3).item.fillMode(), 3);
    EXPECT_EQ(recordPane.part(RecordPane::kVerticalTrack).rect.width(), 14);
    EXPECT_EQ(recordPane.buttonGapValue(), 4);
    EXPECT_EQ(recordPane.getBarEndInsets().bottom, 8);
    EXPECT_EQ(recordPane.getMargins().left, 1);
    EXPECT_EQ(recordPane.viewInsetsValue().right, 11);
    EXPECT_EQ(recordPane.getButtonLayout(), 2);
    EXPECT_EQ(recordPane.verticalMode(), 0);
    EXPECT_EQ(recordPane.cornerModeValue(), 0);
    EXPECT_EQ(savedBytes(recordPane), pane.data);
}

TEST(ItemRecords, OlderLayoutsAndResourceTexts)
{
    struct Case {
        const char* name;
        Bytes record;
        std::string text;
        int32_t lines;
    };
    // Before version 2 the text is Windows-1252 and is converted on loading: byte E9 becomes C3
    // A9, and byte 80 becomes the euro sign, E2 82 AC. The version 0 record also has one more word
    // in front of its text than the version 1 record.
    const Case cases[] = {
        {"version 1 is Windows-1252", Bytes().u32(1).ref(0).u32(0).u32(0).str("caf\xE9"), "caf\xC3\xA9", 1},
        {"version 0 is Windows-1252", Bytes().u32(0).ref(0).u32(0).u32(0).str("\x80"), "\xE2\x82\xAC", 1},
        {"an invalid byte in UTF-8 is dropped", text2(0, 0, 0, "caf\xE9"), "caf", 1},
        {"backslash n breaks the line", text2(0, 0, 0, "one\\ntwo\\nthree"), "one\ntwo\nthree", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextItem item;
        ASSERT_TRUE(loadFrom(item, c.record));
        EXPECT_EQ(item.text(), c.text);
        EXPECT_EQ(item.lineCount(), c.lines);
    }

    // What is written back is the text shown: a real line feed.
    TextItem twoLines;
    // The four characters a, backslash, n, b become three bytes, so this record does not come back
    // byte for byte.
    ASSERT_TRUE(loadFrom(twoLines, text2(0, 0, 0, "a\\nb")));
    EXPECT_EQ(savedBytes(twoLines), text2(0, 0, 0, "a\nb").data);

    // A text panel of version 0 holds only its version; version 1 has no insets.
    TextPanelItem keeps;
    keeps.setText("kept");
    // Loading succeeds right after the version, before the text is touched.
    ASSERT_TRUE(loadFrom(keeps, Bytes().u32(0)));
    EXPECT_EQ(keeps.text(), "kept");
    TextPanelItem noInsets;
    // The record stops after the text, so the inset checked below is the default of 1.
    ASSERT_TRUE(loadFrom(noInsets, Bytes().u32(1).add(panel1(0, 0, 0)).add(text2(0, 0, 0, "x"))));
    EXPECT_EQ(noInsets.insetLeft(), 1);
    EXPECT_EQ(noInsets.text(), "x");

    // The pane takes only version 1, and says nothing about the others.
    for (uint32_t version : {0u, 2u}) {
        RecordPane pane;
        EXPECT_FALSE(loadFrom(pane, paneRecord(version))) << version;
        // The record holds 1 as the left margin; 0 shows that the refused record left the margin
        // alone.
        EXPECT_EQ(pane.getMargins().left, 0);
    }
}

// Sizes and edges at the ends of 32 bits are bounded where they are read: the
// layout of a pane shown both bars on a rectangle at the bound stays in range.
TEST(ItemRecords, ExtremePaneSizesAndEdgesAreBoundedWhenRead)
{
    constexpr int32_t kBound = OV::VUX::DETAIL::kMaxRecordCoordinate;
    for (const int32_t extreme : {INT32_MAX, INT32_MIN}) {
        SCOPED_TRACE(extreme);
        Bytes record;
        record.u32(1);
        for (uint32_t part = 0; part < 9; ++part)
            record.add(panel1(0, 0, 0));
        // Covers all the coordinates: the sizes with the button gap, the bar end insets, the
        // margins and the view insets.
        for (int field = 0; field < 16; ++field)
            record.i32(extreme);
        record.u32(0).u32(2).u32(2).u32(0); // both bars always shown
        RecordPane pane;
        pane.hostRect = {-kBound, -kBound, kBound, kBound};
        ASSERT_TRUE(loadFrom(pane, record));
        // Loading does not lay the pane out, so the layout has to be asked for here.
        pane.updateLayout();
        const auto& ends = pane.getBarEndInsets();
        const auto& margins = pane.getMargins();
        const auto& view = pane.viewInsetsValue();
        // At least one value from each group of four coordinates is checked against the bound.
        for (const int32_t value : {pane.buttonGapValue(), ends.left, ends.bottom, margins.top, margins.right,
                                    view.left, view.bottom}) {
            EXPECT_GE(value, -kBound);
            EXPECT_LE(value, kBound);
        }
    }
}

TEST(ItemRecords, CutRecordsFailAndKeepTheItem)
{
    const Bytes textPanel = textPanel2(panel1(1, 0xFF102030, 4), text2(9, 0, 1, "Gain"), 2, 3, 4, 5);
    // Tries each length from 0 up to one byte short of the full record, so the cut falls in each
    // field once.
    for (size_t size = 0; size < textPanel.data.size(); ++size) {
        TextPanelItem item;
        EXPECT_FALSE(loadFrom(item, textPanel.data.data(), size)) << size;
        // The record carries 2 as the left inset. It must not show even when only the last byte is
        // missing, which holds because the insets are stored together after the last read.
        EXPECT_EQ(item.insetLeft(), 1) << size;
    }
    const Bytes pane = paneRecord(1);
    // For the pane only the failure is checked, not what its fields hold afterwards.
    for (size_t size = 0; size < pane.data.size(); ++size) {
        RecordPane recordPane;
        EXPECT_FALSE(loadFrom(recordPane, pane.data.data(), size)) << size;
    }
}

TEST(ItemRecordsDeathTest, NewerVersionsEndTheProgramWithTheItemsMessage)
{
    struct Case {
        std::function<bool(const Bytes&)> load;
        uint32_t version;
        const char* message;
    };
    // Each version is one above the newest that the item knows; the text panel's is 2, so 3 is
    // refused.
    const Case cases[] = {
        {[](const Bytes& b) { PanelItem item; return loadFrom(item, b); }, 2, "Invalid Panel Item resource version!"},
        {[](const Bytes& b) { TextItem item; return loadFrom(item, b); }, 3, "Invalid Text Item resource version!"},
        {[](const Bytes& b) { TextPanelItem item; return loadFrom(item, b); }, 3,
         "Invalid TextPanel Item resource version!"},
    };
    for (const Case& c : cases) {
        // Zero words follow the version, so there is more to read and the version is what stops
        // the load.
        const Bytes record = Bytes().u32(c.version).add(Bytes().u32(0).u32(0).u32(0).u32(0).u32(0).u32(0));
        // The load runs in a child process, so its exit does not end the test run. The child must
        // exit with code 1 and have the message in its error output.
        EXPECT_EXIT(c.load(record), testing::ExitedWithCode(1), testing::HasSubstr(c.message)) << c.message;
    }
}

} // namespace item_record_test
