// The scripted panel of an edited instrument, on the program's own forms over
// a real engine, driven through the toolkit's event path: its controls laid
// out where the script's grid puts them, a knob dragged through the rack,
// the script's callback run by real blocks and its answer shown on the panel.

#include "engine/core/BInstrument.h"
#include "engine/core/tests/EngineTestSupport.h"
#include "engine/parblocks/BParScript.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BProgram.h"
#include "formats/files/BAppSettings.h"
#include "formats/files/DeferredDeletions.h"
#include "formats/files/StandardMidiFile.h"
#include "formats/files/tests/FolderTestEnvironment.h"
#include "formats/patch/SlotFileIO.h"
#include "gp/FileType.h"
#include "tessaroui/editor/MidiDragFile.h"
#include "tessaroui/frontend/tests/rack/EditorPanelTestSetUp.h"
#include "tessaroui/frontend/tests/rack/RackTestSetUp.h"
#include "tessaroui/panels/DynamicFontPool.h"
#include "tessaroui/panels/DynamicPictureRegistry.h"
#include "tessaroui/editor/InstEdit.h"
#include "tessaroui/frontend/InfoBar.h"
#include "tessaroui/frontend/InstHeaderTypes.h"
#include "tessaroui/frontend/MainFrameTypes.h"
#include "tessaroui/frontend/Multi.h"
#include "tessaroui/frontend/RackContainerForm.h"
#include "tessaroui/frontend/RackTypes.h"
#include "tessaroui/editor/ScriptUIModule.h"
#include "tessaroui/frontend/TessaroFormManager.h"
#include "tessaroui/widgets/ComboKnobSubForm.h"
#include "tessaroui/widgets/MenuEntryBuilding.h"
#include "tessaroui/widgets/ScriptButton.h"
#include "tessaroui/widgets/ScriptMenu.h"
#include "tessaroui/widgets/ScriptMouseArea.h"
#include "tessaroui/widgets/ScriptPlainWidgets.h"
#include "tessaroui/widgets/ScriptSlider.h"
#include "tessaroui/widgets/ScriptSliderSubForm.h"
#include "tessaroui/widgets/ValueEditSubForm.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/controls/ValueEditControl.h"
#include "tessaroui/widgets/ScriptTable.h"
#include "tessaroui/widgets/ScriptXYPad.h"
#include "tessaroui/widgets/WidgetTypes.h"
#include "testing/BesideProgram.h"
#include "testing/GoldenPicture.h"
#include "testing/ScriptLabelScript.h"
#include "testing/ScriptPictureFiles.h"
#include "testing/XYPadModeScript.h"
#include "tessaroui/frontend/tests/rack/ToolLinkPeer.h"
#include "uia/ClipBoardFormat.h"
#include "uia/DirectDataObject.h"
#include "uia/DragDropSupport.h"
#include "uia/KeyCodes.h"
#include "uia/Picture.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/ControlFactory.h"
#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/controls/SelectorControl.h"
#include "vux/core/src/controls/TextEditControl.h"
#include "vux/resource/ResourceManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace script_panel_test {
namespace {

namespace UIA = OV::UIA;
namespace VUX = OV::VUX;

constexpr int32_t kRackWidth = 664;
constexpr int32_t kRackHeight = 300;
constexpr int32_t kBlock = 100;

constexpr const char* kScript = "on init\n"
                                "declare ui_label $shown (2, 1)\n"
                                "declare ui_knob $pitch (0, 12, 1)\n"
                                "declare ui_button $play\n"
                                "declare ui_menu $mode\n"
                                "add_menu_item($mode, \"Soft\", 0)\n"
                                "add_menu_item($mode, \"Hard\", 1)\n"
                                "set_text($shown, \"idle\")\n"
                                "set_control_help($pitch, \"Transposes the note\")\n"
                                "end on\n"
                                "on ui_control ($pitch)\n"
                                "set_text($shown, \"pitch \" & $pitch)\n"
                                "end on\n"
                                "on ui_control ($mode)\n"
                                "set_text($shown, \"mode \" & $mode)\n"
                                "end on\n"
                                "on ui_control ($play)\n"
                                "move_control($play, 2, 3)\n"
                                "end on\n";

class ScriptPanelTest : public EngineTest {
protected:
    virtual const char* Script() const { return kScript; }
    // The slot the script goes into.
    virtual int32_t ScriptSlot() const { return 0; }
    // Before the script compiles.
    virtual void PrepareInstrument(BProgram&) {}
    void SetUp() override
    {
        EngineTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(rack_test::PrepareFrontEnd());
        ASSERT_NO_FATAL_FAILURE(rack_test::MakeStereoEngine(engine));
        ASSERT_TRUE(resources.load(1, 1));
        BAppSettings::Get().ts2PMiniView = false;
        manager = std::make_unique<TessaroFormManager>();
        manager->SetEngine(engine.get());
        manager->SetFrameResources(&resources);
        ASSERT_TRUE(manager->BuildMainFrame());
        rack = manager->GetRackContainer();
        ASSERT_NE(rack, nullptr);
        rack->setSize({kRackWidth, kRackHeight});
        multi = rack->GetMulti();
        ASSERT_NE(multi, nullptr);

        engine->NewDefaultInstrument(0);
        BProgram* program = engine->GetProgram(0);
        ASSERT_NE(program, nullptr);
        ASSERT_NO_FATAL_FAILURE(PrepareInstrument(*program));
        program->GetScriptSlot(ScriptSlot())->text = Script();
        program->GetScriptSlot(ScriptSlot())->applyPending = true;
        engine->RecompileScripts(0, false);
        ASSERT_EQ(program->GetScriptSlot(ScriptSlot())->compileError, "");
        multi->UpdateInstLists();
        // Saved with its script editor open, the instrument shows its slots in the edit view.
        program->editorOpenScript = 1;
        // The header's edit switch asks for this; the rack follows on the tick.
        engine->SetEditedProgram(0);
        manager->OnTimer(nullptr);
        ASSERT_TRUE(multi->IsEditMode());
        panel = multi->GetEditView()->GetScriptPanel();
        ASSERT_NE(panel, nullptr);
    }

    void TearDown() override
    {
        if (manager != nullptr) manager->removeAllForms();
        manager.reset();
        engine.reset();
        EngineTest::TearDown();
    }

    // A point of a form in the rack's coordinates.
    UIA::Point InRack(VUX::Form& form, UIA::Point at)
    {
        form.formPointToWindow(at);
        UIA::Point origin{0, 0};
        rack->formPointToWindow(origin);
        return {at.x - origin.x, at.y - origin.y};
    }
    void Mouse(UIA::Point at, int32_t click)
    {
        UIA::MouseButtonRecord record{at.x, at.y, 0, UIA::kLeftButton, click};
        rack->onEvent(UIA::WindowEvent::kMouseButton, &record, 0);
    }
    void MoveTo(UIA::Point at)
    {
        UIA::MouseMoveRecord record{at.x, at.y, 0};
        rack->onEvent(UIA::WindowEvent::kMouseMove, &record, 0);
    }
    // Two blocks: the first takes the panel's request, the second runs it.
    void RunBlocks()
    {
        std::vector<float> left(kBlock), right(kBlock);
        float* outputs[128] = {left.data(), right.data()};
        for (int32_t i = 0; i < 2; ++i)
            engine->ProcessBlock(outputs, kBlock);
    }
    std::string LabelText()
    {
        auto* label = dynamic_cast<ScriptLabelControl*>(panel->GetWidget(ScriptUIModule::kLabel, 0));
        return label != nullptr ? label->getText() : "<none>";
    }
    int32_t EngineValue(int32_t kind)
    {
        return engine->GetScriptControlProperty(0, 0, kind, 0, 1).integer;
    }
    void ExpectPicture(const char* name)
    {
        UIA::Picture canvas;
        ASSERT_TRUE(canvas.setSize(kRackWidth, kRackHeight, true));
        canvas.clear(0xFF000000);
        rack->paint(canvas, OV::GP::Region(OV::GP::Rect{0, 0, kRackWidth, kRackHeight}));
        // Texts come from the font rasteriser.
        testing_support::expectMatchesGoldenPicture(canvas.pixels(), canvas.width(), canvas.height(),
                                                    testing_support::besideProgramText(TESSARORACK_TEST_DATA), name,
                                                    "tessarorack_tests", 8, 200);
    }

    FolderTestEnvironment environment;
    std::unique_ptr<BInstrument> engine;
    VUX::ResourceManager resources;
    std::unique_ptr<TessaroFormManager> manager;
    RackContainerForm* rack = nullptr;
    Multi* multi = nullptr;
    ScriptUIModule* panel = nullptr;
};

TEST_F(ScriptPanelTest, TheDeclaredControlsShowWhereTheScriptGridPutsThem)
{
    ASSERT_TRUE(panel->HasWidgets());
    // Labels go first: the label takes columns 0 and 1 of row 0, then the
    // button, the menu and the knob (two rows) the next free cells.
    const struct {
        int32_t kind;
        OV::GP::Rect rect;
    } cases[] = {
        {ScriptUIModule::kLabel, {79, 6, 256, 22}},
        {ScriptUIModule::kButton, {257, 7, 342, 23}},
        {ScriptUIModule::kMenu, {349, 7, 434, 23}},
        {ScriptUIModule::kKnob, {440, 6, 527, 48}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const VUX::Control* widget = panel->GetWidget(c.kind, 0);
        ASSERT_NE(widget, nullptr);
        EXPECT_TRUE(widget->isVisible());
        EXPECT_EQ(widget->getRect(), c.rect);
    }
    // The label's text sits 7 in from its plate, which takes both cells.
    const VUX::Control* plate = panel->findControl(20000 + ScriptUIModule::WidgetId(ScriptUIModule::kLabel, 0));
    ASSERT_NE(plate, nullptr);
    EXPECT_EQ(plate->getRect(), (OV::GP::Rect{72, 6, 251, 24}));
    EXPECT_EQ(LabelText(), "idle");
    EXPECT_EQ(dynamic_cast<ScriptButton*>(panel->GetWidget(ScriptUIModule::kButton, 0))->getText(), "play");
    EXPECT_EQ(panel->GetPanelHeight(), 53) << "one row of UI";
    ExpectPicture("script-panel");
}

// The editor shows the panel of the script slot the instrument names as its
// current one (stored in its file); a slot number outside the five shows the
// first slot's.
class ScriptInALaterSlotPanelTest : public ScriptPanelTest {
protected:
    int32_t ScriptSlot() const override { return 2; }
    void PrepareInstrument(BProgram& program) override { program.scriptIdxEdited = 2; }
    void ShowSlot(int32_t slot)
    {
        engine->GetProgram(0)->scriptIdxEdited = slot;
        multi->GetEditView()->UpdateHeader();
    }
};

TEST_F(ScriptInALaterSlotPanelTest, TheInstrumentsCurrentScriptSlotIsTheOneShown)
{
    ASSERT_TRUE(panel->HasWidgets());
    EXPECT_EQ(LabelText(), "idle");
    EXPECT_EQ(panel->GetWidget(ScriptUIModule::kKnob, 0)->getRect(), (OV::GP::Rect{440, 6, 527, 48}));
    for (const int32_t slot : {0, 9, -1}) {
        SCOPED_TRACE(slot);
        ShowSlot(slot);
        EXPECT_FALSE(panel->HasWidgets()) << "slot 0 has no script";
    }
    ShowSlot(2);
    EXPECT_TRUE(panel->HasWidgets());
    EXPECT_EQ(LabelText(), "idle");
}

// A control the script gave a help text shows it in the info bar while the
// pointer rests on it; one without shows none.
TEST_F(ScriptPanelTest, TheScriptsHelpTextOfAControlShowsInTheInfoBarUnderThePointer)
{
    VUX::Control* knob = panel->GetWidget(ScriptUIModule::kKnob, 0);
    ASSERT_NE(knob, nullptr);
    EXPECT_EQ(knob->getHint(), "Transposes the note");
    EXPECT_EQ(panel->GetWidget(ScriptUIModule::kButton, 0)->getHint(), "");
    ASSERT_NE(manager->GetInfoBar(), nullptr);
    manager->setHintsEnabled(true);
    const OV::GP::Rect& rect = knob->getRect();
    UIA::Point at{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    panel->formPointToWindow(at);
    // The rack's own points are placed where the frame puts the rack.
    const OV::UIA::Rect* placed = manager->getFormRect(rack);
    ASSERT_NE(placed, nullptr);
    // The pointer comes into the rack, then rests on the knob.
    for (const int32_t step : {1, 0}) {
        UIA::MouseMoveRecord move{at.x + placed->left - step, at.y + placed->top, 0};
        manager->handleEvent(UIA::WindowEvent::kMouseMove, &move);
    }
    for (int32_t tick = 0; tick <= VUX::FormManager::hintShowDelay; ++tick)
        manager->handleEvent(VUX::ToolkitEvent::kTick, nullptr);
    EXPECT_EQ(manager->GetInfoBar()->GetHelpText()->getText(), "Transposes the note");
}

// The pointer passing over a control with help shows it at the next tick,
// without resting; a control without help keeps the current one; another
// hint shown since is not overwritten on later ticks; a new help text of the
// current control is.
TEST_F(ScriptPanelTest, TheHelpOfTheControlThePointerPassesShowsAtTheNextTick)
{
    ASSERT_NE(manager->GetInfoBar(), nullptr);
    const auto helpText = [&] { return manager->GetInfoBar()->GetHelpText()->getText(); };
    const OV::UIA::Rect* placed = manager->getFormRect(rack);
    ASSERT_NE(placed, nullptr);
    const auto passOver = [&](ScriptUIModule::Kind kind) {
        const VUX::Control* widget = panel->GetWidget(kind, 0);
        ASSERT_NE(widget, nullptr);
        const OV::GP::Rect& rect = widget->getRect();
        UIA::Point at{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
        panel->formPointToWindow(at);
        // Into the control, then across it.
        for (const int32_t step : {1, 0}) {
            UIA::MouseMoveRecord move{at.x + placed->left - step, at.y + placed->top, 0};
            manager->handleEvent(UIA::WindowEvent::kMouseMove, &move);
        }
        manager->handleEvent(VUX::ToolkitEvent::kTick, nullptr);
    };
    manager->handleEvent(VUX::ToolkitEvent::kTick, nullptr);
    EXPECT_EQ(helpText(), "") << "nothing hovered yet";
    passOver(ScriptUIModule::kKnob);
    EXPECT_EQ(helpText(), "Transposes the note");
    std::string current;
    uint64_t serial = 0;
    ASSERT_TRUE(engine->GetScriptControlHelpText(current, serial));
    // The button has no help: the knob's stays current (the line itself goes
    // as any hint does when the pointer leaves its control).
    passOver(ScriptUIModule::kButton);
    std::string after;
    uint64_t serialAfter = 0;
    ASSERT_TRUE(engine->GetScriptControlHelpText(after, serialAfter));
    EXPECT_EQ(after, "Transposes the note");
    EXPECT_EQ(serialAfter, serial);

    manager->GetInfoBar()->SetHelpText("another hint");
    for (int32_t tick = 0; tick < 3; ++tick) manager->handleEvent(VUX::ToolkitEvent::kTick, nullptr);
    EXPECT_EQ(helpText(), "another hint");
    engine->SetScriptControlHelp(0, 0, ScriptUIModule::kKnob, 0, "Shifts the pitch");
    manager->handleEvent(VUX::ToolkitEvent::kTick, nullptr);
    EXPECT_EQ(helpText(), "Shifts the pitch");
}

TEST_F(ScriptPanelTest, ADraggedKnobRunsItsCallbackAndThePanelShowsTheAnswer)
{
    auto* knob = dynamic_cast<ScriptKnob*>(panel->GetWidget(ScriptUIModule::kKnob, 0));
    ASSERT_NE(knob, nullptr);
    ASSERT_NE(knob->subForm(), nullptr);
    VUX::SelectorControl* dial = knob->subForm()->knob();
    ASSERT_NE(dial, nullptr);
    const OV::GP::Rect& rect = dial->getRect();
    const int32_t middle = (rect.top + rect.bottom) / 2;
    Mouse(InRack(*knob->subForm(), {rect.left + 2, middle}), UIA::kButtonDown);
    MoveTo(InRack(*knob->subForm(), {rect.left + 40, middle}));
    const int32_t during = EngineValue(ScriptUIModule::kKnob);
    EXPECT_GT(during, 0) << "each move writes the script's knob";
    ExpectPicture("script-panel-knob-dragging");
    MoveTo(InRack(*knob->subForm(), {rect.right + 20, middle}));
    Mouse(InRack(*knob->subForm(), {rect.right + 20, middle}), UIA::kButtonUp);
    EXPECT_EQ(EngineValue(ScriptUIModule::kKnob), 12) << "the knob's top";
    EXPECT_EQ(LabelText(), "idle") << "the callback runs on the audio thread";

    RunBlocks();
    manager->OnTimer(nullptr);
    EXPECT_EQ(LabelText(), "pitch 12");
    ExpectPicture("script-panel-knob-after");
}

// The knob's gesture as an automation host hears it through 708: first,
// changes and last, each naming the knob's automation id and the script
// panel's kind byte 255.
TEST_F(ScriptPanelTest, AKnobGestureIsNoticedToAutomationFirstChangedLast)
{
    EXPECT_EQ(ScriptUIModule::AutomationId(ScriptUIModule::kKnob, 2, 7), 1743);
    EXPECT_EQ(ScriptUIModule::AutomationId(ScriptUIModule::kKnob, 0, 512), -1);
    EXPECT_EQ(ScriptUIModule::AutomationId(ScriptUIModule::kSlider, 1, 0), 3786);
    EXPECT_EQ(ScriptUIModule::AutomationId(ScriptUIModule::kButton, 0, 0), -1);

    auto* knob = dynamic_cast<ScriptKnob*>(panel->GetWidget(ScriptUIModule::kKnob, 0));
    ASSERT_NE(knob, nullptr);
    VUX::SelectorControl* dial = knob->subForm()->knob();
    const OV::GP::Rect& rect = dial->getRect();
    const int32_t middle = (rect.top + rect.bottom) / 2;
    editor_panel_test::TouchRecorder touches;
    BEngineTestAccess::SetServices(*engine, &touches);
    Mouse(InRack(*knob->subForm(), {rect.left + 2, middle}), UIA::kButtonDown);
    MoveTo(InRack(*knob->subForm(), {rect.left + 20, middle}));
    MoveTo(InRack(*knob->subForm(), {rect.left + 40, middle}));
    Mouse(InRack(*knob->subForm(), {rect.left + 40, middle}), UIA::kButtonUp);
    BEngineTestAccess::SetServices(*engine, nullptr);
    ASSERT_GE(touches.touches.size(), 3u);
    EXPECT_EQ(touches.touches.front().how, 1);
    EXPECT_EQ(touches.touches[1].how, 2);
    EXPECT_EQ(touches.touches.back().how, 3);
    for (const auto& touch : touches.touches) {
        EXPECT_EQ(touch.parameter, 712) << "knob 0 of script slot 0";
        EXPECT_EQ(touch.kind, 255);
    }
}

// The keys held while the user turns a knob reach its callback through the
// control's key parameters, and the next plain turn clears them.
class ScriptModifierKeysPanelTest : public ScriptPanelTest {
protected:
    const char* Script() const override
    {
        return "on init\n"
               "declare ui_label $shown (2, 1)\n"
               "declare ui_knob $pitch (0, 12, 1)\n"
               "set_text($shown, \"idle\")\n"
               "end on\n"
               "on ui_control ($pitch)\n"
               "set_text($shown, get_control_par(get_ui_id($pitch), $CONTROL_PAR_KEY_SHIFT) & \" \" & "
               "get_control_par(get_ui_id($pitch), $CONTROL_PAR_KEY_CONTROL) & \" \" & "
               "get_control_par(get_ui_id($pitch), $CONTROL_PAR_KEY_ALT))\n"
               "end on\n";
    }
    // A drag across the knob's dial from one side to the other, the keys held throughout.
    void DragKnob(bool rightwards, uint32_t keys)
    {
        auto* knob = dynamic_cast<ScriptKnob*>(panel->GetWidget(ScriptUIModule::kKnob, 0));
        ASSERT_NE(knob, nullptr);
        const OV::GP::Rect& rect = knob->subForm()->knob()->getRect();
        const int32_t middle = (rect.top + rect.bottom) / 2;
        const UIA::Point from = InRack(*knob->subForm(), {rightwards ? rect.left + 2 : rect.right - 2, middle});
        const UIA::Point to = InRack(*knob->subForm(), {rightwards ? rect.right + 20 : rect.left - 20, middle});
        UIA::MouseButtonRecord press{from.x, from.y, keys, UIA::kLeftButton, UIA::kButtonDown};
        rack->onEvent(UIA::WindowEvent::kMouseButton, &press, 0);
        UIA::MouseMoveRecord move{to.x, to.y, keys};
        rack->onEvent(UIA::WindowEvent::kMouseMove, &move, 0);
        UIA::MouseButtonRecord release{to.x, to.y, keys, UIA::kLeftButton, UIA::kButtonUp};
        rack->onEvent(UIA::WindowEvent::kMouseButton, &release, 0);
        RunBlocks();
        manager->OnTimer(nullptr);
    }
};

TEST_F(ScriptModifierKeysPanelTest, TheKeysHeldDuringAKnobTurnReachItsCallback)
{
    ASSERT_NO_FATAL_FAILURE(DragKnob(true, UIA::kKeyCtrl | UIA::kKeyAlt));
    EXPECT_EQ(EngineValue(ScriptUIModule::kKnob), 12);
    EXPECT_EQ(LabelText(), "0 1 1") << "shift, control, alt";
    ASSERT_NO_FATAL_FAILURE(DragKnob(false, 0));
    EXPECT_EQ(EngineValue(ScriptUIModule::kKnob), 0);
    EXPECT_EQ(LabelText(), "0 0 0");
}

TEST_F(ScriptPanelTest, AMenuChoiceReachesTheScriptAsItsItemIndex)
{
    auto* menu = dynamic_cast<ScriptMenu*>(panel->GetWidget(ScriptUIModule::kMenu, 0));
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->GetPopupMenu().itemCount(), 2);
    EXPECT_EQ(menu->GetPopupMenu().getItem(1)->label, "Hard");
    // The menu hands the button the entry, as a click in its page does.
    VUX::DETAIL::MenuPath path;
    ASSERT_TRUE(findEntryPathById(menu->getMenu(), 1, path));
    VUX::MenuPathNoticeRecord record{{}, &path, nullptr};
    ASSERT_TRUE(menu->OnMenuEvent(menu->getId(), VUX::MenuControlNotice::kActivated, &record));
    EXPECT_EQ(EngineValue(ScriptUIModule::kMenu), 1);
    RunBlocks();
    manager->OnTimer(nullptr);
    EXPECT_EQ(LabelText(), "mode 1");

    // A value outside the items shows the nearest end of the menu.
    for (const auto& [value, shown] : {std::pair{12, 1}, {-3, 0}}) {
        engine->SetScriptControlValue(0, 0, ScriptUIModule::kMenu, 0, value);
        panel->RebuildScriptUI(false);
        EXPECT_EQ(menu->GetPopupMenu().selectedIndex(), shown) << value;
    }
}

// A script that renames its menu's first item and hides its third: the
// panel's menu offers what the script left, and shows the third again once
// a button's callback makes it visible.
class ScriptMenuItemsPanelTest : public ScriptPanelTest {
protected:
    const char* Script() const override
    {
        return "on init\n"
               "declare ui_button $play\n"
               "declare ui_menu $mode\n"
               "add_menu_item($mode, \"Soft\", 0)\n"
               "add_menu_item($mode, \"Hard\", 1)\n"
               "add_menu_item($mode, \"Wild\", 2)\n"
               "set_menu_item_str(get_ui_id($mode), 0, \"Gentle\")\n"
               "set_menu_item_visibility(get_ui_id($mode), 2, 0)\n"
               "end on\n"
               "on ui_control ($play)\n"
               "set_menu_item_visibility(get_ui_id($mode), 2, 1)\n"
               "end on\n";
    }
};

TEST_F(ScriptMenuItemsPanelTest, TheMenuOffersTheItemsTheScriptShows)
{
    auto labels = [&] {
        std::vector<std::string> shown;
        auto* menu = dynamic_cast<ScriptMenu*>(panel->GetWidget(ScriptUIModule::kMenu, 0));
        if (menu == nullptr)
            return shown;
        for (int32_t i = 0; i < menu->GetPopupMenu().itemCount(); ++i)
            shown.push_back(menu->GetPopupMenu().getItem(i)->label);
        return shown;
    };
    EXPECT_EQ(labels(), (std::vector<std::string>{"Gentle", "Hard"}));
    auto* button = dynamic_cast<ScriptButton*>(panel->GetWidget(ScriptUIModule::kButton, 0));
    ASSERT_NE(button, nullptr);
    const OV::GP::Rect& rect = button->getRect();
    const UIA::Point centre{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    Mouse(InRack(*panel, centre), UIA::kButtonDown);
    Mouse(InRack(*panel, centre), UIA::kButtonUp);
    RunBlocks();
    manager->OnTimer(nullptr);
    EXPECT_EQ(labels(), (std::vector<std::string>{"Gentle", "Hard", "Wild"}));
}

// A callback that moves a control changes the layout: the panel builds
// itself again on its tick and clears the engine's request. The move gives
// the panel a second row: it asks once more, and at the next tick the edit
// view makes room for it.
TEST_F(ScriptPanelTest, AControlTheScriptMovesIsPlacedAgainOnTheTick)
{
    auto* button = dynamic_cast<ScriptButton*>(panel->GetWidget(ScriptUIModule::kButton, 0));
    ASSERT_NE(button, nullptr);
    const VUX::Control* host = multi->GetEditView()->findControl(InstEdit::kScriptPanelId);
    ASSERT_NE(host, nullptr);
    const int32_t hostHeight = host->getRect().height();
    const OV::GP::Rect& rect = button->getRect();
    UIA::Point centre{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    Mouse(InRack(*panel, centre), UIA::kButtonDown);
    Mouse(InRack(*panel, centre), UIA::kButtonUp);
    EXPECT_EQ(EngineValue(ScriptUIModule::kButton), 1);
    RunBlocks();
    EXPECT_TRUE(engine->IsScriptUIRebuildNeeded(0, 0));
    manager->OnTimer(nullptr);
    // Column 2, row 3 of the script is grid cell (1, 2).
    const VUX::Control* moved = panel->GetWidget(ScriptUIModule::kButton, 0);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->getRect(), (OV::GP::Rect{165, 49, 250, 65}));
    EXPECT_EQ(panel->GetPanelHeight(), 95) << "two rows of UI";
    EXPECT_TRUE(engine->IsScriptUIRebuildNeeded(0, 0)) << "the new row count asks for a rebuild";
    manager->OnTimer(nullptr);
    EXPECT_FALSE(engine->IsScriptUIRebuildNeeded(0, 0)) << "the same rows ask no more";
    EXPECT_EQ(panel->GetPanelHeight(), 95);
    EXPECT_EQ(host->getRect().height(), hostHeight + 95 - 53) << "the edit view holds the grown panel";
}

// Font types name the form's fonts: 12 the title face, 0 and unknown types
// the standard one; buttons, labels and text edits alike.
class ScriptFontTypesPanelTest : public ScriptPanelTest {
protected:
    const char* Script() const override
    {
        return "on init\n"
               "declare ui_button $title\n"
               "declare ui_button $plain\n"
               "declare ui_button $odd\n"
               "declare ui_label $big (2, 1)\n"
               "declare ui_text_edit @typed\n"
               "declare ui_value_edit $depth (0, 10, 1)\n"
               "declare ui_value_edit $steps (0, 10, 1)\n"
               "set_control_par(get_ui_id($depth), $CONTROL_PAR_FONT_TYPE, 12)\n"
               "set_control_par(get_ui_id($title), $CONTROL_PAR_FONT_TYPE, 12)\n"
               "set_control_par(get_ui_id($odd), $CONTROL_PAR_FONT_TYPE, 26)\n"
               "set_control_par(get_ui_id($big), $CONTROL_PAR_FONT_TYPE, 22)\n"
               "set_control_par(get_ui_id(@typed), $CONTROL_PAR_FONT_TYPE, 9)\n"
               "set_text($big, \"Big text\")\n"
               "end on\n";
    }
};

TEST_F(ScriptFontTypesPanelTest, EachControlShowsTheFontItsTypeNames)
{
    const struct {
        int32_t type;
        uint32_t font;
    } table[] = {{0, 69}, {1, 95}, {3, 97}, {4, 106}, {12, 38}, {17, 114}, {18, 116}, {25, 123},
                 {26, 69}, {-1, 69}, {6789, 69}};
    for (const auto& row : table) EXPECT_EQ(panel->ResolveFontType(row.type), row.font) << row.type;

    const auto button = [&](int32_t index) {
        return dynamic_cast<ScriptButton*>(panel->GetWidget(ScriptUIModule::kButton, index));
    };
    ASSERT_NE(button(2), nullptr);
    EXPECT_EQ(button(0)->getFontId(), 38u);
    EXPECT_EQ(button(1)->getFontId(), 69u) << "no type set";
    EXPECT_EQ(button(2)->getFontId(), 69u) << "type 26 names no font";
    auto* label = dynamic_cast<ScriptLabelControl*>(panel->GetWidget(ScriptUIModule::kLabel, 0));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getFontId(), 120u);
    // A value edit's number, typed or shown, takes its type's font.
    const auto valueFont = [&](int32_t index) {
        auto* edit = dynamic_cast<ScriptValueEdit*>(panel->GetWidget(ScriptUIModule::kValueEdit, index));
        return edit != nullptr && edit->subForm != nullptr && edit->subForm->valueEdit != nullptr
                   ? edit->subForm->valueEdit->getTextItem().fontId()
                   : 0u;
    };
    EXPECT_EQ(valueFont(0), 38u);
    EXPECT_EQ(valueFont(1), 69u) << "type 0";
    ASSERT_NO_FATAL_FAILURE(ExpectPicture("script-panel-font-types"));
}

// Three buttons on one spot, declared top first: the z-layers, not the
// declarations, decide which is drawn on top and takes the click; a panel's
// children come in at the panel's own layer.
class ScriptDrawingOrderPanelTest : public ScriptPanelTest {
protected:
    const char* Script() const override
    {
        return "on init\n"
               "declare ui_panel $below\n"
               "declare ui_button $top\n"
               "declare ui_button $middle\n"
               "declare ui_button $bottom\n"
               "declare ui_button $inner\n"
               "set_control_par(get_ui_id($below), $CONTROL_PAR_Z_LAYER, -1)\n"
               "set_control_par(get_ui_id($inner), $CONTROL_PAR_PARENT_PANEL, get_ui_id($below))\n"
               "set_control_par(get_ui_id($top), $CONTROL_PAR_Z_LAYER, 1)\n"
               "set_control_par(get_ui_id($bottom), $CONTROL_PAR_Z_LAYER, -1)\n"
               "move_control_px($top, 100, 10)\n"
               "move_control_px($middle, 110, 14)\n"
               "move_control_px($bottom, 120, 18)\n"
               "move_control_px($inner, 130, 22)\n"
               "end on\n";
    }
    // The button's place in the panel's drawing list.
    size_t Place(int32_t index)
    {
        const VUX::Control* button = panel->GetWidget(ScriptUIModule::kButton, index);
        const auto& controls = panel->controls();
        return size_t(std::find(controls.begin(), controls.end(), button) - controls.begin());
    }
};

TEST_F(ScriptDrawingOrderPanelTest, ZLayersAndPanelsDecideWhatIsDrawnOnTop)
{
    constexpr int32_t kTop = 0, kMiddle = 1, kBottom = 2, kInner = 3;
    ASSERT_LT(Place(kTop), panel->controls().size());
    // Panels join before controls: at layer 2 the panel's button comes
    // first, then the bottom button.
    EXPECT_LT(Place(kInner), Place(kBottom));
    EXPECT_LT(Place(kBottom), Place(kMiddle));
    EXPECT_LT(Place(kMiddle), Place(kTop));
    ASSERT_NO_FATAL_FAILURE(ExpectPicture("script-panel-drawing-order"));

    // Where all four overlap the top one takes the click.
    const OV::GP::Rect& inner = panel->GetWidget(ScriptUIModule::kButton, kInner)->getRect();
    const OV::GP::Rect& top = panel->GetWidget(ScriptUIModule::kButton, kTop)->getRect();
    ASSERT_LT(inner.left, top.right);
    const UIA::Point at{inner.left + 2, inner.top + 2};
    Mouse(InRack(*panel, at), UIA::kButtonDown);
    Mouse(InRack(*panel, at), UIA::kButtonUp);
    for (int32_t index : {kMiddle, kBottom, kInner})
        EXPECT_EQ(engine->GetScriptControlProperty(0, 0, ScriptUIModule::kButton, index, 1).integer, 0) << index;
    EXPECT_EQ(engine->GetScriptControlProperty(0, 0, ScriptUIModule::kButton, kTop, 1).integer, 1);
}

// A pad, a table and a drop area placed by pixels; each callback writes the
// label.
constexpr const char* kPadScript = "on init\n"
                                   "set_ui_height_px(110)\n"
                                   "declare ui_label $shown (2, 1)\n"
                                   "declare ui_xy ?pad[4]\n"
                                   "declare ui_table %steps[8] (3, 2, 100)\n"
                                   "declare ui_mouse_area $drop\n"
                                   "declare $id\n"
                                   "$id := get_ui_id(?pad)\n"
                                   "set_control_par_arr($id, $CONTROL_PAR_AUTOMATION_ID, 0, 0)\n"
                                   "set_control_par_arr($id, $CONTROL_PAR_AUTOMATION_ID, 1, 1)\n"
                                   "set_control_par($id, $CONTROL_PAR_POS_X, 300)\n"
                                   "set_control_par($id, $CONTROL_PAR_POS_Y, 0)\n"
                                   "set_control_par($id, $CONTROL_PAR_WIDTH, 121)\n"
                                   "set_control_par($id, $CONTROL_PAR_HEIGHT, 101)\n"
                                   "?pad[2] := 1.0\n"
                                   "?pad[3] := 1.0\n"
                                   "$id := get_ui_id(%steps)\n"
                                   "set_control_par($id, $CONTROL_PAR_POS_X, 440)\n"
                                   "set_control_par($id, $CONTROL_PAR_POS_Y, 0)\n"
                                   "set_control_par($id, $CONTROL_PAR_WIDTH, 160)\n"
                                   "set_control_par($id, $CONTROL_PAR_HEIGHT, 101)\n"
                                   "$id := get_ui_id($drop)\n"
                                   "set_control_par($id, $CONTROL_PAR_POS_X, 0)\n"
                                   "set_control_par($id, $CONTROL_PAR_POS_Y, 40)\n"
                                   "set_control_par($id, $CONTROL_PAR_WIDTH, 100)\n"
                                   "set_control_par($id, $CONTROL_PAR_HEIGHT, 60)\n"
                                   "set_control_par($id, $CONTROL_PAR_DND_ACCEPT_AUDIO, 4)\n"
                                   "set_text($shown, \"idle\")\n"
                                   "end on\n"
                                   "on ui_control (?pad)\n"
                                   "set_text($shown, \"x \" & real_to_int(?pad[0] * 100.0) & \" y \" & "
                                   "real_to_int(?pad[1] * 100.0))\n"
                                   "end on\n"
                                   "on ui_control (%steps)\n"
                                   "set_text($shown, %steps[1] & \" \" & %steps[3] & \" \" & %steps[5])\n"
                                   "end on\n"
                                   "on ui_control ($drop)\n"
                                   "set_text($shown, num_elements(!OV_DND_ITEMS_AUDIO) & \" \" & "
                                   "!OV_DND_ITEMS_AUDIO[0])\n"
                                   "end on\n";

class ScriptPadPanelTest : public ScriptPanelTest {
protected:
    const char* Script() const override { return kPadScript; }
    double PadCoordinate(int32_t element)
    {
        return engine->GetScriptControlProperty(0, 0, ScriptUIModule::kXYPad, 0, 1, element).real;
    }
};

// The cursor under the pointer follows the pointer's travel while the button
// is held; the script reads its coordinates (x from the left, y from the
// bottom) in the callback, and the other cursor stays where the script put it.
TEST_F(ScriptPadPanelTest, ADraggedXYCursorReachesTheScriptsCallback)
{
    auto* pad = dynamic_cast<ScriptXYPad*>(panel->GetWidget(ScriptUIModule::kXYPad, 0));
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(pad->getRect(), (OV::GP::Rect{306, 4, 427, 105}));
    ASSERT_EQ(pad->GetCursors().size(), 2u);
    EXPECT_DOUBLE_EQ(pad->GetCursors()[1].x, 1.0) << "the script's init placed the second cursor";
    // From the first cursor's centre at the bottom left to a quarter from the
    // left and top: 112 by 92 pixels inside a margin of 4.
    Mouse(InRack(*panel, {310, 100}), UIA::kButtonDown);
    MoveTo(InRack(*panel, {310 + 28, 100 - 69}));
    EXPECT_TRUE(pad->IsDragging());
    EXPECT_DOUBLE_EQ(PadCoordinate(0), 0.25);
    EXPECT_DOUBLE_EQ(PadCoordinate(1), 0.75);
    ExpectPicture("script-panel-xy-dragging");
    MoveTo(InRack(*panel, {310 + 84, 100 - 23}));
    Mouse(InRack(*panel, {310 + 84, 100 - 23}), UIA::kButtonUp);
    EXPECT_FALSE(pad->IsDragging());
    EXPECT_DOUBLE_EQ(PadCoordinate(0), 0.75);
    EXPECT_DOUBLE_EQ(PadCoordinate(1), 0.25);
    EXPECT_DOUBLE_EQ(PadCoordinate(2), 1.0);
    EXPECT_EQ(engine->GetScriptControlProperty(0, 0, ScriptUIModule::kXYPad, 0, 30).integer, 0);
    RunBlocks();
    manager->OnTimer(nullptr);
    EXPECT_EQ(LabelText(), "x 75 y 25");
    ExpectPicture("script-panel-xy-after");

    // A press between the cursors takes none; one on the second cursor takes
    // that one.
    Mouse(InRack(*panel, {360, 50}), UIA::kButtonDown);
    MoveTo(InRack(*panel, {300, 90}));
    Mouse(InRack(*panel, {300, 90}), UIA::kButtonUp);
    EXPECT_DOUBLE_EQ(PadCoordinate(0), 0.75);
    EXPECT_DOUBLE_EQ(PadCoordinate(2), 1.0);
    Mouse(InRack(*panel, {420, 10}), UIA::kButtonDown);
    MoveTo(InRack(*panel, {420 - 28, 10 + 23}));
    Mouse(InRack(*panel, {420 - 28, 10 + 23}), UIA::kButtonUp);
    EXPECT_EQ(engine->GetScriptControlProperty(0, 0, ScriptUIModule::kXYPad, 0, 30).integer, 2);
    EXPECT_DOUBLE_EQ(PadCoordinate(0), 0.75);
    EXPECT_DOUBLE_EQ(PadCoordinate(2), 0.75);
    EXPECT_DOUBLE_EQ(PadCoordinate(3), 0.75);
}

// The host automates the first cursor's x and y (host numbers 0 and 1): the
// panel shows the cursor where the host put it and the label the callback
// wrote.
TEST_F(ScriptPadPanelTest, AHostWriteMovesTheCursorOnThePanel)
{
    auto* pad = dynamic_cast<ScriptXYPad*>(panel->GetWidget(ScriptUIModule::kXYPad, 0));
    ASSERT_NE(pad, nullptr);
    engine->setParameter(0, 0.75f);
    engine->setParameter(1, 0.5f);
    EXPECT_DOUBLE_EQ(PadCoordinate(0), 0.75);
    EXPECT_DOUBLE_EQ(PadCoordinate(1), 0.5);
    RunBlocks();
    manager->OnTimer(nullptr);
    ASSERT_EQ(pad->GetCursors().size(), 2u);
    EXPECT_DOUBLE_EQ(pad->GetCursors()[0].x, 0.75);
    EXPECT_DOUBLE_EQ(pad->GetCursors()[0].y, 0.5);
    EXPECT_DOUBLE_EQ(pad->GetCursors()[1].x, 1.0) << "the other cursor stays";
    EXPECT_EQ(LabelText(), "x 75 y 50");
    ExpectPicture("script-panel-xy-host");
}

// The pad's drag as automation hears it: each notice gives the grabbed
// cursor's x and then its y under the pad's one id, first on the drag's
// first move, changes while dragging, last on the release.
TEST_F(ScriptPadPanelTest, AnXYDragIsNoticedToAutomationAsXAndYFirstChangedLast)
{
    editor_panel_test::TouchRecorder touches;
    BEngineTestAccess::SetServices(*engine, &touches);
    Mouse(InRack(*panel, {310, 100}), UIA::kButtonDown);
    MoveTo(InRack(*panel, {310 + 28, 100 - 69}));
    MoveTo(InRack(*panel, {310 + 56, 100 - 69}));
    Mouse(InRack(*panel, {310 + 56, 100 - 69}), UIA::kButtonUp);
    BEngineTestAccess::SetServices(*engine, nullptr);
    const struct {
        int32_t how;
        float value;
    } expected[] = {{1, 0.25f}, {1, 0.75f}, {2, 0.5f}, {2, 0.75f}, {3, 0.5f}, {3, 0.75f}};
    ASSERT_EQ(touches.touches.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(touches.touches[i].how, expected[i].how);
        EXPECT_FLOAT_EQ(touches.touches[i].value, expected[i].value);
        EXPECT_EQ(touches.touches[i].parameter, 8398) << "XY pad 0 of script slot 0";
        EXPECT_EQ(touches.touches[i].kind, 255);
    }
}

class ScriptPadModePanelTest : public ScriptPadPanelTest {
protected:
    const char* Script() const override { return script_.c_str(); }
    const std::string script_ = testing_support::XYPadModeScript(ScriptXYPad::kJumpSelected);
};

// The script's mode 2: the press puts the selected second cursor's centre on
// the pointer, then it travels half the pointer's way across and (for 0
// thousandths) all of it up; the callback reads where it ended.
TEST_F(ScriptPadModePanelTest, TheScriptsMouseModeAndSensitivityDriveThePad)
{
    auto* pad = dynamic_cast<ScriptXYPad*>(panel->GetWidget(ScriptUIModule::kXYPad, 0));
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(pad->GetMouseMode(), ScriptXYPad::kJumpSelected);
    EXPECT_EQ(pad->GetSelectedValueIndex(), 2);
    Mouse(InRack(*panel, {310 + 28, 100 - 23}), UIA::kButtonDown);
    EXPECT_DOUBLE_EQ(PadCoordinate(2), 0.25);
    EXPECT_DOUBLE_EQ(PadCoordinate(3), 0.25);
    MoveTo(InRack(*panel, {310 + 28 + 56, 100 - 23 - 46}));
    Mouse(InRack(*panel, {310 + 28 + 56, 100 - 23 - 46}), UIA::kButtonUp);
    EXPECT_DOUBLE_EQ(PadCoordinate(2), 0.5);
    EXPECT_DOUBLE_EQ(PadCoordinate(3), 0.75);
    EXPECT_DOUBLE_EQ(PadCoordinate(0), 0.0);
    RunBlocks();
    manager->OnTimer(nullptr);
    EXPECT_EQ(LabelText(), "x 50 y 75 first 0");
}

// A drag across the table draws its columns on the line from the press to
// the pointer, the columns it skips included; the callback reads them.
TEST_F(ScriptPadPanelTest, ADragAcrossTheTableDrawsItsColumnsForTheScript)
{
    auto* table = dynamic_cast<ScriptTable*>(panel->GetWidget(ScriptUIModule::kTable, 0));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->getRect(), (OV::GP::Rect{446, 4, 606, 105}));
    ASSERT_EQ(table->GetColumns().size(), 8u);
    // 20 pixels a column; the top row is 100, the bottom 0.
    Mouse(InRack(*panel, {446 + 25, 4}), UIA::kButtonDown);
    MoveTo(InRack(*panel, {446 + 105, 4 + 50}));
    EXPECT_EQ(engine->GetScriptControlProperty(0, 0, ScriptUIModule::kTable, 0, 1, 3).integer, 75);
    ExpectPicture("script-panel-table-drawing");
    MoveTo(InRack(*panel, {446 + 105, 104}));
    Mouse(InRack(*panel, {446 + 105, 104}), UIA::kButtonUp);
    const int32_t expected[8] = {0, 100, 88, 75, 63, 0, 0, 0};
    for (int32_t column = 0; column < 8; ++column)
        EXPECT_EQ(engine->GetScriptControlProperty(0, 0, ScriptUIModule::kTable, 0, 1, column).integer,
                  expected[column])
            << column;
    EXPECT_EQ(engine->GetScriptControlProperty(0, 0, ScriptUIModule::kTable, 0, 30).integer, 5);
    RunBlocks();
    manager->OnTimer(nullptr);
    EXPECT_EQ(LabelText(), "100 75 0");
    ExpectPicture("script-panel-table-after");
}

// A script that shows 5 of its table's 8 columns: the panel draws those 5
// across the table's width, and a press lands on the column drawn under it.
class ScriptTableStepsPanelTest : public ScriptPadPanelTest {
protected:
    const char* Script() const override
    {
        static const std::string text = [] {
            std::string script = kPadScript;
            script.insert(script.find("end on\n"), "set_table_steps_shown(%steps, 5)\n");
            return script;
        }();
        return text.c_str();
    }
};

TEST_F(ScriptTableStepsPanelTest, TheTableShowsTheStepsTheScriptSet)
{
    auto* table = dynamic_cast<ScriptTable*>(panel->GetWidget(ScriptUIModule::kTable, 0));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->getRect(), (OV::GP::Rect{446, 4, 606, 105}));
    ASSERT_EQ(table->GetColumns().size(), 5u);
    // 32 pixels a column: 110 is in the fourth.
    Mouse(InRack(*panel, {446 + 110, 4}), UIA::kButtonDown);
    Mouse(InRack(*panel, {446 + 110, 4}), UIA::kButtonUp);
    for (int32_t column = 0; column < 8; ++column)
        EXPECT_EQ(engine->GetScriptControlProperty(0, 0, ScriptUIModule::kTable, 0, 1, column).integer,
                  column == 3 ? 100 : 0)
            << column;
    RunBlocks();
    manager->OnTimer(nullptr);
    ExpectPicture("script-panel-table-five-steps");
}

// Audio files dragged from another program onto the drop area reach its
// callback, which counts them and reads the first; a file kind it does not
// take is left out.
TEST_F(ScriptPadPanelTest, FilesDroppedOnTheMouseAreaReachItsCallback)
{
    auto* area = dynamic_cast<ScriptMouseArea*>(panel->GetWidget(ScriptUIModule::kMouseArea, 0));
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->getRect(), (OV::GP::Rect{6, 44, 106, 104}));
    OV::GP::initFileTypeTable();
    UIA::installDragDropDelegate(std::make_unique<UIA::WindowingDragDropDelegate>());
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / "script-panel-drop";
    std::filesystem::create_directories(folder);
    UIA::FileListClipBoardFormat list;
    for (const char* name : {"kick.wav", "snare.wav", "song.mid"}) {
        std::ofstream(folder / name) << "RIFF";
        list.files.emplace_back((folder / name).string());
    }
    UIA::Event drag;
    drag.x = 30;
    drag.y = 60;
    drag.offeredEffects = UIA::Event::kDropCopy;
    drag.data = UIA::DETAIL::DirectDataObject::create(list);
    EXPECT_TRUE(area->handleEvent(UIA::DragEvent::kOver, &drag, 0));
    EXPECT_TRUE(area->handleEvent(UIA::DragEvent::kDrop, &drag, 0));
    UIA::installDragDropDelegate(nullptr);
    RunBlocks();
    manager->OnTimer(nullptr);
    const std::string shown = LabelText();
    EXPECT_EQ(shown.substr(0, 2), "2 ") << shown;
    EXPECT_NE(shown.find("kick.wav"), std::string::npos) << shown;
    std::filesystem::remove_all(folder);
}

// Two switches: each click is noticed to automation as a whole gesture
// under the clicked switch's own id.
constexpr const char* kSwitchScript = "on init\n"
                                      "declare ui_label $shown (2, 1)\n"
                                      "declare ui_switch $hold\n"
                                      "declare ui_switch $latch\n"
                                      "set_text($shown, \"idle\")\n"
                                      "end on\n"
                                      "on ui_control ($hold)\n"
                                      "set_text($shown, \"hold \" & $hold)\n"
                                      "end on\n";

class ScriptSwitchPanelTest : public ScriptPanelTest {
protected:
    const char* Script() const override { return kSwitchScript; }
    void Click(int32_t index)
    {
        const OV::GP::Rect& rect = panel->GetWidget(ScriptUIModule::kSwitch, index)->getRect();
        const UIA::Point at = InRack(*panel, {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2});
        Mouse(at, UIA::kButtonDown);
        Mouse(at, UIA::kButtonUp);
    }
};

TEST_F(ScriptSwitchPanelTest, EachClickIsNoticedToAutomationAsAWholeGesture)
{
    ASSERT_NE(panel->GetWidget(ScriptUIModule::kSwitch, 1), nullptr);
    editor_panel_test::TouchRecorder touches;
    BEngineTestAccess::SetServices(*engine, &touches);
    Click(0);
    Click(0);
    Click(1);
    BEngineTestAccess::SetServices(*engine, nullptr);
    const struct {
        int32_t how, parameter;
        float value;
    } expected[] = {{1, 5836, 1.0f}, {3, 5836, 1.0f}, {1, 5836, 0.0f}, {3, 5836, 0.0f},
                    {1, 5837, 1.0f}, {3, 5837, 1.0f}};
    ASSERT_EQ(touches.touches.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(touches.touches[i].how, expected[i].how);
        EXPECT_EQ(touches.touches[i].parameter, expected[i].parameter);
        EXPECT_FLOAT_EQ(touches.touches[i].value, expected[i].value);
        EXPECT_EQ(touches.touches[i].kind, 255);
    }
    EXPECT_EQ(EngineValue(ScriptUIModule::kSwitch), 0);
    EXPECT_EQ(engine->GetScriptControlProperty(0, 0, ScriptUIModule::kSwitch, 1, 1).integer, 1);
    RunBlocks();
    manager->OnTimer(nullptr);
    EXPECT_EQ(LabelText(), "hold 0");
}

} // namespace
} // namespace script_panel_test

namespace script_panel_test {
namespace {

// A value edit, a slider and a text edit: each hands what the user gave it
// to the script, whose callback answers on the label.
constexpr const char* kEntryScript = "on init\n"
                                     "declare ui_label $shown (2, 1)\n"
                                     "declare ui_value_edit $depth (-20, 80, 10)\n"
                                     "declare ui_slider $mix (0, 100)\n"
                                     "declare ui_text_edit @name\n"
                                     "declare ui_value_edit $steps (0, 50, 0)\n"
                                     "set_control_par_str(get_ui_id(@name), $CONTROL_PAR_TEXT, \"first\")\n"
                                     "set_text($shown, \"idle\")\n"
                                     "end on\n"
                                     "on ui_control ($depth)\n"
                                     "set_text($shown, \"depth \" & $depth)\n"
                                     "end on\n"
                                     "on ui_control ($mix)\n"
                                     "set_text($shown, \"mix \" & $mix)\n"
                                     "end on\n"
                                     "on ui_control (@name)\n"
                                     "set_text($shown, \"name \" & @name)\n"
                                     "end on\n";

class ScriptEntryPanelTest : public ScriptPanelTest {
protected:
    const char* Script() const override { return kEntryScript; }
    ScriptValueEdit* ValueEdit(int32_t index)
    {
        return dynamic_cast<ScriptValueEdit*>(panel->GetWidget(ScriptUIModule::kValueEdit, index));
    }
    // As the edit reports a typed value: final.
    void Type(ScriptValueEdit& edit, double shown)
    {
        ASSERT_NE(edit.subForm, nullptr);
        ASSERT_NE(edit.subForm->valueEdit, nullptr);
        edit.subForm->valueEdit->setValue(VUX::AlphaNumericalValue::fromDouble(shown), true, 0, nullptr, true);
    }
    void Answer()
    {
        RunBlocks();
        manager->OnTimer(nullptr);
    }
};

TEST_F(ScriptEntryPanelTest, TheEntryControlsTakeTheirCellsAndShowTheScriptsValues)
{
    // After the label's two cells: the value edits, the slider, then the
    // text edit; value edits and text edits are inset in their cells.
    const struct {
        int32_t kind;
        int32_t index;
        OV::GP::Rect rect;
    } cases[] = {
        {ScriptUIModule::kValueEdit, 0, {259, 9, 340, 21}},
        {ScriptUIModule::kValueEdit, 1, {351, 9, 432, 21}},
        {ScriptUIModule::kSlider, 0, {440, 7, 527, 25}},
        {ScriptUIModule::kTextEdit, 0, {532, 6, 619, 24}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << "/" << c.index);
        const VUX::Control* widget = panel->GetWidget(c.kind, c.index);
        ASSERT_NE(widget, nullptr);
        EXPECT_TRUE(widget->isVisible());
        EXPECT_EQ(widget->getRect(), c.rect);
    }
    ScriptValueEdit* depth = ValueEdit(0);
    ASSERT_NE(depth, nullptr);
    ASSERT_NE(depth->subForm, nullptr);
    // Ratio 10: tenths, inside the declared range.
    EXPECT_EQ(depth->subForm->valueEdit->shownText(), " -2.0");
    EXPECT_EQ(depth->subForm->caption->getText(), "depth: ");
    // Ratio 0: whole numbers within the declared range.
    ScriptValueEdit* steps = ValueEdit(1);
    ASSERT_NE(steps, nullptr);
    EXPECT_EQ(steps->subForm->valueEdit->shownText(), "    0");
    EXPECT_EQ(steps->subForm->valueEdit->maximum().toDouble(), 50.0);
    auto* name = dynamic_cast<ScriptTextEdit*>(panel->GetWidget(ScriptUIModule::kTextEdit, 0));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->getText(), "first");
    ExpectPicture("script-panel-entry-controls");
}

TEST_F(ScriptEntryPanelTest, AValueTypedIntoTheValueEditReachesTheScriptTimesItsRatio)
{
    ScriptValueEdit* depth = ValueEdit(0);
    ASSERT_NE(depth, nullptr);
    // Shown 2.5 is 25 for the script; a value past the end is the end.
    for (const auto& [typed, stored] : {std::pair{2.5, 25}, {-0.75, -8}, {99.0, 80}}) {
        SCOPED_TRACE(typed);
        ASSERT_NO_FATAL_FAILURE(Type(*depth, typed));
        EXPECT_EQ(engine->GetScriptControlProperty(0, 0, ScriptUIModule::kValueEdit, 0, 1).integer, stored);
        Answer();
        EXPECT_EQ(LabelText(), "depth " + std::to_string(stored));
    }
}

TEST_F(ScriptEntryPanelTest, ADraggedSliderRunsItsCallbackWithTheValueWhereItWasLetGo)
{
    auto* slider = dynamic_cast<ScriptSlider*>(panel->GetWidget(ScriptUIModule::kSlider, 0));
    ASSERT_NE(slider, nullptr);
    ASSERT_NE(slider->selector(), nullptr);
    VUX::SelectorControl& groove = *slider->selector();
    const OV::GP::Rect& rect = groove.getRect();
    const int32_t middle = (rect.top + rect.bottom) / 2;
    Mouse(InRack(*slider->subForm(), {rect.left + 1, middle}), UIA::kButtonDown);
    MoveTo(InRack(*slider->subForm(), {rect.left + 40, middle}));
    MoveTo(InRack(*slider->subForm(), {rect.right + 30, middle}));
    Mouse(InRack(*slider->subForm(), {rect.right + 30, middle}), UIA::kButtonUp);
    EXPECT_EQ(engine->GetScriptControlProperty(0, 0, ScriptUIModule::kSlider, 0, 1).integer, 100);
    Answer();
    EXPECT_EQ(LabelText(), "mix 100");
}

TEST_F(ScriptEntryPanelTest, ATypedTextReachesTheScriptWithWhatTheCodePageCannotHoldReplaced)
{
    auto* name = dynamic_cast<ScriptTextEdit*>(panel->GetWidget(ScriptUIModule::kTextEdit, 0));
    ASSERT_NE(name, nullptr);
    const struct {
        const char* typed;
        const char* stored;
    } cases[] = {
        {"lead", "lead"},
        {"Gr\xC3\xBC\xC3\x9F" "e", "Gr\xC3\xBC\xC3\x9F" "e"},
        {"pad \xE4\xB8\xAD" "1", "pad ?1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        name->startEditing();
        ASSERT_NE(name->state(), 0);
        name->selectAll();
        name->onEvent(UIA::WindowEvent::kTextInput, const_cast<char*>(c.typed), 0);
        UIA::KeyRecord key{};
        key.key = UIA::kKeyEnter;
        name->onEvent(UIA::WindowEvent::kKeyDown, &key, 0);
        EXPECT_EQ(engine->GetScriptControlProperty(0, 0, ScriptUIModule::kTextEdit, 0, 0).text, c.stored);
        Answer();
        EXPECT_EQ(LabelText(), std::string("name ") + c.stored);
        EXPECT_EQ(name->getText(), c.stored) << "the edit shows what the script holds";
    }
}

} // namespace
} // namespace script_panel_test

namespace script_panel_test {
namespace {

// Two panels, the inner at (10, 20) inside the outer at (100, 0): a button
// in each and one outside both; the free button's callback hides the outer
// panel, its second press shows it again.
constexpr const char* kPanelScript = "on init\n"
                                     "declare ui_panel $outer\n"
                                     "declare ui_panel $inner\n"
                                     "declare ui_button $free\n"
                                     "declare ui_button $deep\n"
                                     "declare ui_button $near\n"
                                     "declare ui_button $shy\n"
                                     "declare ui_label $tag (1, 1)\n"
                                     "move_control_px($tag, 300, 60)\n"
                                     "set_control_par(get_ui_id($tag), $CONTROL_PAR_PARENT_PANEL, get_ui_id($inner))\n"
                                     "set_control_par(get_ui_id($outer), $CONTROL_PAR_POS_X, 100)\n"
                                     "set_control_par(get_ui_id($inner), $CONTROL_PAR_POS_X, 10)\n"
                                     "set_control_par(get_ui_id($inner), $CONTROL_PAR_POS_Y, 20)\n"
                                     "set_control_par(get_ui_id($inner), $CONTROL_PAR_PARENT_PANEL, get_ui_id($outer))\n"
                                     "set_control_par(get_ui_id($deep), $CONTROL_PAR_PARENT_PANEL, get_ui_id($inner))\n"
                                     "set_control_par(get_ui_id($near), $CONTROL_PAR_PARENT_PANEL, get_ui_id($outer))\n"
                                     "set_control_par(get_ui_id($shy), $CONTROL_PAR_PARENT_PANEL, get_ui_id($inner))\n"
                                     "set_control_par(get_ui_id($shy), $CONTROL_PAR_HIDE, $HIDE_WHOLE_CONTROL)\n"
                                     "end on\n"
                                     "on ui_control ($free)\n"
                                     "if ($free = 1)\n"
                                     "set_control_par(get_ui_id($outer), $CONTROL_PAR_HIDE, $HIDE_WHOLE_CONTROL)\n"
                                     "else\n"
                                     "set_control_par(get_ui_id($outer), $CONTROL_PAR_HIDE, 0)\n"
                                     "end if\n"
                                     "end on\n";

class ScriptPanelsPanelTest : public ScriptPanelTest {
protected:
    const char* Script() const override { return kPanelScript; }
    VUX::Control& Button(int32_t index)
    {
        VUX::Control* button = panel->GetWidget(ScriptUIModule::kButton, index);
        EXPECT_NE(button, nullptr);
        static VUX::Control none;
        return button != nullptr ? *button : none;
    }
    // The label's text, then its plate.
    VUX::Control* Tag(bool plate)
    {
        return plate ? panel->findControl(20000 + ScriptUIModule::WidgetId(ScriptUIModule::kLabel, 0))
                     : panel->GetWidget(ScriptUIModule::kLabel, 0);
    }
    void PressFree()
    {
        auto* free = dynamic_cast<ScriptButton*>(&Button(0));
        ASSERT_NE(free, nullptr);
        const OV::GP::Rect& rect = free->getRect();
        const UIA::Point at = InRack(*panel, {rect.left + 5, rect.top + 5});
        Mouse(at, UIA::kButtonDown);
        Mouse(at, UIA::kButtonUp);
        RunBlocks();
        manager->OnTimer(nullptr);
    }
};

TEST_F(ScriptPanelsPanelTest, PanelsMoveTheirControlsByTheirOffsetsAndHideThemWithThemselves)
{
    // The grid's cells, then the panels' offsets: the inner panel's add up
    // to (110, 20); a control hidden itself stays hidden in a shown panel.
    EXPECT_EQ(Button(0).getRect(), (OV::GP::Rect{73, 7, 158, 23}));
    EXPECT_EQ(Button(1).getRect(), (OV::GP::Rect{165 + 110, 7 + 20, 250 + 110, 23 + 20}));
    EXPECT_EQ(Button(2).getRect(), (OV::GP::Rect{257 + 100, 7, 342 + 100, 23}));
    for (int32_t index : {0, 1, 2}) EXPECT_TRUE(Button(index).isVisible()) << index;
    EXPECT_FALSE(Button(3).isVisible());
    // A label's text and its plate move together.
    ASSERT_NE(Tag(false), nullptr);
    ASSERT_NE(Tag(true), nullptr);
    EXPECT_EQ(Tag(true)->getRect(), (OV::GP::Rect{306 + 110, 64 + 20, 393 + 110, 82 + 20}));
    EXPECT_EQ(Tag(false)->getRect(), (OV::GP::Rect{313 + 110, 64 + 20, 398 + 110, 80 + 20}));
    EXPECT_TRUE(Tag(true)->isVisible());

    ASSERT_NO_FATAL_FAILURE(PressFree());
    EXPECT_TRUE(Button(0).isVisible());
    for (int32_t index : {1, 2, 3}) {
        EXPECT_FALSE(Button(index).isVisible()) << index;
        EXPECT_FALSE(Button(index).isEnabled()) << index;
    }
    EXPECT_FALSE(Tag(false)->isVisible());
    EXPECT_FALSE(Tag(true)->isVisible()) << "the plate goes with its label";
    // Shown again, at the same places: offsets never add up across builds.
    ASSERT_NO_FATAL_FAILURE(PressFree());
    EXPECT_TRUE(Button(1).isVisible());
    EXPECT_TRUE(Button(2).isVisible());
    EXPECT_FALSE(Button(3).isVisible());
    EXPECT_EQ(Button(1).getRect(), (OV::GP::Rect{165 + 110, 7 + 20, 250 + 110, 23 + 20}));
    EXPECT_EQ(Tag(true)->getRect(), (OV::GP::Rect{306 + 110, 64 + 20, 393 + 110, 82 + 20}));
}


// The colour the script gives its instrument's panel is what the panel
// paints behind its controls, opaque whatever alpha the script wrote; a
// callback that changes it repaints the panel at the next tick.
class ScriptPanelColourTest : public ScriptPanelTest {
protected:
    const char* Script() const override
    {
        return "on init\n"
               "declare ui_button $paint\n"
               "set_ui_color(1A2B3Ch)\n"
               "end on\n"
               "on ui_control ($paint)\n"
               "set_ui_color(7F406080h)\n"
               "end on\n";
    }
    // A spot of the panel left of the script's grid, where no control sits.
    uint32_t BackgroundPixel()
    {
        UIA::Picture canvas;
        EXPECT_TRUE(canvas.setSize(kRackWidth, kRackHeight, true));
        canvas.clear(0xFF000000);
        rack->paint(canvas, OV::GP::Region(OV::GP::Rect{0, 0, kRackWidth, kRackHeight}));
        // Between the header column and the grid.
        const UIA::Point at = InRack(*panel, {68, 30});
        return canvas.pixels()[size_t(at.y) * size_t(canvas.width()) + size_t(at.x)];
    }
};

TEST_F(ScriptPanelColourTest, ThePanelIsPaintedInTheColourTheScriptSet)
{
    EXPECT_EQ(engine->GetInstrumentPanelColour(0), 0xFF1A2B3Cu);
    manager->OnTimer(nullptr);
    EXPECT_EQ(BackgroundPixel(), 0xFF1A2B3Cu);

    auto* button = dynamic_cast<ScriptButton*>(panel->GetWidget(ScriptUIModule::kButton, 0));
    ASSERT_NE(button, nullptr);
    const OV::GP::Rect& rect = button->getRect();
    const UIA::Point centre{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    Mouse(InRack(*panel, centre), UIA::kButtonDown);
    Mouse(InRack(*panel, centre), UIA::kButtonUp);
    RunBlocks();
    EXPECT_EQ(engine->GetInstrumentPanelColour(0), 0xFF406080u) << "the script's alpha is not kept";
    EXPECT_EQ(BackgroundPixel(), 0xFF1A2B3Cu) << "until the tick";
    manager->OnTimer(nullptr);
    EXPECT_EQ(BackgroundPixel(), 0xFF406080u);
    EXPECT_NE(panel->GetWidget(ScriptUIModule::kButton, 0), nullptr) << "the controls stay";
}

// Without set_ui_color the panel keeps its own colour.
TEST_F(ScriptPanelTest, APanelWhoseScriptSetsNoColourKeepsItsOwn)
{
    EXPECT_EQ(engine->GetInstrumentPanelColour(0), 0u);
    EXPECT_EQ(panel->PanelColour(), ScriptUIModule::kBackgroundColour);
}


// A label the script made a drag source: pressed, then moved inside, it
// writes the script's export area to the MIDI drag folder under the
// area's name, the notes moved to the area's start, each with its note-off;
// the name cannot lead the file out of that folder.
class ScriptMidiDragPanelTest : public ScriptPanelTest {
protected:
    const char* Script() const override
    {
        return "on init\n"
               "declare ui_label $groove (1, 1)\n"
               "declare ui_label $plain (1, 1)\n"
               "declare $id\n"
               "set_control_par(get_ui_id($groove), $CONTROL_PAR_DND_BEHAVIOUR, 1)\n"
               "set_control_par(get_ui_id($groove), $CONTROL_PAR_MIDI_EXPORT_AREA_IDX, 0)\n"
               "mf_set_buffer_size(10)\n"
               "$id := mf_insert_event(0, 960, 144, 60, 100)\n"
               "mf_set_event_par($id, 24, 480)\n"
               "$id := mf_insert_event(0, 1200, 176, 1, 64)\n"
               "$id := mf_insert_event(0, 5000, 144, 62, 90)\n"
               "mf_set_export_area(\"../groove\", 480, 3000, -1, -1)\n"
               "end on\n";
    }
    void SetUp() override
    {
        // The drag's files go to the cache folder, kept inside the test's home.
        environment.Set("XDG_CACHE_HOME", (environment.Root() / "cache").string());
        ScriptPanelTest::SetUp();
    }
    std::filesystem::path DataFolder()
    {
        const std::filesystem::path folder = midi_drag_file::Folder();
        EXPECT_FALSE(folder.empty());
        return folder;
    }
    UIA::Point Centre(int32_t index)
    {
        const VUX::Control* label = panel->GetWidget(ScriptUIModule::kLabel, index);
        EXPECT_NE(label, nullptr);
        const OV::GP::Rect r = label != nullptr ? label->getRect() : OV::GP::Rect{};
        return InRack(*panel, {(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    }
};

TEST_F(ScriptMidiDragPanelTest, APressedDragSourceLabelWritesItsExportAreaWhenMovedInside)
{
    const std::filesystem::path file = DataFolder() / ".._groove.mid";
    const std::filesystem::path outside = DataFolder().parent_path() / "groove.mid";
    EXPECT_EQ(engine->GetScriptMidiExportAreaName(0, 0), "../groove");
    EXPECT_EQ(engine->GetScriptMidiExportAreaName(0, 1), "") << "one area";

    Mouse(Centre(1), UIA::kButtonDown);
    MoveTo(Centre(1));
    Mouse(Centre(1), UIA::kButtonUp);
    EXPECT_FALSE(std::filesystem::exists(file)) << "a label that is no drag source";
    MoveTo(Centre(0));
    EXPECT_FALSE(std::filesystem::exists(file)) << "not pressed";

    Mouse(Centre(0), UIA::kButtonDown);
    MoveTo(Centre(0));
    Mouse(Centre(0), UIA::kButtonUp);
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_FALSE(std::filesystem::exists(outside));
    std::vector<TrackMidiMessage> messages;
    uint32_t ticksPerQuarter = 0;
    std::string error;
    ASSERT_TRUE(ReadStandardMidiFileTracks(file, 100, messages, ticksPerQuarter, error)) << error;
    ASSERT_GT(ticksPerQuarter, 0u) << "the reader's own grid";
    const struct {
        uint64_t tick;
        uint8_t status, data1, data2;
    } expected[] = {{480, 0x90, 60, 100}, {720, 0xB0, 1, 64}, {960, 0x80, 60, 100}};
    ASSERT_EQ(messages.size(), std::size(expected)) << "the note at 5000 is past the area";
    for (size_t i = 0; i < messages.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(messages[i].track, 0u) << "the conductor track takes no number";
        EXPECT_EQ(messages[i].tick * 960 / ticksPerQuarter, expected[i].tick) << "in 960ths of a quarter";
        EXPECT_EQ(messages[i].status, expected[i].status);
        EXPECT_EQ(messages[i].data1, expected[i].data1);
        EXPECT_EQ(messages[i].data2, expected[i].data2);
    }

    std::filesystem::remove(file);
    MoveTo(Centre(0));
    EXPECT_FALSE(std::filesystem::exists(file)) << "one drag for one press";
}

// The dragged file stays while the program runs, for the drop target to read,
// and goes with the exit's deletions.
TEST_F(ScriptMidiDragPanelTest, TheDraggedFileGoesAtExit)
{
    const std::filesystem::path file = DataFolder() / ".._groove.mid";
    Mouse(Centre(0), UIA::kButtonDown);
    MoveTo(Centre(0));
    Mouse(Centre(0), UIA::kButtonUp);
    ASSERT_TRUE(std::filesystem::exists(file));
    ASSERT_TRUE(std::filesystem::exists(BPath::GetAutoListPath().ToFileSystemPath()));

    ProcessDeferredDeletions(false);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_FALSE(std::filesystem::exists(BPath::GetAutoListPath().ToFileSystemPath()));
}


// An instrument whose resources hold the pictures its script names.
using testing_support::DialColour;
using testing_support::kDialFrames;
using testing_support::kDialSize;
using testing_support::kPlateFrames;
using testing_support::kPlateHeight;
using testing_support::kPlateWidth;

class ScriptPicturePanelTest : public ScriptPanelTest {
protected:
    const char* Script() const override { return testing_support::kPictureScript; }
    void SetUp() override
    {
        DynamicPictureRegistry::install(std::make_unique<DynamicPictureRegistry>());
        ScriptPanelTest::SetUp();
    }
    void TearDown() override
    {
        ScriptPanelTest::TearDown();
        DynamicPictureRegistry::install(nullptr);
    }
    void PrepareInstrument(BProgram& program) override
    {
        const std::filesystem::path instrument = environment.Root() / "Pictured";
        ASSERT_TRUE(testing_support::WriteScriptPictures(instrument / "Resources"));
        program.LocateInstrumentResources(BPath::FromFileSystemPath(instrument, true));
        ASSERT_FALSE(program.resourcesPath.IsEmpty());
    }
    template <typename Widget>
    Widget* Get(int32_t kind, int32_t index)
    {
        return dynamic_cast<Widget*>(panel->GetWidget(kind, index));
    }
    // The rack as drawn, and a pixel of the panel's own coordinates in it.
    const UIA::Picture& Shot()
    {
        canvas_.setSize(kRackWidth, kRackHeight, true);
        canvas_.clear(0xFF000000);
        rack->paint(canvas_, OV::GP::Region(OV::GP::Rect{0, 0, kRackWidth, kRackHeight}));
        return canvas_;
    }
    UIA::Picture canvas_;
    uint32_t PixelAt(const UIA::Picture& canvas, VUX::Form& form, UIA::Point at)
    {
        const UIA::Point p = InRack(form, at);
        return canvas.pixels()[size_t(p.y) * size_t(canvas.width()) + size_t(p.x)] | 0xFF000000u;
    }
    int32_t CountColour(const UIA::Picture& canvas, const OV::GP::Rect& rect, uint32_t colour)
    {
        int32_t count = 0;
        for (int32_t y = rect.top; y < rect.bottom; ++y)
            for (int32_t x = rect.left; x < rect.right; ++x)
                count += PixelAt(canvas, *panel, {x, y}) == colour ? 1 : 0;
        return count;
    }
    // The label's plate, behind its text.
    VUX::Control* Plate(int32_t index)
    {
        return panel->findControl(20000 + ScriptUIModule::WidgetId(ScriptUIModule::kLabel, index));
    }
    uint32_t PlateCorner(const UIA::Picture& canvas)
    {
        const OV::GP::Rect& rect = Plate(0)->getRect();
        return PixelAt(canvas, *panel, {rect.left + 1, rect.bottom - 2});
    }
    uint32_t DialCentre(const UIA::Picture& canvas)
    {
        VUX::SelectorControl& dial = *Get<ScriptSlider>(ScriptUIModule::kSlider, 0)->selector();
        const OV::GP::Rect& rect = dial.getRect();
        return PixelAt(canvas, *Get<ScriptSlider>(ScriptUIModule::kSlider, 0)->subForm(),
                       {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2});
    }
};

TEST_F(ScriptPicturePanelTest, TheScriptsPicturesAndFontsComeFromTheInstrumentsResources)
{
    // Exactly, then in any letter case, in the pictures folder only.
    const int32_t plate = panel->FindScriptPicture("Plate");
    EXPECT_GE(plate, DynamicPictureRegistry::kFirstId);
    for (const char* name : {"plate", "PLATE"})
        EXPECT_EQ(panel->FindScriptPicture(name), plate) << name;
    for (const char* name : {"", "Nowhere", "Escape", "../Escape", "./Plate", "..", "Plate.png"})
        EXPECT_EQ(panel->FindScriptPicture(name), -1) << name;

    // The plate's size is its frame's; it shows the frame the script set.
    // The text keeps the label's two cells, as the picture does not scroll.
    auto* label = Get<ScriptLabelControl>(ScriptUIModule::kLabel, 0);
    ASSERT_NE(label, nullptr);
    ASSERT_NE(Plate(0), nullptr);
    EXPECT_EQ(Plate(0)->getRect().width(), kPlateWidth);
    EXPECT_EQ(Plate(0)->getRect().height(), kPlateHeight);
    EXPECT_EQ(label->getRect().height(), 2 * ScriptUIGrid::kRowHeight - 3 - 2);
    EXPECT_TRUE(label->multiLine());
    EXPECT_FALSE(label->isVerticalShown());
    // Both names of the font find one picture and so share one font; a font
    // without its picture is the standard face.
    const uint32_t blocks = panel->ResolveFontType(6789);
    EXPECT_GE(blocks, uint32_t(DynamicFontPool::kFirstPooledId));
    EXPECT_EQ(panel->ResolveFontType(6790), blocks);
    EXPECT_EQ(panel->ResolveFontType(6791), 69u);
    EXPECT_EQ(label->getFontId(), blocks);
    auto* button = Get<ScriptButton>(ScriptUIModule::kButton, 0);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->getFontId(), blocks) << "the button's font for its state";
    auto* slider = Get<ScriptSlider>(ScriptUIModule::kSlider, 0);
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->GetPictureId(), panel->FindScriptPicture("Dial"));
    EXPECT_EQ(slider->getRect().width(), kDialSize);
    EXPECT_EQ(slider->getRect().height(), kDialSize);

    const UIA::Picture& canvas = Shot();
    EXPECT_EQ(PlateCorner(canvas), kPlateFrames[1]);
    // "ab" in the font's blocks: two glyphs of 5 x 9 on the plate.
    EXPECT_EQ(CountColour(canvas, label->getRect(), testing_support::kGlyphColour),
              2 * testing_support::kGlyphWidth * testing_support::kGlyphHeight);
    EXPECT_EQ(CountColour(canvas, button->getRect(), testing_support::kGlyphColour),
              2 * testing_support::kGlyphWidth * testing_support::kGlyphHeight);
    EXPECT_EQ(DialCentre(canvas), DialColour(0));
    // The label that named a picture outside shows none of it.
    auto* outside = Get<ScriptLabelControl>(ScriptUIModule::kLabel, 2);
    ASSERT_NE(outside, nullptr);
    EXPECT_EQ(CountColour(canvas, outside->getRect(), testing_support::kEscapeColour), 0);
    ASSERT_NO_FATAL_FAILURE(ExpectPicture("script-panel-pictures"));
}

// The dial's frames follow the pointer while it is dragged; let go at its
// end, the script hears 7 and turns the plate to its other frame.
TEST_F(ScriptPicturePanelTest, ADraggedPictureSliderShowsItsValueFrameAndTheScriptAnswers)
{
    auto* slider = Get<ScriptSlider>(ScriptUIModule::kSlider, 0);
    ASSERT_NE(slider, nullptr);
    ASSERT_NE(slider->selector(), nullptr);
    const OV::GP::Rect rect = slider->selector()->getRect();
    const int32_t middle = (rect.top + rect.bottom) / 2;
    Mouse(InRack(*slider->subForm(), {rect.left + 1, middle}), UIA::kButtonDown);
    MoveTo(InRack(*slider->subForm(), {rect.left + 16, middle}));
    const int32_t shown = int32_t(std::lround(slider->selector()->getValue() * (kDialFrames - 1)));
    EXPECT_GT(shown, 0);
    EXPECT_LT(shown, kDialFrames - 1);
    EXPECT_EQ(DialCentre(Shot()), DialColour(shown)) << "while dragged";
    ASSERT_NO_FATAL_FAILURE(ExpectPicture("script-panel-picture-slider-dragging"));

    MoveTo(InRack(*slider->subForm(), {rect.right + 30, middle}));
    Mouse(InRack(*slider->subForm(), {rect.right + 30, middle}), UIA::kButtonUp);
    EXPECT_EQ(engine->GetScriptControlProperty(0, 0, ScriptUIModule::kSlider, 0, 1).integer, 7);
    RunBlocks();
    manager->OnTimer(nullptr);
    EXPECT_EQ(Get<ScriptLabelControl>(ScriptUIModule::kLabel, 1)->getText(), "dial 7");
    const UIA::Picture& canvas = Shot();
    EXPECT_EQ(DialCentre(canvas), DialColour(kDialFrames - 1));
    EXPECT_EQ(PlateCorner(canvas), kPlateFrames[0]) << "the frame the callback set";
    ASSERT_NO_FATAL_FAILURE(ExpectPicture("script-panel-picture-slider-released"));
}

// A picture saved anew into the folder (written beside the old one, then
// moved over it, as editors save) shows at the panel's next update; until
// then the panel keeps the one it read.
TEST_F(ScriptPicturePanelTest, APictureSavedAgainIntoTheFolderShowsAtTheNextUpdate)
{
    const std::filesystem::path pictures = environment.Root() / "Pictured" / "Resources" / "pictures";
    const std::filesystem::file_time_type before = std::filesystem::last_write_time(pictures);
    constexpr uint32_t kNewFrame = 0xFF30A030;
    ASSERT_TRUE(testing_support::writePng((pictures / "Plate.new").string(),
                                          testing_support::FrameStrip(kPlateWidth, kPlateHeight, {0xFF101010, kNewFrame})));
    std::filesystem::rename(pictures / "Plate.new", pictures / "Plate.png");
    // A clock coarser than the test's steps may give the folder its old time.
    if (std::filesystem::last_write_time(pictures) == before)
        std::filesystem::last_write_time(pictures, before + std::chrono::seconds(1));
    EXPECT_EQ(PlateCorner(Shot()), kPlateFrames[1]);
    panel->RebuildScriptUI(false);
    EXPECT_EQ(PlateCorner(Shot()), kNewFrame);
}

// What the panel could not find goes to the authoring tool's debugging
// service (a peer serving it) as warnings of the panel's instrument.
TEST_F(ScriptPicturePanelTest, PicturesTheResourcesLackAreToldToTheAuthoringTool)
{
    rack_test::ToolLinkPeer tool;
    ov::scrivo::ScrivoDebuggingClient& client = *engine->GetDebuggingClient();
    ASSERT_TRUE(tool.Link(client, 5));
    ASSERT_TRUE(client.isConnected());

    // The script's font "Nowhere" and its label's "../Escape" are not in
    // the pictures folder; a picture put there without its text is used as
    // it is, and told.
    ASSERT_TRUE(testing_support::writePng((environment.Root() / "Pictured/Resources/pictures/Bare.png").string(),
                                          testing_support::FrameStrip(8, 8, {0xFF405060})));
    panel->RebuildScriptUI(true);
    EXPECT_GE(panel->FindScriptPicture("Bare"), DynamicPictureRegistry::kFirstId);
    const std::string source = std::string(engine->GetProgram(0)->name.c_str()) + " - " + engine->GetMultiName();
    const std::vector<rack_test::LoggedMessage> expected = {
        {source, 2, "Picture \"Nowhere\" could not be found in resource container!"},
        {source, 2, "Picture \"../Escape\" could not be found in resource container!"},
        {source, 2, "Properties file for picture \"Bare\" could not be found!"},
    };
    ASSERT_TRUE(testing_support::pumpUiUntil([&] {
        client.process();
        return tool.LogMessages().size() >= expected.size();
    }));
    EXPECT_EQ(tool.LogMessages(), expected);
    client.stopLink();
}

// A pad whose field is the plate at its second frame and whose second cursor
// is the dial: that cursor is the dial's size and travels the pad less it.
class ScriptPicturePadPanelTest : public ScriptPicturePanelTest {
protected:
    const char* Script() const override { return script_.c_str(); }
    const std::string script_ = "on init\n"
                                "declare ui_xy ?pad[4]\n"
                                "declare $id\n" +
                                testing_support::PlaceXYPad() +
                                "set_control_par_str($id, $CONTROL_PAR_PICTURE, \"Plate\")\n"
                                "set_control_par($id, $CONTROL_PAR_PICTURE_STATE, 1)\n"
                                "set_control_par_str_arr($id, $CONTROL_PAR_CURSOR_PICTURE, \"Dial\", 2)\n"
                                "set_ui_height_px(110)\n"
                                "end on\n";
};

TEST_F(ScriptPicturePadPanelTest, ThePadShowsTheScriptsPicturesAndMovesTheCursorItsSize)
{
    auto* pad = Get<ScriptXYPad>(ScriptUIModule::kXYPad, 0);
    ASSERT_NE(pad, nullptr);
    const OV::GP::Rect rect = pad->getRect();
    ASSERT_EQ(rect, (OV::GP::Rect{306, 4, 427, 105}));
    // The dial sits in the bottom left corner, the plain cursor over it.
    const OV::GP::Rect dial{rect.left, rect.bottom - kDialSize, rect.left + kDialSize, rect.bottom};
    const UIA::Picture& canvas = Shot();
    EXPECT_EQ(PixelAt(canvas, *panel, {rect.left + 100, rect.top + 10}), kPlateFrames[1]);
    EXPECT_EQ(PixelAt(canvas, *panel, {dial.left + 30, dial.top + 5}), DialColour(0));
    EXPECT_EQ(CountColour(canvas, {rect.left + 40, rect.top + 40, rect.right, rect.bottom}, ScriptXYPad::kFieldColour), 0)
        << "the picture in place of the drawn field";

    // From the dial's centre a fifth of its travel of 85 by 65 pixels.
    pad->SetMouseMode(ScriptXYPad::kDragSelected);
    pad->SelectCursor(2);
    Mouse(InRack(*panel, {dial.left + 18, dial.top + 18}), UIA::kButtonDown);
    MoveTo(InRack(*panel, {dial.left + 18 + 17, dial.top + 18 - 13}));
    Mouse(InRack(*panel, {dial.left + 18 + 17, dial.top + 18 - 13}), UIA::kButtonUp);
    EXPECT_DOUBLE_EQ(engine->GetScriptControlProperty(0, 0, ScriptUIModule::kXYPad, 0, 1, 2).real, 0.2);
    EXPECT_DOUBLE_EQ(engine->GetScriptControlProperty(0, 0, ScriptUIModule::kXYPad, 0, 1, 3).real, 0.2);
    EXPECT_EQ(PixelAt(Shot(), *panel, {dial.left + 17 + 30, dial.top - 13 + 5}), DialColour(0));
    ExpectPicture("script-panel-xy-pictures");
}

// An instrument without resources of its own takes the pictures of the
// user's pictures folder, by their exact names only.
class ScriptUserPicturePanelTest : public ScriptPicturePanelTest {
protected:
    void PrepareInstrument(BProgram& program) override
    {
        ASSERT_TRUE(testing_support::WriteScriptPictures(GetDocumentsFolder().ToFileSystemPath()));
        ASSERT_TRUE(program.resourcesPath.IsEmpty());
    }
};

TEST_F(ScriptUserPicturePanelTest, WithoutResourcesTheUsersPicturesServe)
{
    EXPECT_GE(panel->FindScriptPicture("Plate"), DynamicPictureRegistry::kFirstId);
    EXPECT_GE(panel->ResolveFontType(6789), uint32_t(DynamicFontPool::kFirstPooledId));
    for (const char* name : {"", "Nowhere", "../Escape", "..", "plate"})
        EXPECT_EQ(panel->FindScriptPicture(name), -1) << name;
    // The script's "plate" is not there: the label keeps its two cells.
    auto* label = Get<ScriptLabelControl>(ScriptUIModule::kLabel, 0);
    ASSERT_NE(label, nullptr);
    ASSERT_NE(Plate(0), nullptr);
    EXPECT_EQ(Plate(0)->getRect().width(), 2 * ScriptUIGrid::kColumnWidth - 5);
    EXPECT_EQ(CountColour(Shot(), Plate(0)->getRect(), kPlateFrames[1]), 0);
}

// Value edits and tables show the picture the script names behind them, 3
// pixels around, in the frame it sets; the hide flag for backgrounds keeps
// it away.
constexpr const char* kBackgroundScript = "on init\n"
                                          "declare ui_value_edit $depth (0, 10, 1)\n"
                                          "declare ui_table %steps[4] (2, 2, 100)\n"
                                          "declare ui_value_edit $bare (0, 10, 1)\n"
                                          "set_control_par_str(get_ui_id($depth), $CONTROL_PAR_PICTURE, \"Plate\")\n"
                                          "set_control_par_str(get_ui_id(%steps), $CONTROL_PAR_PICTURE, \"plate\")\n"
                                          "set_control_par(get_ui_id(%steps), $CONTROL_PAR_PICTURE_STATE, 1)\n"
                                          "set_control_par_str(get_ui_id($bare), $CONTROL_PAR_PICTURE, \"Plate\")\n"
                                          "set_control_par(get_ui_id($bare), $CONTROL_PAR_HIDE, $HIDE_PART_BG)\n"
                                          "end on\n";

class ScriptBackgroundPanelTest : public ScriptPicturePanelTest {
protected:
    const char* Script() const override { return kBackgroundScript; }
    VUX::Control* Background(int32_t kind, int32_t index)
    {
        return panel->findControl(20000 + ScriptUIModule::WidgetId(kind, index));
    }
};

TEST_F(ScriptBackgroundPanelTest, ValueEditsAndTablesShowTheirPicturesBehindThem)
{
    const UIA::Picture& canvas = Shot();
    const struct {
        int32_t kind;
        int32_t index;
        bool shown;
        uint32_t colour;
    } cases[] = {
        {ScriptUIModule::kValueEdit, 0, true, kPlateFrames[0]},
        {ScriptUIModule::kTable, 0, true, kPlateFrames[1]},
        {ScriptUIModule::kValueEdit, 1, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << "/" << c.index);
        const VUX::Control* widget = panel->GetWidget(c.kind, c.index);
        const VUX::Control* background = Background(c.kind, c.index);
        ASSERT_NE(widget, nullptr);
        ASSERT_NE(background, nullptr);
        EXPECT_EQ(background->isVisible(), c.shown);
        const OV::GP::Rect& rect = widget->getRect();
        const uint32_t corner = PixelAt(canvas, *panel, {rect.left - 2, rect.top - 2});
        if (c.shown) {
            EXPECT_EQ(background->getRect(), (OV::GP::Rect{rect.left - 3, rect.top - 3, rect.right + 3, rect.bottom + 3}));
            EXPECT_EQ(corner, c.colour);
        } else {
            EXPECT_NE(corner, kPlateFrames[0]);
        }
    }
    ASSERT_NO_FATAL_FAILURE(ExpectPicture("script-panel-backgrounds"));
}

// Labels, each with its text in its band of the label's area and the plate
// behind the whole area; value edits and tables on their wells.
class ScriptLabelPanelTest : public ScriptPanelTest {
protected:
    const char* Script() const override { return testing_support::kLabelScript; }
    VUX::LabelControl* Background(int32_t kind, int32_t index)
    {
        return dynamic_cast<VUX::LabelControl*>(panel->findControl(20000 + ScriptUIModule::WidgetId(kind, index)));
    }
};

TEST_F(ScriptLabelPanelTest, EachLabelsTextTakesItsBandAndThePlateTheWholeArea)
{
    constexpr int32_t kLines = 1;
    constexpr int32_t kScrolls = 2;
    const struct {
        const char* what;
        int32_t index;
        // The text's edges from the plate's left, top, right and bottom.
        OV::GP::Rect inset;
        int32_t alignment;
        int32_t look;
        bool plateShown;
        uint32_t picture;
    } cases[] = {
        {"plain", 0, {7, 0, 5, -2}, 0, 0, true, ScriptUIModule::kDefaultLabelPicture},
        {"two cells high", 1, {4, 3, -4, -3}, 0, kLines | kScrolls, true, ScriptUIModule::kDefaultBackgroundPicture},
        {"text at 30 of 40: the bottom 15", 2, {7, 25, 5, -2}, 0, 0, true, ScriptUIModule::kDefaultLabelPicture},
        {"text at 10 of 40: the 30 below it", 3, {7, 10, 5, -2}, 0, 0, true, ScriptUIModule::kDefaultLabelPicture},
        {"right", 4, {7, 0, -5, -2}, 2, 0, true, ScriptUIModule::kDefaultLabelPicture},
        {"centre", 5, {7, 0, -5, -2}, 1, 0, true, ScriptUIModule::kDefaultLabelPicture},
        {"background hidden", 6, {7, 0, 5, -2}, 0, 0, false, ScriptUIModule::kDefaultLabelPicture},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto* label = dynamic_cast<ScriptLabelControl*>(panel->GetWidget(ScriptUIModule::kLabel, c.index));
        const VUX::LabelControl* plate = Background(ScriptUIModule::kLabel, c.index);
        ASSERT_NE(label, nullptr);
        ASSERT_NE(plate, nullptr);
        EXPECT_TRUE(label->isVisible());
        EXPECT_EQ(plate->isVisible(), c.plateShown);
        const OV::GP::Rect& area = plate->getRect();
        EXPECT_EQ(label->getRect(), (OV::GP::Rect{area.left + c.inset.left, area.top + c.inset.top,
                                                  area.right + c.inset.right, area.bottom + c.inset.bottom}));
        EXPECT_EQ(label->getTextItem().horizontalAlignment(), c.alignment);
        EXPECT_EQ(label->multiLine(), (c.look & kLines) != 0);
        EXPECT_EQ(label->isVerticalShown(), (c.look & kScrolls) != 0);
        EXPECT_EQ(plate->getPictureId(), c.picture);
    }
    // By pixels, from the pixel origin: 40 high, 100 wide.
    EXPECT_EQ(Background(ScriptUIModule::kLabel, 2)->getRect(), (OV::GP::Rect{306, 64, 406, 104}));
    EXPECT_EQ(Background(ScriptUIModule::kLabel, 1)->getRect().height(), 2 * ScriptUIGrid::kRowHeight - 3);
    // Five lines do not fit two cells: the pane scrolls, from the top.
    auto* tall = dynamic_cast<ScriptLabelControl*>(panel->GetWidget(ScriptUIModule::kLabel, 1));
    EXPECT_EQ(tall->getScrollOffset().y, 0);
    EXPECT_EQ(tall->getText(), "one\ntwo\nthree\nfour\nfive");
    for (const int32_t kind : {ScriptUIModule::kValueEdit, ScriptUIModule::kTable}) {
        SCOPED_TRACE(kind);
        const VUX::LabelControl* well = Background(kind, 0);
        ASSERT_NE(well, nullptr);
        EXPECT_TRUE(well->isVisible());
        EXPECT_EQ(well->getPictureId(), uint32_t(ScriptUIModule::kDefaultBackgroundPicture));
        const OV::GP::Rect& rect = panel->GetWidget(kind, 0)->getRect();
        EXPECT_EQ(well->getRect(), (OV::GP::Rect{rect.left - 3, rect.top - 3, rect.right + 3, rect.bottom + 3}));
        EXPECT_NE(well->getPicture(), nullptr) << "the picture is in the program's set";
    }
    ASSERT_NO_FATAL_FAILURE(ExpectPicture("script-panel-labels"));

    // A click on the bar below its thumb shows the later lines.
    const OV::GP::Rect& track = tall->part(VUX::DETAIL::ScrollablePane::kVerticalTrack).rect;
    const UIA::Point below = InRack(*panel, {(track.left + track.right) / 2, track.bottom - 2});
    Mouse(below, UIA::kButtonDown);
    Mouse(below, UIA::kButtonUp);
    EXPECT_LT(tall->getScrollOffset().y, 0);
    ASSERT_NO_FATAL_FAILURE(ExpectPicture("script-panel-labels-scrolled"));
}

} // namespace
} // namespace script_panel_test
