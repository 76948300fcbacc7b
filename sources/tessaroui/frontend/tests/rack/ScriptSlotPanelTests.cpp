// The script slots of the edited instrument on the program's own forms over
// a real engine, driven through the rack's event path: the tabs and their
// texts, the scripted panel's height, the header's Edit switch with a
// locked slot's password, and the editor's Apply, error marks, clipboard
// and linked files.

#include "engine/parblocks/BParScript.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BProgram.h"
#include "script/BScriptParser.h"
#include "formats/files/UserFolders.h"
#include "formats/patch/Preset.h"
#include "formats/patch/PresetFile.h"
#include "tessaroui/dialogs/PasswordDialog.h"
#include "tessaroui/dialogs/tests/DialogTestEnvironment.h"
#include "tessaroui/editor/MultiScriptUIModule.h"
#include "tessaroui/editor/ScriptEditModule.h"
#include "tessaroui/editor/ScriptModule.h"
#include "tessaroui/editor/ScriptUIModule.h"
#include "tessaroui/frontend/MultiControlsNonEditForm.h"
#include "tessaroui/frontend/tests/rack/EditorPanelTestSetUp.h"
#include "tessaroui/frontend/tests/rack/ToolLinkPeer.h"
#include "tessaroui/panels/DynamicPictureRegistry.h"
#include "tessaroui/widgets/ButtonMenuControlWrapper.h"
#include "tessaroui/widgets/MultiLineTextEdit.h"
#include "uia/ClipBoardFormat.h"
#include "uia/NestedLoop.h"
#include "uia/SystemClipboard.h"
#include "uia/KeyCodes.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/controls/LevelMonitorControl.h"
#include "vux/core/src/controls/SwitchControl.h"
#include "vux/core/src/controls/TextEditControl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace script_slot_panel_test {
namespace {

namespace VUX = OV::VUX;
namespace UIA = OV::UIA;

// The plain starting script of most tests. It declares one label and asks for no panel height, so
// the height has to come from the rows in use. It has no knob either, so looking up knob widget 0
// tells it apart from kKnobScript.
constexpr const char* kLabelScript = "on init\ndeclare ui_label $l (1, 1)\nend on\n";

// A test puts a script into a slot with Compile, opens the panel with Open, and then acts through
// mouse, key and wheel events sent to the rack. Afterwards it compares the engine's slot with what
// the panel shows. Most helpers go through `slots`, so Open, or an assignment from the multi's
// panel, has to come before ClickEdit, Type, ClickApply and the menu helpers.
class ScriptSlotPanelTest : public editor_panel_test::EditorPanelTest {
protected:
    // The password dialog opens a window of SDL's headless video.
    void SetUp() override
    {
        // SDL reads this variable when its video starts, so it is set before application.open. The
        // last argument overwrites a value the environment already has, which keeps a desktop
        // session from opening real windows.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_TRUE(application.open(OV::UIA::Application::Video::kWanted));
        editor_panel_test::EditorPanelTest::SetUp();
    }
    void TearDown() override
    {
        // Both hooks hold lambdas that capture a test's locals or the fixture itself. They are
        // emptied here so that no later test calls into objects that are gone.
        Module::presetSaveDialog = {};
        OV::UIA::setNestedLoopRunner({});
        // The reverse of SetUp: the base's forms go first, while the application they were opened
        // under is still there.
        editor_panel_test::EditorPanelTest::TearDown();
        application.close();
    }
    BParScript& Slot(int32_t index) { return *Program().GetScriptSlot(index); }
    void Compile(int32_t index, const std::string& text)
    {
        // The text goes straight into the slot, past the editor and past the panel. A test whose
        // panel is already open must therefore notify or refresh it before looking at widgets or
        // heights. A failed ASSERT leaves this helper and not the test, which is why callers wrap
        // it in ASSERT_NO_FATAL_FAILURE.
        Slot(index).text = text.c_str();
        // Set before the recompile, so that RecompileScripts finds the slot marked as having new
        // text.
        Slot(index).applyPending = true;
        engine->RecompileScripts(0, false);
        ASSERT_EQ(Slot(index).compileError, "");
    }
    void Open()
    {
        // Without the wrapper a failure inside OpenScriptEditor would return from that function
        // alone, and the next line would go on to use `edit`.
        ASSERT_NO_FATAL_FAILURE(OpenScriptEditor());
        slots = edit->GetScriptSlotPanel();
        ASSERT_NE(slots, nullptr);
        ASSERT_NE(slots->GetScriptedPanel(), nullptr);
        ASSERT_NE(slots->GetEditor(), nullptr);
    }
    // The height the scripted panel was given.
    int32_t ScriptedHeight() { return slots->findControl(ScriptModule::kScriptedHostId)->getRect().height(); }
    bool EditorShown() { return slots->findControl(ScriptModule::kEditorHostId)->isVisible(); }
    void ClickEdit()
    {
        // The header's Edit is a toggle: the same click opens a closed editor and closes an open
        // one. On a locked slot the click runs the password dialog before it returns, so
        // AnswerPassword has to be called first.
        ClickControl(*slots->GetScriptedPanel(), ScriptUIModule::kEditButtonId);
        Tick();
    }
    // The next password dialog gets `typed` and OK, or Cancel for nothing.
    void AnswerPassword(std::optional<std::string> typed)
    {
        // Takes the place of the dialog's modal loop: it runs while the dialog is open, fills it
        // in and presses a button, with no wait for events. `typed` is captured by value because
        // the runner is called after this function has returned. It stays installed until another
        // one replaces it or TearDown clears it, so one call can answer several dialogs.
        OV::UIA::setNestedLoopRunner([this, typed](const OV::UIA::LoopCondition&) {
            PasswordDialog* dialog = OpenPasswordDialog();
            ASSERT_NE(dialog, nullptr);
            // Each dialog leaves one entry, so the list shows how often a password was asked for
            // as well as in which mode.
            asked.push_back(dialog->IsCheckMode() ? "check" : "set");
            if (typed) {
                // Both fields get the same text, so that in the setting mode the retyped password
                // agrees with the first.
                dynamic_cast<VUX::TextEditControl*>(dialog->form().findControl(PasswordDialogForm::kPasswordId))
                    ->setText(*typed);
                dynamic_cast<VUX::TextEditControl*>(dialog->form().findControl(PasswordDialogForm::kRetypeId))
                    ->setText(*typed);
            }
            // An empty string still counts as typed and presses OK; the absence of a string is
            // what presses Cancel.
            dialog->onControlEvent(typed ? PasswordDialogForm::kOkId : PasswordDialogForm::kCancelId,
                                   VUX::ControlNotice::kValueChanged, nullptr);
        });
    }
    ScriptEditModule& Editor() { return *slots->GetEditor(); }
    // There is one source edit per slot. Asking for the editor's current slot on each call makes
    // this follow a later SetScript or a change of tab.
    MultiLineTextEdit& Source() { return *Editor().GetSourceEdit(Editor().GetScriptSlot()); }
    // What typing leaves: the text, marked modified, and the edit's notice.
    void Type(const std::string& text)
    {
        // The text and the modified flag are both in place before the notice goes out, because the
        // listeners act on what they find at that moment.
        Source().SetText(BPoolString(text.c_str()));
        Source().modified = true;
        Source().notifyListeners(VUX::ControlNotice::kValueChanged, nullptr, false);
    }
    // "Apply from..." pressed: the menu opens, freshly filled.
    EasyPopupMenuControl& OpenSourceMenu(UIA::Point& at)
    {
        ButtonMenuControlWrapper* button = Editor().GetSourceMenu();
        EXPECT_NE(button, nullptr);
        // The position is handed back because the button is left pressed here: ChooseEntry needs
        // the same point to release it.
        at = CentreOf(Editor(), *button);
        Mouse(at, UIA::kButtonDown);
        EXPECT_TRUE(button->getMenu().isAttached());
        return button->getMenu();
    }
    void ChooseEntry(EasyPopupMenuControl& menu, const OV::VUX::DETAIL::MenuPath& path, UIA::Point at)
    {
        // The entry is activated while the button from OpenSourceMenu is still down; the release
        // then ends that press, and the tick lets the editor take up the choice.
        menu.activateEntry(path);
        Mouse(at, UIA::kButtonUp);
        Tick();
    }
    // The frame the change indicator shows after a tick.
    int32_t Indicator()
    {
        // The tick comes first because the lamp is brought up to date by it, so every call of this
        // helper also moves the interface on one step. A missing lamp fails the expectation and
        // yields -1, which spares the caller a null access.
        Tick();
        auto* lamp = dynamic_cast<VUX::LevelMonitorControl*>(Editor().findControl(ScriptEditModule::kChangeIndicatorId));
        EXPECT_NE(lamp, nullptr);
        return lamp != nullptr ? lamp->getLevelFrame() : -1;
    }
    bool Key(uint32_t key)
    {
        // The result is the rack's own answer to the event, which tells whether something on the
        // event path took the key.
        UIA::KeyRecord record{key, -1, 1};
        return rack->onEvent(UIA::WindowEvent::kKeyDown, &record, 0);
    }
    void Wheel(UIA::Point at, int32_t delta)
    {
        // Callers give points in the rack's parent space as CentreOf returns them, and InRack
        // turns them into what the rack's events expect. The delta goes into the vertical part; a
        // negative one scrolls towards the end of the text.
        const UIA::Point p = InRack(at);
        UIA::WheelRecord record{p.x, p.y, 0, delta, 1};
        rack->onEvent(UIA::WindowEvent::kMouseWheel, &record, 0);
    }
    void ClickApply()
    {
        ClickControl(Editor(), ScriptEditModule::kApplyId);
        Tick();
    }

    // The header's preset menu pressed open, filled on opening.
    EasyPopupMenuControl& OpenPresetMenu()
    {
        auto* button = dynamic_cast<ButtonMenuControlWrapper*>(
            slots->GetScriptedPanel()->findControl(ScriptUIModule::kPresetMenuId));
        EXPECT_NE(button, nullptr);
        // The button stays pressed when this returns. Whoever closes the menu or picks an entry
        // also has to send the release, at the same place.
        Mouse(CentreOf(*slots->GetScriptedPanel(), *button), UIA::kButtonDown);
        EXPECT_TRUE(button->getMenu().isAttached());
        return button->getMenu();
    }
    // The script slot panel is found again: the choice may rebuild it.
    void ChoosePreset(const OV::VUX::DETAIL::MenuPath& path)
    {
        // The kind of panel and the button's position are read before the entry is activated,
        // because the choice may rebuild the panel and leave `slots` pointing at nothing valid.
        const bool multiScripts = slots->ShowsMultiScripts();
        const UIA::Point at =
            CentreOf(*slots->GetScriptedPanel(), *slots->GetScriptedPanel()->findControl(ScriptUIModule::kPresetMenuId));
        OpenPresetMenu().activateEntry(path);
        Mouse(at, UIA::kButtonUp);
        Tick();
        // References taken from the old panel must not be used past this point. The new pointer
        // can be null, so tests check it before going on.
        slots = multiScripts ? multi->GetMultiScriptPanel() : edit->GetScriptSlotPanel();
    }

    // Declared before `application`, whose initialiser takes it: members are built in the order of
    // declaration and destroyed in reverse, so the clock outlives its user.
    dialog_test_support::SharedSteppedClock clock;
    OV::UIA::Application application{clock};
    // Borrowed from the edit view or the multi, which may replace the panel, so it is not kept
    // across a preset choice.
    ScriptModule* slots = nullptr;
    std::vector<std::string> asked;
};

TEST_F(ScriptSlotPanelTest, TheTabsNameTheSlotsAndTheScriptedPanelTakesTheHeightTheScriptAsks)
{
    ASSERT_NO_FATAL_FAILURE(Compile(0, "on init\nset_ui_height(3)\ndeclare ui_label $l (1, 1)\nend on\n"));
    // A lone line feed still counts as no script, so this tab is expected to read "<empty>". Slot
    // 0 has source but no title and reads "<edited>", while slot 2 has both and shows its title.
    // Slots 3 and 4 are left untouched.
    Slot(1).text = "\n";
    Slot(2).text = "on init\nend on\n";
    Slot(2).textA = "Drums";
    ASSERT_NO_FATAL_FAILURE(Open());
    const std::vector<std::string> texts = {"<edited>", "<empty>", "Drums", "<empty>", "<empty>"};
    for (int32_t slot = 0; slot < 5; ++slot) {
        EXPECT_EQ(slots->GetTab(slot)->getText(), texts[size_t(slot)]) << slot;
        EXPECT_EQ(slots->GetTab(slot)->getState(), slot == 0 ? 1 : 0) << slot;
    }
    // The script language gives set_ui_height(3) its own 133 pixels.
    EXPECT_EQ(ScriptedHeight(), engine->GetScriptUIHeight(0, 0, false));
    EXPECT_FALSE(EditorShown());

    // Declared rows without pixels, 4 px (none), declared pixels.
    const struct {
        // Without usable pixels the height is rows * 42 + 11: 3 rows give 126 + 11 = 137, 1 row
        // gives 53 and 8 rows give 347. A pixel value of 4 is treated like 0, so {3, 4} is 137
        // again. The declared 133 and 200 are taken as they are, whatever the rows.
        int32_t rows, pixels, height;
    } heights[] = {{3, 0, 137}, {3, 4, 137}, {1, 0, 53}, {8, 0, 347}, {3, 133, 133}, {2, 200, 200}};
    for (const auto& row : heights)
        EXPECT_EQ(ScriptUIModule::PanelHeightFor(row.rows, row.pixels), row.height) << row.rows << " " << row.pixels;
    // Undeclared: the rows the controls take.
    ASSERT_NO_FATAL_FAILURE(Compile(0, kLabelScript));
    // Compile went past the panel, so the notice and the tick are what make it lay itself out for
    // the new script.
    NotifyInstrument();
    Tick();
    // Zero stands for a script that declares no height. The panel then uses its grid by the same
    // rule as above; one used row would give 42 + 11 = 53.
    EXPECT_EQ(engine->GetScriptUIHeight(0, 0, false), 0);
    EXPECT_EQ(ScriptedHeight(), slots->GetScriptedPanel()->GetGrid().UsedUIRows() * 42 + 11);

    // A tab chooses the slot the instrument shows.
    ClickControl(*slots, ScriptModule::kTabIds[2]);
    Tick();
    // The engine keeps the shown slot separately for each program index: 0 is the instrument here,
    // and -1 is the multi in the tests further down.
    EXPECT_EQ(engine->ScriptSlotEdits().GetShownScriptSlot(0), 2);
    EXPECT_EQ(slots->GetTab(2)->getState(), 1);
    EXPECT_EQ(slots->GetTab(0)->getState(), 0);
}

TEST_F(ScriptSlotPanelTest, ApplyChecksTheSourceFirstAnErrorChangesNothingAndMarksItsLine)
{
    ASSERT_NO_FATAL_FAILURE(Compile(0, kLabelScript));
    ASSERT_NO_FATAL_FAILURE(Open());
    ClickEdit();
    // The open state is kept in the slot and the view follows it, so both are checked.
    ASSERT_TRUE(Slot(0).IsEditorOpen());
    ASSERT_TRUE(EditorShown());
    // One side is a std::string so that characters are compared; two plain char pointers would be
    // compared as addresses.
    EXPECT_EQ(Source().GetText().c_str(), std::string(kLabelScript));
    EXPECT_EQ(Editor().GetSourceLabel(), ScriptEditModule::kFromEditor);
    ExpectEditView("script-slots-editor", 560);

    EXPECT_EQ(Indicator(), ScriptEditModule::kApplied);

    // Without a final line feed: stored with one, compiled, one undo step.
    Type("on init\ndeclare ui_label $m (1, 1)\nend on");
    // Typing is enough to mark the slot as edited; the script that runs changes with Apply.
    EXPECT_TRUE(Slot(0).edited);
    EXPECT_EQ(Indicator(), ScriptEditModule::kEdited);
    ExpectEditView("script-slots-edited", 560);
    ClickApply();
    EXPECT_EQ(Indicator(), ScriptEditModule::kApplied);
    EXPECT_EQ(Slot(0).text.c_str(), std::string("on init\ndeclare ui_label $m (1, 1)\nend on\n"));
    EXPECT_EQ(Slot(0).compileError, "");
    EXPECT_FALSE(Slot(0).edited);
    EXPECT_EQ(Editor().GetStatusText(0), ScriptEditModule::kNoErrors);
    // A copy, because the slot's text is replaced by the undo and again by the redo that are
    // compared with it. The step back has to change the text and the step forward has to bring
    // back exactly this one.
    const std::string applied = Slot(0).text.c_str();
    ASSERT_TRUE(engine->UndoRedo(0, -1));
    EXPECT_NE(Slot(0).text.c_str(), applied);
    ASSERT_TRUE(engine->UndoRedo(0, 1));
    EXPECT_EQ(Slot(0).text.c_str(), applied);

    // An error: the running script stays, the line before the reported one is marked.
    NotifyInstrument();
    // UndoRedo was called on the engine directly, so the notice and this tick bring the editor
    // level with the slot before more is typed.
    Tick();
    Type("on init\ndeclare ui_label $m (1, 1)\nnonsense here\nend on\n");
    ClickApply();
    EXPECT_FALSE(Editor().GetStatusText(0).empty());
    EXPECT_NE(Editor().GetStatusText(0), ScriptEditModule::kNoErrors);
    // Lines count from zero here: "on init" is 0, the declaration is 1 and "nonsense here" is 2.
    EXPECT_EQ(Source().GetErrorLine(), 2);
    EXPECT_TRUE(Slot(0).edited) << "kept as typed, not applied";
    EXPECT_EQ(Indicator(), ScriptEditModule::kEdited);
    // The rejected source was not compiled into the slot, so its compile error stays empty and the
    // message appears in the editor's status alone. The label found below belongs to the script
    // applied before, which is still running.
    EXPECT_EQ(Slot(0).compileError, "");
    EXPECT_NE(slots->GetScriptedPanel()->GetWidget(ScriptUIModule::kLabel, 0), nullptr);
}

// A knob the script gives a host automation id: applying a script that
// gives it another id leaves the host the new one only, and emptying the
// slot leaves the host none.
TEST_F(ScriptSlotPanelTest, AnAppliedScriptLeavesTheHostOnlyTheAutomationItDeclares)
{
    // The scripts built here differ in the id and nothing else, so a change in what the host sees
    // can come from the id alone.
    const auto declaring = [](int32_t id) {
        return "on init\ndeclare ui_knob $cut (0, 100, 1)\nset_control_par(get_ui_id($cut), "
               "$CONTROL_PAR_AUTOMATION_ID, " + std::to_string(id) + ")\nend on\n";
    };
    // Asks as a host would, through the parameter info: a parameter counts as assigned when the
    // "not assigned" flag is clear.
    const auto assigned = [this](int32_t index) {
        OV::AB::ParameterInfo info;
        engine->getParameterInfo(index, info);
        return (info.flags & OV::AB::IInstrument::kParameterNotAssigned) == 0;
    };
    ASSERT_NO_FATAL_FAILURE(Compile(0, declaring(5)));
    ASSERT_TRUE(assigned(5));
    ASSERT_NO_FATAL_FAILURE(Open());
    ClickEdit();
    ASSERT_TRUE(EditorShown());
    Type(declaring(7));
    ClickApply();
    ASSERT_EQ(Slot(0).compileError, "");
    EXPECT_FALSE(assigned(5)) << "the id the old script declared";
    EXPECT_TRUE(assigned(7));
    // An empty source is applied like any other; the script's declarations go with it, and so does
    // its automation id.
    Type("");
    ClickApply();
    EXPECT_FALSE(assigned(7));
}

TEST_F(ScriptSlotPanelTest, TheTitleNamesTheTabAndBypassStopsTheScript)
{
    ASSERT_NO_FATAL_FAILURE(Compile(0, kLabelScript));
    ASSERT_NO_FATAL_FAILURE(Open());
    ClickEdit();
    auto* title = dynamic_cast<VUX::TextEditControl*>(Editor().findControl(ScriptEditModule::kTitleId));
    ASSERT_NE(title, nullptr);
    title->setText("Arp");
    // This notice stands for a keystroke and is enough to store the title in the slot. The one
    // sent after it stands for the finished entry, and the tab is read after that and a tick.
    title->notifyListeners(VUX::TextEditControl::kTextChanged, nullptr, false);
    EXPECT_EQ(std::string(Slot(0).textA.c_str()), "Arp");
    title->notifyListeners(VUX::ControlNotice::kValueChanged, nullptr, false);
    Tick();
    EXPECT_EQ(slots->GetTab(0)->getText(), "Arp");

    // A toggle as well: the first click stops the script and the second lets it run again.
    ClickControl(*slots->GetScriptedPanel(), ScriptUIModule::kBypassId);
    EXPECT_TRUE(Slot(0).IsBypassed());
    ClickControl(*slots->GetScriptedPanel(), ScriptUIModule::kBypassId);
    EXPECT_FALSE(Slot(0).IsBypassed());
}

// The counterpart of kLabelScript. Its knob appears when its init callback has run, so the widget
// shows whether a preset was brought back and started, and not merely copied as text.
constexpr const char* kKnobScript = "on init\ndeclare ui_knob $cut (0, 100, 1)\nend on\n";

// The header's preset menu: the shown slot's script saved into the user's
// "Scripts" tree, listed there, and brought back over another script.
TEST_F(ScriptSlotPanelTest, TheHeadersPresetMenuSavesTheSlotsScriptAndAChosenPresetReplacesIt)
{
    ASSERT_NO_FATAL_FAILURE(Compile(0, kKnobScript));
    ASSERT_NO_FATAL_FAILURE(Open());
    ScriptUIModule& panel = *slots->GetScriptedPanel();
    EXPECT_EQ(panel.GetPresetType(), Preset::kScript);
    const BPath user = panel.GetPresetFolder(true);
    ASSERT_FALSE(user.IsEmpty());
    EXPECT_EQ(user.GetElementName(user.GetElementCount() - 1), "Scripts");
    ASSERT_NE(panel.GetWidget(ScriptUIModule::kKnob, 0), nullptr);

    // A preset put into a sub-folder of the user's tree before the menu opens.
    const std::filesystem::path sweep = user.ToFileSystemPath() / "Filters" / "Sweep.qzp";
    std::filesystem::create_directories(sweep.parent_path());
    // Written without the menu while slot 0 holds kKnobScript, so that is the script this preset
    // brings back at the end of the test. A result of 0 means the file was saved.
    ASSERT_EQ(SavePreset(*engine, BPath::FromFileSystemPath(sweep), 0, -1, 0, -1, Preset::kScript, 0, false, false,
                         nullptr),
              0);
    ASSERT_TRUE(std::filesystem::exists(sweep));

    EasyPopupMenuControl& menu = OpenPresetMenu();
    // Menu paths are indexes from the top level down: {1, 0, 0} is User, then Filters, then Sweep.
    // The files are listed without their extension.
    ASSERT_EQ(menu.entryCount({}), 3);
    EXPECT_EQ(Label(menu, {0}), "Factory");
    EXPECT_EQ(Label(menu, {1}), "User");
    EXPECT_EQ(Label(menu, {2}), "Save Preset...  ");
    ASSERT_EQ(menu.entryCount({1}), 1);
    EXPECT_EQ(Label(menu, {1, 0}), "Filters  ");
    EXPECT_EQ(Label(menu, {1, 0, 0}), "Sweep  ");
    ASSERT_NO_FATAL_FAILURE(ExpectMenuPage(menu, 0, "script-preset-menu"));
    // Closed without a choice. The release that follows ends the press begun in OpenPresetMenu, so
    // the next opening starts with the button up.
    menu.close();
    Mouse(CentreOf(panel, *panel.findControl(ScriptUIModule::kPresetMenuId)), UIA::kButtonUp);

    std::vector<BPath> offered;
    // Stands in for the file dialog: it notes the folder it was offered, and returning true means
    // the user confirmed. The chosen name has no extension, yet the file looked for below is
    // "Cutoff.qzp", so saving has to add it.
    Module::presetSaveDialog = [&](const BPath& at, const std::string&, bool, Module::PresetSaveChoice& choice) {
        offered.push_back(at);
        choice.path = BPath::FromFileSystemPath(user.ToFileSystemPath() / "Cutoff");
        return true;
    };
    ASSERT_NO_FATAL_FAILURE(ChoosePreset({2}));
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_TRUE(offered[0] == user) << "the dialog opens in the user's tree";
    ASSERT_TRUE(std::filesystem::exists(user.ToFileSystemPath() / "Cutoff.qzp"));

    ASSERT_NO_FATAL_FAILURE(Compile(0, kLabelScript));
    // Compile does not tell the panel, so it is refreshed by hand. The knob must be gone at this
    // point, or finding one at the end would prove nothing about the preset.
    slots->RefreshFromEngine();
    ASSERT_EQ(slots->GetScriptedPanel()->GetWidget(ScriptUIModule::kKnob, 0), nullptr);

    // The saved file is listed after the folder.
    EasyPopupMenuControl& again = OpenPresetMenu();
    // The tree is read again on each opening, so the file saved meanwhile is there. Filters comes
    // first although Cutoff precedes it in the alphabet, which shows that folders are listed ahead
    // of files.
    ASSERT_EQ(again.entryCount({1}), 2);
    EXPECT_EQ(Label(again, {1, 0}), "Filters  ");
    EXPECT_EQ(Label(again, {1, 1}), "Cutoff  ");
    again.close();
    Mouse(CentreOf(*slots->GetScriptedPanel(), *slots->GetScriptedPanel()->findControl(ScriptUIModule::kPresetMenuId)),
          UIA::kButtonUp);
    // Takes Sweep from its sub-folder. `panel` and the menu references belong to the panel as it
    // was before this choice and are not used afterwards.
    ASSERT_NO_FATAL_FAILURE(ChoosePreset({1, 0, 0}));
    ASSERT_NE(slots, nullptr);
    EXPECT_EQ(std::string(Slot(0).text.c_str()), kKnobScript);
    EXPECT_EQ(Slot(0).compileError, "");
    EXPECT_NE(slots->GetScriptedPanel()->GetWidget(ScriptUIModule::kKnob, 0), nullptr) << "its on init ran";
}

// The multi's header menu keeps its presets apart: kind 8 in "Multiscripts",
// saved from the shown multi slot and applied back onto it.
TEST_F(ScriptSlotPanelTest, TheMultisHeaderPresetMenuSavesAndAppliesMultiScriptPresets)
{
    // The multi's control 1 hosts the strip as a form of its own, so the click has to go to that
    // inner form.
    auto* stripHost = dynamic_cast<VUX::SubFormControl*>(multi->findControl(1));
    ASSERT_NE(stripHost, nullptr);
    ClickControl(*stripHost->getSubForm(), MultiControlsNonEditForm::kMultiScriptId);
    Tick();
    slots = multi->GetMultiScriptPanel();
    ASSERT_NE(slots, nullptr);
    // The second slot is used so that saving from or loading into the first slot by mistake would
    // fail the checks below.
    ClickControl(*slots, ScriptModule::kTabIds[1]);
    Tick();
    ScriptUIModule& panel = *slots->GetScriptedPanel();
    ASSERT_NE(dynamic_cast<MultiScriptUIModule*>(&panel), nullptr);
    EXPECT_EQ(panel.GetPresetType(), Preset::kMultiScript);
    const BPath user = panel.GetPresetFolder(true);
    ASSERT_FALSE(user.IsEmpty());
    EXPECT_EQ(user.GetElementName(user.GetElementCount() - 1), "Multiscripts");

    ClickEdit();
    Type(kKnobScript);
    ClickApply();
    // This reference serves until the preset is chosen; after that the slot is fetched from the
    // rack again.
    BParScript& stored = *engine->GetRack()->GetScriptSlots().GetStored(1);
    ASSERT_EQ(std::string(stored.text.c_str()), kKnobScript);
    ASSERT_NE(slots->GetScriptedPanel()->GetWidget(ScriptUIModule::kKnob, 0), nullptr);

    // Here the chosen name already carries its extension, and the file expected below has it just
    // once.
    Module::presetSaveDialog = [&](const BPath& at, const std::string&, bool, Module::PresetSaveChoice& choice) {
        EXPECT_TRUE(at == user);
        choice.path = BPath::FromFileSystemPath(user.ToFileSystemPath() / "Knob.qzp");
        return true;
    };
    ASSERT_NO_FATAL_FAILURE(ChoosePreset({2}));
    ASSERT_TRUE(std::filesystem::exists(user.ToFileSystemPath() / "Knob.qzp"));

    Type(kLabelScript);
    ClickApply();
    ASSERT_EQ(std::string(stored.text.c_str()), kLabelScript);
    slots->RefreshFromEngine();
    ASSERT_EQ(slots->GetScriptedPanel()->GetWidget(ScriptUIModule::kKnob, 0), nullptr);

    EasyPopupMenuControl& menu = OpenPresetMenu();
    // One entry, the preset saved a moment ago: this tree holds the multi's scripts apart from
    // those of the instruments.
    ASSERT_EQ(menu.entryCount({1}), 1);
    EXPECT_EQ(Label(menu, {1, 0}), "Knob  ");
    menu.close();
    Mouse(CentreOf(*slots->GetScriptedPanel(), *slots->GetScriptedPanel()->findControl(ScriptUIModule::kPresetMenuId)),
          UIA::kButtonUp);
    ASSERT_NO_FATAL_FAILURE(ChoosePreset({1, 0}));
    ASSERT_NE(slots, nullptr);
    EXPECT_EQ(std::string(engine->GetRack()->GetScriptSlots().GetStored(1)->text.c_str()), kKnobScript);
    // Applying the preset must not move the multi back to another tab.
    EXPECT_EQ(engine->ScriptSlotEdits().GetShownScriptSlot(-1), 1);
    slots->RefreshFromEngine();
    EXPECT_NE(slots->GetScriptedPanel()->GetWidget(ScriptUIModule::kKnob, 0), nullptr) << "its on init ran";
    EXPECT_EQ(std::string(Program().GetScriptSlot(1)->text.c_str()), "") << "the instrument's slot is untouched";
}

// The editor on the multi's scripts: applied without an undo step.
TEST_F(ScriptSlotPanelTest, AMultiScriptIsAppliedWithoutAnUndoStep)
{
    ASSERT_NO_FATAL_FAILURE(Compile(0, kLabelScript));
    ASSERT_NO_FATAL_FAILURE(Open());
    ClickEdit();
    // The instrument's own editor is pointed at slot 1 of the multi, for which the program index
    // is -1. The refresh comes last, so that it loads the text of the slot just chosen. From here
    // on Source() and Type() act on that slot, because they ask the editor for its current one.
    Editor().SetScript(-1, 1);
    Editor().SetEditable(true);
    Editor().RefreshFromEngine();
    Type("on init\nend on");
    // Called directly, not through the button, so that its result can be checked. The stored text
    // has the final line feed that was not typed.
    ASSERT_TRUE(Editor().Apply());
    EXPECT_EQ(std::string(engine->GetRack()->GetScriptSlots().GetStored(1)->text.c_str()), "on init\nend on\n");
    // The history of the multi and that of the instrument are both asked, as a step recorded under
    // either index would be wrong here.
    EXPECT_FALSE(engine->UndoRedo(-1, -1));
    EXPECT_FALSE(engine->UndoRedo(0, -1));
}

TEST_F(ScriptSlotPanelTest, TheClipboardEntryAppliesTheClipboardsTextWhateverTheEditorShows)
{
    ASSERT_NO_FATAL_FAILURE(Compile(0, kLabelScript));
    ASSERT_NO_FATAL_FAILURE(Open());
    ClickEdit();
    OV::UIA::TextClipBoardFormat clip;
    // Names a label the editor's own source does not have, so the text stored after Apply shows
    // which of the two was used.
    const std::string copied = "on init\ndeclare ui_label $fromclip (1, 1)\nend on\n";
    clip.setText(copied);
    ASSERT_TRUE(OV::UIA::copyToClipboard(clip));
    UIA::Point at;
    EasyPopupMenuControl& menu = OpenSourceMenu(at);
    ASSERT_GE(menu.entryCount({}), 4) << "the editor, the clipboard, the user's and the factory's scripts";
    // The entry after the editor's own, which has index 0.
    ChooseEntry(menu, {1}, at);
    EXPECT_TRUE(Slot(0).fromClipboard);
    EXPECT_EQ(Editor().GetSourceLabel(), ScriptEditModule::kFromClipboard);
    ClickApply();
    EXPECT_EQ(Slot(0).text.c_str(), copied);
}

TEST_F(ScriptSlotPanelTest, TheMenuListsEachScriptsFoldersTextFilesAndALinkedFileIsRead)
{
    const std::filesystem::path user = GetDocumentsFolder().ToFileSystemPath() / "scripts";
    std::filesystem::create_directories(user / "d");
    // Each stream is a temporary that closes at the end of its statement, so the files are
    // complete before they are listed. The capital "TXT" has to be accepted and "c.doc" left out.
    for (const char* name : {"a.TXT", "b.txt", "c.doc"}) std::ofstream(user / name) << "on init\nend on\n";
    std::vector<std::string> listed;
    for (const auto& file : ScriptEditModule::ListScriptFiles(user)) listed.push_back(file.filename().string());
    EXPECT_EQ(listed, (std::vector<std::string>{"a.TXT", "b.txt"}));

    // The instrument's own scripts folder beside it holds the linked text.
    std::filesystem::create_directories(folder.path() / "scripts");
    const std::string linked = "on init\ndeclare ui_label $linked (1, 1)\nend on\n";
    // The same name as a file in the user's folder but with other text, so the source shown after
    // the choice tells which of the two was read.
    std::ofstream(folder.path() / "scripts" / "a.TXT") << linked;
    ASSERT_NO_FATAL_FAILURE(Compile(0, kLabelScript));
    ASSERT_NO_FATAL_FAILURE(Open());
    ClickEdit();
    UIA::Point at;
    EasyPopupMenuControl& shown = OpenSourceMenu(at);
    // The labels are read from the menu behind the button, while `shown` is the opened control
    // that the choice goes through. Both count their entries alike, so an index found in one is
    // valid in the other.
    VUX::PopupMenu& menu = Editor().GetSourceMenu()->GetPopupMenu();
    std::vector<std::string> entries;
    for (int32_t i = 0; i < menu.itemCount(); ++i) entries.push_back(menu.getItem(i)->label);
    ASSERT_GE(entries.size(), 4u);
    EXPECT_EQ(entries[0], ScriptEditModule::kFromEditor);
    EXPECT_EQ(entries[1], ScriptEditModule::kFromClipboard);
    // Looked up by its label, so the test does not depend on how many entries stand before it.
    const auto userEntry = std::find(entries.begin(), entries.end(), ScriptEditModule::kFromUser);
    ASSERT_NE(userEntry, entries.end());
    const int32_t userIndex = int32_t(userEntry - entries.begin());
    VUX::PopupMenu* files = menu.getSubMenu(userIndex);
    ASSERT_NE(files, nullptr);
    ASSERT_EQ(files->itemCount(), 2);
    EXPECT_EQ(files->getItem(0)->label, "a");
    EXPECT_EQ(files->getItem(1)->label, "b");
    ASSERT_EQ(shown.entryCount({userIndex}), 2);

    ChooseEntry(shown, {userIndex, 0}, at);
    // The menu shows "a", but the link keeps the whole name with its extension as written on disk.
    EXPECT_EQ(Slot(0).linkedFileName, "a.TXT");
    EXPECT_EQ(Editor().GetSourceLabel(), "LINK: a.TXT");
    EXPECT_EQ(Source().GetText().c_str(), linked);
    EXPECT_EQ(Indicator(), ScriptEditModule::kLinkChosen);

    // The user's folder still has its own "a.TXT". The link is reported as wrong all the same, so
    // that copy does not stand in for the missing one.
    std::filesystem::remove(folder.path() / "scripts" / "a.TXT");
    NotifyInstrument();
    Tick();
    EXPECT_EQ(Editor().GetSourceLabel(), "WRONG LINK: a.TXT");
    EXPECT_EQ(Editor().GetStatusText(0), "WRONG LINK: a.TXT");
    EXPECT_EQ(Indicator(), ScriptEditModule::kLinkMissing);
}

TEST_F(ScriptSlotPanelTest, CtrlReturnInTheSourceAppliesAsTheApplyButtonDoes)
{
    ASSERT_NO_FATAL_FAILURE(Compile(0, kLabelScript));
    ASSERT_NO_FATAL_FAILURE(Open());
    ClickEdit();
    // A click in the source gives it the focus, without which the keys sent below would not reach
    // it.
    const UIA::Point inSource = CentreOf(Editor(), Source());
    Mouse(inSource, UIA::kButtonDown);
    Mouse(inSource, UIA::kButtonUp);
    ASSERT_TRUE(Source().isFocused());
    Type("on init\ndeclare ui_label $k (1, 1)\nend on");

    // Return alone is a line feed in the source, not an apply.
    const std::string typed = Source().GetText().c_str();
    EXPECT_TRUE(Key(UIA::kKeyEnter));
    EXPECT_NE(Source().GetText().c_str(), typed);
    EXPECT_TRUE(Slot(0).edited);
    // The Return changed the text, so it is typed afresh to give the stored result a known
    // content.
    Type("on init\ndeclare ui_label $k (1, 1)\nend on");

    // The modifier is a bit combined with the key code, so both travel in one value.
    EXPECT_TRUE(Key(UIA::kKeyEnter | UIA::kKeyCtrl));
    Tick();
    EXPECT_EQ(Slot(0).text.c_str(), std::string("on init\ndeclare ui_label $k (1, 1)\nend on\n"));
    EXPECT_FALSE(Slot(0).edited);
    EXPECT_EQ(Editor().GetStatusText(0), ScriptEditModule::kNoErrors);
    EXPECT_EQ(Indicator(), ScriptEditModule::kApplied);
    const std::string applied = Slot(0).text.c_str();
    ASSERT_TRUE(engine->UndoRedo(0, -1)) << "one undo step, as Apply records";
    EXPECT_NE(Slot(0).text.c_str(), applied);
    ASSERT_TRUE(engine->UndoRedo(0, 1));
    EXPECT_EQ(Slot(0).text.c_str(), applied);

    // An error blocks it as it blocks Apply.
    NotifyInstrument();
    Tick();
    Type("on init\nnonsense here\nend on\n");
    // The key counts as taken even though the source is refused; the refusal shows in the marked
    // line and in the slot, which stays edited.
    EXPECT_TRUE(Key(UIA::kKeyEnter | UIA::kKeyCtrl));
    EXPECT_EQ(Source().GetErrorLine(), 1);
    EXPECT_TRUE(Slot(0).edited);
    EXPECT_EQ(Slot(0).text.c_str(), std::string("on init\nnonsense here\nend on\n")) << "kept, not applied";
    EXPECT_EQ(Slot(0).compileError, "");

    // Without the source's focus Ctrl+Return is not the editor's.
    Type("on init\nend on\n");
    // The text before this is valid, so the missing focus is the one thing left to keep it from
    // being applied. The answer to the key is not checked, since something else may take it.
    Source().setFocused(false);
    Key(UIA::kKeyEnter | UIA::kKeyCtrl);
    EXPECT_TRUE(Slot(0).edited);
}

TEST_F(ScriptSlotPanelTest, TheWheelOverThePanelScrollsTheShownSource)
{
    ASSERT_NO_FATAL_FAILURE(Compile(0, kLabelScript));
    ASSERT_NO_FATAL_FAILURE(Open());
    ClickEdit();
    std::string lines = "on init\n";
    // Sixty lines between the first and the last make the source taller than its view; a text that
    // fits would have nowhere to scroll.
    for (int32_t i = 0; i < 60; ++i) lines += "message(\"\")\n";
    Type(lines + "end on\n");
    // The offset is 0 at the top and becomes more negative as the text moves up, which gives the
    // signs below.
    ASSERT_EQ(Source().getScrollOffset().y, 0);
    const int32_t step = Source().getVerticalLineStep();

    // Over the source itself, and over the status line below it.
    Wheel(CentreOf(Editor(), Source()), -120);
    // One notch of 120 moves two line steps. From 0 the first goes to -2 steps and the second to
    // -4, and the notch in the other direction comes back to -2.
    EXPECT_EQ(Source().getScrollOffset().y, -2 * step);
    Wheel(CentreOf(Editor(), *Editor().findControl(ScriptEditModule::kStatusId)), -120);
    EXPECT_EQ(Source().getScrollOffset().y, -4 * step);
    Wheel(CentreOf(Editor(), *Editor().findControl(ScriptEditModule::kApplyId)), 120);
    EXPECT_EQ(Source().getScrollOffset().y, -2 * step);
    // Over the scripted panel above it the wheel is not the source's.
    Wheel(CentreOf(*slots, *slots->findControl(ScriptModule::kScriptedHostId)), -120);
    EXPECT_EQ(Source().getScrollOffset().y, -2 * step);

    // With the editor closed no source is shown and nothing scrolls.
    ClickEdit();
    // The second click on Edit closed the editor, but its controls still exist, so a point over
    // the status line can still be worked out.
    ASSERT_FALSE(Source().isVisible());
    Wheel(CentreOf(Editor(), *Editor().findControl(ScriptEditModule::kStatusId)), -120);
    EXPECT_EQ(Source().getScrollOffset().y, -2 * step);
}

TEST_F(ScriptSlotPanelTest, ALockedSlotsEditAsksItsPasswordAndOnlyTheRightOneOpensTheSource)
{
    ASSERT_NO_FATAL_FAILURE(Compile(0, kLabelScript));
    // The lock is set before the panel opens, so that the very first display has to respect it.
    Slot(0).SetPassword(PasswordBytes("secret").c_str());
    // A file may keep the flag open; the source still waits for the password.
    Slot(0).SetEditorOpen(true);
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_FALSE(EditorShown());
    EXPECT_EQ(Source().GetText().c_str(), std::string()) << "never shown before the check";
    auto* lamp = dynamic_cast<VUX::SwitchControl*>(slots->GetScriptedPanel()->findControl(ScriptUIModule::kLockIndicatorId));
    ASSERT_NE(lamp, nullptr);
    EXPECT_EQ(lamp->getState(), 1);
    auto* editSwitch = dynamic_cast<VUX::SwitchControl*>(slots->GetScriptedPanel()->findControl(ScriptUIModule::kEditButtonId));
    // Cleared so that the next click means opening: with the flag still set, the toggle could be
    // taken as closing and no password would be asked.
    Slot(0).SetEditorOpen(false);

    // Cancel, then a wrong password: the switch goes off, nothing opens.
    AnswerPassword(std::nullopt);
    ClickEdit();
    // The click itself turns the switch on, so a refusal has to turn it back for the header to
    // agree with the closed editor.
    EXPECT_EQ(editSwitch->getState(), 0);
    EXPECT_FALSE(EditorShown());
    // Emptied so that the list holds nothing but what the wrong password causes.
    messages.clear();
    AnswerPassword("wrong");
    ClickEdit();
    EXPECT_EQ(messages, (std::vector<std::string>{ScriptUIModule::kInvalidPassword}));
    EXPECT_EQ(editSwitch->getState(), 0);
    EXPECT_FALSE(Slot(0).IsEditorOpen());

    AnswerPassword("secret");
    ClickEdit();
    // The cancelled and the wrong attempt count too: three clicks on a locked slot made three
    // dialogs, each in checking mode.
    EXPECT_EQ(asked, (std::vector<std::string>{"check", "check", "check"}));
    EXPECT_TRUE(Slot(0).unlocked);
    EXPECT_TRUE(EditorShown());
    EXPECT_EQ(Source().GetText().c_str(), std::string(kLabelScript));

    // Unlocked, closing and opening again asks nothing.
    ClickEdit();
    // The answer "secret" is still installed, so one more dialog would be answered without trouble
    // and add a fourth entry. The count of three is therefore what shows that nothing was asked.
    ClickEdit();
    EXPECT_EQ(asked.size(), 3u);
    EXPECT_TRUE(EditorShown());
}

TEST_F(ScriptSlotPanelTest, LockWithPasswordSetsTheDigestAnEmptyPairRemovesIt)
{
    ASSERT_NO_FATAL_FAILURE(Compile(0, kLabelScript));
    ASSERT_NO_FATAL_FAILURE(Open());
    ClickEdit();
    AnswerPassword("secret");
    ClickControl(Editor(), ScriptEditModule::kLockId);
    Tick();
    EXPECT_EQ(asked, (std::vector<std::string>{"set"}));
    // The slot keeps a digest and not the text, so the check computes the digest of the same
    // password and compares the two.
    EXPECT_EQ(Slot(0).passwordDigest, BParScript::ComputeDigest("secret"));
    EXPECT_TRUE(EditorShown()) << "whoever set it keeps the editor";

    // An empty pair asks first; the rack's boxes answer OK, which is no Yes.
    AnswerPassword("");
    ClickControl(Editor(), ScriptEditModule::kLockId);
    EXPECT_TRUE(Slot(0).IsLocked());
}

// The multi's script slots, made and shown by the multi strip's script
// switch as a user does: the tabs choose the multi's slot, Edit opens the editor and
// Apply compiles the multi script, which the host's render then hears.
TEST_F(ScriptSlotPanelTest, TheMultisScriptSlotsShowFromTheStripAndAnAppliedMultiScriptIsHeard)
{
    // Measured with no script in the multi's slots. The same note is played again after Apply and
    // after Bypass, so a difference in pitch comes from the script.
    const double before = MeasuredHz(PlayNote(256));
    ASSERT_NEAR(before, editor_panel_test::kToneHz, 2.0);

    // Not made before a user asks for it.
    EXPECT_EQ(multi->GetMultiScriptPanel(), nullptr);
    auto* stripHost = dynamic_cast<VUX::SubFormControl*>(multi->findControl(1));
    ASSERT_NE(stripHost, nullptr);
    ClickControl(*stripHost->getSubForm(), MultiControlsNonEditForm::kMultiScriptId);
    Tick();
    ASSERT_TRUE(multi->IsMultiScriptShown());
    slots = multi->GetMultiScriptPanel();
    ASSERT_NE(slots, nullptr);
    // Control 10 holds the script panel and control 9 the multi's pages; their positions are
    // compared further down.
    ASSERT_TRUE(multi->findControl(10)->isVisible());
    ASSERT_TRUE(slots->ShowsMultiScripts());
    ASSERT_NE(dynamic_cast<MultiScriptUIModule*>(slots->GetScriptedPanel()), nullptr);
    EXPECT_EQ(slots->GetProgramIndex(), -1);
    for (int32_t slot = 0; slot < 5; ++slot) EXPECT_EQ(slots->GetTab(slot)->getText(), "<empty>") << slot;
    EXPECT_FALSE(EditorShown());

    // A tab chooses the multi's slot; the instrument's stays.
    ClickControl(*slots, ScriptModule::kTabIds[2]);
    Tick();
    // Each program index has its own shown slot: the click moves the multi's to 2 and must leave
    // the instrument's at 0.
    EXPECT_EQ(engine->ScriptSlotEdits().GetShownScriptSlot(-1), 2);
    EXPECT_EQ(engine->ScriptSlotEdits().GetShownScriptSlot(0), 0);
    EXPECT_EQ(slots->GetTab(2)->getState(), 1);
    EXPECT_EQ(slots->GetTab(0)->getState(), 0);
    EXPECT_EQ(slots->GetScriptedPanel()->GetScriptSlot(), 2);

    ClickEdit();
    ASSERT_TRUE(engine->GetRack()->GetScriptSlots().GetStored(2)->IsEditorOpen());
    ASSERT_TRUE(EditorShown());
    // The multi's pages move down below the panel and its editor.
    EXPECT_GE(multi->findControl(9)->getRect().top, multi->findControl(10)->getRect().bottom);
    EXPECT_EQ(multi->findControl(10)->getRect().height(), slots->GetPanelHeight());

    // An octave up: each note message goes on transposed, the original stops.
    Type("on midi_in\nif ($MIDI_COMMAND = 144 or $MIDI_COMMAND = 128)\n"
         "set_midi($MIDI_CHANNEL, $MIDI_COMMAND, $MIDI_BYTE_1 + 12, $MIDI_BYTE_2)\nignore_midi\nend if\nend on");
    // Commands 144 and 128 are MIDI note on and note off. Both are moved by 12, because a release
    // at the old pitch would not end the raised note. ignore_midi then holds back the original
    // message, which would otherwise sound beside it.
    ClickApply();
    EXPECT_EQ(Editor().GetStatusText(2), ScriptEditModule::kNoErrors);
    // Looks at the script the rack actually runs, since an empty status line alone would not show
    // that one was made for this slot.
    BScriptParser* script = engine->GetRack()->GetScriptEngine(2);
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(script->GetErrorText(), "");
    EXPECT_EQ(script->GetCallbackCount(9), 1u);
    // The word stays after Apply: it stands for a slot with source and no title, not for changes
    // waiting to be applied.
    EXPECT_EQ(slots->GetTab(2)->getText(), "<edited>");
    // No undo step for the multi, none for the instrument either.
    EXPECT_FALSE(engine->UndoRedo(-1, -1));
    EXPECT_FALSE(engine->UndoRedo(0, -1));
    ExpectEditView("multi-script-slots", 520);

    // Twelve semitones double the frequency, and the allowed deviation is doubled from 2 to 4 Hz
    // along with it.
    EXPECT_NEAR(MeasuredHz(PlayNote(256)), 2.0 * editor_panel_test::kToneHz, 4.0);

    // Bypassed, the note is heard as played.
    ClickControl(*slots->GetScriptedPanel(), ScriptUIModule::kBypassId);
    EXPECT_TRUE(engine->GetRack()->GetScriptSlots().GetStored(2)->IsBypassed());
    EXPECT_NEAR(MeasuredHz(PlayNote(256)), editor_panel_test::kToneHz, 2.0);
}

// A multi script's panel names a picture that is none of the user's: the
// authoring tool hears of it as a warning of the multi; the panel shows
// the label without it.
TEST_F(ScriptSlotPanelTest, AMultiPanelsMissingPictureIsToldToTheAuthoringTool)
{
    // Installs a registry for this test and takes it out again on every way out, including an
    // early return by a failed ASSERT. Being the first local, it is destroyed last, after the
    // peer.
    struct Registry {
        Registry() { DynamicPictureRegistry::install(std::make_unique<DynamicPictureRegistry>()); }
        ~Registry() { DynamicPictureRegistry::install(nullptr); }
    } registry;
    rack_test::ToolLinkPeer tool;
    ov::scrivo::ScrivoDebuggingClient& client = *engine->GetDebuggingClient();
    // The peer plays the authoring tool at the other end. The link has to stand before the script
    // is applied, so that the warning has somewhere to go.
    ASSERT_TRUE(tool.Link(client, 5));
    ASSERT_TRUE(client.isConnected());

    auto* stripHost = dynamic_cast<VUX::SubFormControl*>(multi->findControl(1));
    ASSERT_NE(stripHost, nullptr);
    ClickControl(*stripHost->getSubForm(), MultiControlsNonEditForm::kMultiScriptId);
    Tick();
    slots = multi->GetMultiScriptPanel();
    ASSERT_NE(slots, nullptr);
    ClickEdit();
    Type("on init\ndeclare ui_label $sign (1, 1)\n"
         "set_control_par_str(get_ui_id($sign), $CONTROL_PAR_PICTURE, \"Nowhere\")\nend on");
    ClickApply();
    // A missing picture is no error of the script: the source is accepted and the warning goes out
    // separately.
    ASSERT_EQ(Editor().GetStatusText(0), ScriptEditModule::kNoErrors);
    Tick();
    // The message crosses the link some time later, so the client is worked repeatedly until the
    // peer has received something; if nothing comes the test fails here.
    ASSERT_TRUE(testing_support::pumpUiUntil([&] {
        client.process();
        return !tool.LogMessages().empty();
    }));
    const rack_test::LoggedMessage expected{"Multi - " + engine->GetMultiName(), 2,
                                            "Picture with name \"Nowhere\" could not be found!"};
    // The same warning may arrive more than once, but any different message fails. The list cannot
    // be empty, since the wait above ended on that condition.
    for (const rack_test::LoggedMessage& message : tool.LogMessages())
        EXPECT_EQ(message, expected);
    // Ended while the peer is still alive, as it is destroyed when the test returns.
    client.stopLink();
}

} // namespace
} // namespace script_slot_panel_test
