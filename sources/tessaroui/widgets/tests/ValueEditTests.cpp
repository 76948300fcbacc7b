// Value edits on a real form manager: ranges and their formats, stepping held
// on a stepped clock, edits locked while the user types, final-only changes,
// the arrows and layout of the extended edit, the bars/beats fields and the
// drag cursor.

#include "tessaroui/frontend/TessaroFormManager.h"
#include "tessaroui/widgets/BasicValueEdit.h"
#include "tessaroui/widgets/CursorShapeValueEdit.h"
#include "tessaroui/widgets/ValueEditBarsBeats.h"
#include "tessaroui/widgets/ValueEditBarsBeatsSFC.h"
#include "tessaroui/widgets/ValueEditEventInfo.h"
#include "tessaroui/widgets/ValueEditEx.h"
#include "tessaroui/widgets/WidgetTypes.h"
#include "tessaroui/widgets/tests/WidgetTestParts.h"

#include "testing/SteppedTimers.h"
#include "uia/KeyCodes.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/ControlFactory.h"
#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/controls/ValueEditControl.h"
#include "vux/resource/Font.h"
#include "vux/resource/ResourceManager.h"
#include "vux/resource/tests/FontTestResources.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

namespace UIA = OV::UIA;
namespace VUX = OV::VUX;

using widget_test::AssembledValueEdit;
using widget_test::registerValueEditTypesOnce;

// Hosts the edit under test and listens to it as well. It takes value changes that carry data and
// declines the rest. The cast holds only for senders that pass a ValueEditEventInfo, so do not add
// this panel as a listener to another kind of control.
class ListeningPanel : public VUX::Form, public VUX::ControlListener {
public:
    bool onControlEvent(int32_t, int32_t code, void* data) override
    {
        if (code != VUX::ControlNotice::kValueChanged || data == nullptr) return false;
        // Copied, so that a test can still read the notice after the event has returned.
        heard.push_back(*static_cast<const ValueEditEventInfo*>(data));
        return true;
    }
    std::vector<ValueEditEventInfo> heard;
};

// Runs an edit on a 300 x 200 panel under a real form manager. Mouse events and ticks enter at the
// manager and travel down to the sub-form, while time moves only when tickAfter moves the stepped
// clock. Positions are given on the panel, so a point inside the edit is offset by kLeft and kTop.
class ValueEditTest : public ::testing::Test {
protected:
    // The edit's sub-form lies at (20, 10) on the panel, 100 x 20 pixels.
    static constexpr int32_t kLeft = 20;
    static constexpr int32_t kTop = 10;
    // The edit is 20 pixels high: 5 pixels down is its upper half, where a press steps up, and 15
    // is its lower half, where a press steps down.
    static constexpr int32_t kUpperStrip = kTop + 5;
    static constexpr int32_t kLowerStrip = kTop + 15;
    // 90 pixels into the edit lies the strip that steps the value. The tests press 40 pixels in to
    // reach the value edit itself.
    static constexpr int32_t kStripX = kLeft + 90;

    void SetUp() override
    {
        // The edits make their sub-forms by type name, so the names must be registered before the
        // first edit is placed.
        registerValueEditTypesOnce();
        panel_.setResourceManager(&resources_);
        panel_.setSize({300, 200});
        panel_.initialize();
        manager_.appendForm(&panel_, true);
    }
    void TearDown() override
    {
        // The manager lets go of the panel before the panel's controls are deleted, so it never
        // holds a form whose controls are going away.
        manager_.removeAllForms();
        panel_.deleteAllControls();
    }

    // Sets up the edit fully before adding it, because adding it is what creates the sub-form that
    // the next step needs. From then on the panel owns the edit and deletes it in
    // deleteAllControls; the returned pointer is for looking only.
    template <typename Edit> Edit* place(Edit* edit)
    {
        edit->setRect({kLeft, kTop, kLeft + 100, kTop + 20});
        edit->setId(1);
        edit->addListener(&panel_);
        panel_.addControl(edit);
        // The sub-form is null if the named form type does not fit the edit. Otherwise it gets the
        // stepped clock, so that holding the strip repeats without real waiting.
        if (edit->subForm != nullptr) edit->subForm->setClock(clock_);
        return edit;
    }
    AssembledValueEdit<BasicValueEdit>* placeBasic()
    {
        return place(new AssembledValueEdit<BasicValueEdit>("BasicValueEditSubForm"));
    }

    // Returns whether the manager reports the event as handled. The modifiers come last here but
    // third in the record.
    bool mouse(int32_t x, int32_t y, int32_t button, int32_t click, uint32_t modifiers = 0)
    {
        UIA::MouseButtonRecord record{x, y, modifiers, button, click};
        return manager_.handleEvent(UIA::WindowEvent::kMouseButton, &record);
    }
    void moveTo(int32_t x, int32_t y)
    {
        UIA::MouseMoveRecord record{x, y, 0};
        manager_.handleEvent(UIA::WindowEvent::kMouseMove, &record);
    }
    // Sends a single tick after the whole wait, so the repeat sees the time pass in one piece and
    // not millisecond by millisecond.
    void tickAfter(int64_t milliseconds)
    {
        clock_.advanceMs(milliseconds);
        manager_.handleEvent(VUX::ToolkitEvent::kTick, nullptr);
    }

    // Members are destroyed in reverse order, so the clock and the resources outlive the panel and
    // the edits that use them.
    testing_support::SteppedClock clock_;
    VUX::ResourceManager resources_;
    ListeningPanel panel_;
    TessaroFormManager manager_;
};

TEST_F(ValueEditTest, RangesSetCaptionFormatLimitsAndSensitivity)
{
    // The limits go in as whole numbers and are shown divided by the divisor: 0 to 10000 with
    // divisor 100 becomes 0 to 100. One pixel of drag is 0.004 of the shown range, here 0.4.
    struct Case {
        const char* caption;
        int32_t minimum, maximum, divisor;
        const char* shownCaption;
        int32_t type;
        const char* format;
        double lowest, highest;
        float pixelStep;
        double value;
        const char* text;
    };
    // All rows run on the same edit, in this order; the row with the empty caption needs the one
    // before it. A divisor above 1 gives type 4 with as many decimals as it has zeros, while 1 and
    // 0 give integers. Values outside the range are held at the limit: 150 shows as 100.0, and 9
    // in the range 5 to 5 shows as 5.
    const Case cases[] = {
        {"Tune", -36, 36, 1, "Tune: ", 1, "%5d", -36, 36, 72 * 0.004f, -12, "  -12"},
        {"Depth", 0, 10000, 100, "Depth: ", 4, "%5.2f", 0, 100, 0.4f, 12.5, "12.50"},
        // An empty caption keeps the one shown.
        {"", 0, 1000, 10, "Depth: ", 4, "%5.1f", 0, 100, 0.4f, 150, "100.0"},
        {"Time", 0, 5000, 1000, "Time: ", 4, "%5.3f", 0, 5, 0.02f, 2.5, "2.500"},
        // An empty range drags nowhere; a zero divisor shows the plain numbers.
        {"Fixed", 5, 5, 1, "Fixed: ", 1, "%5d", 5, 5, 0.0f, 9, "    5"},
        {"Zero", -10, 10, 0, "Zero: ", 1, "%5d", -10, 10, 0.08f, 3, "    3"},
    };
    auto* edit = placeBasic();
    ASSERT_NE(edit->subForm, nullptr);
    VUX::ValueEditControl& field = *edit->subForm->valueEdit;
    for (const Case& c : cases) {
        edit->SetRange(c.caption, c.minimum, c.maximum, c.divisor);
        SCOPED_TRACE(c.format + std::string(" ") + c.shownCaption);
        EXPECT_EQ(edit->subForm->caption->getText(), c.shownCaption);
        EXPECT_EQ(field.valueType(), c.type);
        EXPECT_EQ(field.format(), c.format);
        EXPECT_DOUBLE_EQ(field.minimum().toDouble(), c.lowest);
        EXPECT_DOUBLE_EQ(field.maximum().toDouble(), c.highest);
        EXPECT_NEAR(field.pixelStep(), c.pixelStep, 1e-6f);
        // Holds for the zero divisor too, so dividing by the stored one is always defined.
        EXPECT_GE(edit->divisor, 1.0f);
        field.setValue(VUX::AlphaNumericalValue::fromDouble(c.value), false, 0, nullptr, true);
        EXPECT_EQ(field.shownText(), c.text);
        // The edit must return what it shows, after limiting. The parsers skip the spaces that pad
        // the text.
        EXPECT_DOUBLE_EQ(edit->GetValue(), c.type == 1 ? static_cast<double>(std::stoi(c.text)) : std::stod(c.text));
    }
}

TEST_F(ValueEditTest, AnEditWithoutItsSubFormIgnoresItsSetUp)
{
    // A form type that is not the edit's own leaves it without a sub-form.
    auto* edit = place(new AssembledValueEdit<BasicValueEdit>("ValueEditSubForm"));
    // The form itself exists, as getSubForm() shows below, but it is not of the class this edit
    // works with, so the typed pointer stays null and the calls that need it do nothing.
    EXPECT_EQ(edit->subForm, nullptr);
    edit->SetRange("Tune", -36, 36, 0);
    edit->SetValueType(4);
    EXPECT_DOUBLE_EQ(edit->GetValue(), 0.0);
    mouse(kStripX, kUpperStrip, UIA::kLeftButton, UIA::kButtonDown);
    EXPECT_TRUE(panel_.heard.empty());
    EXPECT_TRUE(edit->getSubForm()->isSizeLimited());
    EXPECT_EQ(edit->getSubForm()->getMinimumSize(), (UIA::Size{20, 12}));
}

TEST_F(ValueEditTest, ValueTypesTakeTheirPlainFormats)
{
    auto* edit = placeBasic();
    VUX::ValueEditControl& field = *edit->subForm->valueEdit;
    EXPECT_EQ(field.valueType(), 1) << "the sub-form starts with an integer";
    const std::pair<int32_t, const char*> cases[] = {{0, "%3.0f"}, {4, "%3.0f"}, {1, "%3d"}, {3, "%3d"}};
    for (const auto& [type, format] : cases) {
        // Puts the integer format back before each case, so the %3.0f expected for types 0 and 4
        // cannot be left over from the case before.
        field.setFormat("%3d");
        edit->SetValueType(type);
        EXPECT_EQ(field.valueType(), type);
        EXPECT_EQ(field.format(), format) << type;
    }
    // The type is still 3, from the last case.
    field.setValue(VUX::AlphaNumericalValue::fromInt(7), false, 0, nullptr, true);
    EXPECT_DOUBLE_EQ(edit->GetValue(), 7.0) << "a MIDI channel reads as its number";
}

TEST_F(ValueEditTest, HoldingTheStripStepsAtOnceThenAfter300MsThenFaster)
{
    auto* edit = placeBasic();
    edit->SetRange("Tune", -36, 36, 1);
    ASSERT_TRUE(mouse(kStripX, kUpperStrip, UIA::kLeftButton, UIA::kButtonDown));
    EXPECT_DOUBLE_EQ(edit->GetValue(), 1.0);
    ASSERT_EQ(panel_.heard.size(), 1u);
    // A step from the strip carries no source event, unlike the end of a drag, which names the
    // mouse event. Each step is final at once.
    EXPECT_EQ(panel_.heard[0].sourceCode, 0);
    EXPECT_EQ(panel_.heard[0].sourceEvent, nullptr);
    EXPECT_EQ(panel_.heard[0].sender, edit);
    EXPECT_EQ(panel_.heard[0].final, 1);

    // Each interval must be exceeded: 300 ms, then 290, 280, ...
    int32_t expected = 1;
    // Waiting exactly the interval does nothing; one millisecond more steps and starts the next,
    // shorter wait. From 1 the value reaches 4 after 300, 290 and 280, which leaves 270 as the
    // next interval.
    for (int32_t interval = 300; interval >= 280; interval -= 10) {
        tickAfter(interval);
        EXPECT_DOUBLE_EQ(edit->GetValue(), expected) << interval;
        tickAfter(1);
        EXPECT_DOUBLE_EQ(edit->GetValue(), ++expected) << interval;
    }
    EXPECT_EQ(edit->subForm->repeatInterval, 270);
    mouse(kStripX, kUpperStrip, UIA::kLeftButton, UIA::kButtonUp);
    EXPECT_EQ(edit->subForm->repeatState, 0);
    EXPECT_EQ(edit->subForm->repeatInterval, 300);
    tickAfter(1000);
    EXPECT_DOUBLE_EQ(edit->GetValue(), expected) << "released";

    // Shift steps 10, also when repeating; the limit holds.
    mouse(kStripX, kLowerStrip, UIA::kLeftButton, UIA::kButtonDown, UIA::kKeyShift);
    EXPECT_DOUBLE_EQ(edit->GetValue(), expected - 10);
    tickAfter(301);
    EXPECT_DOUBLE_EQ(edit->GetValue(), expected - 20);
    for (int32_t i = 0; i < 4; ++i) tickAfter(301);
    EXPECT_DOUBLE_EQ(edit->GetValue(), -36);
    // Leaving the form stops as a release does.
    moveTo(250, 150);
    EXPECT_EQ(edit->subForm->repeatState, 0);
}

TEST_F(ValueEditTest, TheIntervalShrinksToNothingAndPressesBesideTheStripGoToTheControls)
{
    auto* edit = placeBasic();
    edit->SetRange("Steps", 0, 100000, 1);
    // A double click starts the hold like a single press, so fast clicking loses no step.
    mouse(kStripX, kUpperStrip, UIA::kLeftButton, UIA::kDoubleClick);
    // The press gives 1 and the 30 intervals from 300 down to 10 give one step each, hence 31. The
    // next wait is then 0 ms, which any tick later than the last step exceeds, and the interval
    // goes no lower.
    for (int32_t interval = 300; interval > 0; interval -= 10) tickAfter(interval + 1);
    EXPECT_EQ(edit->subForm->repeatInterval, 0);
    EXPECT_DOUBLE_EQ(edit->GetValue(), 31.0);
    tickAfter(1);
    EXPECT_DOUBLE_EQ(edit->GetValue(), 32.0);
    EXPECT_EQ(edit->subForm->repeatInterval, 0);
    // Another button stops the repeat.
    mouse(kStripX, kUpperStrip, UIA::kRightButton, UIA::kButtonDown);
    tickAfter(500);
    EXPECT_DOUBLE_EQ(edit->GetValue(), 32.0);

    // A press on the value edit starts its drag, no step.
    panel_.heard.clear();
    // State 3 is a drag in progress. Letting go without having moved leaves the value at 32.
    mouse(kLeft + 40, kUpperStrip, UIA::kLeftButton, UIA::kButtonDown);
    EXPECT_EQ(edit->subForm->valueEdit->state(), 3);
    EXPECT_EQ(edit->subForm->repeatState, 0);
    mouse(kLeft + 40, kUpperStrip, UIA::kLeftButton, UIA::kButtonUp);
    EXPECT_DOUBLE_EQ(edit->GetValue(), 32.0);
}

TEST_F(ValueEditTest, WhileTheUserTypesOnlyForcedUpdatesChangeTheValue)
{
    auto* edit = placeBasic();
    edit->SetRange("Tune", -36, 36, 1);
    VUX::ValueEditControl& field = *edit->subForm->valueEdit;
    // Typing is started directly on the field, which locks the sub-form just as a user's entry
    // would. Until forceUpdates is set, the step, the range and the type are each refused whole:
    // no caption, format or type changes.
    field.startTextEntry(0, nullptr);
    ASSERT_TRUE(edit->subForm->isEditing());

    mouse(kStripX, kUpperStrip, UIA::kLeftButton, UIA::kButtonDown);
    mouse(kStripX, kUpperStrip, UIA::kLeftButton, UIA::kButtonUp);
    EXPECT_DOUBLE_EQ(edit->GetValue(), 0.0);
    edit->SetRange("Depth", 0, 10000, 100);
    EXPECT_EQ(field.format(), "%5d");
    EXPECT_EQ(edit->subForm->caption->getText(), "Tune: ");
    edit->SetValueType(0);
    EXPECT_EQ(field.valueType(), 1);

    edit->subForm->forceUpdates = 1;
    mouse(kStripX, kUpperStrip, UIA::kLeftButton, UIA::kButtonDown);
    EXPECT_DOUBLE_EQ(edit->GetValue(), 1.0);
    // A forced range takes caption, format and sensitivity; the limits wait
    // for the typing to end.
    edit->SetRange("Wide", -72, 72, 1);
    // The forced range is 144 wide, so a pixel is worth 0.576, yet the upper limit is still 36
    // from the first range and not 72.
    EXPECT_EQ(edit->subForm->caption->getText(), "Wide: ");
    EXPECT_NEAR(field.pixelStep(), 144 * 0.004f, 1e-6f);
    EXPECT_DOUBLE_EQ(field.maximum().toDouble(), 36.0);
}

TEST_F(ValueEditTest, FinalOnlyPassesJustTheEndOfADrag)
{
    for (uint8_t finalOnly : {0, 1}) {
        // Each pass needs an edit of its own, since the previous one was deleted with the panel's
        // controls at the end of the loop.
        auto* edit = placeBasic();
        edit->SetRange("Tune", -36, 36, 1);
        edit->finalOnly = finalOnly;
        panel_.heard.clear();
        mouse(kLeft + 40, kUpperStrip, UIA::kLeftButton, UIA::kButtonDown);
        // Dragging upwards raises the value. The three moves and the release make four notices;
        // with finalOnly set just the release gets through. The press itself reports nothing.
        for (int32_t y : {12, 8, 4}) moveTo(kLeft + 40, y);
        mouse(kLeft + 40, 4, UIA::kLeftButton, UIA::kButtonUp);
        ASSERT_FALSE(panel_.heard.empty());
        EXPECT_EQ(panel_.heard.back().final, 1);
        EXPECT_EQ(panel_.heard.back().sourceCode, UIA::WindowEvent::kMouseButton);
        EXPECT_EQ(panel_.heard.back().sender, edit);
        EXPECT_EQ(panel_.heard.size(), finalOnly != 0 ? 1u : 4u) << int{finalOnly};
        EXPECT_GT(edit->GetValue(), 0.0);
        panel_.deleteAllControls();
    }
}

TEST_F(ValueEditTest, TheExtendedEditShowsArrowsOnHoverWhileEnabledAndLaysThemOut)
{
    // ValueEditEx takes this sub-form type, the one that BasicValueEdit cannot use.
    auto* edit = place(new AssembledValueEdit<ValueEditEx>("ValueEditSubForm"));
    ValueEditSubForm& form = *edit->subForm;
    EXPECT_FALSE(form.upArrow->isVisible());
    EXPECT_FALSE(form.downArrow->isVisible());
    moveTo(kLeft + 50, kTop + 5);
    EXPECT_TRUE(form.upArrow->isVisible() && form.upArrow->isEnabled());
    EXPECT_TRUE(form.downArrow->isVisible() && form.downArrow->isEnabled());
    moveTo(250, 150);
    EXPECT_FALSE(form.upArrow->isVisible());

    // Without a caption font the caption takes the whole width.
    form.insetTop = 0;
    // Lays the controls out again. The value edit starts 3 pixels after the caption, 100 + 3 =
    // 103, and ends at 84, so it has no width as long as the caption fills the line. Its bottom
    // moves with the argument: 20 + 3 = 23.
    form.SetValuePosY(3);
    EXPECT_EQ(form.caption->getRect(), (OV::GP::Rect{2, -1, 100, 20}));
    EXPECT_EQ(form.valueEdit->getRect(), (OV::GP::Rect{103, 0, 84, 23}));
    EXPECT_EQ(form.upArrow->getRect(), (OV::GP::Rect{87, 1, 97, 9}));
    EXPECT_EQ(form.downArrow->getRect(), (OV::GP::Rect{87, 12, 97, 20}));
    // With a font the caption is as wide as its text and the value edit follows it.
    font_test::registerFontResources();
    // The fonts must be loaded before the caption can take one. The new caption from SetRange then
    // lays the form out again, this time with the text's width.
    ASSERT_TRUE(resources_.load(0, 0));
    ASSERT_TRUE(form.caption->setFontId(10));
    edit->SetRange("Tune", -36, 36, 1);
    const VUX::Font* font = form.caption->getFont();
    ASSERT_NE(font, nullptr);
    const int32_t right = 2 + font->getTextWidth("Tune: ");
    // Makes sure the font really measures the text; with a width of 0 the rectangles below would
    // prove little.
    EXPECT_GT(right, 2);
    EXPECT_EQ(form.caption->getRect(), (OV::GP::Rect{2, -1, right, 20}));
    EXPECT_EQ(form.valueEdit->getRect(), (OV::GP::Rect{right + 3, 0, 84, 23}));

    // Hidden is disabled: no arrows on hover, the disabled font.
    form.disabledFontId = 7;
    // Hiding disables the edit without a call to setEnabled, and showing it again brings back the
    // arrows and the enabled font.
    edit->setVisible(false);
    EXPECT_FALSE(edit->isEnabled());
    EXPECT_EQ(form.arrowsEnabled, 0);
    EXPECT_EQ(form.valueEdit->getTextItem().fontId(), 7u);
    EXPECT_EQ(form.caption->getFontId(), 7u);
    edit->setVisible(true);
    EXPECT_EQ(form.valueEdit->getTextItem().fontId(), static_cast<uint32_t>(form.enabledFontId));
    EXPECT_EQ(form.arrowsEnabled, 1);
    // The parameter id is separate from the control id, which place() set to 1.
    EXPECT_EQ(edit->GetParameterId(), 0);
}

TEST_F(ValueEditTest, TheExtendedEditsSetUpWaitsForTheTypingToEnd)
{
    auto* edit = place(new AssembledValueEdit<ValueEditEx>("ValueEditSubForm"));
    VUX::ValueEditControl& field = *edit->subForm->valueEdit;
    // While the field is being typed in, even SetValueTypeForced is refused; despite its name it
    // needs forceUpdates as well.
    field.startTextEntry(0, nullptr);
    edit->SetLimits(-5, 5);
    edit->SetFormat("%4d");
    edit->SetValueTypeForced(4);
    EXPECT_EQ(field.valueType(), 1);
    EXPECT_NE(field.format(), "%4d");
    edit->subForm->forceUpdates = 1;
    edit->SetValueTypeForced(4);
    EXPECT_EQ(field.valueType(), 4);
    // A change of type brings that type's plain format with it, so a format of one's own must be
    // set after the type, as is done below.
    EXPECT_EQ(field.format(), "%3.0f");
    // Ends the typing. The limits and the format are then set once more and take effect.
    field.commit(0, nullptr);
    edit->SetLimits(-5, 5);
    edit->SetFormat("%4.1f");
    EXPECT_DOUBLE_EQ(field.minimum().toDouble(), -5.0);
    EXPECT_DOUBLE_EQ(field.maximum().toDouble(), 5.0);
    EXPECT_EQ(field.format(), "%4.1f");
}

// A bars/beats control whose form gets its three fields in code. They are added before createForm
// returns, so the control receives a form that already has them, with ids counting up from
// kFirstFieldId.
class AssembledBarsBeats : public ValueEditBarsBeatsSFC {
public:
    AssembledBarsBeats() { setFormTypeName("ValueEditBarsBeats"); }
    VUX::Form* createForm() override
    {
        VUX::Form* form = ValueEditBarsBeatsSFC::createForm();
        for (int32_t i = 0; i < 3; ++i) {
            auto* field = new VUX::ValueEditControl();
            field->setId(ValueEditBarsBeats::kFirstFieldId + i);
            // Fields are 28 wide and 30 apart: the middle one covers x 30 to 57, which the test's
            // press at 35 hits.
            field->setRect({i * 30, 0, i * 30 + 28, 20});
            // Switched on deliberately, so that the test can see the form switch it off.
            field->setCanFocus(true);
            form->addControl(field);
        }
        return form;
    }
};

TEST_F(ValueEditTest, BarsBeatsFieldsAreIntegersThatOpenTheirEditorOnOneClick)
{
    auto* control = new AssembledBarsBeats();
    control->setRect({kLeft, kTop, kLeft + 90, kTop + 20});
    control->setId(2);
    panel_.addControl(control);
    ValueEditBarsBeats* form = control->barsBeats();
    ASSERT_NE(form, nullptr);
    // The fields were added as plain value edits; being integers without focus is the form's
    // doing.
    for (VUX::ValueEditControl* field : form->fields) {
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->valueType(), 1);
        EXPECT_FALSE(field->canFocus());
    }
    mouse(kLeft + 35, kTop + 5, UIA::kLeftButton, UIA::kButtonDown);
    mouse(kLeft + 35, kTop + 5, UIA::kLeftButton, UIA::kButtonUp);
    EXPECT_EQ(form->fields[1]->state(), 1) << "typing";
    EXPECT_EQ(form->fields[0]->state(), 0);
    int32_t dummy = 0;
    // A value change from id 6 is taken as handled, one from id 7 is not.
    EXPECT_TRUE(form->onControlEvent(6, VUX::ControlNotice::kValueChanged, &dummy));
    EXPECT_FALSE(form->onControlEvent(7, VUX::ControlNotice::kValueChanged, &dummy));
}

// Notes every cursor a control asks for and passes the request on, so the form behaves as usual.
class CursorRecordingForm : public VUX::Form {
public:
    void setCursorOwner(VUX::Control* control, int32_t cursor) override
    {
        cursors.push_back(cursor);
        Form::setCursorOwner(control, cursor);
    }
    std::vector<int32_t> cursors;
};

TEST(CursorShapeValueEdit, ShowsTheVerticalArrowWhileIdleOrDraggingAndTheArrowAfterRelease)
{
    CursorRecordingForm form;
    form.initialize();
    auto* edit = new CursorShapeValueEdit();
    edit->setId(1);
    edit->setRect({0, 0, 50, 20});
    edit->setTextEntry(true);
    form.addControl(edit);
    UIA::MouseMoveRecord move{10, 10, 0};
    UIA::MouseButtonRecord press{10, 10, 0, UIA::kLeftButton, UIA::kButtonDown};
    UIA::MouseButtonRecord release{10, 4, 0, UIA::kLeftButton, UIA::kButtonUp};
    // No manager is involved: the edit gets its events directly, and its requests for a cursor go
    // to the form that holds it.
    edit->handleEvent(UIA::WindowEvent::kMouseMove, &move);
    edit->handleEvent(UIA::WindowEvent::kMouseButton, &press);
    ASSERT_EQ(edit->state(), 3);
    // Up from 10 to 4, as a drag upwards raises the value.
    move.y = 4;
    edit->handleEvent(UIA::WindowEvent::kMouseMove, &move);
    EXPECT_GT(edit->value().toFloat(), 0.0f) << "the value edit still drags";
    edit->handleEvent(UIA::WindowEvent::kMouseButton, &release);
    // The idle move and the drag's move ask for cursor 15 and the release for 1. The press asks
    // for none, or there would be four entries.
    EXPECT_EQ(form.cursors, (std::vector<int32_t>{15, 15, 1}));
    edit->startTextEntry(0, nullptr);
    edit->handleEvent(UIA::WindowEvent::kMouseMove, &move);
    EXPECT_EQ(form.cursors.size(), 3u) << "typing keeps the cursor";
}

TEST(ValueEditTypes, EachNameMakesItsClass)
{
    registerValueEditTypesOnce();
    // The caller owns what the factory returns. A null result also fails the check, since
    // dynamic_cast turns null into null.
    std::unique_ptr<VUX::Control> basic(VUX::createControl("BasicValueEdit"));
    EXPECT_NE(dynamic_cast<BasicValueEdit*>(basic.get()), nullptr);
    std::unique_ptr<VUX::Control> extended(VUX::createControl("ValueEditEx"));
    EXPECT_NE(dynamic_cast<ValueEditEx*>(extended.get()), nullptr);
    std::unique_ptr<VUX::Control> barsBeats(VUX::createControl("ValueEditBarsBeatsSFC"));
    EXPECT_NE(dynamic_cast<ValueEditBarsBeatsSFC*>(barsBeats.get()), nullptr);
    std::unique_ptr<VUX::Control> cursor(VUX::createControl("CursorShapeValueEdit"));
    EXPECT_NE(dynamic_cast<CursorShapeValueEdit*>(cursor.get()), nullptr);
    // Forms come from a factory function of their own. These are the names by which the edits
    // above find their sub-forms.
    std::unique_ptr<VUX::Form> basicForm(VUX::createRegisteredForm("BasicValueEditSubForm"));
    EXPECT_NE(dynamic_cast<BasicValueEditSubForm*>(basicForm.get()), nullptr);
    std::unique_ptr<VUX::Form> form(VUX::createRegisteredForm("ValueEditSubForm"));
    EXPECT_NE(dynamic_cast<ValueEditSubForm*>(form.get()), nullptr);
    std::unique_ptr<VUX::Form> barsBeatsForm(VUX::createRegisteredForm("ValueEditBarsBeats"));
    EXPECT_NE(dynamic_cast<ValueEditBarsBeats*>(barsBeatsForm.get()), nullptr);
}

} // namespace
