/*
 * Covers forms nested inside forms: a control that carries a sub-form, a stacked form that shows
 * one of its forms at a time, and the byte record that a sub-form control is loaded from and saved
 * to. Events travel from the manager through the parent form and the control to the sub-form, each
 * step taking off its offset, while captures and point conversions climb back the same way. Tests
 * that register a form type change a global table, so they hold a guard that puts it back.
 */
#include "ContainerTestParts.h"

#include "vux/core/src/ControlFactory.h"
#include "vux/core/src/containers/StackedForm.h"
#include "vux/core/src/containers/StackedSubFormControl.h"
#include "vux/core/src/containers/SubFormControl.h"
#include "vux/resource/ResourceManager.h"

#include "gp/MemoryStorage.h"
#include "gp/Stream.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <typeinfo>

using namespace container_test;

namespace {

using OV::UIA::WindowEvent::kMouseButton;
using OV::UIA::WindowEvent::kMouseMove;

// The form factory as it was before the test.
struct FormFactoryGuard {
    // Holds a copy of the whole table. The destructor puts it back on every way out, also when a
    // failed ASSERT returns early.
    std::vector<VUX::FactoryEntry<VUX::FormCreator>> saved = VUX::formFactories;
    ~FormFactoryGuard() { VUX::formFactories = saved; }
};

// A global because the creator is a plain function without arguments; the test sets it to 0 before
// counting.
int countedFormsMade = 0;
VUX::Form* makeCountedForm()
{
    ++countedFormsMade;
    return new ProbeForm({60, 30});
}

// A window with one form on which a sub-form control sits at (100, 40).
struct SubFormFixture : testing::Test {
    // Declared before the form that is given its address, so it outlives that form.
    VUX::ResourceManager resources;
    ProbeForm parent{UIA::Size{300, 200}};
    HintRecordingManager manager;
    RecordingFrame frame{&manager};
    VUX::SubFormControl* sub = nullptr;

    void SetUp() override
    {
        parent.setResourceManager(&resources);
        parent.initialize();
        sub = new VUX::SubFormControl();
        // The rectangle is set before the control is added, since the sub-form is made on adding
        // and takes its size from it, 100 by 80 here.
        sub->setRect({100, 40, 200, 120});
        parent.addControl(sub);
        manager.appendForm(&parent, true);
    }
    void TearDown() override { manager.removeAllForms(); }
};

TEST_F(SubFormFixture, SubFormPointsClimbThroughTheControlToTheWindow)
{
    VUX::Form* subForm = sub->getSubForm();
    ASSERT_NE(subForm, nullptr);
    // typeid asks for the exact class: without a type name the control makes a plain Form.
    EXPECT_EQ(typeid(*subForm), typeid(VUX::Form));
    EXPECT_EQ(subForm->getSize(), (UIA::Size{100, 80}));
    EXPECT_EQ(sub->getParentContainer(), &manager);

    UIA::Point point{5, 5};
    EXPECT_TRUE(sub->formPointToContainer(subForm, point));
    // The control's corner (100, 40) is added to (5, 5), and taken off again on the way back.
    EXPECT_EQ(point, (UIA::Point{105, 45}));
    sub->containerPointToForm(subForm, point);
    EXPECT_EQ(point, (UIA::Point{5, 5}));

    subForm->formPointToScreen(point);
    // The control adds (100, 40) and the recording frame (1000, 2000): 5 + 100 + 1000 and 5 + 40 +
    // 2000. The window rectangle below leaves out the frame's part.
    EXPECT_EQ(point, (UIA::Point{1105, 2045}));
    UIA::Rect rect{0, 0, 10, 10};
    subForm->formRectToWindow(rect);
    EXPECT_EQ(rect, (UIA::Rect{100, 40, 110, 50}));
}

TEST_F(SubFormFixture, CaptureDeepInsideHoldsUntilReleasedAndReleasesEveryLevel)
{
    VUX::Form* subForm = sub->getSubForm();
    auto* deep = new ProbeControl({10, 10, 30, 30});
    deep->capturesOnPress = true;
    subForm->addControl(deep);

    // Less the corner (100, 40) this is (15, 15) on the sub-form, inside the deep control.
    auto down = press(115, 55);
    manager.handleEvent(kMouseButton, &down);
    ASSERT_EQ(subForm->getCaptureControl(), deep);
    EXPECT_EQ(sub->getCaptureForm(), subForm);
    EXPECT_EQ(parent.getCaptureControl(), sub);
    EXPECT_EQ(manager.getCaptureForm(), &parent);

    // Outside the sub-form control, which ends at (200, 120). The capture still brings the move to
    // the deep control, as (290 - 100, 190 - 40).
    auto far = moveTo(290, 190);
    manager.handleEvent(kMouseMove, &far);
    EXPECT_EQ(deep->log.back(), (Received{kMouseMove, {190, 150}}));

    // One release at the bottom has to undo four records, from the sub-form's capture control up
    // to the manager's capture form. A level left behind would keep taking the mouse.
    deep->releaseMouse();
    EXPECT_EQ(subForm->getCaptureControl(), nullptr);
    EXPECT_EQ(sub->getCaptureForm(), nullptr);
    EXPECT_EQ(parent.getCaptureControl(), nullptr);
    EXPECT_EQ(manager.getCaptureForm(), nullptr);
    // Released, the pointer far away only takes the hover from it.
    const int32_t moves = deep->count(kMouseMove);
    manager.handleEvent(kMouseMove, &far);
    EXPECT_EQ(deep->count(kMouseMove), moves);
    EXPECT_EQ(deep->log.back().code, OV::UIA::WindowEvent::kMouseLeave);
}

// A control that edits text on a form nested one or two levels deep: when
// the control holding the nesting goes, the edit ends and the window keeps
// no pointer to it (the next press would reach freed memory).
TEST_F(SubFormFixture, AnEditDeepInsideEndsWhenItsHolderIsDeleted)
{
    for (const int depth : {1, 2}) {
        // The first round deleted the fixture's sub-form control.
        if (depth == 2) {
            sub = new VUX::SubFormControl();
            sub->setRect({100, 40, 200, 120});
            parent.addControl(sub);
        }
        VUX::Form* holder = sub->getSubForm();
        ASSERT_NE(holder, nullptr);
        if (depth == 2) {
            auto* inner = new VUX::SubFormControl();
            inner->setRect({0, 0, 80, 60});
            holder->addControl(inner);
            holder = inner->getSubForm();
            ASSERT_NE(holder, nullptr);
        }
        auto* editor = new ProbeControl({10, 10, 30, 30});
        holder->addControl(editor);
        manager.setKeyboardControl(editor, true);
        ASSERT_EQ(manager.getKeyboardControl(), editor);

        // Deletes the sub-form control together with its forms and the editor, so sub, holder and
        // editor all dangle from here on. The checks look only at the manager's pointer, and
        // TearDown does not use sub.
        parent.deleteAllControls();
        EXPECT_EQ(manager.getKeyboardControl(), nullptr) << "depth " << depth;
        auto down = press(20, 20);
        manager.handleEvent(kMouseButton, &down);
    }
}

TEST_F(SubFormFixture, SameFormIdDoesNothingANewOneMakesTheSubFormAgain)
{
    FormFactoryGuard guard;
    VUX::registerFormType("Counted", makeCountedForm);
    countedFormsMade = 0;
    // The type name goes in before addControl, because adding the control makes the sub-form; the
    // count is 1 right after it.
    auto* counted = new VUX::SubFormControl();
    counted->setFormTypeName("Counted");
    counted->setRect({0, 0, 50, 50});
    parent.addControl(counted);
    ASSERT_EQ(countedFormsMade, 1);
    VUX::Form* first = counted->getSubForm();
    EXPECT_EQ(typeid(*first), typeid(ProbeForm));
    // The control is a timer client of its form and ticks its sub-form.
    manager.handleEvent(OV::VUX::ToolkitEvent::kTick, nullptr);
    EXPECT_EQ(static_cast<ProbeForm*>(first)->codes(), (std::vector<int32_t>{OV::VUX::ToolkitEvent::kTick}));

    // 0 is the id the control starts with, so this is no change and the same form stays.
    counted->setFormId(0);
    EXPECT_EQ(countedFormsMade, 1);
    EXPECT_EQ(counted->getSubForm(), first);

    // Form resources cannot be read yet: the new form stays empty and the
    // control takes its size.
    counted->setFormId(5);
    // A new id makes a new form through the same creator, and first no longer names the control's
    // sub-form.
    EXPECT_EQ(countedFormsMade, 2);
    ASSERT_NE(counted->getSubForm(), nullptr);
    EXPECT_FALSE(counted->getSubForm()->isInitialised());
    EXPECT_EQ(counted->getRect(), (UIA::Rect{0, 0, 60, 30}));
    counted->setFormId(5);
    EXPECT_EQ(countedFormsMade, 2);

    // A type name that nobody registered falls back to a plain Form, so the control is not left
    // without one.
    auto* unknown = new VUX::SubFormControl();
    unknown->setFormTypeName("NotRegistered");
    parent.addControl(unknown);
    ASSERT_NE(unknown->getSubForm(), nullptr);
    const VUX::Form& plain = *unknown->getSubForm();
    EXPECT_EQ(typeid(plain), typeid(VUX::Form));
}

VUX::Form* makeLimitedForm()
{
    auto* form = new ProbeForm({60, 30});
    form->setMinimumSize(true, {80, 60});
    return form;
}

TEST_F(SubFormFixture, NewRectangleResizesTheSubFormNotBelowItsMinimum)
{
    FormFactoryGuard guard;
    VUX::registerFormType("Limited", makeLimitedForm);
    auto* limited = new VUX::SubFormControl();
    limited->setFormTypeName("Limited");
    limited->setRect({10, 20, 110, 120});
    parent.addControl(limited);
    // The form is made at 60 by 30 and takes the control's 100 by 100.
    EXPECT_EQ(limited->getSubForm()->getSize(), (UIA::Size{100, 100}));

    // The new rectangle is 50 by 50, below the form's minimum of 80 by 60. The form stops at the
    // minimum and the control grows with it, its right edge to 10 + 80 and its bottom to 20 + 60.
    limited->setRect({10, 20, 60, 70});
    EXPECT_EQ(limited->getSubForm()->getSize(), (UIA::Size{80, 60}));
    EXPECT_EQ(limited->getRect(), (UIA::Rect{10, 20, 90, 80}));
    // The sub-form's entry is in the control's own coordinates, so it starts at (0, 0) and not at
    // (10, 20).
    EXPECT_EQ(*limited->getFormRect(limited->getSubForm()), (UIA::Rect{0, 0, 80, 60}));
}

TEST_F(SubFormFixture, StackedSubFormControlHoldsAStackedForm)
{
    auto* stackedControl = new VUX::StackedSubFormControl();
    stackedControl->setRect({0, 0, 100, 50});
    parent.addControl(stackedControl);
    auto* stacked = dynamic_cast<VUX::StackedForm*>(stackedControl->getSubForm());
    ASSERT_NE(stacked, nullptr);
    auto* page = new ProbeForm({100, 50}, 7);
    // The page is made with new and not deleted here, so the stacked form is made its owner before
    // it is added.
    stacked->setOwnsForms(true);
    stacked->appendForm(page, true);
    EXPECT_EQ(stacked->getCurrentForm(), page);

    auto down = press(10, 10);
    manager.handleEvent(kMouseButton, &down);
    ASSERT_FALSE(page->log.empty());
    EXPECT_EQ(page->log.front(), (Received{kMouseButton, {10, 10}}));
}

// The stacked form is a form inside outer and a container for the three pages. The pages are
// declared first and so outlive it, as it outlives outer.
struct StackedFixture : testing::Test {
    ProbeForm one{UIA::Size{100, 50}, 1};
    ProbeForm two{UIA::Size{100, 50}, 2};
    ProbeForm three{UIA::Size{100, 50}, 3};
    VUX::StackedForm stacked;
    PlainContainer outer;

    void SetUp() override
    {
        outer.addForm(&stacked, {0, 0, 100, 50}, true);
        stacked.appendForm(&one, true);
        stacked.appendForm(&two, true);
        stacked.appendForm(&three, true);
    }
};

TEST_F(StackedFixture, ShowsOneFormAtATimeAndRemovingItBringsThePreviousBack)
{
    // Each page added as active takes over from the one before, so the last one is showing.
    EXPECT_EQ(stacked.getCurrentForm(), &three);
    EXPECT_FALSE(one.isActive());
    EXPECT_FALSE(two.isActive());

    stacked.showForm(1);
    EXPECT_EQ(stacked.getCurrentForm(), &one);
    EXPECT_EQ(stacked.getPreviousFormId(), 3);
    EXPECT_TRUE(one.isActive());
    EXPECT_FALSE(three.isActive());
    // Already shown: nothing changes, not even the previous id.
    stacked.showForm(1);
    EXPECT_EQ(stacked.getPreviousFormId(), 3);
    // An id that no page has is ignored, and the current page stays.
    stacked.showForm(99);
    EXPECT_EQ(stacked.getCurrentForm(), &one);

    auto down = press(10, 10);
    outer.handleEvent(kMouseButton, &down);
    EXPECT_EQ(one.codes().back(), kMouseButton);
    EXPECT_TRUE(three.log.empty() || three.codes().back() != kMouseButton);

    stacked.removeForm(&one);
    EXPECT_EQ(stacked.getCurrentForm(), &three);
    EXPECT_TRUE(three.isActive());
    // Going back uses up the previous id, so the next removal cannot rely on it.
    EXPECT_EQ(stacked.getPreviousFormId(), -1);
    EXPECT_EQ(one.getOwner(), nullptr);

    // Without a previous id the first other form comes up.
    stacked.removeForm(&three);
    EXPECT_EQ(stacked.getCurrentForm(), &two);
    stacked.removeForm(&two);
    EXPECT_EQ(stacked.getCurrentForm(), nullptr);
}

TEST_F(StackedFixture, FormAddedHiddenLiesAtTheOriginWhenShown)
{
    ProbeForm later({100, 50}, 4);
    // Added with false, the page does not displace the current one. Its rectangle still starts at
    // the origin, because pages share one place instead of stacking downwards.
    stacked.appendForm(&later, false);
    EXPECT_EQ(stacked.getCurrentForm(), &three);
    EXPECT_EQ(*stacked.getFormRect(&later), (UIA::Rect{0, 0, 100, 50}));
    stacked.showForm(4);
    EXPECT_EQ(stacked.getCurrentForm(), &later);
    auto down = press(10, 10);
    outer.handleEvent(kMouseButton, &down);
    EXPECT_EQ(later.log.back(), (Received{kMouseButton, {10, 10}}));
    // later is a local and dies before the fixture's stacked form, so it is taken out first.
    stacked.removeForm(&later);
}

} // namespace

namespace {

// The control root's record (rectangle 1, 2, 31, 22, see-through, no anchors,
// layer 3, no hint), then version 1, "Knob", form id 42, little-endian as the
// resources store them.
const uint8_t kKnobRecord[] = {7, 0, 0, 0, 1,  0, 0, 0, 2, 0, 0, 0, 31, 0, 0, 0, 22, 0, 0, 0, 1,
                               0, 0, 0, 0, 3,  0, 0, 0, 0, 0, 0, 0,
                               1, 0, 0, 0, 4,  0, 0, 0, 'K', 'n', 'o', 'b', 42, 0, 0, 0};
// Offset of the version field, just past the control root's 33 bytes. Version, name length, the
// four letters and the form id take 4 bytes each, which makes 49 in all.
constexpr size_t kSubFormPart = 33;

// Reads straight from the given bytes, and size is where the data ends, so a smaller size stands
// for a cut record.
bool loadSubFormRecord(VUX::SubFormControl& control, const uint8_t* bytes, size_t size)
{
    OV::GP::MemoryStorage storage;
    storage.openConstBuffer(bytes, size);
    OV::GP::Stream stream(&storage);
    return control.load(stream);
}

TEST(SubFormRecord, ReadsTheStoredBytesAndWritesThemBack)
{
    VUX::SubFormControl control;
    ASSERT_TRUE(loadSubFormRecord(control, kKnobRecord, sizeof kKnobRecord));
    EXPECT_EQ(control.getRect(), (OV::GP::Rect{1, 2, 31, 22}));
    EXPECT_EQ(control.getFormTypeName(), "Knob");
    EXPECT_EQ(control.getFormId(), 42);

    OV::GP::MemoryStorage storage;
    storage.open(OV::GP::kModeUpdate, 64, 1.0f);
    OV::GP::Stream stream(&storage);
    ASSERT_TRUE(control.save(stream));
    // The position after saving is the number of bytes written, so a longer or shorter record
    // fails before the bytes are compared.
    ASSERT_EQ(storage.position(), sizeof kKnobRecord);
    EXPECT_EQ(std::vector<uint8_t>(storage.data(), storage.data() + sizeof kKnobRecord),
              std::vector<uint8_t>(std::begin(kKnobRecord), std::end(kKnobRecord)));
}

TEST(SubFormRecord, VersionZeroAndCutRecordsFailAndChangeNothing)
{
    uint8_t versionZero[sizeof kKnobRecord];
    std::copy(std::begin(kKnobRecord), std::end(kKnobRecord), versionZero);
    // The version is little-endian, so changing its lowest byte turns 1 into 0.
    versionZero[kSubFormPart] = 0;
    // 48 bytes cut the form id by one, 39 end inside the name length and 35 inside the version.
    // After each failure the control must still have id 0 and an empty type name, even where the
    // name itself was read.
    for (size_t size : {sizeof kKnobRecord - 1, kSubFormPart + 6, kSubFormPart + 2}) {
        VUX::SubFormControl control;
        EXPECT_FALSE(loadSubFormRecord(control, kKnobRecord, size)) << size;
        EXPECT_EQ(control.getFormId(), 0);
        EXPECT_EQ(control.getFormTypeName(), "");
    }
    VUX::SubFormControl control;
    EXPECT_FALSE(loadSubFormRecord(control, versionZero, sizeof versionZero));
}

TEST(SubFormRecordDeathTest, NewerVersionEndsTheProgram)
{
    uint8_t versionTwo[sizeof kKnobRecord];
    std::copy(std::begin(kKnobRecord), std::end(kKnobRecord), versionTwo);
    versionTwo[kSubFormPart] = 2;
    // googletest runs the block in a child process, so the exit ends only the child. The exit code
    // must be 1 and the message must appear on its standard error.
    EXPECT_EXIT(
        {
            VUX::SubFormControl control;
            loadSubFormRecord(control, versionTwo, sizeof versionTwo);
        },
        testing::ExitedWithCode(1), testing::HasSubstr("Invalid SubForm control resource version!"));
}

} // namespace
