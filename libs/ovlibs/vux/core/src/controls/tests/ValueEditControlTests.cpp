/*
 * Feeds mouse, key and text events straight into a value edit and checks the value, shown text,
 * state and notices that follow. The fixture attaches the edit to a recording parent and registers
 * a listener that keeps the notices. The drag and key tests rest on the defaults of a fresh edit:
 * a float from 0 to 1 that moves 0.2 for each pixel. Tests that need another type set it before
 * the range, because the type brings a range with it.
 */
#include "vux/core/src/controls/ValueEditControl.h"

#include "RecordingParent.h"

#include "uia/WindowEvents.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace value_edit_test {

using control_test::RecordingParent;
using OV::UIA::KeyRecord;
using OV::UIA::MouseButtonRecord;
using OV::UIA::MouseMoveRecord;
using OV::VUX::AlphaNumericalValue;
using OV::VUX::ValueEditControl;
namespace Notice = OV::VUX::ControlNotice;
namespace WindowEvent = OV::UIA::WindowEvent;

constexpr uint32_t kShift = 0x10000000;

// Keeps the code of each notice, but looks into the data only for kValueChanged, where it is a
// ValueEditNoticeRecord. finals can therefore be shorter than codes, and the two do not share an
// index.
class ValueLog : public OV::VUX::ControlListener {
public:
    bool onControlEvent(int32_t /*id*/, int32_t code, void* data) override
    {
        codes.push_back(code);
        if (code == Notice::kValueChanged) {
            const auto* record = static_cast<const OV::VUX::ValueEditNoticeRecord*>(data);
            finals.push_back(record->final);
        }
        return false;
    }
    std::vector<int32_t> codes;
    std::vector<int32_t> finals;
};

class ValueEditTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        edit.setRect({0, 0, 100, 20});
        edit.attach(&parent);
        edit.setEnabled(true);
        edit.setVisible(true);
        edit.addListener(&log);
    }
    // log is declared after edit and so is destroyed before it; without this the edit would still
    // refer to a listener that is gone.
    void TearDown() override { edit.removeListener(&log); }

    // The default y of 100 lies below the 20 pixel high edit. That does no harm, as the event goes
    // directly to the control, and it leaves room to drag upwards, where y falls and the value
    // rises.
    void mouse(int32_t click, int32_t y = 100)
    {
        MouseButtonRecord record{5, y, 0, OV::UIA::kLeftButton, click};
        edit.handleEvent(WindowEvent::kMouseButton, &record, 0);
    }
    void move(int32_t y, uint32_t modifiers = 0)
    {
        MouseMoveRecord record{5, y, modifiers};
        edit.handleEvent(WindowEvent::kMouseMove, &record, 0);
    }
    void key(uint32_t value)
    {
        KeyRecord record{value, -1, 1};
        edit.handleEvent(WindowEvent::kKeyDown, &record, 0);
    }

    RecordingParent parent;
    ValueEditControl edit;
    ValueLog log;
};

TEST_F(ValueEditTest, IntegerValuesRoundHalfToEven)
{
    edit.setValueType(1);
    edit.setMaximum(AlphaNumericalValue::fromInt(10));
    edit.setValue(AlphaNumericalValue::fromFloat(1.5f), false, 0, nullptr, true);
    EXPECT_EQ(edit.shownText(), "2");
    // Both 1.5 and 2.5 lie midway between two integers and go to the even one, 2. Rounding halves
    // up would show 3 here.
    edit.setValue(AlphaNumericalValue::fromFloat(2.5f), false, 0, nullptr, true);
    EXPECT_EQ(edit.shownText(), "2");
}

TEST_F(ValueEditTest, FreshIntegerControlGetsTheRangeToAHundred)
{
    edit.setValueType(1);
    EXPECT_EQ(edit.minimum().toInt(), 0);
    EXPECT_EQ(edit.maximum().toInt(), 100);
}

TEST_F(ValueEditTest, DragMovesByPixelStepAndShiftMakesItFine)
{
    struct Case {
        int32_t pixels;
        uint32_t modifiers;
        float expected;
    };
    // Five pixels at 0.2 give 1.0, and ten would give 2.0 but stop at the maximum of 1. With shift
    // a pixel is worth a fifth, 0.04, so five pixels give 0.2.
    const Case cases[] = {{5, 0, 1.0f}, {10, 0, 1.0f}, {5, kShift, 0.2f}};
    for (const Case& c : cases) {
        edit.setValue(AlphaNumericalValue::fromFloat(0), false, 0, nullptr, true);
        mouse(OV::UIA::kButtonDown);
        move(100 - c.pixels, c.modifiers);
        if (c.modifiers != 0) move(100 - 2 * c.pixels, c.modifiers); // the first move re-bases the drag
        EXPECT_FLOAT_EQ(edit.value().toFloat(), c.expected) << c.pixels << " " << c.modifiers;
        mouse(OV::UIA::kButtonUp);
    }
    EXPECT_EQ(log.finals.back(), 1);
    EXPECT_EQ(edit.state(), 0);
}

TEST_F(ValueEditTest, ShiftMidDragContinuesFromTheCurrentValue)
{
    mouse(OV::UIA::kButtonDown);
    move(98);
    EXPECT_FLOAT_EQ(edit.value().toFloat(), 0.4f);
    // Pressing or releasing shift makes the current value and position the new start, so this move
    // changes nothing. The next one goes from 97 to 92, five fine pixels, and adds 0.2 to 0.4.
    // Without the new start the value would jump when the step size changes.
    move(97, kShift);
    EXPECT_FLOAT_EQ(edit.value().toFloat(), 0.4f);
    move(92, kShift);
    EXPECT_FLOAT_EQ(edit.value().toFloat(), 0.6f);
    move(91);
    EXPECT_FLOAT_EQ(edit.value().toFloat(), 0.6f);
    mouse(OV::UIA::kButtonUp);
}

TEST_F(ValueEditTest, LogarithmicDragOverARangeFromZeroStaysFinite)
{
    edit.setDragMode(2);
    edit.setMaximum(AlphaNumericalValue::fromFloat(100.0f));
    mouse(OV::UIA::kButtonDown);
    move(90);
    // The logarithm of the minimum 0 is not finite, so a plain logarithmic scale would yield
    // infinity or NaN. The test fixes no value, only that it is finite and not negative.
    EXPECT_TRUE(std::isfinite(edit.value().toFloat()));
    EXPECT_GE(edit.value().toFloat(), 0.0f);
    mouse(OV::UIA::kButtonUp);
}

TEST_F(ValueEditTest, FormatIsRewrittenForTheValueType)
{
    struct Case {
        int32_t type;
        const char* format;
        const char* expected;
    };
    // The conversion has to suit the type of the value it prints. Width and sign are kept: "%5d"
    // becomes "%5.1f" for a float, while "%d" without a width becomes "%f". An integer loses the
    // precision, and "%s" is made harmless as "%?".
    const Case cases[] = {
        {0, "%5d dB", "%5.1f dB"}, {1, "%.2f", "%d"}, {0, "%s", "%?"}, {0, "gain %+.2f", "gain %+.2f"},
        {0, "%d", "%f"},           {1, "no conversion", "no conversion"},
    };
    for (const Case& c : cases) {
        ValueEditControl control;
        control.setValueType(c.type);
        control.setFormat(c.format);
        EXPECT_EQ(control.format(), c.expected) << c.format;
    }
}

TEST_F(ValueEditTest, FormatThatDoesNotFitFallsBack)
{
    edit.setValue(AlphaNumericalValue::fromFloat(0.5f), false, 0, nullptr, true);
    edit.setFormat("%f %s %n");
    EXPECT_EQ(edit.shownText(), "0.5");
    // Setting the format alone renews the shown text. It is stored as "%5.1f dB", so 0.5 is padded
    // to five places.
    edit.setFormat("%5d dB");
    EXPECT_EQ(edit.shownText(), "  0.5 dB");
}

TEST_F(ValueEditTest, TypedTextIsParsedByType)
{
    struct Case {
        int32_t type;
        std::vector<std::string> names;
        const char* typed;
        int32_t expected;
        const char* shown;
    };
    // Names are matched without regard to case. Numbers outside the range go to its bound: 17 to
    // 16, and 99999999999, too large for 32 bits, to 100. In type 2 the typed -5 ends at -1, shown
    // by the list's name. Text that is no number as a whole, "12abc", leaves the 7 set before.
    const std::vector<Case> cases = {
        {3, {}, "OMNI", 0, "omni"},        {3, {}, "17", 16, "16"},     {2, {}, "c3", 60, "C3"},
        {2, {"Off"}, "oFF", -1, "Off"},     {2, {"Off"}, "-5", -1, "Off"}, {1, {}, "99999999999", 100, "100"},
        {1, {}, "12abc", 7, "7"},
    };
    for (const Case& c : cases) {
        ValueEditControl control;
        control.attach(&parent);
        control.setEnabled(true);
        control.setValueType(c.type);
        control.setListNames(c.names);
        control.setMinimum(AlphaNumericalValue::fromInt(-10));
        control.setValue(AlphaNumericalValue::fromInt(7), false, 0, nullptr, true);
        control.setDragMode(0);
        control.setTextEntry(true);
        MouseButtonRecord down{5, 5, 0, OV::UIA::kLeftButton, OV::UIA::kButtonDown};
        MouseButtonRecord up{5, 5, 0, OV::UIA::kLeftButton, OV::UIA::kButtonUp};
        MouseButtonRecord twice{5, 5, 0, OV::UIA::kLeftButton, OV::UIA::kDoubleClick};
        control.handleEvent(WindowEvent::kMouseButton, &down, 0);
        control.handleEvent(WindowEvent::kMouseButton, &up, 0);
        control.handleEvent(WindowEvent::kMouseButton, &twice, 0);
        control.handleEvent(WindowEvent::kTextInput, const_cast<char*>(c.typed), 0);
        KeyRecord enter{5, -1, 1};
        control.handleEvent(WindowEvent::kKeyDown, &enter, 0);
        EXPECT_EQ(control.value().toInt(), c.expected) << c.typed;
        EXPECT_EQ(control.shownText(), c.shown) << c.typed;
        EXPECT_EQ(control.state(), 0);
        // The control dies at the end of this round, while the parent's timers live on in the
        // fixture and must not keep it as a target.
        parent.timers.removeTarget(&control);
    }
}

TEST_F(ValueEditTest, EscLeavesTheValueAndRestoresTheText)
{
    edit.setValue(AlphaNumericalValue::fromFloat(0.5f), false, 0, nullptr, true);
    edit.setDragMode(0);
    edit.setTextEntry(true);
    mouse(OV::UIA::kButtonDown);
    mouse(OV::UIA::kButtonUp);
    edit.handleEvent(WindowEvent::kTextInput, const_cast<char*>("9"), 0);
    // Drops the notices from opening the field and typing, so the check below sees only those of
    // Esc: the gesture ends and no value change is reported.
    log.codes.clear();
    key(1);
    EXPECT_EQ(edit.shownText(), "0.5");
    EXPECT_FLOAT_EQ(edit.value().toFloat(), 0.5f);
    EXPECT_EQ(log.codes, (std::vector<int32_t>{Notice::kGestureEnded}));
}

TEST_F(ValueEditTest, HomeAndEndStepToTheBounds)
{
    edit.setKeyStepping(true);
    edit.setFocused(true);
    edit.setMinimum(AlphaNumericalValue::fromFloat(-2.0f));
    // Home goes to the maximum and End to the minimum, so key 10 gives 1 and key 11 gives -2.
    key(10);
    EXPECT_FLOAT_EQ(edit.value().toFloat(), 1.0f);
    key(11);
    EXPECT_FLOAT_EQ(edit.value().toFloat(), -2.0f);
}

TEST_F(ValueEditTest, DoubleClickResetsToZeroOnlyWhenTheRangeHoldsIt)
{
    edit.setDragMode(0);
    edit.setValue(AlphaNumericalValue::fromFloat(0.5f), false, 0, nullptr, true);
    mouse(OV::UIA::kDoubleClick);
    // The range still starts at 0 here, and that is not enough for a reset: the value stays and no
    // change is reported. Once the minimum is -1, the same double click sets 0 and sends one final
    // notice.
    EXPECT_FLOAT_EQ(edit.value().toFloat(), 0.5f);
    EXPECT_TRUE(log.finals.empty());
    edit.setMinimum(AlphaNumericalValue::fromFloat(-1.0f));
    mouse(OV::UIA::kDoubleClick);
    EXPECT_FLOAT_EQ(edit.value().toFloat(), 0.0f);
    EXPECT_EQ(log.finals, (std::vector<int32_t>{1}));
}

} // namespace value_edit_test
