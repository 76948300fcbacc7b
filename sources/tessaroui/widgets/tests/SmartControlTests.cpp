// The smart control on a real panel and engine: the right-click automation
// menu, MIDI learn through the engine's MIDI input, removal of assignments,
// automation drops and the registration of the widget types.

#include "WidgetTestParts.h"

#include "tessaroui/widgets/DragDropDataAutomation.h"
#include "tessaroui/widgets/WidgetTypes.h"

#include "engine/editing/MidiAutomationEdits.h"
#include "engine/editing/ModulationSourceEdits.h"
#include "engine/parameters/ModulationTargetNames.h"
#include "engine/parblocks/BParExternalMod.h"
#include "engine/parblocks/BParInternalMod.h"
#include "engine/patch/BAutomationObject.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"

#include "uia/ClipBoardFormat.h"
#include "uia/DirectDataObject.h"
#include "uia/DragDropData.h"
#include "uia/DragDropSupport.h"
#include "uia/Event.h"
#include "vux/core/src/ControlFactory.h"

#include <string>

namespace widget_test {
namespace {

// The same kind goes into the group fixture's assignments, the hand-made record of the removal
// test and the drag payload, so assignmentsOf counts them just as it counts learned ones.
constexpr int32_t kMidi = BAutomationObject::kKindMidiController;

// Flattens one menu level into text so that a whole menu can be compared in one check, order
// included. A separator becomes an empty string, and a submenu gives only its caption; its entries
// need a second call on the submenu itself.
std::vector<std::string> menuLabels(const VUX::PopupMenu& menu)
{
    std::vector<std::string> labels;
    for (int32_t i = 0; i < menu.itemCount(); ++i)
        labels.push_back(menu.getItem(i)->isSeparator ? "" : menu.getItem(i)->label);
    return labels;
}

// Puts one knob on the volume parameter and drives it as a user would: mouse() opens the menu,
// choose() takes an entry, and tick() lets armed learning look for a received controller.
class SmartControlTest : public WidgetTest {
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        knob_ = place(new AssembledKnob());
        knob_->SetParameter(kVolume, false);
    }

    // What the popup menu reports when the user takes the entry with that id.
    void choose(int32_t id)
    {
        // The id must be in the menu as it was last filled, so a test opens the menu or adds the
        // entry first. A failed ASSERT here leaves only this helper; the calling test goes on.
        ASSERT_TRUE(knob_->automationMenu.selectItemById(id)) << std::hex << id;
        VUX::PopupMenuChoiceRecord record;
        // The chosen entry may sit in a submenu, as the modulator entries do, so the record names
        // the menu that holds the selection and not always the top one.
        record.menu = knob_->automationMenu.findMenuWithSelection();
        knob_->onControlEvent(SmartControl::kMenuId, VUX::PopupMenuNotice::kChosen, &record);
    }
    size_t assignmentsOf(int32_t controller) { return knob_->ListAssignments(controller, false).size(); }

    AssembledKnob* knob_ = nullptr;
};

TEST_F(SmartControlTest, RightPressAndDoubleClickOpenTheMenuReleaseAndOtherCasesDoNot)
{
    struct Case {
        const char* what;
        int32_t button, click;
        uint8_t learnable;
        bool menusEnabled;
        bool opens;
    };
    const Case cases[] = {
        {"right press", UIA::kRightButton, UIA::kButtonDown, 1, true, true},
        {"right double-click", UIA::kRightButton, UIA::kDoubleClick, 1, true, true},
        {"right release", UIA::kRightButton, UIA::kButtonUp, 1, true, false},
        {"left press", UIA::kLeftButton, UIA::kButtonDown, 1, true, false},
        {"not learnable", UIA::kRightButton, UIA::kButtonDown, 0, true, false},
        {"panel without automation", UIA::kRightButton, UIA::kButtonDown, 1, false, false},
    };
    for (const Case& c : cases) {
        // A case that opens nothing leaves the menu untouched, so without this the labels of the
        // case before would still be there and the empty expectation would fail.
        knob_->automationMenu.clear();
        knob_->learnable = c.learnable;
        panel_.setModulationMenusEnabled(c.menusEnabled);
        mouse(60, 15, c.button, c.click);
        // The instrument-level volume offers learning only.
        const std::vector<std::string> expected =
            c.opens ? std::vector<std::string>{"Learn MIDI CC# Automation"} : std::vector<std::string>{};
        EXPECT_EQ(menuLabels(knob_->automationMenu), expected) << c.what;
        // Ends the left press, so that the next case does not begin with the button still held on
        // the knob.
        if (c.button == UIA::kLeftButton) mouse(60, 15, c.button, UIA::kButtonUp);
    }
}

// Follows one learning from arming to assignment: the choice only arms it, and the assignment
// comes from the first tick that finds a received controller.
TEST_F(SmartControlTest, MidiLearnAssignsTheReceivedControllerOnceAndRestoresTheLabel)
{
    mouse(60, 15, UIA::kRightButton, UIA::kButtonDown);
    choose(SmartControl::kLearnAutomationCommand);
    EXPECT_TRUE(knob_->isLearnArmed());
    EXPECT_EQ(knob_->getLearnMode(), 1);
    ComboKnobSubForm* form = knob_->subForm();
    EXPECT_EQ(form->nameLabel()->getText(), "Learn");
    // While armed the menu offers to cancel.
    mouse(60, 15, UIA::kRightButton, UIA::kButtonDown);
    // Opening the menu again leaves learning armed; the cancel entry is added below the learn
    // entry.
    EXPECT_EQ(menuLabels(knob_->automationMenu),
              (std::vector<std::string>{"Learn MIDI CC# Automation", "Cancel Learn MIDI Automation"}));

    tick();
    EXPECT_TRUE(knob_->isLearnArmed()) << "nothing received yet";
    // Receiving alone changes nothing on the knob; the tick after it makes the assignment, disarms
    // learning and puts the parameter's name back on the label.
    receiveController(7);
    tick();
    EXPECT_FALSE(knob_->isLearnArmed());
    EXPECT_EQ(knob_->getLearnMode(), 0);
    EXPECT_EQ(form->nameLabel()->getText(), "Volume");
    ASSERT_EQ(assignmentsOf(7), 1u);
    EXPECT_EQ(knob_->ListAssignments(7, false)[0]->parameterId, kVolume);
    const std::vector<ModuleHost::QueuedNotification>& queued = host_.QueuedNotifications();
    ASSERT_FALSE(queued.empty());
    EXPECT_EQ(queued.back().entry.id, 0);
    EXPECT_EQ(queued.back().sender, nullptr) << "the panel hears of it too";

    // The controller already drives the parameter: learning it again adds nothing.
    choose(SmartControl::kLearnAutomationCommand);
    // No controller arrives between the choice and this tick. The 7 received earlier is still seen
    // and ends the learning, whereas the first tick of this test, with nothing received, left it
    // armed.
    tick();
    EXPECT_FALSE(knob_->isLearnArmed());
    EXPECT_EQ(assignmentsOf(7), 1u);
}

TEST_F(SmartControlTest, CancelAndEndLearningAssignNothing)
{
    mouse(60, 15, UIA::kRightButton, UIA::kButtonDown);
    choose(SmartControl::kLearnAutomationCommand);
    mouse(60, 15, UIA::kRightButton, UIA::kButtonDown);
    choose(SmartControl::kCancelLearnAutomationCommand);
    EXPECT_FALSE(knob_->isLearnArmed());
    // Arrives while nothing is armed, so the tick makes no assignment, but the number stays
    // available to the learning started below.
    receiveController(9);
    tick();
    EXPECT_EQ(assignmentsOf(9), 0u);

    // Ending without assignment keeps learning armed with mode 0: the next
    // controller only disarms it.
    knob_->StartLearn();
    mouse(60, 15, UIA::kRightButton, UIA::kButtonDown);
    // The entry is added by hand, and only after the right press, because opening the menu fills
    // it anew.
    knob_->automationMenu.addItem("end", SmartControl::kEndLearnCommand);
    choose(SmartControl::kEndLearnCommand);
    EXPECT_EQ(knob_->getLearnMode(), 0);
    // Learning is still armed here and controller 9 was received before, so this tick takes the
    // disarming path; mode 0 is what keeps it from assigning 9.
    tick();
    EXPECT_FALSE(knob_->isLearnArmed());
    EXPECT_EQ(assignmentsOf(9), 0u);
}

// Moves the knob's panel from the instrument to group 0 with two groups selected for editing,
// which brings modulator and removal entries into the menu and makes one choice act on both
// groups.
class GroupSmartControlTest : public SmartControlTest {
protected:
    void SetUp() override
    {
        SmartControlTest::SetUp();
        panel_.group = 0;
        // Both selections come before the assignment below, which reaches the selected groups:
        // with two of them, assignmentsOf(7) is 2.
        program_->GetGroup(0)->selectedForEdit = 1;
        program_->GetGroup(1)->selectedForEdit = 1;
        // Controller 7 on the volume of both selected groups.
        AssignMidiAutomation(*engine_, 0, 0, 0, -1, kVolume, kMidi, 7, false);
    }
    // Opens the menu afresh on each call, so the entries show the selection and assignments of
    // that moment. The rfind at position 0 keeps only labels that start with "Remove".
    std::vector<std::string> removalEntries()
    {
        mouse(60, 15, UIA::kRightButton, UIA::kButtonDown);
        std::vector<std::string> entries;
        for (const std::string& label : menuLabels(knob_->automationMenu))
            if (label.rfind("Remove", 0) == 0) entries.push_back(label);
        return entries;
    }
};

TEST_F(GroupSmartControlTest, RemovalEntriesCountTheSelectedGroupsAndRemoveEveryAssignment)
{
    ASSERT_EQ(assignmentsOf(7), 2u);
    // Two assignments of the same controller give one entry, with the groups counted in its text;
    // with one group deselected the count and the plural both change.
    EXPECT_EQ(removalEntries(), (std::vector<std::string>{"Remove MIDI Automation: CC# 7 (2 groups)"}));
    program_->GetGroup(1)->selectedForEdit = 0;
    EXPECT_EQ(removalEntries(), (std::vector<std::string>{"Remove MIDI Automation: CC# 7 (1 group)"}));
    program_->GetGroup(1)->selectedForEdit = 1;

    // The menu was last filled while one group was selected, but the entry's id is just the
    // command plus the controller number, here 7. Taking it now clears the assignments of both
    // groups.
    choose(SmartControl::kRemoveAutomationCommand + 7);
    EXPECT_EQ(assignmentsOf(7), 0u);
    EXPECT_TRUE(removalEntries().empty());
}

// Removal repeats while the controller is still listed for the parameter, so a record that is
// listed but cannot be removed must end it. If it did not, choose() would never return.
TEST_F(GroupSmartControlTest, RemovalEndsWhenAPassRemovesNothing)
{
    // An assignment held by group 1 that names the instrument level: listed
    // for the parameter, but not where a removal for the instrument looks.
    ASSERT_TRUE(engine_->AddAutomation(0, 1, 0, -1, kVolume, kMidi, 9, false));
    BHeapArray<BAutomationObject>& records = program_->GetGroup(1)->automation;
    // Only the level named in the record changes; the record itself stays in group 1's array.
    for (int32_t i = 0; i < records.GetCount(); ++i)
        if (records[i].number == 9) records[i].groupIndex = -1;
    // The record was edited directly, so the lists are rebuilt before the assignment is looked up.
    engine_->RebuildAutomationLists(0);
    ASSERT_EQ(assignmentsOf(9), 1u);

    knob_->automationMenu.addItem("remove", SmartControl::kRemoveAutomationCommand + 9);
    choose(SmartControl::kRemoveAutomationCommand + 9);
    EXPECT_EQ(assignmentsOf(9), 1u) << "the engine removed nothing, and the removal came back";
    EXPECT_EQ(knob_->getLearnMode(), 0);
}

// Builds two modulators by hand, then checks the menu's order, the labels and ids of the existing
// modulators, and the cycle test between the two slots.
TEST_F(GroupSmartControlTest, TheGroupMenuOffersModulatorsAndTheExistingOnesWithoutCycles)
{
    // An LFO in slot 0 on the volume; an envelope in slot 1 on a parameter
    // of the LFO (a modulator parameter names its slot in the qualifier).
    BGroup& group = *program_->GetGroup(0);
    BParInternalMod* lfo = group.internalModulators.ResetSlot(0);
    lfo->modulatorKind = BParInternalMod::kLFO;
    lfo->assignments[0].targetKind = 2;
    // The count goes with the filled assignments: one here, two for the envelope below.
    lfo->assignmentCount = 1;
    BParInternalMod* envelope = group.internalModulators.ResetSlot(1);
    envelope->modulatorKind = BParInternalMod::kEnvelope;
    envelope->assignments[0].targetKind = 131;
    // Qualifier 0 means slot 0, so this assignment points at the LFO and forms the link from slot
    // 1 to slot 0 that the cycle checks rely on.
    envelope->assignments[0].qualifier = 0;
    envelope->assignments[1].targetKind = 2;
    envelope->assignmentCount = 2;

    ASSERT_GE(GetModulationTargetId(kVolume), 0);
    mouse(60, 15, UIA::kRightButton, UIA::kButtonDown);
    EXPECT_EQ(menuLabels(knob_->automationMenu),
              (std::vector<std::string>{"External Sources", "LFOs", "Envelopes", "Others", "Existing", "",
                                        "Learn MIDI CC# Automation", "Remove MIDI Automation: CC# 7 (2 groups)"}));
    // Index 4 is "Existing", the fifth entry in the list above.
    const VUX::PopupMenu* existing = knob_->automationMenu.getSubMenu(4);
    ASSERT_NE(existing, nullptr);
    const std::string volume = GetModulationTargetName(2);
    const std::string lfoTarget = GetModulationTargetName(131);
    // A label names the modulator's first target and adds "& others" when there are more: the
    // envelope's first is 131, its second the volume.
    EXPECT_EQ(menuLabels(*existing), (std::vector<std::string>{"LFO [-> " + volume + "]",
                                                                "Envelope [-> " + lfoTarget + " & others]"}));
    // The middle byte is the slot: 0x050100 stands for slot 1, and 0x050000 for slot 0.
    EXPECT_EQ(existing->getItem(1)->id, 0x050100);
    const VUX::PopupMenu* external = knob_->automationMenu.getSubMenu(0);
    ASSERT_NE(external, nullptr);
    EXPECT_EQ(external->getItem(0)->label, "learn MIDI CC#");
    EXPECT_EQ(external->getItem(0)->id, Module::kLearnMidiModulationId);

    // The envelope already modulates the LFO: the LFO may not modulate it back.
    panel_.ClearCycleCheckMarks();
    // The source slot comes first, then the slot to be modulated. Slot 0 to slot 1 would close a
    // loop through the envelope's existing link.
    EXPECT_FALSE(panel_.CanModulateWithoutCycle(0, 1));
    panel_.ClearCycleCheckMarks();
    // The LFO's one target is the volume, so nothing leads back from slot 0 to slot 1.
    EXPECT_TRUE(panel_.CanModulateWithoutCycle(1, 0));
    // A modulator on itself is the shortest cycle and is refused too.
    EXPECT_FALSE(panel_.CanModulateWithoutCycle(1, 1));
}

// The menu's sources as a user picks them from the right-click menu: each
// selected group gets velocity, then a triangle LFO, on the knob's
// parameter; the LFO's "Existing" entry takes one more target.
TEST_F(GroupSmartControlTest, SourcesPickedFromTheMenuModulateTheParameterInEverySelectedGroup)
{
    const int32_t target = GetModulationTargetId(kVolume);
    ASSERT_GT(target, 0);
    mouse(60, 15, UIA::kRightButton, UIA::kButtonDown);
    choose(BParExternalMod::kVelocity);
    mouse(60, 15, UIA::kRightButton, UIA::kButtonDown);
    // This id makes an LFO with waveform 2, checked below in each group.
    choose(0x010102);
    for (int32_t g = 0; g < 2; ++g) {
        SCOPED_TRACE(g);
        const BGroup& group = *program_->GetGroup(g);
        const BParExternalMod* velocity = group.externalModulators.Get(0);
        ASSERT_NE(velocity, nullptr);
        EXPECT_EQ(velocity->sourceKind, BParExternalMod::kVelocity);
        EXPECT_EQ(velocity->assignments[0].targetKind, target);
        const BParInternalMod* lfo = group.internalModulators.Get(0);
        ASSERT_NE(lfo, nullptr);
        EXPECT_EQ(lfo->modulatorKind, BParInternalMod::kLFO);
        EXPECT_EQ(lfo->lfo.waveform, 2);
        EXPECT_EQ(lfo->assignments[0].targetKind, target);
        // Each group has its own LFO object, but both carry the same modulationId.
        EXPECT_EQ(lfo->modulationId, program_->GetGroup(0)->internalModulators.Get(0)->modulationId);
    }
    mouse(60, 15, UIA::kRightButton, UIA::kButtonDown);
    // The menu was opened again because this entry exists only once the LFO does. The LFO already
    // modulates the volume, yet the choice still adds an assignment, taking the count from one to
    // two in both groups.
    choose(0x050000);
    EXPECT_EQ(program_->GetGroup(0)->internalModulators.Get(0)->assignmentCount, 2);
    EXPECT_EQ(program_->GetGroup(1)->internalModulators.Get(0)->assignmentCount, 2);
}

TEST_F(SmartControlTest, DropsAssignTheDraggedSourceAndALeaveAlwaysClearsTheHighlight)
{
    UIA::installDragDropDelegate(std::make_unique<UIA::WindowingDragDropDelegate>());
    auto payload = std::make_shared<DragDropDataAutomation>(kMidi, 21);
    UIA::InternalClipBoardFormat internal;
    // The clipboard format carries only the registered object's id, so the payload must stay
    // registered until the last event that uses it; it is removed at the end of the test.
    internal.dragObject = UIA::addLiveDragObject(payload);
    UIA::Event drag;
    drag.x = 60;
    drag.y = 15;
    drag.offeredEffects = UIA::Event::kDropCopy;
    drag.data = UIA::DETAIL::DirectDataObject::create(internal);

    // The enter goes through the manager, which finds the knob from the position 60, 15; the later
    // events are handed straight to the knob.
    EXPECT_TRUE(manager_.handleEvent(UIA::WindowEvent::kDragFirst, &drag));
    EXPECT_EQ(drag.acceptedEffect, UIA::Event::kDropCopy);
    EXPECT_TRUE(knob_->hasDropHighlight());
    // kDragFirst + 3 is the leave and kDragFirst + 1 the drop.
    EXPECT_TRUE(knob_->onEvent(UIA::WindowEvent::kDragFirst + 3, &drag, 0));
    EXPECT_FALSE(knob_->hasDropHighlight());

    // The drop follows a leave with no new enter, and still assigns controller 21.
    EXPECT_TRUE(knob_->onEvent(UIA::WindowEvent::kDragFirst + 1, &drag, 0));
    EXPECT_EQ(assignmentsOf(21), 1u);

    // Another kind of object is the sub-form's.
    UIA::InternalClipBoardFormat other;
    other.dragObject = UIA::addLiveDragObject(std::make_shared<UIA::DragDropData>(UIA::registerDragFormat("other")));
    UIA::Event otherDrag = drag;
    otherDrag.data = UIA::DETAIL::DirectDataObject::create(other);
    otherDrag.acceptedEffect = UIA::Event::kDropNone;
    // False means the knob did not take the event, so it shows no highlight either.
    EXPECT_FALSE(knob_->onEvent(UIA::WindowEvent::kDragFirst, &otherDrag, 0));
    EXPECT_FALSE(knob_->hasDropHighlight());
    UIA::removeLiveDragObject(other.dragObject);

    // Not learnable: the drag is the sub-form's, and a leave still clears.
    knob_->learnable = 0;
    UIA::Event refused = drag;
    // The copied event still holds the copy effect accepted by the first enter; without this reset
    // the check for kDropNone below would fail.
    refused.acceptedEffect = UIA::Event::kDropNone;
    EXPECT_FALSE(knob_->onEvent(UIA::WindowEvent::kDragFirst, &refused, 0));
    EXPECT_EQ(refused.acceptedEffect, UIA::Event::kDropNone);
    // With no owner and learning switched off, the leave must still be handled, so that a
    // highlight can't stay behind.
    knob_->owner = nullptr;
    EXPECT_TRUE(knob_->onEvent(UIA::WindowEvent::kDragFirst + 3, &refused, 0));
    // The checks above are all EXPECT, so this cleanup runs even after a failed one, and neither
    // the object nor the delegate outlasts the test.
    UIA::removeLiveDragObject(internal.dragObject);
    UIA::installDragDropDelegate(nullptr);
}

// Makes a plain label, which is not a ComboKnob, so the cast in the test below tells which of the
// two registrations was used.
VUX::Control* makeStandInKnob()
{
    return new VUX::LabelControl();
}

TEST(WidgetTypes, TheFirstRegistrationOfANameWins)
{
    RegisterWidgetTypes();
    // Comes after the real registration on purpose: the name is taken, so this one must have no
    // effect.
    VUX::registerControlType("ComboKnob", &makeStandInKnob);
    std::unique_ptr<VUX::Control> knob(VUX::createControl("ComboKnob"));
    EXPECT_NE(dynamic_cast<ComboKnob*>(knob.get()), nullptr);
    for (const char* form : {"ComboKnobSubForm", "ComboFaderSubFormBi", "ComboFaderSubFormUni"})
        EXPECT_NE(std::unique_ptr<VUX::Form>(VUX::createRegisteredForm(form)), nullptr) << form;
    std::unique_ptr<VUX::Control> fader(VUX::createControl("ComboFader"));
    EXPECT_NE(dynamic_cast<ComboFader*>(fader.get()), nullptr);
}

} // namespace
} // namespace widget_test
