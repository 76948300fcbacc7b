// The script panel's widgets on a real panel over a real engine: pointer
// moves stop at them, the slider's and switch's values and notices, the state
// fonts the engine answers, the level meter's scaling and the mouse area's
// drops of real files.

#include "WidgetTestParts.h"
#include "WidgetTestSupport.h"

#include "engine/core/tests/BEngineTestAccess.h"
#include "tessaroui/widgets/DragDropDataAutomation.h"
#include "tessaroui/widgets/BrowserListDropData.h"
#include "tessaroui/widgets/ScriptButton.h"
#include "tessaroui/widgets/ScriptEventInfo.h"
#include "tessaroui/widgets/ScriptLevelMeter.h"
#include "tessaroui/widgets/ScriptMenu.h"
#include "tessaroui/widgets/ScriptMouseArea.h"
#include "tessaroui/widgets/ScriptPlainWidgets.h"
#include "tessaroui/widgets/ScriptSlider.h"
#include "tessaroui/widgets/ScriptSliderSubForm.h"
#include "tessaroui/widgets/ScriptSwitch.h"
#include "tessaroui/widgets/ScriptSwitchForm.h"
#include "tessaroui/widgets/WidgetTypes.h"

#include "TempFolder.h"
#include "gp/FileType.h"
#include "uia/ClipBoardFormat.h"
#include "uia/DirectDataObject.h"
#include "uia/DragDropSupport.h"
#include "vux/core/src/ControlFactory.h"

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace widget_test;

// Counts the pointer moves that reach it; handles nothing.
class ScriptTestMoveCounter : public VUX::Control {
public:
    // The move is counted before the base class sees it, and the base's answer is returned
    // unchanged, so the counter behaves towards the panel like a plain Control.
    bool onEvent(int32_t event, void* record, intptr_t extra) override
    {
        if (event == UIA::WindowEvent::kMouseMove) ++moves;
        return Control::onEvent(event, record, extra);
    }
    int32_t moves = 0;
};

// The slider's form as a resource lays it out: a 101-pixel slider taking
// the pointer's position.
class AssembledScriptSlider : public ScriptSlider {
public:
    VUX::Form* createForm() override
    {
        auto* form = new ScriptSliderSubForm();
        // The 101-pixel width, the zero grab inset and the 100 steps belong together: 101 pixel
        // positions span 100 steps, so pixel 30 is exactly 30 / 100 = 0.3. The values expected in
        // the notice test rest on this, so change the three together.
        form->setSize({101, 20});
        auto* slider = new VUX::SelectorControl();
        slider->setId(ScriptSliderSubForm::kSliderId);
        slider->setDragMode(VUX::SelectorControl::kDirectDrag);
        slider->setVertical(false);
        slider->setGrabInset(0);
        slider->setSteps(100);
        slider->setRect({0, 0, 101, 20});
        form->addControl(slider);
        return form;
    }
};

class AssembledScriptSwitch : public ScriptSwitch {
public:
    // The form needs no layout here: the switch tests find the button under kButtonId in it and
    // read its rectangle as soon as the switch has been placed.
    VUX::Form* createForm() override { return new ScriptSwitchForm(); }
};

// Answers the state fonts a test gives and keeps the codes asked for.
class ScriptFontServices : public BEngineServices {
public:
    // A code without an entry in the map answers 0, which the callers take as "no font here" and
    // go on to their next code. Each call adds to the list of codes, while the address is
    // overwritten and tells of the last call only.
    int32_t GetScriptControlProperty(int32_t programIndex, int32_t scriptSlot, int32_t kind, int32_t control,
                                     int32_t code) const override
    {
        asked.push_back(code);
        lastAddress = {programIndex, scriptSlot, kind, control};
        const auto found = fonts.find(code);
        return found != fonts.end() ? found->second : 0;
    }
    std::map<int32_t, int32_t> fonts;
    // Mutable, because the overridden query is const and still has to record what it was asked.
    // The list grows over calls, so a test clears it before the step it wants to look at.
    mutable std::vector<int32_t> asked;
    mutable std::vector<int32_t> lastAddress;
};

// Adds to the widget fixture a services object that stands in for the engine's answers. It takes
// effect only in tests that hand it to the engine with SetServices.
class ScriptWidgetTest : public WidgetTest {
protected:
    void TearDown() override
    {
        // The services object is a member of this derived fixture and is destroyed before the base
        // fixture's members, so the engine has to let go of it here, ahead of the base's own
        // teardown. Tests that never set it pass through the same reset.
        BEngineTestAccess::SetServices(*engine_, nullptr);
        WidgetTest::TearDown();
    }

    // Gives the control a rectangle in panel coordinates and the next free id, then adds it to the
    // panel. The same pointer comes back typed as Control, so callers that need the widget's own
    // methods cast it to the type they have just created.
    VUX::Control* placeAt(VUX::Control* control, const OV::GP::Rect& rect)
    {
        control->setRect(rect);
        control->setId(nextId_++);
        panel_.addControl(control);
        return control;
    }

    // Script fonts 1..n map to toolkit fonts 100 + n.
    static uint32_t mapFont(int32_t scriptFont) { return 100u + static_cast<uint32_t>(scriptFont); }

    ScriptFontServices services_;
};

TEST(ScriptWidgetTypes, SliderSwitchAndTheirFormsAreMadeByTheirTypeNames)
{
    // The registration has to come before the lookups by name below. Each dynamic_cast gives null
    // both for a name that made nothing and for one that made another type, so one check covers
    // the two failures.
    RegisterWidgetTypes();
    std::unique_ptr<VUX::Control> slider(VUX::createControl("ScriptSlider"));
    EXPECT_NE(dynamic_cast<ScriptSlider*>(slider.get()), nullptr);
    std::unique_ptr<VUX::Control> toggle(VUX::createControl("ScriptSwitch"));
    EXPECT_NE(dynamic_cast<ScriptSwitch*>(toggle.get()), nullptr);
    std::unique_ptr<VUX::Form> sliderForm(VUX::createRegisteredForm("ScriptSliderSubForm"));
    EXPECT_NE(dynamic_cast<ScriptSliderSubForm*>(sliderForm.get()), nullptr);
    std::unique_ptr<VUX::Form> switchForm(VUX::createRegisteredForm("ScriptSwitchForm"));
    EXPECT_NE(dynamic_cast<ScriptSwitchForm*>(switchForm.get()), nullptr);
}

TEST_F(ScriptWidgetTest, PointerMovesOverAScriptWidgetNeverReachTheControlBelow)
{
    struct Case {
        const char* name;
        std::function<VUX::Control*()> make;
        bool shields;
    };
    // The plain label control is the counter-proof: with it on top the moves must arrive below.
    // Without that row the test would also pass if the counter never received a move at all.
    const std::vector<Case> cases = {
        {"label control (not a script widget)", [] { return new VUX::LabelControl(); }, false},
        {"knob", [] { return new ScriptKnob(); }, true},
        {"slider", [] { return new AssembledScriptSlider(); }, true},
        {"switch", [] { return new AssembledScriptSwitch(); }, true},
        {"button", [] { return new ScriptButton(); }, true},
        {"menu", [] { return new ScriptMenu(); }, true},
        {"value edit", [] { return new ScriptValueEdit(); }, true},
        {"level meter", [] { return new ScriptLevelMeter(); }, true},
        {"label", [] { return new ScriptLabelControl(); }, true},
        {"text edit", [] { return new ScriptTextEdit(); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* below = new ScriptTestMoveCounter();
        // The counter goes in first and the widget second, over its upper part. Both points moved
        // to, (60, 15) and (61, 16), lie inside the two rectangles, so only the widget on top
        // decides whether the counter sees them.
        placeAt(below, {20, 10, 121, 50});
        VUX::Control* widget = c.make();
        // Only some of the widgets are SmartControls. Those get the panel as their owner before
        // they are added to it.
        if (auto* smart = dynamic_cast<SmartControl*>(widget)) smart->owner = &panel_;
        placeAt(widget, {20, 10, 121, 30});
        widget->setEnabled(true);
        widget->setVisible(true);
        moveTo(60, 15);
        moveTo(61, 16);
        EXPECT_EQ(below->moves > 0, !c.shields);
        // Empties the panel so that the next widget starts over a fresh counter. Neither pointer
        // of this round may be used after this call.
        panel_.deleteAllControls();
    }
}

TEST_F(ScriptWidgetTest, SliderScalesItsIntegerRangeAndNeverDividesAnEmptyOne)
{
    auto* slider = place(new AssembledScriptSlider(), 101, 20);
    ASSERT_NE(slider->selector(), nullptr);
    EXPECT_FALSE(slider->selector()->canFocus());

    // The steps are the width of the range, 50 - (-50) = 100. A scaled value is placed relative to
    // the minimum: 25 becomes (25 + 50) / 100 = 0.75, and reading it back gives 25 again.
    slider->SetRange(-50, 50);
    EXPECT_EQ(slider->selector()->getSteps(), 100);
    EXPECT_FLOAT_EQ(slider->selector()->getFineFactor(), 0.1f);
    slider->SetScaledValue(25.0f);
    EXPECT_FLOAT_EQ(slider->GetValue(), 0.75f);
    EXPECT_FLOAT_EQ(slider->GetScaledValue(), 25.0f);

    // An empty range: the value is the minimum, whatever was asked.
    slider->SetRange(0, 0);
    // With a range of width 0 a plain division would give NaN for 0 and an infinity for the other
    // inputs. The exact comparisons fail on both.
    for (float x : {0.0f, 7.0f, -3.0f, 1000.0f}) {
        slider->SetScaledValue(x);
        EXPECT_EQ(slider->GetValue(), 0.0f) << x;
        EXPECT_EQ(slider->GetScaledValue(), 0.0f) << x;
    }
}

TEST_F(ScriptWidgetTest, SliderNoticesTellDragsFromReleasesAndSnapToItsStepsOnRelease)
{
    auto* slider = place(new AssembledScriptSlider(), 101, 20);
    NoticeLog<ScriptControlEventInfo> log;
    slider->addListener(&log);
    // Four steps put the snapped values at multiples of 0.25. The press 30 pixels into the slider
    // gives 0.3, which snaps to 0.25.
    slider->quantSteps = 4;

    mouse(20 + 30, 15, UIA::kLeftButton, UIA::kButtonDown);
    ASSERT_FALSE(log.notices.empty());
    EXPECT_EQ(log.notices.back().fromButton, 1);
    EXPECT_EQ(log.notices.back().released, 0);
    EXPECT_EQ(log.notices.back().sender, slider);
    // While held the knob's value is not snapped, but what it reports is.
    EXPECT_FLOAT_EQ(slider->selector()->getValue(), 0.3f);
    EXPECT_FLOAT_EQ(slider->GetValue(), 0.25f);

    mouse(20 + 30, 15, UIA::kLeftButton, UIA::kButtonUp);
    // The release turns both flags round: released is set and fromButton is cleared. It also moves
    // the selector itself to the snapped 0.25, where GetValue already stood during the drag.
    EXPECT_EQ(log.notices.back().released, 1);
    EXPECT_EQ(log.notices.back().fromButton, 0);
    EXPECT_FLOAT_EQ(slider->selector()->getValue(), 0.25f);

    // Shift drags finely: no snapping on release.
    mouse(20 + 40, 15, UIA::kLeftButton, UIA::kButtonDown, UIA::kKeyShift);
    mouse(20 + 40, 15, UIA::kLeftButton, UIA::kButtonUp, UIA::kKeyShift);
    // The fine flag is still set after the release. 0.4 is no multiple of 0.25, so reading it back
    // unchanged shows that the snapping was left out of the reported value too.
    EXPECT_EQ(slider->fine, 1);
    EXPECT_FLOAT_EQ(slider->GetValue(), 0.4f);

    // A right-button release reports the pointer and neither flag.
    log.notices.clear();
    mouse(20 + 12, 17, UIA::kRightButton, UIA::kButtonUp);
    ASSERT_FALSE(log.notices.empty());
    const ScriptControlEventInfo& right = log.notices.front();
    EXPECT_EQ(right.sourceCode, UIA::WindowEvent::kMouseButton);
    EXPECT_EQ(right.released, 0);
    EXPECT_EQ(right.fromButton, 0);
    // The point is the one handed to mouse(), not one relative to the slider: x is 20 + 12 = 32,
    // although the slider's left edge is at 20.
    EXPECT_EQ(right.point[0], 32);
    EXPECT_EQ(right.point[1], 17);
    // The log is a local of the test while the slider stays on the panel until teardown, so the
    // slider has to forget it before the test returns.
    slider->removeListener(&log);
}

TEST_F(ScriptWidgetTest, SwitchIsPressedFromThePressUntilTheReleaseAndTakesTheButtonsState)
{
    auto* toggle = place(new AssembledScriptSwitch(), 40, 20);
    ScriptButton* button = toggle->GetButton();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->getId(), ScriptSwitchForm::kButtonId);
    EXPECT_EQ(button->getClickMode(), VUX::SwitchControl::kMomentary);
    // The button's right and bottom edges are one less than the 40 by 20 of the switch.
    EXPECT_EQ(button->getRect(), (OV::GP::Rect{0, 0, 39, 19}));
    NoticeLog<ScriptControlEventInfo> log;
    toggle->addListener(&log);

    EXPECT_FALSE(toggle->IsPressed());
    mouse(30, 15, UIA::kLeftButton, UIA::kButtonDown);
    EXPECT_TRUE(toggle->IsPressed());
    mouse(30, 15, UIA::kLeftButton, UIA::kButtonUp);
    EXPECT_FALSE(toggle->IsPressed());
    ASSERT_FALSE(log.notices.empty());
    EXPECT_EQ(log.notices.back().sender, toggle);
    // Unlike the slider, the switch does not set the released flag on a release. A listener has to
    // ask IsPressed to tell the two apart.
    EXPECT_EQ(log.notices.back().released, 0);

    // The state is an integer, so the fraction is lost: 1.9 is stored as state 1 and read back as
    // 1.0.
    toggle->SetValue(1.9f);
    EXPECT_EQ(button->getState(), 1);
    EXPECT_EQ(toggle->GetValue(), 1.0f);
    // A new parameter clears the state; the same one does not.
    toggle->SetParameter(toggle->parameterId, false);
    EXPECT_EQ(toggle->GetValue(), 1.0f);
    toggle->SetParameter(5836, false);
    EXPECT_EQ(toggle->GetValue(), 0.0f);

    // Alignments 0 to 2 pass through unchanged. Values outside that range, on either side, end as
    // 2.
    for (const auto& [asked, given] : std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {1, 1}, {2, 2}, {3, 2}, {-1, 2}}) {
        toggle->SetTextAlignment(asked);
        EXPECT_EQ(button->getPanelItem().horizontalAlignment(), given) << asked;
    }
    // A null text is accepted and leaves the button with an empty one.
    toggle->SetText(nullptr);
    EXPECT_EQ(button->getText(), "");
    toggle->removeListener(&log);
}

TEST_F(ScriptWidgetTest, StateFontsFallBackFromTheStatesCodeToTheOffFontToTheDefault)
{
    BEngineTestAccess::SetServices(*engine_, &services_);
    auto* toggle = place(new AssembledScriptSwitch(), 40, 20);
    ScriptButton* button = toggle->GetButton();
    ASSERT_NE(button, nullptr);
    button->setHasDisabledFrame(true);

    // Without an engine nothing is asked.
    toggle->ApplyStateFont();
    EXPECT_TRUE(services_.asked.empty());

    // Binding asks for a font at once, without a call of ApplyStateFont. The recorded address
    // shows the order of the arguments: program 0, script slot 2, the switch's own kind, control
    // 17.
    toggle->BindFont(engine_.get(), 0, 2, 17, &ScriptWidgetTest::mapFont);
    EXPECT_EQ(services_.lastAddress, (std::vector<int32_t>{0, 2, ScriptStateFont::kSwitchKind, 17}));
    button->setEnabled(false);

    struct Case {
        std::map<int32_t, int32_t> fonts;
        std::vector<int32_t> asked;
        uint32_t font;
    };
    // For the disabled switch the search runs 58, then 52, and stops at the first answer that is
    // not 0. In the first row 58 answers 3, so 52 is never asked and the font is 100 + 3 = 103. In
    // the second 58 has nothing and 52 gives 104. In the last row both fail and the default 69 is
    // used as it is, without going through mapFont.
    const std::vector<Case> cases = {
        {{{58, 3}, {52, 4}}, {58}, 103},
        {{{52, 4}}, {58, 52}, 104},
        {{}, {58, 52}, 69},
    };
    for (const Case& c : cases) {
        services_.fonts = c.fonts;
        services_.asked.clear();
        toggle->ApplyStateFont();
        EXPECT_EQ(services_.asked, c.asked);
        EXPECT_EQ(button->getFontId(), c.font);
    }

    // Enabled and on, without fonts: the on states' default.
    button->setEnabled(true);
    button->setState(1);
    services_.asked.clear();
    toggle->ApplyStateFont();
    // The on state has a code of its own, 53, but falls back to the same off font, 52, before it
    // takes its default.
    EXPECT_EQ(services_.asked, (std::vector<int32_t>{53, 52}));
    EXPECT_EQ(button->getFontId(), ScriptStateFont::kDefaultOnFont);

    // A press turns the switch on and re-applies: the pressed-on code.
    button->setState(0);
    services_.fonts = {{57, 8}};
    services_.asked.clear();
    mouse(30, 15, UIA::kLeftButton, UIA::kButtonDown);
    ASSERT_FALSE(services_.asked.empty());
    // Only the first code is compared, as the press may cause more than one query. The button was
    // off before the press, so code 57 here shows that the state had already changed when the font
    // was looked up.
    EXPECT_EQ(services_.asked.front(), 57);
    EXPECT_EQ(button->getFontId(), 108u);
    mouse(30, 15, UIA::kLeftButton, UIA::kButtonUp);
}

TEST_F(ScriptWidgetTest, MenuAndButtonBindTheirOwnKindsFont)
{
    BEngineTestAccess::SetServices(*engine_, &services_);
    // Only the off font has an entry, so whatever code the menu or the button asks for first, both
    // end at 100 + 6 = 106.
    services_.fonts = {{52, 6}};
    auto* menu = static_cast<ScriptMenu*>(placeAt(new ScriptMenu(), {20, 10, 80, 30}));
    menu->BindFont(engine_.get(), 0, 1, 3, &ScriptWidgetTest::mapFont);
    EXPECT_EQ(services_.lastAddress, (std::vector<int32_t>{0, 1, ScriptStateFont::kMenuKind, 3}));
    EXPECT_EQ(menu->getFontId(), 106u);
    EXPECT_FALSE(menu->toggles());

    auto* button = static_cast<ScriptButton*>(placeAt(new ScriptButton(), {100, 10, 140, 30}));
    EXPECT_EQ(button->getClickMode(), VUX::SwitchControl::kClickOnRelease);
    button->BindFont(engine_.get(), 0, 4, 9, &ScriptWidgetTest::mapFont);
    EXPECT_EQ(services_.lastAddress, (std::vector<int32_t>{0, 4, ScriptStateFont::kButtonKind, 9}));
    EXPECT_EQ(button->getFontId(), 106u);

    // A kind without state fonts is left alone.
    ScriptButton other(2);
    other.BindFont(engine_.get(), 0, 0, 0, &ScriptWidgetTest::mapFont);
    // The address is still the one of the button bound before. A query for this one would have
    // replaced it with slot 0 and control 0.
    EXPECT_EQ(services_.lastAddress, (std::vector<int32_t>{0, 4, ScriptStateFont::kButtonKind, 9}));
}

TEST_F(ScriptWidgetTest, LevelMeterScalesTheSourceBetweenItsLevelsEitherWayAndLightsTheOverload)
{
    struct Case {
        float zero;
        float full;
        float level;
        float target;
        bool overload;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The target is (level - zero) / (full - zero), which also works when zero lies above full:
    // (0.25 - 1) / (0 - 1) = 0.75. It is held between 0 and 1.1, so 1.2 gives 1.1 and -0.3 gives
    // 0. The overload lights from 1.0 on, not only above it. NaN counts as silence. When both
    // levels are equal there is nothing to divide by: a level below them gives 0, one above gives
    // 1.1 with the overload.
    const std::vector<Case> cases = {
        {0.0f, 1.0f, 0.5f, 0.5f, false},   {1.0f, 0.0f, 0.5f, 0.5f, false}, {1.0f, 0.0f, 0.25f, 0.75f, false},
        {0.0f, 1.0f, 1.2f, 1.1f, true},    {0.0f, 1.0f, 1.0f, 1.0f, true},  {0.0f, 1.0f, -0.3f, 0.0f, false},
        {0.0f, 1.0f, nan, 0.0f, false},    {0.5f, 0.5f, 0.4f, 0.0f, false}, {0.5f, 0.5f, 0.6f, 1.1f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.zero << " " << c.full << " " << c.level);
        ScriptLevelMeter meter;
        meter.zeroLevel = c.zero;
        meter.fullLevel = c.full;
        meter.Feed(c.level);
        EXPECT_FLOAT_EQ(meter.target, c.target);
        // An overload loads the tick counter with the full hold time. The meter is new for each
        // case, so no ticks are left over from the case before.
        EXPECT_EQ(meter.overloadTicks, c.overload ? meter.overloadHold : 0);
    }
    ScriptLevelMeter unlit;
    // With the overload display off, even twice the full level leaves the tick counter at 0.
    unlit.drawOverload = 0;
    unlit.Feed(2.0f);
    EXPECT_EQ(unlit.overloadTicks, 0);

    unlit.SetSource(-1, -1, 20, 3);
    EXPECT_EQ(std::vector<int32_t>({unlit.group, unlit.slot, unlit.genericIndex, unlit.channel}),
              std::vector<int32_t>({-1, -1, 20, 3}));
}

// Adds a mouse area on the panel, a log of its drop notices and a folder for files that really
// exist. The tests hand drag events straight to the area, so no system drag is needed.
class ScriptMouseAreaTest : public ScriptWidgetTest {
protected:
    void SetUp() override
    {
        // The base setup comes first because placeAt needs the panel. The drag and drop delegate
        // is installed for the whole process, not for this fixture alone, which is why the
        // teardown takes it out again.
        ScriptWidgetTest::SetUp();
        OV::GP::initFileTypeTable();
        UIA::installDragDropDelegate(std::make_unique<UIA::WindowingDragDropDelegate>());
        area_ = static_cast<ScriptMouseArea*>(placeAt(new ScriptMouseArea(), {20, 10, 120, 60}));
        area_->addListener(&log_);
    }
    void TearDown() override
    {
        // The listener is removed while the area still exists; the base teardown runs last.
        area_->removeListener(&log_);
        UIA::installDragDropDelegate(nullptr);
        ScriptWidgetTest::TearDown();
    }

    // A drag of real files from another program.
    UIA::Event fileDrag(const std::vector<std::string>& names)
    {
        // All files get the same four bytes, so in these tests only the name can tell an audio
        // file from a MIDI or text file.
        UIA::FileListClipBoardFormat list;
        for (const std::string& name : names) {
            folder_.write(name, "RIFF");
            list.files.emplace_back(folder_.file(name));
        }
        UIA::Event drag;
        drag.x = 40;
        drag.y = 20;
        // Both effects are offered, so the accepted effect shows the area's own choice: copy for
        // files it takes, move when it merely listens to the drag.
        drag.offeredEffects = UIA::Event::kDropCopy | UIA::Event::kDropMove;
        drag.data = UIA::DETAIL::DirectDataObject::create(list);
        return drag;
    }

    testing_support::TempFolder folder_;
    ScriptMouseArea* area_ = nullptr;
    NoticeLog<DropEventInfo> log_;
};

TEST_F(ScriptMouseAreaTest, DropsKeepOnlyTheCategoriesWithinTheirCounts)
{
    area_->SetAcceptedCount(ScriptMouseArea::kAudioFiles, 2);
    area_->SetAcceptedCount(ScriptMouseArea::kMidiFiles, 1);

    // Two audio files and one MIDI file just reach their limits. The text file belongs to no
    // accepted category and is left out without spoiling the drop, so three items arrive.
    UIA::Event two = fileDrag({"a.wav", "b.aif", "song.mid", "notes.txt"});
    EXPECT_TRUE(area_->handleEvent(UIA::DragEvent::kOver, &two, 0));
    EXPECT_EQ(two.acceptedEffect, UIA::Event::kDropCopy);
    // An area that does not listen to drags accepts the hover silently. The drop is the first
    // thing it reports.
    EXPECT_TRUE(log_.notices.empty());
    EXPECT_TRUE(area_->handleEvent(UIA::DragEvent::kDrop, &two, 0));
    ASSERT_EQ(log_.notices.size(), 1u);
    DropEventInfo& dropped = log_.notices.back();
    EXPECT_EQ(dropped.Kind(), DropEventInfo::kDropped);
    EXPECT_EQ(dropped.Inside(), 0);
    EXPECT_EQ(dropped.Items(ScriptMouseArea::kAudioFiles).size(), 2u);
    EXPECT_EQ(dropped.Items(ScriptMouseArea::kMidiFiles).size(), 1u);
    EXPECT_TRUE(dropped.Items(ScriptMouseArea::kScriptArrays).empty());
    EXPECT_EQ(dropped.items.size(), 3u);

    // Three audio files are more than two: nothing is taken.
    log_.notices.clear();
    UIA::Event three = fileDrag({"a.wav", "b.wav", "c.wav"});
    EXPECT_FALSE(area_->handleEvent(UIA::DragEvent::kOver, &three, 0));
    EXPECT_EQ(three.acceptedEffect, UIA::Event::kDropNone);
    EXPECT_FALSE(area_->handleEvent(UIA::DragEvent::kDrop, &three, 0));
    // A refused drop still sends its notice, only without items, so a listener must not take the
    // notice as proof that files arrived.
    ASSERT_EQ(log_.notices.size(), 1u);
    EXPECT_TRUE(log_.notices.back().Items(ScriptMouseArea::kAudioFiles).empty());

    // A category of count 0 takes nothing.
    area_->SetAcceptedCount(ScriptMouseArea::kAudioFiles, 0);
    UIA::Event one = fileDrag({"a.wav"});
    EXPECT_FALSE(area_->handleEvent(UIA::DragEvent::kOver, &one, 0));
}

TEST_F(ScriptMouseAreaTest, BrowserEntriesCountAsAudioOnlyForSampleKinds)
{
    area_->SetAcceptedCount(ScriptMouseArea::kAudioFiles, 5);
    std::vector<BrowserListDropItem> entries;
    // Every entry has the same audio file name, so the kind alone decides, and four of the seven
    // kinds count. The limit of 5 sits between the two numbers: had all seven counted, the drop
    // would have been refused for too many files.
    for (int32_t kind : {1, 2, 8, 9, 11, 14, 15}) entries.push_back({BPath("x.wav", false), static_cast<uint16_t>(kind)});
    UIA::InternalClipBoardFormat internal;
    // The clipboard record refers to the drag object through the table of live drag objects. The
    // entry has to stay there until the drop is handled and is taken out by hand afterwards.
    internal.dragObject = UIA::addLiveDragObject(std::make_shared<BrowserListDropData>(entries));
    UIA::Event drag;
    drag.offeredEffects = UIA::Event::kDropCopy;
    drag.data = UIA::DETAIL::DirectDataObject::create(internal);
    EXPECT_TRUE(area_->handleEvent(UIA::DragEvent::kDrop, &drag, 0));
    ASSERT_EQ(log_.notices.size(), 1u);
    EXPECT_EQ(log_.notices.back().Items(ScriptMouseArea::kAudioFiles).size(), 4u);
    UIA::removeLiveDragObject(internal.dragObject);

    // An automation source is not the area's, even when it listens to drags.
    area_->SetReceiveDragEvents(true);
    UIA::InternalClipBoardFormat automation;
    automation.dragObject = UIA::addLiveDragObject(std::make_shared<DragDropDataAutomation>(1, 2));
    UIA::Event source;
    source.offeredEffects = UIA::Event::kDropCopy;
    source.data = UIA::DETAIL::DirectDataObject::create(automation);
    EXPECT_FALSE(area_->handleEvent(UIA::DragEvent::kOver, &source, 0));
    EXPECT_EQ(area_->dragInside, 0);
    UIA::removeLiveDragObject(automation.dragObject);
}

TEST_F(ScriptMouseAreaTest, ADragListeningAreaReportsEnterOncePerDragAndLeaveOnlyAfterAnEnter)
{
    // A leave without a drag that entered says nothing.
    area_->SetReceiveDragEvents(true);
    EXPECT_FALSE(area_->handleEvent(UIA::DragEvent::kLeave, nullptr, 0));
    EXPECT_TRUE(log_.notices.empty());

    // The text file fits no category, and this test sets no accepted counts. The hover is accepted
    // only because the area listens to drags.
    UIA::Event drag = fileDrag({"notes.txt"});
    for (int32_t i = 0; i < 3; ++i) {
        // The effect is reset before each hover, so that each one has to set it again; otherwise
        // the answer of the first round would hide a later one that left it alone.
        drag.acceptedEffect = UIA::Event::kDropNone;
        EXPECT_TRUE(area_->handleEvent(UIA::DragEvent::kOver, &drag, 0));
        EXPECT_EQ(drag.acceptedEffect, UIA::Event::kDropMove);
    }
    ASSERT_EQ(log_.notices.size(), 1u);
    EXPECT_EQ(log_.notices[0].Kind(), DropEventInfo::kOverOrLeave);
    EXPECT_EQ(log_.notices[0].Inside(), 1);

    // A leave returns false even when it is reported. The first one ends the drag for the area, so
    // the second finds nothing to leave and adds no notice.
    EXPECT_FALSE(area_->handleEvent(UIA::DragEvent::kLeave, nullptr, 0));
    EXPECT_FALSE(area_->handleEvent(UIA::DragEvent::kLeave, nullptr, 0));
    ASSERT_EQ(log_.notices.size(), 2u);
    EXPECT_EQ(log_.notices[1].Kind(), DropEventInfo::kOverOrLeave);
    EXPECT_EQ(log_.notices[1].Inside(), 0);
    EXPECT_EQ(log_.notices[1].items.size(), 3u);

    // The next drag enters again; its drop ends it without a leave.
    EXPECT_TRUE(area_->handleEvent(UIA::DragEvent::kOver, &drag, 0));
    EXPECT_FALSE(area_->handleEvent(UIA::DragEvent::kDrop, &drag, 0));
    EXPECT_FALSE(area_->handleEvent(UIA::DragEvent::kLeave, nullptr, 0));
    // The four notices are enter, leave, enter, drop. The last drop is refused and reported all
    // the same, and because it ends the drag, the leave after it stays silent.
    ASSERT_EQ(log_.notices.size(), 4u);
    EXPECT_EQ(log_.notices[2].Inside(), 1);
    EXPECT_EQ(log_.notices[3].Kind(), DropEventInfo::kDropped);
}


// The oscillator's read phase as the wavetable display draws it: Quantize at
// full amount keeps halves, PWM at full amount reads the cycle 16 times as
// fast and then rests, and a form the oscillator does not have bends nothing.
TEST(WaveTableDisplayPhase, FormsBendThePhaseAsTheOscillatorReadsIt)
{
    // Form 13 goes to the nearest half and stays just below it: 0.3 gives 0.49999, 0.8 gives
    // 0.99999 instead of a full 1, and 0.1 gives 0. Form 7 multiplies by 16: 0.05 gives 0.8, while
    // 0.1 would give 1.6, past the end of the cycle, and rests at 0. Form 4 follows half a cosine,
    // (1 - cos(pi * x)) / 2, so 0.5 stays and 0.25 becomes 0.1464. Forms 0, 14 and -1 return the
    // phase as it came.
    const struct {
        int32_t form;
        float x, amount, expected;
    } cases[] = {
        {0, 0.3f, 1.0f, 0.3f},           {13, 0.1f, 1.0f, 0.0f},  {13, 0.3f, 1.0f, 0.49999f},
        {13, 0.8f, 1.0f, 0.99999f},      {7, 0.05f, 1.0f, 0.8f},  {7, 0.1f, 1.0f, 0.0f},
        {1, 0.25f, 1.0f, 0.0f},          {4, 0.5f, 1.0f, 0.5f},   {4, 0.25f, 1.0f, 0.14644661f},
        {14, 0.3f, 1.0f, 0.3f},          {-1, 0.7f, 0.5f, 0.7f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(WaveTableDisplay::WarpedPhase(c.form, c.x, c.amount), c.expected, 1e-5)
            << "form " << c.form << " at " << c.x;
}

} // namespace
