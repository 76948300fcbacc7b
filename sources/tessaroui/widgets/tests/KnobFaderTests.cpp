// Knobs and faders on a real panel: dragging, quantising, ranges and value
// texts, the fader's bars and value overlay, the tempo menu and the learn
// caption; a drag that reaches the engine's parameter.

#include "WidgetTestParts.h"

#include "vux/core/src/menus/MenuEntry.h"
#include "vux/core/src/menus/PopupMenu.h"
#include "vux/core/src/menus/PopupMenuControl.h"

#include <string>

namespace widget_test {
namespace {

// The knob's slider starts at (20, 10) on the panel: x = 20 + 100 v.
constexpr int32_t kKnobLeft = 20;

// Works the knob the way a user does: the mouse events go to the panel, and the tests then read
// the result from the knob, its sub-form, the engine or the events the panel heard.
class KnobTest : public WidgetTest {
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        knob_ = place(new AssembledKnob());
    }
    VUX::SelectorControl& selector() { return *knob_->subForm()->knob(); }
    // The slider is 100 pixels long, so a hundredth of the range is one pixel. drag(10, 62)
    // presses at x = 30, moves to 82 and releases there. The modifiers go with all three events,
    // so Shift is still held at the release, when snapping is decided.
    void drag(int32_t fromHundredths, int32_t toHundredths, uint32_t modifiers = 0)
    {
        mouse(kKnobLeft + fromHundredths, 15, UIA::kLeftButton, UIA::kButtonDown, modifiers);
        moveTo(kKnobLeft + toHundredths, 15, modifiers);
        mouse(kKnobLeft + toHundredths, 15, UIA::kLeftButton, UIA::kButtonUp, modifiers);
    }

    AssembledKnob* knob_ = nullptr;
};

// The value follows where the pointer ends, not how far it travelled: released 62 pixels into the
// slider, the knob reads 0.62 although the press was at 10. The press is heard first, with
// fromButton set, and the release last, with released set.
TEST_F(KnobTest, DraggingAKnobBoundToTheVolumeWritesTheEngineParameter)
{
    knob_->SetParameter(kVolume, false);
    EXPECT_EQ(knob_->subForm()->nameLabel()->getText(), "Volume");
    drag(10, 62);
    EXPECT_FLOAT_EQ(knob_->GetValue(), 0.62f);
    EXPECT_NEAR(ReadNormalised(kVolume), 0.62f, 1e-4f);
    ASSERT_FALSE(panel_.heard.empty());
    const KnobEventInfo& last = panel_.heard.back();
    EXPECT_EQ(last.kind, KnobEventInfo::kValueChanged);
    EXPECT_EQ(last.released, 1);
    EXPECT_EQ(last.fromButton, 0);
    EXPECT_EQ(last.point[0], kKnobLeft + 62 - 20) << "in the sub-form's coordinates";
    EXPECT_EQ(panel_.heard.front().fromButton, 1) << "the press";
    // The mirror follows the knob.
    EXPECT_FLOAT_EQ(knob_->subForm()->mirror()->getValue(), 0.62f);
}

// There are 72 snapping steps, but the selector has 100 times as many, 7200. So 0.37 is kept
// during the drag as step 2664. On release 0.37 x 72 = 26.64 goes to the nearest whole step, 27,
// which is 0.375.
TEST_F(KnobTest, QuantStepsSnapOnReleaseUnlessShiftIsHeld)
{
    struct Case {
        uint32_t modifiers;
        float expected;
    };
    // 0.37 lies nearest to 27/72.
    const Case cases[] = {{0, 27.0f / 72.0f}, {UIA::kKeyShift, 0.37f}};
    for (const Case& c : cases) {
        // Binding parameter 0 in between makes the second pass bind 413 anew instead of starting
        // from the knob the first drag left behind.
        knob_->SetParameter(0, false);
        knob_->SetParameter(413, false);
        EXPECT_EQ(knob_->quantSteps, 72);
        EXPECT_EQ(selector().getSteps(), 7200);
        EXPECT_FLOAT_EQ(selector().getFineFactor(), 0.004f) << "Shift drags in cents";
        drag(20, 37, c.modifiers);
        EXPECT_FLOAT_EQ(selector().getValue(), c.expected) << c.modifiers;
        EXPECT_FLOAT_EQ(knob_->GetValue(), c.expected) << c.modifiers;
    }
}

// Limits and scaled values are given before division, and the divisor applies only to the text. In
// the fourth case -25 lies a quarter of the way from -50 to 50, the knob has 100 steps, and the
// text is -25 / 100 = "-0.25". The formats pad to five characters, hence the leading blanks.
TEST_F(KnobTest, RangesChooseTheFormatAndStepsOfTheirDivisor)
{
    struct Case {
        int32_t minimum, maximum, divisor;
        const char* format;
        float shown;
        const char* text;
    };
    const Case cases[] = {
        {0, 1000, 10, "%5.1f", 1000.0f, "100.0"},
        {0, 1000, 10, "%5.1f", 0.0f, "  0.0"},
        {0, 100, 1, "%5.0f", 42.0f, "   42"},
        {-50, 50, 100, "%5.2f", -25.0f, "-0.25"},
        {0, 5000, 1000, "%5.3f", 2500.0f, "2.500"},
    };
    for (const Case& c : cases) {
        knob_->SetRange("depth", c.minimum, c.maximum, c.divisor);
        EXPECT_EQ(knob_->valueFormat, c.format) << c.divisor;
        EXPECT_EQ(selector().getSteps(), c.maximum - c.minimum);
        EXPECT_FLOAT_EQ(selector().getFineFactor(), 0.1f);
        EXPECT_EQ(knob_->subForm()->nameLabel()->getText(), "depth");
        knob_->SetScaledValue(c.shown);
        EXPECT_EQ(knob_->GetValueText(), c.text) << c.format << " " << c.shown;
        EXPECT_FLOAT_EQ(knob_->GetScaledValue(), c.shown);
    }
    // A drag shows the scaled value too.
    knob_->SetRange("depth", 0, 1000, 10);
    // A quarter of the range 0 to 1000 is 250, shown as 25.0 after dividing by 10.
    drag(0, 25);
    EXPECT_EQ(knob_->GetValueText(), " 25.0");
    // An override text wins over every value.
    knob_->SetOverrideText("zone");
    knob_->SetScaledValue(10.0f);
    EXPECT_EQ(knob_->GetValueText(), "zone");
    // An empty range never divides: the knob sits at its one value.
    knob_->SetOverrideText("");
    // Minimum and maximum are equal, so the span is zero. The normalised value stays 0, and the
    // scaled value is the minimum itself.
    knob_->SetRange("depth", 7, 7, 1);
    knob_->SetScaledValue(7.0f);
    EXPECT_EQ(knob_->GetValue(), 0.0f);
    EXPECT_FLOAT_EQ(knob_->GetScaledValue(), 7.0f);
}

// For the whole divisors above one, the result is the smallest number of decimals whose power of
// ten reaches the divisor, at most 3: 10 needs one, 11 needs two, 101 needs three and a million
// gets no more.
TEST(KnobDecimals, IntegerDivisorsAndThoseJustAboveOne)
{
    const std::pair<float, int32_t> cases[] = {{1.0f, 0},   {0.5f, 0},  {2.0f, 1},  {10.0f, 1},   {11.0f, 2},
                                               {100.0f, 2}, {101.0f, 3}, {1e6f, 3}, {1.05f, 0}, {1.01f, -1}};
    for (const auto& [divisor, decimals] : cases) EXPECT_EQ(ComboKnob::DecimalsOf(divisor), decimals) << divisor;
}

// StartLearn() stores the current name and shows "Learn" in its place, and FinishLearn(-1) puts
// the stored name back.
TEST_F(KnobTest, StartLearnOnAnArmedKnobChangesNothingAndAnEmptyLabelIsNotSaved)
{
    knob_->SetLabel("cutoff");
    knob_->StartLearn();
    EXPECT_EQ(knob_->subForm()->nameLabel()->getText(), "Learn");
    EXPECT_EQ(knob_->savedLabel, "cutoff");
    knob_->StartLearn();
    EXPECT_EQ(knob_->savedLabel, "cutoff") << "\"Learn\" is not saved over the name";
    knob_->FinishLearn(-1);
    EXPECT_EQ(knob_->subForm()->nameLabel()->getText(), "cutoff");

    knob_->SetLabel("");
    // Set by hand so that it differs from the label shown. That StartLearn() leaves it alone can
    // then be seen, and it is also what FinishLearn(-1) shows.
    knob_->savedLabel = "kept";
    knob_->StartLearn();
    EXPECT_EQ(knob_->savedLabel, "kept");
    knob_->FinishLearn(-1);
    EXPECT_EQ(knob_->subForm()->nameLabel()->getText(), "kept");
}

// The mark belongs to the sub-form and is visible only while the knob is disabled. Enabling the
// knob again hides it before the mouse part.
TEST_F(KnobTest, DisablingTheKnobShowsItsMarkAndARightReleaseIsReported)
{
    VUX::Control* mark = knob_->subForm()->findControl(ComboKnobSubForm::kDisabledMarkId);
    EXPECT_FALSE(mark->isVisible());
    knob_->SetKnobEnabled(false);
    EXPECT_TRUE(mark->isVisible());
    EXPECT_FALSE(selector().isEnabled());
    knob_->SetKnobEnabled(true);
    EXPECT_FALSE(mark->isVisible());

    // No press goes before this release; the release alone is reported to the panel.
    mouse(60, 15, UIA::kRightButton, UIA::kButtonUp);
    ASSERT_FALSE(panel_.heard.empty());
    EXPECT_EQ(panel_.heard.back().kind, KnobEventInfo::kRightButtonReleased);
}

// Only the end of the menu is compared, as many entries as the case names. A separator is written
// as an empty string, so the zone entry has to stand apart from the units. The last id is 20 with
// neither extra entry, 21 with the 256'th and 22 with the zone.
TEST(TempoMenu, EndsWithTheEntriesTheKnobAsksFor)
{
    struct Case {
        uint8_t has256th, hasZone;
        std::vector<std::string> ending;
    };
    const Case cases[] = {
        {0, 0, {"64'th", "64'th triplet"}},
        {1, 0, {"64'th triplet", "256'th"}},
        {1, 1, {"256'th", "", "zone"}},
    };
    for (const Case& c : cases) {
        ComboKnob knob;
        knob.has256thEntry = c.has256th;
        knob.hasZoneEntry = c.hasZone;
        knob.unitText = "ms";
        OV::VUX::PopupMenu menu;
        knob.FillTempoMenu(menu);
        ASSERT_GE(menu.itemCount(), 3);
        EXPECT_EQ(menu.getItem(0)->label, "<default>");
        EXPECT_EQ(menu.getItem(0)->caption, "ms");
        EXPECT_TRUE(menu.getItem(1)->isSeparator);
        std::vector<std::string> ending;
        for (int32_t i = menu.itemCount() - static_cast<int32_t>(c.ending.size()); i < menu.itemCount(); ++i)
            ending.push_back(menu.getItem(i)->isSeparator ? "" : menu.getItem(i)->label);
        EXPECT_EQ(ending, c.ending) << int(c.has256th) << int(c.hasZone);
        const int32_t last = menu.itemCount() - 1;
        EXPECT_EQ(menu.getItem(last)->id, c.hasZone != 0 ? 22 : c.has256th != 0 ? 21 : 20);
    }
}


// The unit button is disabled until SetSyncKind() gives it a menu. The unit text is set after that
// and must still reach the first entry of the menu already built.
TEST_F(WidgetTest, TheUnitButtonCarriesTheTempoMenuAndItsChoiceDecidesTheValueEntry)
{
    auto* knob = place(new AssembledKnob(true));
    ComboKnobSubForm* form = knob->subForm();
    ButtonMenuControl2* button = form->unitButton();
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->isEnabled()) << "no menu yet";
    knob->SetSyncKind(1, false);
    EXPECT_EQ(knob->unitMenuMode, 1);
    EXPECT_TRUE(button->isEnabled());
    knob->SetUnitText("ms");
    const auto* first = dynamic_cast<const VUX::DETAIL::CommonMenuEntry*>(button->getMenu().entryAt({0}));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->label, "<default>");
    EXPECT_EQ(first->secondaryText, "ms");

    // 9 is the id of the unit and not its place in the menu: "quarter" has id 9 but index 6.
    knob->SelectTempoUnit(9);
    const auto* chosen = dynamic_cast<const VUX::DETAIL::CommonMenuEntry*>(button->getMenu().getCurrentEntry());
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->label, "quarter");

    VUX::Control* valueEntry = form->findControl(ComboKnobSubForm::kValueEntryId);
    struct Case {
        int32_t index, unitId;
        bool entry;
    };
    // "quarter" is the seventh entry, after "<default>", a separator and four units.
    for (const Case& c : {Case{6, 9, false}, Case{0, 0, true}}) {
        // The notice record holds only the address of the path, so the path is a named local that
        // lives through the call.
        const VUX::DETAIL::MenuPath path{c.index};
        VUX::MenuPathNoticeRecord activation{{1000, nullptr}, &path};
        // The notice is handed straight to the button, so no menu has to be opened. A tempo unit
        // hides the value entry and disables its text; "<default>" comes second and brings both
        // back.
        button->OnMenuEvent(button->getId(), VUX::MenuControlNotice::kActivated, &activation);
        ASSERT_FALSE(panel_.heard.empty());
        EXPECT_EQ(panel_.heard.back().kind, KnobEventInfo::kUnitChosen);
        EXPECT_EQ(panel_.heard.back().unitId, c.unitId);
        EXPECT_EQ(valueEntry->isVisible(), c.entry) << c.index;
        EXPECT_EQ(form->valueText()->isEnabled(), c.entry) << c.index;
    }
}

// The value v lies at x = 10 + 100 v and the centre at 60, and the bar covers what is between
// them. 0.25 gives 35 to 60, 0.75 gives 60 to 85, and at 0.5 both edges meet and the bar is empty.
// Top and bottom don't move.
TEST_F(WidgetTest, BipolarFaderBarsRunFromTheCentreToTheValue)
{
    auto* fader = place(new AssembledFader<ComboFaderSubFormBi>(), 120, 30);
    ASSERT_NE(fader->subForm, nullptr);
    VUX::LabelControl* bar = fader->subForm->bar;
    // The bar spans x 10 to 110 in the resource.
    const std::pair<float, std::pair<int32_t, int32_t>> cases[] = {
        {0.5f, {60, 60}}, {0.25f, {35, 60}}, {0.75f, {60, 85}}, {0.0f, {10, 60}}, {1.0f, {60, 110}}};
    for (const auto& [v, edges] : cases) {
        fader->SetValue(v);
        EXPECT_EQ(bar->getRect().left, edges.first) << v;
        EXPECT_EQ(bar->getRect().right, edges.second) << v;
        EXPECT_EQ(bar->getRect().top, 12);
        EXPECT_EQ(bar->getRect().bottom, 30);
    }
}

TEST_F(WidgetTest, UnipolarFaderBarsGrowFromTheLeftOrTheBottom)
{
    auto* fader = place(new AssembledFader<ComboFaderSubFormUni>(), 120, 30);
    VUX::LabelControl* bar = fader->subForm->bar;
    fader->SetValue(0.25f);
    EXPECT_EQ(bar->getRect(), (OV::GP::Rect{10, 12, 35, 30}));
    // Once vertical, the bar takes the full width from 10 to 110 again and grows up from its
    // bottom edge. Half of its 18 rows is 9, so the top is 30 - 9 = 21.
    fader->SetVertical(true);
    fader->SetValue(0.5f);
    EXPECT_EQ(bar->getRect(), (OV::GP::Rect{10, 21, 110, 30}));
}

// The overlay belongs to the form manager and not to the fader, so the panel needs a host that
// knows the manager. It is shown during the drag and gone after the release.
TEST_F(WidgetTest, DraggingAFaderShowsTheValueOverlayAndTheReleaseHidesIt)
{
    auto* fader = place(new AssembledFader<ComboFaderSubFormUni>(), 120, 30);
    fader->SetParameter(kVolume, false);
    // The panel reaches this manager through its host.
    ModuleHost withManager(engine_.get(), &manager_);
    panel_.SetHost(&withManager);

    mouse(20 + 40, 12, UIA::kLeftButton, UIA::kButtonDown);
    moveTo(20 + 70, 12);
    EXPECT_FLOAT_EQ(fader->GetValue(), 0.7f);
    ASSERT_TRUE(manager_.isValueOverlayShown());
    const VUX::LabelControl& overlay = manager_.valueOverlay();
    // x = trunc(0.7 x 101 + 0.5) - 26 in the sub-form, moved by the fader's place on the panel.
    EXPECT_EQ(overlay.getRect().left, 20 + 71 - 26);
    // The overlay sits 22 pixels above the fader, which is at y = 10, so its top is negative, at
    // -12.
    EXPECT_EQ(overlay.getRect().top, 10 - 22);
    EXPECT_GE(overlay.getRect().width(), 56);
    EXPECT_GE(overlay.getRect().height(), 22);
    EXPECT_EQ(overlay.getText(), fader->subForm->ValueOverlayText());
    EXPECT_NE(overlay.getText().find(' '), std::string::npos) << "value, blank, unit";

    mouse(20 + 70, 12, UIA::kLeftButton, UIA::kButtonUp);
    EXPECT_FALSE(manager_.isValueOverlayShown());
    // The host made above is local to this test, so the panel gets the fixture's host back before
    // that one goes out of scope.
    panel_.SetHost(&host_);
}

} // namespace
} // namespace widget_test
