// The control records: the root's record every control starts with, and the
// label's, the selector's and the pane control's after it.

#include "vux/core/src/controls/Control.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/controls/LevelMonitorControl.h"
#include "vux/core/src/controls/ScopeControl.h"
#include "vux/core/src/controls/ShadeAreaControl.h"
#include "vux/core/src/controls/SwitchControl.h"
#include "vux/core/src/controls/ScrollablePaneControl.h"
#include "vux/core/src/controls/SelectorControl.h"
#include "vux/core/src/tests/RecordBytes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace control_record_test {

using namespace record_bytes;
using OV::VUX::Control;
using OV::VUX::LabelControl;
using OV::VUX::SelectorControl;

// Content sizes are no part of the record.
class RecordPaneControl : public OV::VUX::ScrollablePaneControl {
public:
    void getContentSize(int32_t& width, int32_t& height) override { width = height = 0; }
};

Bytes shortString(std::string_view text)
{
    // The length takes one byte and no terminator follows, so "ab" becomes 2, 'a', 'b'. Texts must
    // stay within 255 bytes for the length to fit.
    Bytes b;
    b.u8(static_cast<uint8_t>(text.size()));
    b.data.insert(b.data.end(), text.begin(), text.end());
    return b;
}

Bytes selector12()
{
    Bytes b = control7(0, 0, 100, 16, 0, 0, 3, "Pan");
    b.u32(12).ref(21).add(panel1(2, 0xFF000000, 22));
    // Range -1 to 1, 10 steps, four flag bytes, drag mode 2, sensitivity 0.5, grab inset 3, rotary
    // offsets -4 and 5, then the wrap flag. Order and widths must match what the control saves,
    // because the test compares whole records.
    b.f32(-1.0f).f32(1.0f).u32(10).u8(0).u8(0).u8(1).u8(1).u32(2).f32(0.5f).u32(3).i32(-4).i32(5).u8(1);
    // Fine factor, default value and reset mode close the record.
    b.f32(0.25f).f32(0.5f).u32(3);
    return b;
}

TEST(ControlRecord, NewestLayoutIsReadAndWrittenBackTheSame)
{
    // The first four numbers are edges, not a size: 10, 20, 110, 45 is a control 100 wide and 25
    // high. After them come the see-through flag 0, the anchors 5, the layer 2 and the hint.
    const Bytes record = control7(10, 20, 110, 45, 0, 5, 2, "Volume");
    Control control;
    ASSERT_TRUE(loadFrom(control, record));
    EXPECT_EQ(control.getRect(), (OV::GP::Rect{10, 20, 110, 45}));
    EXPECT_FALSE(control.isTransparent());
    EXPECT_EQ(control.getAnchors(), 5);
    EXPECT_EQ(control.getLayer(), 2);
    EXPECT_EQ(control.getHint(), "Volume");
    // Comparing the bytes also catches a field that is saved in another order or width, which the
    // getters above would not show.
    EXPECT_EQ(savedBytes(control), record.data);

    // The pane control keeps the root's record alone.
    RecordPaneControl pane;
    ASSERT_TRUE(loadFrom(pane, record));
    EXPECT_EQ(pane.getRect(), (OV::GP::Rect{10, 20, 110, 45}));
    EXPECT_EQ(savedBytes(pane), record.data);
}

TEST(ControlRecord, OlderLayoutsKeepTheRectangleAndConvertTheRest)
{
    struct Case {
        const char* name;
        Bytes record;
        bool transparent;
        int32_t anchors;
    };
    // These records carry no rectangle. Where the anchors are absent too, the expected value is 0
    // and not the 5 that was loaded beforehand.
    const Case cases[] = {
        {"version 5 reads the anchors", Bytes().u32(5).add(shortString("ab")).u32(0).u32(1).u32(9), true, 9},
        {"version 4 clears the anchors", Bytes().u32(4).add(shortString("")).u32(0).u32(0), false, 0},
        {"version 3 reads the see-through flag", Bytes().u32(3).add(shortString("x")).u32(0).u32(7).u32(0), true, 0},
        {"version 1 keeps the see-through flag", Bytes().u32(1).add(shortString("x")).u32(0), false, 0},
        {"version 0 has no second number", Bytes().u32(0).add(shortString("")).u32(0), false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Control control;
        // Gives the control known values first, so that a field the older record keeps can be told
        // from one it clears: the rectangle must survive, while anchors 5 must be replaced.
        ASSERT_TRUE(loadFrom(control, control7(1, 2, 11, 12, 0, 5, 3, "h")));
        ASSERT_TRUE(loadFrom(control, c.record));
        EXPECT_EQ(control.getRect(), (OV::GP::Rect{1, 2, 11, 12}));
        EXPECT_EQ(control.isTransparent(), c.transparent);
        EXPECT_EQ(control.getAnchors(), c.anchors);
        Control cut;
        // Without its last byte the record must fail, which shows that the reader really needs the
        // record to its end and reports a short stream.
        EXPECT_FALSE(loadFrom(cut, c.record.data.data(), c.record.data.size() - 1));
    }
}

TEST(ControlRecord, LayersOutOfRangeBecomeTheFallbackAndHintsValidText)
{
    // Layer 7 is the highest one accepted. Anything above it becomes 6 rather than being clamped
    // to 7, so both 8 and 0xFFFFFFFF give 6.
    const std::pair<uint32_t, int32_t> layers[] = {{0, 0}, {7, 7}, {8, 6}, {0xFFFFFFFF, 6}};
    for (const auto& [stored, expected] : layers) {
        Control control;
        ASSERT_TRUE(loadFrom(control, control7(0, 0, 1, 1, 1, 0, stored, "")));
        EXPECT_EQ(control.getLayer(), expected) << stored;
    }
    Control control;
    // The byte 0xFF cannot occur in UTF-8 and is dropped, leaving two of the three bytes. The
    // literal is split because "\xFFb" would be read as one longer hex escape, b being a hex
    // digit.
    ASSERT_TRUE(loadFrom(control, control7(0, 0, 1, 1, 1, 0, 3, "a\xFF" "b")));
    EXPECT_EQ(control.getHint(), "ab");
}

TEST(LabelRecord, ReadsItsPanelAndFrameAndOlderLayoutsClearTheFrame)
{
    Bytes record = control7(4, 4, 64, 20, 1, 0, 0, "");
    // Version 2 is the text panel followed by the frame, here 3.
    record.u32(2).add(textPanel2(panel1(1, 0xFFB0B0B0, 0), text2(3, 1, 1, "Cutoff"), 1, 1, 2, 2)).u32(3);
    LabelControl label;
    ASSERT_TRUE(loadFrom(label, record));
    EXPECT_EQ(label.getText(), "Cutoff");
    EXPECT_EQ(label.item().fontId(), 3u);
    EXPECT_EQ(label.item().insetTop(), 2);
    EXPECT_EQ(label.getFrame(), 3);
    EXPECT_EQ(savedBytes(label), record.data);

    Bytes older = control7(4, 4, 64, 20, 1, 0, 0, "");
    older.u32(1).add(textPanel2(panel1(0, 0, 0), text2(0, 0, 0, "Res"), 1, 1, 1, 1));
    // Loaded into the same label on purpose: version 1 holds no frame, and the 3 from the record
    // before must go back to 0 instead of staying.
    ASSERT_TRUE(loadFrom(label, older));
    EXPECT_EQ(label.getText(), "Res");
    EXPECT_EQ(label.getFrame(), 0);
}

TEST(SelectorRecord, NewestLayoutIsReadAndWrittenBackTheSame)
{
    const Bytes record = selector12();
    SelectorControl selector;
    ASSERT_TRUE(loadFrom(selector, record));
    // The handle and the track refer to different pictures, 21 and 22, so swapping the two would
    // be noticed.
    EXPECT_EQ(selector.getHandle().id(), 21u);
    EXPECT_EQ(selector.getTrack().pictureId(), 22u);
    EXPECT_EQ(selector.getMinimum(), -1.0);
    EXPECT_EQ(selector.getMaximum(), 1.0);
    EXPECT_EQ(selector.getSteps(), 10);
    EXPECT_FALSE(selector.hasFixedHandle());
    EXPECT_FALSE(selector.isVertical());
    EXPECT_TRUE(selector.takesKeyboard());
    EXPECT_TRUE(selector.hasDisabledFrame());
    EXPECT_EQ(selector.getDragMode(), 2);
    EXPECT_EQ(selector.getSensitivity(), 0.5f);
    EXPECT_EQ(selector.getGrabInset(), 3);
    EXPECT_EQ(selector.getRotaryOffsetX(), -4);
    EXPECT_EQ(selector.getRotaryOffsetY(), 5);
    EXPECT_TRUE(selector.wraps());
    EXPECT_EQ(selector.getFineFactor(), 0.25f);
    EXPECT_EQ(selector.getDefaultValue(), 0.5f);
    EXPECT_EQ(selector.getResetMode(), 3);
    // Saving must give back the whole record, including the root's part in front of the selector's
    // version number.
    EXPECT_EQ(savedBytes(selector), record.data);
}

// Builds a version 9 record, in which one number combines drag mode and direction; the separate
// direction byte is passed in as well so that the two can be made to disagree.
Bytes selector9(uint32_t combinedMode, uint8_t vertical)
{
    Bytes b = control7(0, 0, 100, 16, 0, 0, 3, "");
    b.u32(9).f32(0.0f).f32(127.0f).u32(127).u32(40).u8(0).u32(0).i32(2).i32(3).u32(combinedMode);
    b.u8(0).u8(vertical).u8(1).u32(0).u32(4).f32(2.0f);
    return b;
}

// Builds a version 8 record, which has no combined number: the drag mode has to be worked out from
// the fixed handle byte, the rotary byte and the last byte.
Bytes selector8(uint8_t fixedHandle, uint8_t rotary, uint8_t vertical, uint8_t last)
{
    Bytes b = control7(0, 0, 100, 16, 0, 0, 3, "");
    b.u32(8).f32(0.0f).f32(1.0f).u32(8).u32(41).u8(fixedHandle).u32(0).i32(0).i32(0).u8(rotary);
    b.u8(1).u8(vertical).u8(0).u32(0).u32(2).u8(last);
    return b;
}

TEST(SelectorRecord, OlderLayoutsConvertTheirModes)
{
    struct Case {
        const char* name;
        Bytes record;
        int32_t dragMode;
        bool vertical;
    };
    // For modes 0 to 3 the direction byte is set against the expected result, proving that the
    // mode decides: mode 0 with byte 0 is still vertical. With mode 4 the byte counts. In version
    // 8 a fixed handle turns upright although its byte is 0, and the rotary byte selects drag mode
    // 2 or 0. A loose handle keeps its byte and takes mode 1 or 0 from the last byte, so its
    // rotary byte 1 does not make it rotary.
    const Case cases[] = {
        {"9, mode 0: direct, vertical", selector9(0, 0), 1, true},
        {"9, mode 1: direct, horizontal", selector9(1, 1), 1, false},
        {"9, mode 2: relative, vertical", selector9(2, 0), 0, true},
        {"9, mode 3: relative, horizontal", selector9(3, 1), 0, false},
        {"9, mode 4: rotary, the byte's direction", selector9(4, 0), 2, false},
        {"8, fixed handle and rotary byte", selector8(1, 1, 0, 1), 2, true},
        {"8, fixed handle without rotary byte", selector8(1, 0, 0, 0), 0, true},
        {"8, loose handle, last byte 0", selector8(0, 1, 0, 0), 1, false},
        {"8, loose handle, last byte set", selector8(0, 0, 1, 1), 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SelectorControl selector;
        ASSERT_TRUE(loadFrom(selector, c.record));
        EXPECT_EQ(selector.getDragMode(), c.dragMode);
        EXPECT_EQ(selector.isVertical(), c.vertical);
    }

    // Checks the values that pass through the version 9 conversion unchanged, such as the maximum
    // 127 and the grab inset 4.
    SelectorControl nine;
    ASSERT_TRUE(loadFrom(nine, selector9(1, 0)));
    EXPECT_EQ(nine.getMaximum(), 127.0);
    EXPECT_EQ(nine.getSteps(), 127);
    EXPECT_EQ(nine.getHandle().id(), 40u);
    EXPECT_EQ(nine.getGrabInset(), 4);
    EXPECT_EQ(nine.getSensitivity(), 2.0f);
    EXPECT_TRUE(nine.hasDisabledFrame());

    // Version 7 kept a picture and steps for each kind of handle.
    for (const uint32_t fixedHandle : {1u, 0u}) {
        Bytes b = control7(0, 0, 100, 16, 0, 0, 3, "");
        // Both kinds are filled in with different numbers, picture 50 with 20 steps and picture 51
        // with 30, so taking either value from the wrong set would show. The flag after the
        // version selects the set: 1 must give 50 and 20, 0 must give 51 and 30.
        b.u32(7).u32(fixedHandle).u32(0).u32(50).u32(0).u32(20).u32(0).u32(0).u32(0).i32(1).i32(1);
        b.u32(0).u32(0).u32(0).u32(0).u32(0).u32(1).u32(0).u32(51).u32(0).u32(0).u32(0).u32(30).u32(2).u32(0).u32(0);
        SelectorControl seven;
        ASSERT_TRUE(loadFrom(seven, b)) << fixedHandle;
        EXPECT_EQ(seven.getHandle().id(), fixedHandle != 0 ? 50u : 51u);
        EXPECT_EQ(seven.getSteps(), fixedHandle != 0 ? 20 : 30);
        EXPECT_EQ(seven.getDragMode(), fixedHandle != 0 ? 2 : 1);
        EXPECT_EQ(seven.isVertical(), fixedHandle != 0) << "a strip stands upright; the handle keeps its byte";
    }

    // Both records make load return false. A version newer than the class knows is handled
    // differently and ends the process, as the death test below checks.
    SelectorControl rejected;
    EXPECT_FALSE(loadFrom(rejected, selector9(5, 0))) << "no combined mode 5";
    EXPECT_FALSE(loadFrom(rejected, control7(0, 0, 1, 1, 1, 0, 3, "").u32(6))) << "version 6 is too old";
}

Bytes switch11()
{
    Bytes b = control7(2, 2, 42, 22, 0, 0, 3, "Mute");
    b.u32(11).i32(2).i32(3).add(textPanel2(panel1(2, 0xFFB0B0B0, 60), text2(4, 1, 1, "Mute"), 1, 1, 1, 1));
    // The 5 reads back as the click mode, and the string at the end as the link's address.
    b.u32(1).u8(0).u8(1).u8(1).u8(0).u8(1).u32(5).u32(4).u32(10).u8(0).str("https://example.org/");
    return b;
}

// Each record written back after reading the newest layout, and what an
// older layout reads as, written in the newest.
TEST(BasicControlRecords, NewestLayoutsRoundTripAndOlderOnesConvert)
{
    // The record is what gets loaded and newest is what saving must then produce; the two are
    // equal for a current layout. Comparing saved bytes checks all stored fields of a conversion
    // without a getter for each. The pointer from make belongs to the caller.
    struct Case {
        const char* name;
        std::function<Control*()> make;
        Bytes record;
        Bytes newest;
    };
    // The builder calls append to the object they are called on, so the cases start from a copy,
    // Bytes(root), and this shared prefix stays as it is.
    const Bytes root = control7(0, 0, 40, 20, 1, 0, 3, "");
    const Bytes panel = panel1(1, 0xFF101010, 0);
    // The panel expected from switch versions 8 and 6, which store just the picture id 61: font 0,
    // empty text and insets of 1 are filled in by the conversion.
    const Bytes switchPanel8 = textPanel2(panel1(2, 0xFFB0B0B0, 61), text2(0, 0, 0, ""), 1, 1, 1, 1);
    const auto shade = [] { return new OV::VUX::ShadeAreaControl(); };
    const auto scope = [] { return new OV::VUX::ScopeControl(); };
    // A version 1 scope record ends after its version number, so the colours must come from the
    // control itself. Two different ones are set to show that the first is kept and copied over
    // the second.
    const auto twoColourScope = [] {
        auto* made = new OV::VUX::ScopeControl();
        made->setFirstColour(0xFF123456);
        made->setSecondColour(0xFF654321);
        return made;
    };
    const auto level = [] { return new OV::VUX::LevelMonitorControl(); };
    const auto button = [] { return new OV::VUX::SwitchControl(); };
    // Some conversions move or replace values. Scope 3 has one colour and gets white as the
    // second, while scope 2 uses its colour for both. Level monitor 2 stores 3 before 127, and the
    // newest layout writes 127 first. In switch 6 the number 2 becomes a flag byte of 1, the four
    // 9s leave no trace, and 3, 4 and 5 are carried over.
    const Case cases[] = {
        {"shade area", shade, Bytes(root).u32(1).u32(0x80FF0000), Bytes(root).u32(1).u32(0x80FF0000)},
        {"scope 4", scope, Bytes(root).u32(4).u32(0xFF00FF00).u32(0xFF0000FF).u32(2).add(panel),
         Bytes(root).u32(4).u32(0xFF00FF00).u32(0xFF0000FF).u32(2).add(panel)},
        {"scope 3: a byte for the bars", scope, Bytes(root).u32(3).u32(0xFF00FF00).u8(1).add(panel),
         Bytes(root).u32(4).u32(0xFF00FF00).u32(0xFFFFFFFF).u32(1).add(panel)},
        {"scope 2: one colour, no background", scope, Bytes(root).u32(2).u32(0xFF00FF00),
         Bytes(root).u32(4).u32(0xFF00FF00).u32(0xFF00FF00).u32(0).add(panel1(0, 0xFFB0B0B0, 0))},
        {"scope 1: the second colour becomes the first", twoColourScope, Bytes(root).u32(1),
         Bytes(root).u32(4).u32(0xFF123456).u32(0xFF123456).u32(0).add(panel1(0, 0xFFB0B0B0, 0))},
        {"level monitor 3", level, Bytes(root).u32(3).ref(70).u32(100).u32(2), Bytes(root).u32(3).ref(70).u32(100).u32(2)},
        {"level monitor 2", level, Bytes(root).u32(2).u32(0).u32(71).u32(0).u32(0).u32(0).u32(3).u32(127).u32(0),
         Bytes(root).u32(3).ref(71).u32(127).u32(3)},
        {"switch 11", button, switch11(), switch11()},
        {"switch 8: a picture id for the panel", button,
         Bytes(root).u32(8).u32(1).u32(61).u8(1).u8(0).u8(0).u8(0).u8(1).u32(0).u32(0).u32(1).u8(1),
         Bytes(root).u32(11).i32(1).i32(1).add(switchPanel8).u32(1).u8(1).u8(0).u8(0).u8(0).u8(1).u32(0).u32(0).u32(1)
             .u8(1).str("")},
        {"switch 6: flags as numbers", button,
         Bytes(root).u32(6).u32(0).u32(61).u32(9).u32(9).u32(9).u32(9).u32(0).u32(2).u32(0).u32(0).u32(0).u32(0).u32(3).u32(4)
             .u32(5),
         Bytes(root).u32(11).i32(1).i32(1).add(switchPanel8).u32(0).u8(0).u8(1).u8(0).u8(0).u8(0).u32(3).u32(4).u32(5)
             .u8(1).str("")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new control for each load, because an older layout may leave fields as the object had
        // them.
        std::unique_ptr<Control> control(c.make());
        ASSERT_TRUE(loadFrom(*control, c.record));
        EXPECT_EQ(savedBytes(*control), c.newest.data);
        std::unique_ptr<Control> cut(c.make());
        // For scope 1 the missing byte belongs to the version number itself, so that case covers a
        // stream that ends inside it.
        EXPECT_FALSE(loadFrom(*cut, c.record.data.data(), c.record.data.size() - 1));
    }

    OV::VUX::SwitchControl link;
    ASSERT_TRUE(loadFrom(link, switch11()));
    EXPECT_EQ(link.getUrl(), "https://example.org/");
    EXPECT_EQ(link.getClickMode(), 5);
    EXPECT_EQ(link.getPictureId(), 60u);

    // Versions the classes do not take fail without a report.
    const std::pair<std::function<Control*()>, uint32_t> refused[] = {
        {shade, 0}, {scope, 0}, {level, 1}, {level, 0}, {button, 4}};
    // These lie below the oldest layouts loaded above, for example level monitor 1 where 2 is
    // still converted. The zeros after the version mean that the stream does not simply end there.
    for (const auto& [make, version] : refused) {
        std::unique_ptr<Control> control(make());
        EXPECT_FALSE(loadFrom(*control, Bytes(root).u32(version).u32(0).u32(0).u32(0).u32(0))) << version;
    }
}

TEST(ControlRecordsDeathTest, NewerVersionsEndTheProgramWithTheClassesMessage)
{
    struct Case {
        // The result goes unused, since the process has to exit before load returns. The lambdas
        // create their own control, so that happens in the child process that EXPECT_EXIT runs.
        std::function<bool(const Bytes&)> load;
        Bytes record;
        const char* message;
    };
    const Bytes root = control7(0, 0, 1, 1, 1, 0, 3, "");
    // The versions are one above the newest: 8 for the root, 3 for the label, 13 for the selector.
    // Adding a layout to a class therefore means raising its number here. For derived classes a
    // valid root record comes first, so reading gets as far as the class's own version and its own
    // message.
    const Case cases[] = {
        {[](const Bytes& b) { Control c; return loadFrom(c, b); }, Bytes().u32(8).add(root),
         "Invalid Control resource version!"},
        {[](const Bytes& b) { LabelControl c; return loadFrom(c, b); }, Bytes(root).u32(3).add(root),
         "Invalid Label control resource version!"},
        {[](const Bytes& b) { SelectorControl c; return loadFrom(c, b); }, Bytes(root).u32(13).add(root),
         "Invalid Selector control resource version!"},
        {[](const Bytes& b) { OV::VUX::SwitchControl c; return loadFrom(c, b); }, Bytes(root).u32(12).add(root),
         "Invalid Switch control resource version!"},
        {[](const Bytes& b) { OV::VUX::ShadeAreaControl c; return loadFrom(c, b); }, Bytes(root).u32(2).add(root),
         "Invalid ShadeArea control resource version!"},
        {[](const Bytes& b) { OV::VUX::ScopeControl c; return loadFrom(c, b); }, Bytes(root).u32(5).add(root),
         "Invalid Scope control resource version!"},
        {[](const Bytes& b) { OV::VUX::LevelMonitorControl c; return loadFrom(c, b); }, Bytes(root).u32(4).add(root),
         "Invalid LevelMonitor control resource version!"},
    };
    // Exit code 1 and the message on stderr must both match, so the wrong class's report fails the
    // case too.
    for (const Case& c : cases)
        EXPECT_EXIT(c.load(c.record), testing::ExitedWithCode(1), testing::HasSubstr(c.message)) << c.message;
}

} // namespace control_record_test
