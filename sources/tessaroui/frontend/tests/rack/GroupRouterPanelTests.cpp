// The edit view's modulation rows: the amplifier's Mod switch shows its add
// row, whose menu, pressed and chosen from, makes an LFO on the volume that
// is heard, and whose row, selected and deleted, leaves the sound as it
// was; the "Existing" lists leave out what would close a cycle; a row's
// target menu offers what its target's class allows; a section without a
// default target adds nothing. A row's rescaler area, opened with its
// switch, takes a table drawn with the pointer, which is heard, and exports
// and imports it through the preset menu and the file dialogs; its marker
// follows the LFO heard while a note plays. A row's "Go to" reaches its
// modulator's panel, its right-click menu deletes or renames, and an
// external source's menu learns the next controller the MIDI input gets.
// In the wavetable mode an LFO turned to "position" sweeps between frames.

#include "engine/editing/ModulationTargetEdits.h"
#include "engine/editing/ZoneEnvelopeEdits.h"
#include "engine/parblocks/BParExternalMod.h"
#include "engine/parblocks/BParInternalMod.h"
#include "engine/parblocks/BModTable.h"
#include "engine/parblocks/BParModKinds.h"
#include "engine/patch/BInsertBus.h"
#include "engine/patch/BModulationRouting.h"
#include "formats/patch/Preset.h"
#include "tessaroui/editor/GroupAmpModule.h"
#include "tessaroui/editor/GroupRouterAddModule.h"
#include "tessaroui/dialogs/CustomFileDialog.h"
#include "tessaroui/dialogs/ModNameDialog.h"
#include "tessaroui/dialogs/tests/DialogTestEnvironment.h"
#include "tessaroui/editor/GroupRouterModule.h"
#include "tessaroui/editor/SampleEditorModule.h"
#include "tessaroui/frontend/tests/rack/EditorPanelTestSetUp.h"
#include "tessaroui/frontend/tests/rack/WavetableHeard.h"
#include "tessaroui/widgets/ButtonMenuControlWrapper.h"
#include "tessaroui/widgets/HValueGauge.h"
#include "tessaroui/widgets/StepEditor.h"
#include "tessaroui/widgets/ValueEditEx.h"
#include "uia/NestedLoop.h"
#include "vux/core/src/controls/SwitchControl.h"
#include "vux/core/src/controls/TextEditControl.h"
#include "uia/KeyCodes.h"
#include "testing/TempFolder.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>

namespace editor_panel_test {
namespace {

constexpr int32_t kSourceRows = 0;
constexpr int32_t kEffectRows = 1;
constexpr int32_t kAmpRows = 2;
constexpr int32_t kFirstModulatorRows = 3;
constexpr int32_t kPitchTarget = 6;
constexpr int32_t kLfoFrequencyTarget = 22;

class GroupRouterPanelTest : public EditorPanelTest {
protected:
    BEngine& Engine() { return *engine; }
    // A click in the row's free corner selects it; Delete takes it out.
    void SelectAndDelete(InstEditModule& row)
    {
        const OV::GP::Rect r = row.GetHostControl()->getRect();
        OV::GP::Point free{r.right - 8, r.bottom - 6};
        edit->formPointToWindow(free);
        Mouse({free.x, free.y}, UIA::kButtonDown);
        Mouse({free.x, free.y}, UIA::kButtonUp);
        ASSERT_TRUE(row.IsSelectionFrameShown());
        UIA::KeyRecord remove{UIA::kKeyDelete, -1, 1};
        rack->onEvent(UIA::WindowEvent::kKeyDown, &remove, 0);
        Tick();
    }
    const std::vector<InstEditModule*>& Rows(int32_t category) { return edit->GetRoutingPanels(category); }
    GroupRouterAddModule* AddRow(int32_t category)
    {
        return Rows(category).empty() ? nullptr : dynamic_cast<GroupRouterAddModule*>(Rows(category).back());
    }
    GroupRouterModule* Row(int32_t category, size_t i)
    {
        return i < Rows(category).size() ? dynamic_cast<GroupRouterModule*>(Rows(category)[i]) : nullptr;
    }
    void ShowAmpRows()
    {
        auto* amp = dynamic_cast<GroupAmpModule*>(edit->GetGroupAmpHost()->getSubForm());
        ASSERT_NE(amp, nullptr);
        ASSERT_NO_FATAL_FAILURE(ClickControl(*amp, GroupAmpModule::kModSwitchId));
        Tick();
        rack->UpdateLayout();
        ASSERT_EQ(Program().routersOpenAmp, 1);
    }
    void ShowModulation()
    {
        ASSERT_NO_FATAL_FAILURE(ClickControl(*edit, InstEdit::kModulationSeparatorId));
        Tick();
        rack->UpdateLayout();
        ASSERT_EQ(Program().modVisible, 1);
    }
    // The add row's menu opened with a press, as a user does.
    EasyPopupMenuControl& OpenAddMenu(GroupRouterAddModule& row, UIA::Point& at)
    {
        auto* button = dynamic_cast<ButtonMenuControlWrapper*>(row.findControl(GroupRouterAddModule::kMenuId));
        EXPECT_NE(button, nullptr);
        ScrollIntoRack(row, *button);
        at = CentreOf(row, *button);
        Mouse(at, UIA::kButtonDown);
        EXPECT_TRUE(button->getMenu().isAttached());
        return button->getMenu();
    }
    // The wheel turned over the view until the control lies inside the rack.
    void ScrollIntoRack(VUX::Form& form, const VUX::Control& control)
    {
        for (int notch = 0; notch < 100 && InRack(CentreOf(form, control)).y > kRackHeight - 40; ++notch) {
            UIA::WheelRecord record{kRackWidth / 2, kRackHeight / 2, 0, -120, 1};
            rack->onEvent(UIA::WindowEvent::kMouseWheel, &record, 0);
        }
    }
    void Choose(EasyPopupMenuControl& menu, const VUX::DETAIL::MenuPath& path, UIA::Point at)
    {
        menu.activateEntry(path);
        Mouse(at, UIA::kButtonUp);
        Tick();
        rack->UpdateLayout();
    }
    // A point of the form, in the window.
    static UIA::Point InForm(VUX::Form& form, int32_t x, int32_t y)
    {
        OV::GP::Point p{x, y};
        form.formPointToWindow(p);
        return {p.x, p.y};
    }
    // The amplifier's add row's menu opened and its entry at `path` chosen:
    // {1, 0} a sine LFO, {0, 3} a MIDI controller.
    void AddFromAmpRow(const VUX::DETAIL::MenuPath& path)
    {
        UIA::Point at;
        EasyPopupMenuControl& menu = OpenAddMenu(*AddRow(kAmpRows), at);
        ASSERT_NO_FATAL_FAILURE(Choose(menu, path, at));
    }
    // The sub-menu of the first page's row opened as the pointer resting on it does.
    static void OpenSubMenu(EasyPopupMenuControl& menu, int32_t row)
    {
        menu.pageHighlighted(*menu.levelPage(0), row);
        for (int i = 0; i < 10 && menu.levelPage(1) == nullptr; ++i) menu.onEvent(VUX::ToolkitEvent::kTick, nullptr, 0);
        ASSERT_NE(menu.levelPage(1), nullptr);
    }
    static std::vector<int32_t> CommandIds(EasyPopupMenuControl& menu, const VUX::DETAIL::MenuPath& path)
    {
        std::vector<int32_t> ids;
        for (int32_t i = 0; i < menu.entryCount(path); ++i) {
            VUX::DETAIL::MenuPath entry = path;
            entry.push_back(i);
            ids.push_back(menu.entryAt(entry)->getCommandId());
        }
        return ids;
    }
    static std::vector<std::string> TargetLabels(GroupRouterModule& row)
    {
        auto* menu = dynamic_cast<ButtonMenuControlWrapper*>(row.findControl(GroupRouterModule::kTargetMenuId));
        std::vector<std::string> labels;
        for (int32_t i = 0; menu != nullptr && i < menu->GetPopupMenu().itemCount(); ++i)
            labels.push_back(menu->GetPopupMenu().getItem(i)->label);
        return labels;
    }
    // Velocity on the target, from the group's first free external entry.
    void VelocityOn(int32_t target, int32_t slot)
    {
        ASSERT_EQ(AssignExternalModulation(Engine(), 0, 0, BParExternalMod::kVelocity, 0, target, slot), 0);
    }
    // Levels of 441-frame windows over the note: an LFO on the volume spreads them.
    static double LevelSpreadDb(const std::vector<float>& signal)
    {
        double low = 1e9, high = -1e9;
        for (size_t at = 0; at + 441 <= signal.size(); at += 441) {
            const double level = RmsDb(std::vector<float>(signal.begin() + long(at), signal.begin() + long(at + 441)));
            low = std::min(low, level);
            high = std::max(high, level);
        }
        return high - low;
    }
};

TEST_F(GroupRouterPanelTest, AnLfoChosenFromTheAmplifiersAddRowModulatesTheVolumeUntilItsRowIsDeleted)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    EXPECT_TRUE(Rows(kAmpRows).empty()) << "hidden until the Mod switch is on";
    const std::vector<float> dry = PlayNote(33);
    ASSERT_LT(LevelSpreadDb(dry), 0.5);
    ASSERT_NO_FATAL_FAILURE(ShowAmpRows());
    GroupRouterAddModule* add = AddRow(kAmpRows);
    ASSERT_NE(add, nullptr);
    ASSERT_EQ(Rows(kAmpRows).size(), 1u) << "only the add row";
    EXPECT_EQ(add->GetHostControl()->getId(), 120000);
    EXPECT_EQ(add->GetDefaultTarget(), kVolumeTarget);
    EXPECT_EQ(add->GetHostControl()->getRect().top, edit->GetGroupAmpHost()->getRect().bottom);

    UIA::Point at;
    EasyPopupMenuControl& menu = OpenAddMenu(*add, at);
    ASSERT_EQ(menu.entryCount({}), 4) << "no Existing entry without a modulator";
    EXPECT_EQ(Label(menu, {0}), "External Sources");
    EXPECT_EQ(Label(menu, {1}), "LFOs");
    EXPECT_EQ(CommandIds(menu, {0}), (std::vector<int32_t>{1, 2, 3, 4, 7, 8, 9, 10, 11, 12, 13, 5}));
    EXPECT_EQ(Label(menu, {0, 0}), "pitch bend");
    EXPECT_EQ(Label(menu, {1, 1}), "triangle");
    ASSERT_NO_FATAL_FAILURE(OpenSubMenu(menu, 0));
    ASSERT_NO_FATAL_FAILURE(ExpectMenuPage(menu, 1, "router-external-sources-menu"));
    ASSERT_NO_FATAL_FAILURE(Choose(menu, {1, 0}, at));

    const BParInternalMod* lfo = Group().internalModulators[0];
    ASSERT_NE(lfo, nullptr);
    EXPECT_EQ(lfo->modulatorKind, BParInternalMod::kLFO);
    EXPECT_EQ(lfo->lfo.waveform, 0) << "sine";
    ASSERT_EQ(lfo->assignmentCount, 1);
    EXPECT_EQ(lfo->assignments[0].targetKind, kVolumeTarget);
    ASSERT_EQ(Rows(kAmpRows).size(), 2u);
    GroupRouterModule* row = Row(kAmpRows, 0);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->GetHostControl()->getId(), 120000);
    EXPECT_EQ(Rows(kAmpRows)[1]->GetHostControl()->getId(), 120001);
    auto* caption = dynamic_cast<VUX::LabelControl*>(row->findControl(GroupRouterModule::kSourceCaptionId));
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->getText(), "LFO (sine)");
    auto* target = dynamic_cast<ButtonMenuControlWrapper*>(row->findControl(GroupRouterModule::kTargetMenuId));
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->getText(), "volume");
    ASSERT_NO_FATAL_FAILURE(ExpectEditView("router-amp-lfo-row", 560));

    const std::vector<float> modulated = PlayNote(33);
    EXPECT_GT(LevelSpreadDb(modulated), 3.0) << "the LFO moves the volume";

    // A click selects the row; Delete takes the assignment and its LFO out.
    ASSERT_NO_FATAL_FAILURE(SelectAndDelete(*row));
    EXPECT_EQ(Group().internalModulators[0], nullptr) << "its only assignment gone, the LFO goes";
    EXPECT_EQ(Rows(kAmpRows).size(), 1u);
    EXPECT_EQ(PlayNote(33), dry) << "bit for bit the sound before";

    // Undo brings the LFO back, and its sound.
    ASSERT_TRUE(engine->UndoRedo(0, -1));
    NotifyInstrument();
    ASSERT_NE(Group().internalModulators[0], nullptr);
    EXPECT_EQ(Rows(kAmpRows).size(), 2u);
    EXPECT_GT(LevelSpreadDb(PlayNote(33)), 3.0);
}

TEST_F(GroupRouterPanelTest, TheExistingListsLeaveOutTheModulatorItselfAndWhatWouldCloseACycle)
{
    // Slot 0 on volume, pan and pitch; slot 1 on modulator 2's frequency;
    // slots 2 and 3 on volume and pan.
    ASSERT_EQ(AssignInternalModulator(Engine(), 0, 0, BParInternalMod::kLFO, 0, kVolumeTarget, -1), 0);
    ASSERT_EQ(AddModulatorTarget(Engine(), 0, 0, 0, kPanTarget, -1), 0);
    ASSERT_EQ(AddModulatorTarget(Engine(), 0, 0, 0, kPitchTarget, -1), 0);
    ASSERT_EQ(AssignInternalModulator(Engine(), 0, 0, BParInternalMod::kLFO, 0, kLfoFrequencyTarget, 2), 0);
    ASSERT_EQ(AssignInternalModulator(Engine(), 0, 0, BParInternalMod::kLFO, 0, kVolumeTarget, -1), 0);
    ASSERT_EQ(AssignInternalModulator(Engine(), 0, 0, BParInternalMod::kLFO, 0, kPanTarget, -1), 0);
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    ASSERT_NO_FATAL_FAILURE(ShowAmpRows());
    ASSERT_NO_FATAL_FAILURE(ShowModulation());
    ASSERT_EQ(Rows(kAmpRows).size(), 5u) << "volume and pan of slot 0, volume of 2, pan of 3, the add row";
    ASSERT_EQ(Rows(kFirstModulatorRows + 2).size(), 2u) << "slot 1's row on modulator 2, the add row";
    EXPECT_TRUE(Rows(kFirstModulatorRows + 0).size() == 1u && Rows(kSourceRows).empty());

    UIA::Point at;
    {
        EasyPopupMenuControl& menu = OpenAddMenu(*AddRow(kAmpRows), at);
        ASSERT_EQ(Label(menu, {4}), "Existing");
        EXPECT_EQ(CommandIds(menu, {4}), (std::vector<int32_t>{0x050000, 0x050100, 0x050200, 0x050300}))
            << "every modulator for a group parameter";
        EXPECT_EQ(Label(menu, {4, 0}), "LFO [-> volume & others]");
        EXPECT_EQ(Label(menu, {4, 3}), "LFO [-> pan]");
        ASSERT_NO_FATAL_FAILURE(OpenSubMenu(menu, 4));
        ASSERT_NO_FATAL_FAILURE(ExpectMenuPage(menu, 1, "router-existing-menu"));
        menu.dismiss();
        Mouse(at, UIA::kButtonUp);
    }
    {
        EasyPopupMenuControl& menu = OpenAddMenu(*AddRow(kFirstModulatorRows + 3), at);
        EXPECT_EQ(CommandIds(menu, {4}), (std::vector<int32_t>{0x050000, 0x050100, 0x050200})) << "not itself";
        menu.dismiss();
        Mouse(at, UIA::kButtonUp);
    }
    {
        // Slot 1 drives modulator 2: 2 on 1 would close the loop.
        EasyPopupMenuControl& menu = OpenAddMenu(*AddRow(kFirstModulatorRows + 1), at);
        EXPECT_EQ(CommandIds(menu, {4}), (std::vector<int32_t>{0x050000, 0x050300}));
        // Slot 0 chosen from modulator 1's row: its speed, slot 0's fourth target.
        ASSERT_NO_FATAL_FAILURE(Choose(menu, {4, 0}, at));
    }
    const BParInternalMod* first = Group().internalModulators[0];
    ASSERT_EQ(first->assignmentCount, 4);
    EXPECT_EQ(first->assignments[3].targetKind, kLfoFrequencyTarget);
    EXPECT_EQ(first->assignments[3].qualifier, 1);
    ASSERT_EQ(Rows(kFirstModulatorRows + 1).size(), 2u) << "the new row under modulator 1";
    EXPECT_EQ(Row(kFirstModulatorRows + 1, 0)->GetSlotIndex(), 0);
    EXPECT_EQ(Row(kFirstModulatorRows + 1, 0)->GetLocationKind(), 3);
}

// Sixteen targets fill a modulator: one more is refused with the message,
// and nothing changes.
TEST_F(GroupRouterPanelTest, AModulatorWithSixteenTargetsRefusesAnotherWithTheMessage)
{
    ASSERT_EQ(AssignInternalModulator(Engine(), 0, 0, BParInternalMod::kLFO, 0, kVolumeTarget, -1), 0);
    for (int i = 1; i < BParModBase::kMaxAssignments; ++i)
        ASSERT_EQ(AddModulatorTarget(Engine(), 0, 0, 0, kPanTarget, -1), 0);
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    ASSERT_NO_FATAL_FAILURE(ShowAmpRows());
    ASSERT_EQ(Rows(kAmpRows).size(), 17u);
    UIA::Point at;
    EasyPopupMenuControl& menu = OpenAddMenu(*AddRow(kAmpRows), at);
    ASSERT_NO_FATAL_FAILURE(Choose(menu, {4, 0}, at));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "No more modulation targets left for this Modulator!");
    EXPECT_EQ(Group().internalModulators[0]->assignmentCount, 16);
    EXPECT_EQ(Rows(kAmpRows).size(), 17u);
}

// A send-levels effect with no send effect and no side chain has no target:
// its panel takes the group's modulation mark off, so no row is there to make
// a modulator for target 0, which would only hold one of the sixteen slots. A
// side chain switched on gives it one.
TEST_F(GroupRouterPanelTest, ASectionWithoutADefaultTargetOffersNoRow)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    PutEffect(12);
    ASSERT_NE(Group().insertEffects[0], nullptr);
    ASSERT_EQ(Group().insertEffects[0]->effectType, 12);
    Group().insertEffects[0]->modulationFlag = 1;
    Group().fxBeingEdited = 1;
    NotifyInstrument();
    rack->UpdateLayout();
    Tick();
    rack->UpdateLayout();
    EXPECT_FALSE(Group().insertEffects[0]->modulationFlag);
    EXPECT_EQ(AddRow(kEffectRows), nullptr);
    for (int32_t s = 0; s < BGroup::kInternalModulators; ++s) EXPECT_EQ(Group().internalModulators[s], nullptr) << s;

    // A feedback compressor on bus 3 with its side chain on, and one in the
    // insert chain: bus 3's side chain is the target, and the row offers both.
    for (BInsertBus* chain : {&Program().buses[2], &Program().GetMainBus()}) {
        BParFX* compressor = chain->effects.ResetSlot(0);
        ASSERT_NE(compressor, nullptr);
        compressor->effectType = 26;
        compressor->fbComp.option568 = 1;
    }
    NotifyInstrument();
    rack->UpdateLayout();
    Tick();
    Group().insertEffects[0]->modulationFlag = 1;
    NotifyInstrument();
    rack->UpdateLayout();
    GroupRouterAddModule* add = AddRow(kEffectRows);
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add->GetDefaultTarget(), 111 + 2);
    EXPECT_TRUE(add->findControl(GroupRouterAddModule::kMenuId)->isEnabled());
    UIA::Point at;
    EasyPopupMenuControl& menu = OpenAddMenu(*add, at);
    ASSERT_NO_FATAL_FAILURE(Choose(menu, {1, 0}, at));
    ASSERT_NE(Group().internalModulators[0], nullptr);
    EXPECT_EQ(Group().internalModulators[0]->assignments[0].targetKind, 113);
    ASSERT_EQ(Rows(kEffectRows).size(), 2u);
    EXPECT_EQ(TargetLabels(*Row(kEffectRows, 0)), (std::vector<std::string>{"Bus 3 side chain", "InsertFX side chain"}));
}

// The effect rows of a filter offer what its subtype has.
TEST_F(GroupRouterPanelTest, AFiltersRowOffersTheTargetsOfItsSubtype)
{
    ASSERT_NO_FATAL_FAILURE(VelocityOn(27, 0));
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    PutEffect(BParFX::kFilter);
    ASSERT_NE(Group().insertEffects[0], nullptr);
    Group().insertEffects[0]->modulationFlag = 1;
    struct Case {
        int32_t subtype;
        std::vector<std::string> labels;
    };
    const Case cases[] = {
        {19, {"cutoff frequency", "resonance", "cutoff shift", "type shift", "amount shift"}},
        {36, {"cutoff frequency"}},
        {58, {"cutoff frequency", "resonance", "bandwidth"}},
        {82, {"cutoffLP", "cutoffHP"}},
        {88, {"frequency 1", "bandwidth 1", "gain 1", "frequency 2", "bandwidth 2", "gain 2", "frequency 3",
              "bandwidth 3", "gain 3"}},
    };
    for (const Case& c : cases) {
        Group().insertEffects[0]->filter.filterType = c.subtype;
        NotifyInstrument();
        ASSERT_EQ(Rows(kEffectRows).size(), 2u) << c.subtype;
        EXPECT_EQ(TargetLabels(*Row(kEffectRows, 0)), c.labels) << c.subtype;
    }
    EXPECT_EQ(AddRow(kEffectRows)->GetDefaultTarget(), 34) << "an equaliser's first frequency";
}

// A modulator's rows offer its parameters; an external source's row also
// its start phase, a rectangle LFO its pulse width. A target chosen from the
// menu is the assignment's, an added intensity shown as its own entry.
TEST_F(GroupRouterPanelTest, AModulatorsRowsOfferItsParametersAndTheChosenOneIsWritten)
{
    ASSERT_EQ(AssignInternalModulator(Engine(), 0, 0, BParInternalMod::kLFO, BParLFO::kSine, kVolumeTarget, -1), 0);
    ASSERT_EQ(AssignInternalModulator(Engine(), 0, 0, BParInternalMod::kLFO, BParLFO::kSine, kLfoFrequencyTarget, 0), 0);
    ASSERT_NO_FATAL_FAILURE(VelocityOn(kLfoFrequencyTarget, 0));
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    ASSERT_NO_FATAL_FAILURE(ShowModulation());
    const std::vector<InstEditModule*>& rows = Rows(kFirstModulatorRows + 0);
    ASSERT_EQ(rows.size(), 3u) << "LFO 1's row, velocity's row, the add row";
    GroupRouterModule* internal = Row(kFirstModulatorRows, 0);
    GroupRouterModule* external = Row(kFirstModulatorRows, 1);
    ASSERT_EQ(internal->GetSlotIndex(), 1);
    ASSERT_EQ(external->GetSlotIndex(), 16);
    EXPECT_EQ(TargetLabels(*internal), (std::vector<std::string>{"frequency", "intensity", "intensity (add)"}));
    EXPECT_EQ(TargetLabels(*external),
              (std::vector<std::string>{"frequency", "intensity", "intensity (add)", "start phase"}));
    EXPECT_TRUE(external->findControl(GroupRouterModule::kSourceMenuId)->isVisible()) << "a source of a kind";
    EXPECT_FALSE(external->findControl(GroupRouterModule::kControllerEditId)->isVisible()) << "velocity has none";
    EXPECT_FALSE(internal->findControl(GroupRouterModule::kSourceMenuId)->isVisible());
    Group().internalModulators[0]->lfo.waveform = BParLFO::kRectangle;
    NotifyInstrument();
    EXPECT_EQ(TargetLabels(*Row(kFirstModulatorRows, 0)).back(), "pulsewidth");

    for (const auto& [entry, target, shown] : {std::tuple{1, 21, "intensity"}, std::tuple{2, 21, "intensity (add)"}}) {
        GroupRouterModule* row = Row(kFirstModulatorRows, 0);
        auto* menu = dynamic_cast<ButtonMenuControlWrapper*>(row->findControl(GroupRouterModule::kTargetMenuId));
        ScrollIntoRack(*row, *menu);
        const UIA::Point at = CentreOf(*row, *menu);
        Mouse(at, UIA::kButtonDown);
        ASSERT_TRUE(menu->getMenu().isAttached());
        ASSERT_NO_FATAL_FAILURE(Choose(menu->getMenu(), {entry}, at));
        const BModAssignment& assignment = Group().internalModulators[1]->assignments[0];
        EXPECT_EQ(assignment.targetKind, target) << shown;
        EXPECT_EQ(dynamic_cast<ButtonMenuControlWrapper*>(
                      Row(kFirstModulatorRows, 0)->findControl(GroupRouterModule::kTargetMenuId))->getText(),
                  shown);
    }
    EXPECT_NE(Group().internalModulators[1]->assignments[0].flags & BModAssignment::kFlagPresentedAs224, 0);
}

// The source's rows follow the mode: speed for the machines, "sample start"
// for an external source only, marked disabled in mode 5.
TEST_F(GroupRouterPanelTest, TheSourcesRowsFollowTheModeAndTheSourceKind)
{
    ASSERT_EQ(AssignInternalModulator(Engine(), 0, 0, BParInternalMod::kLFO, BParLFO::kSine, kPitchTarget, -1), 0);
    ASSERT_NO_FATAL_FAILURE(VelocityOn(kPitchTarget, -1));
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    ASSERT_NO_FATAL_FAILURE(ClickControl(*SourcePanel(), 9));
    Tick();
    ASSERT_EQ(Program().routersOpenSource, 1);
    ASSERT_EQ(Rows(kSourceRows).size(), 3u);
    EXPECT_EQ(Rows(kSourceRows).front()->GetHostControl()->getId(), 110000);
    EXPECT_EQ(TargetLabels(*Row(kSourceRows, 0)), (std::vector<std::string>{"pitch", "loop start", "loop length"}));
    EXPECT_EQ(TargetLabels(*Row(kSourceRows, 1)),
              (std::vector<std::string>{"pitch", "loop start", "loop length", "sample start"}));
    EXPECT_EQ(AddRow(kSourceRows)->GetDefaultTarget(), kPitchTarget);
    Group().sourceMode.sourceMode = 5;
    NotifyInstrument();
    EXPECT_EQ(TargetLabels(*Row(kSourceRows, 1)),
              (std::vector<std::string>{"pitch", "speed", "sample start [disabled]"}));
}

// "midi CC" from the menu takes controller 1, which its row shows with the
// start value; the source's own menu shows its kind.
TEST_F(GroupRouterPanelTest, AControllerChosenFromTheMenuShowsItsNumberAndStartValue)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    ASSERT_NO_FATAL_FAILURE(ShowAmpRows());
    UIA::Point at;
    EasyPopupMenuControl& menu = OpenAddMenu(*AddRow(kAmpRows), at);
    ASSERT_EQ(menu.entryAt({0, 3})->getCommandId(), BParExternalMod::kController);
    ASSERT_NO_FATAL_FAILURE(Choose(menu, {0, 3}, at));
    const BParExternalMod* source = Group().externalModulators[0];
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->sourceKind, BParExternalMod::kController);
    EXPECT_EQ(source->controllerNumber, 1);
    EXPECT_EQ(source->assignments[0].targetKind, kVolumeTarget);
    GroupRouterModule* row = Row(kAmpRows, 0);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->GetSlotIndex(), 16);
    for (int32_t id : {GroupRouterModule::kControllerEditId, GroupRouterModule::kStartValueEditId,
                       GroupRouterModule::kSourceMenuId})
        EXPECT_TRUE(row->findControl(id)->isVisible()) << id;
    EXPECT_FALSE(row->findControl(GroupRouterModule::kSourceCaptionId)->isVisible());
    auto* controller = dynamic_cast<ValueEditEx*>(row->findControl(GroupRouterModule::kControllerEditId));
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->GetValue(), 1.0);
    EXPECT_EQ(dynamic_cast<ButtonMenuControlWrapper*>(row->findControl(GroupRouterModule::kSourceMenuId))->getText(),
              "midi CC");
    ASSERT_NO_FATAL_FAILURE(ExpectEditView("router-amp-controller-row", 560));
}


// "learn MIDI CC#" heads the controller row's source menu: a controller the
// input had before does not count, the next one received becomes the
// source's controller, the row shows it, and playing it is heard.
TEST_F(GroupRouterPanelTest, LearningTakesTheNextControllerTheMidiInputReceives)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    ASSERT_NO_FATAL_FAILURE(ShowAmpRows());
    ASSERT_NO_FATAL_FAILURE(AddFromAmpRow({0, 3}));
    GroupRouterModule* row = Row(kAmpRows, 0);
    ASSERT_NE(row, nullptr);
    const auto controllerChange = [&](uint8_t controller) {
        host->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0xB0, controller, 10));
        ASSERT_TRUE(host->renderBuffer(64));
        Tick();
    };
    ASSERT_NO_FATAL_FAILURE(controllerChange(20));

    auto* sources = dynamic_cast<ButtonMenuControlWrapper*>(row->findControl(GroupRouterModule::kSourceMenuId));
    ASSERT_NE(sources, nullptr);
    const UIA::Point button = CentreOf(*row, *sources);
    Mouse(button, UIA::kButtonDown);
    ASSERT_TRUE(sources->getMenu().isAttached());
    EXPECT_EQ(Label(sources->getMenu(), {0}), "learn MIDI CC#");
    EXPECT_EQ(Label(sources->getMenu(), {1}), "pitch bend");
    sources->getMenu().activateEntry({0});
    Mouse(button, UIA::kButtonUp);
    Tick();
    EXPECT_TRUE(row->IsLearningController());
    EXPECT_EQ(Group().externalModulators[0]->sourceKind, BParExternalMod::kController) << "the kind stays";
    Tick();
    EXPECT_TRUE(row->IsLearningController()) << "controller 20 came before";

    ASSERT_NO_FATAL_FAILURE(controllerChange(74));
    EXPECT_FALSE(row->IsLearningController());
    EXPECT_EQ(Group().externalModulators[0]->controllerNumber, 74);
    EXPECT_EQ(Group().externalModulators[0]->sourceKind, BParExternalMod::kController);
    row = Row(kAmpRows, 0);
    auto* edit = dynamic_cast<ValueEditEx*>(row->findControl(GroupRouterModule::kControllerEditId));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->GetValue(), 74.0);
    ASSERT_NO_FATAL_FAILURE(controllerChange(5));
    EXPECT_EQ(Group().externalModulators[0]->controllerNumber, 74) << "learnt once";

    // Heard: the learnt controller turns the volume, the one it had before
    // no longer does.
    const auto heardDb = [&](uint8_t controller, uint8_t value) {
        host->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0xB0, controller, value));
        return RmsDb(PlayNote(33));
    };
    const double up = heardDb(74, 127);
    const double down = heardDb(74, 0);
    EXPECT_GT(up - down, 6.0) << "controller 74 on the volume";
    EXPECT_NEAR(heardDb(1, 127), down, 0.01) << "controller 1 reaches nothing";
}

// A number typed into a controller row's CC# moves that row alone to the new
// controller, past the other row's, in either direction: the input finds the
// listeners of each controller in the group's ordered routes.
TEST_F(GroupRouterPanelTest, ANumberTypedIntoTheCcFieldMovesTheRowToThatController)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    ASSERT_NO_FATAL_FAILURE(ShowAmpRows());
    ASSERT_NO_FATAL_FAILURE(AddFromAmpRow({0, 3}));
    ASSERT_NO_FATAL_FAILURE(AddFromAmpRow({0, 3}));
    ASSERT_EQ(Group().externalModulators[0]->controllerNumber, 1);
    ASSERT_EQ(Group().externalModulators[1]->controllerNumber, 1);
    const auto typeController = [&](size_t rowIndex, int32_t number) {
        GroupRouterModule* row = Row(kAmpRows, rowIndex);
        ASSERT_NE(row, nullptr);
        auto* edit = dynamic_cast<ValueEditEx*>(row->findControl(GroupRouterModule::kControllerEditId));
        ASSERT_NE(edit, nullptr);
        ASSERT_NE(edit->subForm, nullptr);
        edit->subForm->valueEdit->setValue(VUX::AlphaNumericalValue::fromInt(number), true, 0, nullptr, true);
        Tick();
    };
    // The volume's spread between a controller at 127 and at 0, every other
    // controller the rows have had held at 127 (a row at 0 silences the note).
    const auto spreadDb = [&](uint8_t controller) {
        for (uint8_t held : {0, 1, 3, 74})
            host->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0xB0, held, 127));
        const double up = RmsDb(PlayNote(33));
        host->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0xB0, controller, 0));
        return up - RmsDb(PlayNote(33));
    };
    using Route = BModulationRouting::Route;
    const auto routes = [&] { return Program().GetModulationRouting().Routes(); };

    // The first row goes up past the second's controller.
    ASSERT_NO_FATAL_FAILURE(typeController(0, 74));
    EXPECT_EQ(Group().externalModulators[0]->controllerNumber, 74);
    EXPECT_EQ(routes(), (std::vector<Route>{{1, 0, 1, BParExternalMod::kController},
                                            {0, 0, 74, BParExternalMod::kController}}));
    EXPECT_GT(spreadDb(74), 6.0) << "the first row on controller 74";
    EXPECT_GT(spreadDb(1), 6.0) << "the second row still on controller 1";

    // The second row goes down past nothing, then the first one down past it.
    ASSERT_NO_FATAL_FAILURE(typeController(1, 0));
    ASSERT_NO_FATAL_FAILURE(typeController(0, 3));
    EXPECT_EQ(routes(), (std::vector<Route>{{1, 0, 0, BParExternalMod::kController},
                                            {0, 0, 3, BParExternalMod::kController}}));
    EXPECT_GT(spreadDb(0), 6.0) << "the second row on controller 0";
    EXPECT_GT(spreadDb(3), 6.0) << "the first row on controller 3";
    EXPECT_NEAR(spreadDb(1), 0.0, 0.01) << "controller 1 reaches nothing";
    EXPECT_NEAR(spreadDb(74), 0.0, 0.01) << "controller 74 reaches nothing";
}

// A controller row is heard while it stands, silent once deleted, and heard
// again when the deletion is undone.
TEST_F(GroupRouterPanelTest, AControllersRowIsHeardUntilDeletedAndAgainAfterTheUndo)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    ASSERT_NO_FATAL_FAILURE(ShowAmpRows());
    ASSERT_NO_FATAL_FAILURE(AddFromAmpRow({0, 3}));
    const auto heardDb = [&](uint8_t value) {
        host->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0xB0, 1, value));
        return RmsDb(PlayNote(33));
    };
    const auto spread = [&] {
        const double up = heardDb(127);
        return up - heardDb(0);
    };
    EXPECT_GT(spread(), 6.0) << "controller 1 on the volume";

    GroupRouterModule* row = Row(kAmpRows, 0);
    ASSERT_NE(row, nullptr);
    ASSERT_NO_FATAL_FAILURE(SelectAndDelete(*row));
    ASSERT_EQ(Rows(kAmpRows).size(), 1u);
    EXPECT_NEAR(spread(), 0.0, 0.01) << "the row deleted";

    ASSERT_TRUE(engine->UndoRedo(0, -1));
    NotifyInstrument();
    ASSERT_EQ(Rows(kAmpRows).size(), 2u);
    EXPECT_GT(spread(), 6.0) << "the deletion undone";
}

// "Go to" on an LFO's row opens the modulation section and scrolls to the
// LFO's panel, framed; a controller's row has no such switch.
TEST_F(GroupRouterPanelTest, GoToOnAnLfosRowReachesItsPanel)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    ASSERT_NO_FATAL_FAILURE(ShowAmpRows());
    ASSERT_NO_FATAL_FAILURE(AddFromAmpRow({1, 0}));
    GroupRouterModule* row = Row(kAmpRows, 0);
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(Program().modVisible, 0);
    ASSERT_TRUE(row->findControl(GroupRouterModule::kQuickJumpSwitchId)->isVisible());
    ASSERT_NO_FATAL_FAILURE(ClickControl(*row, GroupRouterModule::kQuickJumpSwitchId));
    EXPECT_EQ(Program().modVisible, 1) << "the modulation section opened";
    EXPECT_EQ(edit->GetNavigationState(), InstEdit::kNavigateModulator);
    for (int i = 0; i < 200 && edit->GetNavigationState() != 0; ++i) {
        Tick();
        rack->UpdateLayout();
    }
    EXPECT_EQ(edit->GetNavigationState(), 0) << "the scroll arrived";
    InstEditModule* panel = edit->GetModulatorPanel(0);
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->IsSelectionFrameShown());
    const OV::GP::Rect shown = panel->GetHostControl()->getRect();
    const OV::GP::Point offset = edit->getScrollOffset();
    EXPECT_GE(shown.top, offset.y);
    EXPECT_LE(shown.top, offset.y + kRackHeight) << "the panel lies in view";

    ASSERT_NO_FATAL_FAILURE(AddFromAmpRow({0, 3}));
    GroupRouterModule* controller = Row(kAmpRows, 1);
    ASSERT_NE(controller, nullptr);
    ASSERT_GE(controller->GetSlotIndex(), 16);
    EXPECT_FALSE(controller->findControl(GroupRouterModule::kQuickJumpSwitchId)->isVisible());
}

// The file dialogs open windows of SDL's headless video; each is answered
// with the next path, as a user types it.
class GroupRouterRescalerTest : public GroupRouterPanelTest {
protected:
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_TRUE(application.open(OV::UIA::Application::Video::kWanted));
        GroupRouterPanelTest::SetUp();
        OV::UIA::setNestedLoopRunner([this](const OV::UIA::LoopCondition&) {
            CustomFileDialog* dialog = CustomFileDialog::Showing();
            ASSERT_NE(dialog, nullptr);
            ASSERT_FALSE(answers.empty());
            dialog->pathEdit()->setText(answers.front().string());
            answers.erase(answers.begin());
            dialog->finish(true);
        });
    }
    void TearDown() override
    {
        OV::UIA::setNestedLoopRunner({});
        GroupRouterPanelTest::TearDown();
        application.close();
    }
    // An LFO on the volume from the amplifier's add row, its row's area open.
    GroupRouterModule* OpenLfoRow()
    {
        EXPECT_NO_FATAL_FAILURE(OpenEditor());
        EXPECT_NO_FATAL_FAILURE(ShowAmpRows());
        EXPECT_NO_FATAL_FAILURE(AddFromAmpRow({1, 0}));
        GroupRouterModule* row = Row(kAmpRows, 0);
        EXPECT_NE(row, nullptr);
        if (row == nullptr) return nullptr;
        EXPECT_EQ(row->GetHostControl()->getRect().height(), 40);
        EXPECT_NO_FATAL_FAILURE(ClickControl(*row, GroupRouterModule::kRescalerSwitchId));
        Tick();
        rack->UpdateLayout();
        row = Row(kAmpRows, 0);
        return row;
    }
    // The same row with "Active" and "Table" on: a straight table.
    GroupRouterModule* OpenTableRow()
    {
        GroupRouterModule* row = OpenLfoRow();
        if (row == nullptr) return nullptr;
        EXPECT_NO_FATAL_FAILURE(ClickControl(*row, GroupRouterModule::kRescalerActiveId));
        EXPECT_NO_FATAL_FAILURE(ClickControl(*row, GroupRouterModule::kTableModeSwitchId));
        Tick();
        EXPECT_NE(Table(), nullptr);
        return Table() != nullptr ? row : nullptr;
    }
    StepEditor& TableEditor(GroupRouterModule& row)
    {
        return *dynamic_cast<StepEditor*>(row.findControl(GroupRouterModule::kTableEditorId));
    }
    const BModTable* Table()
    {
        const BModAssignment& entry = Group().internalModulators[0]->assignments[0];
        return entry.usesTable ? static_cast<const BModTable*>(entry.table.get()) : nullptr;
    }
    // The preset menu opened with a click and the entry with `id` chosen.
    void ChooseFromPresetMenu(GroupRouterModule& row, int32_t id)
    {
        auto* button = dynamic_cast<ButtonMenuControlWrapper*>(row.findControl(GroupRouterModule::kRescalerPresetMenuId));
        ASSERT_NE(button, nullptr);
        const UIA::Point at = CentreOf(row, *button);
        Mouse(at, UIA::kButtonDown);
        ASSERT_TRUE(button->getMenu().isAttached());
        int32_t entry = -1;
        for (int32_t i = 0; i < button->getMenu().entryCount({}); ++i)
            if (button->getMenu().entryAt({i})->getCommandId() == id) entry = i;
        ASSERT_GE(entry, 0) << id;
        button->getMenu().activateEntry({entry});
        Mouse(at, UIA::kButtonUp);
        Tick();
    }
    static std::string Text(const std::filesystem::path& file)
    {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // Of this test alone: the test program's shards run side by side; it goes
    // at the test's end.
    testing_support::TempFolder temp;
    const std::filesystem::path& folder = temp.path();
    std::vector<std::filesystem::path> answers;
    dialog_test_support::SharedSteppedClock clock;
    OV::UIA::Application application{clock};
};

// The name dialog, like the file dialogs, needs the headless video.
using GroupRouterDialogTest = GroupRouterRescalerTest;

// A zone envelope's row goes to the envelope in the sample editor: its zone
// selected, its page open, the envelope shown.
TEST_F(GroupRouterPanelTest, GoToOnAZoneEnvelopesRowOpensItInTheSampleEditor)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    ASSERT_GE(AddZoneEnvelope(*engine, 0, 0, zone_envelope::kVolume), 0);
    const int32_t envelope = Program().GetZone(0)->zleIdxDisplayed;
    Program().editorOpenSample = 0;
    Program().GetZone(0)->curEditorTab = SampleEditorModule::kSampleLoopTab;
    NotifyInstrument();
    ASSERT_NO_FATAL_FAILURE(ShowAmpRows());
    GroupRouterModule* row = Row(kAmpRows, 0);
    ASSERT_NE(row, nullptr);
    ASSERT_GE(row->GetSlotIndex(), 16) << "an external entry";
    ASSERT_TRUE(row->findControl(GroupRouterModule::kQuickJumpSwitchId)->isVisible());
    ASSERT_NO_FATAL_FAILURE(ClickControl(*row, GroupRouterModule::kQuickJumpSwitchId));
    EXPECT_EQ(edit->GetNavigationState(), InstEdit::kNavigateModulator);
    EXPECT_EQ(Program().editorOpenSample, 1);
    EXPECT_EQ(Program().selectedZoneIndex, 0);
    EXPECT_EQ(Program().GetZone(0)->zleIdxDisplayed, envelope);
    EXPECT_EQ(Program().GetZone(0)->curEditorTab, SampleEditorModule::kZoneEnvelopesTab);
}

// A right click on a row opens "  Delete  " and, for an internal modulator,
// "  Rename...  ": Rename names the LFO, Delete takes the assignment out. A
// controller's row offers Delete alone.
TEST_F(GroupRouterDialogTest, ARowsContextMenuRenamesItsSourceAndDeletesIt)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    ASSERT_NO_FATAL_FAILURE(ShowAmpRows());
    ASSERT_NO_FATAL_FAILURE(AddFromAmpRow({1, 0}));
    const auto openContextMenu = [&](GroupRouterModule& row) -> EasyPopupMenuControl& {
        const OV::GP::Rect r = row.GetHostControl()->getRect();
        OV::GP::Point p{r.right - 8, r.bottom - 6};
        edit->formPointToWindow(p);
        Mouse({p.x, p.y}, UIA::kButtonDown, UIA::kRightButton);
        Mouse({p.x, p.y}, UIA::kButtonUp, UIA::kRightButton);
        EXPECT_TRUE(row.GetContextMenu().isAttached());
        return row.GetContextMenu();
    };
    GroupRouterModule* row = Row(kAmpRows, 0);
    ASSERT_NE(row, nullptr);
    EasyPopupMenuControl& menu = openContextMenu(*row);
    ASSERT_EQ(menu.entryCount({}), 2);
    EXPECT_EQ(Label(menu, {0}), "  Delete  ");
    EXPECT_EQ(Label(menu, {1}), "  Rename...  ");
    ASSERT_NO_FATAL_FAILURE(ExpectMenuPage(menu, 0, "router-row-context-menu"));
    const std::string before = Group().internalModulators[0]->name;
    std::string shown = "<not asked>";
    OV::UIA::setNestedLoopRunner([&shown](const OV::UIA::LoopCondition&) {
        ModNameDialog* dialog = OpenModNameDialog();
        ASSERT_NE(dialog, nullptr);
        auto* name = dynamic_cast<VUX::TextEditControl*>(dialog->form().findControl(ModNameDialogForm::kNameId));
        ASSERT_NE(name, nullptr);
        shown = name->getText();
        name->setText("Wobble");
        dialog->onControlEvent(ModNameDialogForm::kOkId, VUX::ControlNotice::kValueChanged, nullptr);
    });
    menu.activateEntry({1});
    OV::UIA::setNestedLoopRunner({});
    EXPECT_EQ(shown, before) << "the dialog shows the current name";
    EXPECT_EQ(Group().internalModulators[0]->name, "Wobble");

    EasyPopupMenuControl& remove = openContextMenu(*Row(kAmpRows, 0));
    remove.activateEntry({0});
    Tick();
    EXPECT_EQ(Group().internalModulators[0], nullptr) << "its only assignment gone, the LFO goes";
    EXPECT_EQ(Rows(kAmpRows).size(), 1u);

    ASSERT_NO_FATAL_FAILURE(AddFromAmpRow({0, 3}));
    EasyPopupMenuControl& external = openContextMenu(*Row(kAmpRows, 0));
    ASSERT_EQ(external.entryCount({}), 1);
    EXPECT_EQ(Label(external, {0}), "  Delete  ");
    external.activateEntry({0});
    Tick();
    EXPECT_EQ(Rows(kAmpRows).size(), 1u);
}


// Switch 6 opens the area under the row; "Active" and "Table" give the row a
// table, and a flat line drawn across it with the pointer flattens the LFO
// that is heard on the volume.
TEST_F(GroupRouterRescalerTest, ATableDrawnFlatOnTheStepEditorFlattensTheHeardLfo)
{
    GroupRouterModule* row = OpenLfoRow();
    ASSERT_NE(row, nullptr);
    const double openDepth = LevelSpreadDb(PlayNote(33));
    ASSERT_GT(openDepth, 3.0);
    EXPECT_TRUE(Group().internalModulators[0]->assignments[0].storedFlag);
    EXPECT_EQ(row->GetHostControl()->getRect().height(), 180);
    EXPECT_TRUE(row->findControl(GroupRouterModule::kTableEditorId)->isVisible());
    EXPECT_EQ(Rows(kAmpRows)[1]->GetHostControl()->getRect().top, row->GetHostControl()->getRect().bottom)
        << "the add row moves down under the area";

    ASSERT_NO_FATAL_FAILURE(ClickControl(*row, GroupRouterModule::kRescalerActiveId));
    Tick();
    EXPECT_TRUE(Group().internalModulators[0]->assignments[0].UsesSecondSource()) << "700 made a curve";
    EXPECT_TRUE(row->findControl(GroupRouterModule::kCurveEditorId)->isVisible());
    EXPECT_FALSE(row->findControl(GroupRouterModule::kTableEditorId)->isVisible());
    ASSERT_NO_FATAL_FAILURE(ClickControl(*row, GroupRouterModule::kTableModeSwitchId));
    Tick();
    ASSERT_NE(Table(), nullptr) << "706 switched the row to a table";
    EXPECT_FALSE(row->findControl(GroupRouterModule::kCurveEditorId)->isVisible());
    EXPECT_EQ(Table()->active, 1);
    EXPECT_NEAR(Table()->values[64], 0.5f, 0.01f) << "a fresh table is the straight line";
    const double tableDepth = LevelSpreadDb(PlayNote(33));
    EXPECT_GT(tableDepth, 3.0) << "the straight table still moves the volume";
    ASSERT_NO_FATAL_FAILURE(ExpectPanelPicture(*row, "router-rescaler-expanded"));

    // Dragged across at the height of 0.75: every step takes it.
    StepEditor& editor = TableEditor(*row);
    const OV::GP::Rect r = editor.getRect();
    const int32_t y = r.top + (r.height() - 1) / 4;
    const auto inRow = [&](int32_t x) { return InForm(*row, x, y); };
    Mouse(inRow(r.left), UIA::kButtonDown);
    for (int32_t x = r.left; x < r.right; x += 2) MoveTo(inRow(x));
    Mouse(inRow(r.right - 1), UIA::kButtonUp);
    Tick();
    const float drawn = editor.ValueAt(y);
    EXPECT_NEAR(drawn, 0.75f, 0.01f);
    for (int32_t i = 0; i < BModTable::kSize; ++i) {
        ASSERT_EQ(Table()->values[i], drawn) << i;
        BParameterCell cell;
        engine->GetEngineParameter(&cell, 0, 702, kValueNormalized, 0, 0, i);
        EXPECT_EQ(cell.GetFloat(), drawn) << "702 reads the step back " << i;
    }
    const double flatDepth = LevelSpreadDb(PlayNote(33));
    EXPECT_LT(flatDepth, 0.5) << "the flat table leaves no LFO to hear";
    std::printf("[ measured ] LFO on the volume: %.2f dB without a rescaler, %.2f dB through the straight table, "
                "%.2f dB through the flat one\n",
                openDepth, tableDepth, flatDepth);

    // Closed again, the row is as tall as before.
    ASSERT_NO_FATAL_FAILURE(ClickControl(*row, GroupRouterModule::kRescalerSwitchId));
    Tick();
    rack->UpdateLayout();
    EXPECT_FALSE(Group().internalModulators[0]->assignments[0].storedFlag);
    EXPECT_EQ(Row(kAmpRows, 0)->GetHostControl()->getRect().height(), 40);
}

// Exported through the menu and imported back, the table holds the same
// floats, small ones too; a file of 0 bytes or of 600 KiB is refused and the
// table kept.
TEST_F(GroupRouterRescalerTest, AnExportedTableImportsBackThroughTheMenuAndBadFilesAreRefused)
{
    GroupRouterModule* row = OpenTableRow();
    ASSERT_NE(row, nullptr);
    auto& values = const_cast<BModTable*>(Table())->values;
    const float kinds[] = {1e-05f, 0.1f, 1.0f / 3.0f, 0.0f, 1.0f, 2.5e-7f};
    for (int32_t i = 0; i < BModTable::kSize; ++i) values[i] = kinds[size_t(i) % std::size(kinds)];
    float written[BModTable::kSize];
    std::copy(std::begin(values), std::end(values), written);

    answers = {folder / "table.txt"};
    ASSERT_NO_FATAL_FAILURE(ChooseFromPresetMenu(*row, GroupRouterModule::kExportTableId));
    const std::string text = Text(folder / "table.txt");
    EXPECT_EQ(text.substr(0, 16), "000 -> 0.00001\n0");
    std::fill(std::begin(values), std::end(values), 0.5f);
    answers = {folder / "table.txt"};
    ASSERT_NO_FATAL_FAILURE(ChooseFromPresetMenu(*row, GroupRouterModule::kImportTableId));
    EXPECT_TRUE(answers.empty()) << "the open dialog was shown";
    for (int32_t i = 0; i < BModTable::kSize; ++i) {
        ASSERT_EQ(values[i], written[i]) << i;
        EXPECT_EQ(TableEditor(*row).GetValue(i), std::clamp(written[i], 0.0f, 1.0f)) << "the editor shows it " << i;
    }

    std::ofstream(folder / "empty.txt", std::ios::binary).flush();
    std::ofstream(folder / "big.txt", std::ios::binary) << std::string(600 * 1024, '5');
    for (const char* name : {"empty.txt", "big.txt"}) {
        answers = {folder / name};
        ASSERT_NO_FATAL_FAILURE(ChooseFromPresetMenu(*row, GroupRouterModule::kImportTableId));
        for (int32_t i = 0; i < BModTable::kSize; ++i) ASSERT_EQ(values[i], written[i]) << name << " " << i;
    }
}

// The preset menu saves the row's table through the save dialog into the
// user's "Tables" folder and lists it under "User": a table drawn flat is
// saved, a straight one put in its place moves the volume again, and the
// saved one chosen back from the menu is the flat table, heard flat. The
// table's export stays in the menu the save filled anew.
TEST_F(GroupRouterRescalerTest, ATableSavedAsAPresetComesBackFromTheMenusUserList)
{
    GroupRouterModule* row = OpenTableRow();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->GetPresetType(), Preset::kTable);
    const BPath user = row->GetPresetFolder(true);
    ASSERT_FALSE(user.IsEmpty());
    EXPECT_EQ(user.GetElementName(user.GetElementCount() - 1), "Tables");
    StepEditor& editor = TableEditor(*row);
    const OV::GP::Rect r = editor.getRect();
    const int32_t y = r.top + (r.height() - 1) / 4;
    Mouse(InForm(*row, r.left, y), UIA::kButtonDown);
    for (int32_t x = r.left; x < r.right; x += 2) MoveTo(InForm(*row, x, y));
    Mouse(InForm(*row, r.right - 1, y), UIA::kButtonUp);
    Tick();
    const float flat = Table()->values[0];
    ASSERT_NEAR(flat, 0.75f, 0.01f);

    const std::filesystem::path file = user.ToFileSystemPath() / "Flat.qzp";
    answers = {file};
    ASSERT_NO_FATAL_FAILURE(ChooseFromPresetMenu(*row, Module::kSavePresetId));
    EXPECT_TRUE(answers.empty()) << "the save dialog was shown";
    ASSERT_TRUE(std::filesystem::exists(file));

    // Drawn from the bottom left to the top right: a straight table again.
    const auto diagonal = [&](int32_t x) {
        return InForm(*row, x, r.bottom - 1 - (x - r.left) * (r.height() - 1) / (r.width() - 1));
    };
    Mouse(diagonal(r.left), UIA::kButtonDown);
    for (int32_t x = r.left; x < r.right; x += 2) MoveTo(diagonal(x));
    Mouse(diagonal(r.right - 1), UIA::kButtonUp);
    Tick();
    ASSERT_LT(Table()->values[8], 0.2f);
    ASSERT_GT(Table()->values[120], 0.8f);
    EXPECT_GT(LevelSpreadDb(PlayNote(33)), 3.0) << "a straight table moves the volume";

    auto* button = dynamic_cast<ButtonMenuControlWrapper*>(row->findControl(GroupRouterModule::kRescalerPresetMenuId));
    ASSERT_NE(button, nullptr);
    const UIA::Point at = CentreOf(*row, *button);
    Mouse(at, UIA::kButtonDown);
    ASSERT_TRUE(button->getMenu().isAttached());
    ASSERT_EQ(button->getMenu().entryCount({1}), 1) << "the saved preset under User";
    button->getMenu().activateEntry({1, 0});
    Mouse(at, UIA::kButtonUp);
    Tick();
    row = Row(kAmpRows, 0);
    ASSERT_NE(row, nullptr);
    ASSERT_NE(Table(), nullptr);
    for (int32_t i = 0; i < BModTable::kSize; ++i) ASSERT_EQ(Table()->values[i], flat) << i;
    EXPECT_EQ(TableEditor(*row).GetValue(64), flat) << "the editor shows it";
    EXPECT_LT(LevelSpreadDb(PlayNote(33)), 0.5) << "the flat table heard again";

    answers = {folder / "table.txt"};
    ASSERT_NO_FATAL_FAILURE(ChooseFromPresetMenu(*row, GroupRouterModule::kExportTableId));
    EXPECT_TRUE(std::filesystem::exists(folder / "table.txt"));
}

// With the area open and the table active the marker shows the LFO's live
// value while a note plays: its position, read after each buffer, rises and
// falls with the level heard in the buffers before it. Collapsed, or once
// no voice refreshes it, it shows nothing.
TEST_F(GroupRouterRescalerTest, TheGaugeMarksTheLfoHeardWhileANotePlays)
{
    GroupRouterModule* row = OpenLfoRow();
    ASSERT_NE(row, nullptr);
    auto* gauge = dynamic_cast<HValueGauge*>(row->findControl(GroupRouterModule::kInputGaugeId));
    ASSERT_NE(gauge, nullptr);
    Tick();
    EXPECT_FALSE(gauge->isVisible()) << "no rescaler in use";
    ASSERT_NO_FATAL_FAILURE(ClickControl(*row, GroupRouterModule::kRescalerActiveId));
    ASSERT_NO_FATAL_FAILURE(ClickControl(*row, GroupRouterModule::kTableModeSwitchId));
    Tick();
    ASSERT_NE(Table(), nullptr);
    EXPECT_TRUE(gauge->isVisible());
    EXPECT_EQ(gauge->markerPosition(), -1) << "nothing played yet";

    host->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, 60, 100));
    std::vector<double> positions, levels;
    constexpr uint32_t kBuffer = 441;
    for (int32_t buffer = 0; buffer < 200; ++buffer) {
        ASSERT_TRUE(host->renderBuffer(kBuffer));
        Tick();
        if (buffer < 5) continue;  // past the attack
        const float* left = engine->getOutputBuses().at(0)->getChannel(0);
        levels.push_back(std::pow(10.0, RmsDb(std::vector<float>(left, left + kBuffer)) / 20.0));
        positions.push_back(gauge->value);
    }
    const auto [low, high] = std::minmax_element(positions.begin(), positions.end());
    ASSERT_GE(*low, 0.0) << "shown on every tick";
    EXPECT_LT(*low, 0.2);
    EXPECT_GT(*high, 0.8) << "the marker moves over the sine's range";
    // The amplitude heard against the marker: they rise and fall together.
    const double n = double(positions.size());
    double mp = 0, ml = 0;
    for (size_t i = 0; i < positions.size(); ++i) mp += positions[i] / n, ml += levels[i] / n;
    double cov = 0, vp = 0, vl = 0;
    for (size_t i = 0; i < positions.size(); ++i) {
        cov += (positions[i] - mp) * (levels[i] - ml);
        vp += (positions[i] - mp) * (positions[i] - mp);
        vl += (levels[i] - ml) * (levels[i] - ml);
    }
    const double correlation = cov / std::sqrt(vp * vl);
    EXPECT_GT(correlation, 0.9);
    std::printf("[ measured ] gauge %.2f..%.2f over the LFO, correlation with the heard level %.3f\n", *low, *high,
                correlation);
    ASSERT_NO_FATAL_FAILURE(ExpectPanelPicture(*row, "router-rescaler-gauge"));

    host->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x80, 60, 0));
    for (int32_t buffer = 0; buffer < 100; ++buffer) ASSERT_TRUE(host->renderBuffer(kBuffer));
    for (int32_t tick = 0; tick < 8; ++tick) Tick();
    EXPECT_EQ(gauge->markerPosition(), -1) << "no voice refreshes it";
    ASSERT_NO_FATAL_FAILURE(ClickControl(*row, GroupRouterModule::kRescalerSwitchId));
    Tick();
    EXPECT_FALSE(Row(kAmpRows, 0)->findControl(GroupRouterModule::kInputGaugeId)->isVisible()) << "collapsed";
}

// The right button draws a line over the table: every step under it takes
// its height, from the low left end to the high right one, and the engine's
// table holds the same. A fast drag that skips columns fills them in.
TEST_F(GroupRouterRescalerTest, ALineAndAFastDragFillTheStepsTheyCross)
{
    GroupRouterModule* row = OpenTableRow();
    ASSERT_NE(row, nullptr);
    StepEditor& editor = TableEditor(*row);
    const OV::GP::Rect r = editor.getRect();
    const auto inRow = [&](int32_t x, int32_t y) { return InForm(*row, x, y); };
    const int32_t bottom = r.bottom - 1, top = r.top;
    Mouse(inRow(r.left, bottom), UIA::kButtonDown, UIA::kRightButton);
    for (int32_t x = r.left; x < r.right; x += 16) MoveTo(inRow(x, bottom - (bottom - top) * (x - r.left) / r.width()));
    MoveTo(inRow(r.right - 1, top));
    Mouse(inRow(r.right - 1, top), UIA::kButtonUp, UIA::kRightButton);
    Tick();
    EXPECT_EQ(Table()->values[0], 0.0f);
    EXPECT_EQ(Table()->values[BModTable::kSize - 1], 1.0f);
    for (int32_t i = 0; i < BModTable::kSize; ++i) {
        EXPECT_NEAR(Table()->values[i], float(i) / float(BModTable::kSize - 1), 1e-4f) << i;
        EXPECT_EQ(editor.GetValue(i), Table()->values[i]) << i;
    }

    // Pressed at step 10 at the top, then at once at step 100 at the bottom.
    const auto xOf = [&](int32_t step) { return r.left + (2 * step + 1) * r.width() / (2 * BModTable::kSize); };
    Mouse(inRow(xOf(10), top), UIA::kButtonDown);
    MoveTo(inRow(xOf(100), bottom));
    Mouse(inRow(xOf(100), bottom), UIA::kButtonUp);
    Tick();
    EXPECT_EQ(Table()->values[10], 1.0f);
    EXPECT_EQ(Table()->values[100], 0.0f);
    for (int32_t i = 11; i < 100; ++i) {
        EXPECT_LT(Table()->values[i], Table()->values[i - 1]) << "filled falling " << i;
        EXPECT_NEAR(Table()->values[i], 1.0f - float(i - 10) / 90.0f, 1e-4f) << i;
    }
    EXPECT_NEAR(Table()->values[101], 101.0f / 127.0f, 1e-4f) << "past the drag, the line stays";
}

// A group in the wavetable mode over a sine frame and a frame with its
// octave: an LFO from the source's add row, turned to "position" in its
// row's target menu, sweeps the note between the two frames.
class WavetableRouterTest : public GroupRouterPanelTest {
protected:
    void WriteInstrument() override
    {
        const std::string bytes = rack_test::CycleWavBytes(
            2, [](int32_t cycle, double t) { return 0.6 * (std::sin(t) + (cycle == 1 ? std::sin(2.0 * t) : 0.0)); });
        WriteOneZoneInstrument("frames.wav", bytes, "Frames", BParSrcMode::kWavetable);
    }
    // The octave's level against the fundamental's in windows of 882 frames.
    static std::vector<double> OctaveRatios(const std::vector<float>& note)
    {
        std::vector<double> ratios;
        for (size_t at = 0; at + 882 <= note.size(); at += 882) {
            const rack_test::PartialFit fit = rack_test::FitPartials(
                std::vector<float>(note.begin() + long(at), note.begin() + long(at + 882)), kRate,
                {rack_test::kKey60Hz, 2.0 * rack_test::kKey60Hz});
            ratios.push_back(fit.amplitudes[1] / fit.amplitudes[0]);
        }
        return ratios;
    }
};

TEST_F(WavetableRouterTest, AnLfoTurnedToThePositionSweepsTheNoteBetweenTheFrames)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    const std::vector<double> still = OctaveRatios(PlayNote(441));
    EXPECT_LT(*std::max_element(still.begin(), still.end()), 0.01) << "the first frame alone";

    ASSERT_NO_FATAL_FAILURE(ClickControl(*SourcePanel(), 9));
    Tick();
    rack->UpdateLayout();
    ASSERT_EQ(Program().routersOpenSource, 1);
    UIA::Point at;
    EasyPopupMenuControl& add = OpenAddMenu(*AddRow(kSourceRows), at);
    ASSERT_NO_FATAL_FAILURE(Choose(add, {1, 0}, at));
    GroupRouterModule* row = Row(kSourceRows, 0);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(TargetLabels(*row), (std::vector<std::string>{"pitch", "form", "position", "inharmonic"}));
    auto* target = dynamic_cast<ButtonMenuControlWrapper*>(row->findControl(GroupRouterModule::kTargetMenuId));
    ASSERT_NE(target, nullptr);
    ScrollIntoRack(*row, *target);
    at = CentreOf(*row, *target);
    Mouse(at, UIA::kButtonDown);
    ASSERT_TRUE(target->getMenu().isAttached());
    ASSERT_NO_FATAL_FAILURE(Choose(target->getMenu(), {2}, at));
    const BParInternalMod* lfo = Group().internalModulators[0];
    ASSERT_NE(lfo, nullptr);
    ASSERT_EQ(lfo->assignmentCount, 1);
    EXPECT_EQ(lfo->assignments[0].targetKind, 12);
    EXPECT_EQ(dynamic_cast<ButtonMenuControlWrapper*>(Row(kSourceRows, 0)->findControl(GroupRouterModule::kTargetMenuId))
                  ->getText(),
              "position");

    // The octave grows as the LFO carries the position to the second frame.
    const std::vector<double> swept = OctaveRatios(PlayNote(441));
    const auto [low, high] = std::minmax_element(swept.begin(), swept.end());
    EXPECT_GT(*high, 0.9) << "the second frame is reached";
    EXPECT_LT(*low, *high - 0.3) << "the position moves with the LFO";
}

} // namespace
} // namespace editor_panel_test
