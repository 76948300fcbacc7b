// The edit view's panels as the program builds them from its resources, on
// a rack a host plays through its own render entry: the group source panel
// and its forms, a knob dragged through the toolkit's event path and heard,
// the effect panel factories with test panels registered for their types,
// and the effect frame's Mod and Bypass switches.

#include "tessaroui/frontend/tests/rack/EditorPanelTestSetUp.h"

#include "engine/patch/SliceTable.h"
#include "tessaroui/frontend/InstHeaderBaseSFC.h"
#include "tessaroui/frontend/InstHeaderBig.h"
#include "tessaroui/frontend/InstList.h"
#include "tessaroui/widgets/ValueEditEx.h"
#include "tessaroui/widgets/ValueEditSubForm.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/controls/ValueEditControl.h"

namespace editor_panel_test {
namespace {

// The tune knob of the first slot's full header, laid out as the rack shows it.
ComboKnob* FirstHeadersTuneKnob(Multi& multi)
{
    // The three calls run in this order because each uses what the one before it set up: the lists
    // and their headers, their place on the rack, then the values read from the engine. Callers
    // can then press the knob where it lies and compare its text at once.
    multi.UpdateInstLists();
    multi.Layout();
    multi.RefreshFromEngine();
    // The list itself is dereferenced unchecked, so the rack must hold at least one. A header of
    // another class makes a cast fail, and the null runs through both steps to the return value,
    // which callers assert on before using the knob.
    auto* slot = dynamic_cast<InstHeaderBaseSFC*>(multi.GetList(0)->GetHeader(0));
    auto* header = slot ? dynamic_cast<InstHeaderBig*>(slot->GetModule()) : nullptr;
    return header ? dynamic_cast<ComboKnob*>(header->findControl(InstHeaderBig::kTuneKnobId)) : nullptr;
}

// Every case runs on the same open editor, so the table checks transitions as well as end states.
// The modes 2, 3 and 7 in a row keep form 27, while 7 to 4, 4 to 9 and 9 to 0 each swap it.
TEST_F(EditorPanelTest, TheSourcePanelShowsTheGroupsModeAndSwapsItsFormWithTheMode)
{
    // A fatal assertion inside a helper leaves only that helper. This wrapper stops the test as
    // well, so nothing below runs on an editor that failed to open.
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    GroupSourceModule* source = SourcePanel();
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->getResourceId(), GroupSourceModule::kCompactForm);
    EXPECT_EQ(source->GetProgramIndex(), 0);
    EXPECT_EQ(source->GetGroupIndex(), 0);
    ButtonMenuControlWrapper* mode = nullptr;
    ASSERT_TRUE(source->GetSwitchControl(mode, GroupSourceModule::kModeMenuId));
    EXPECT_EQ(mode->GetPopupMenu().itemCount(), 12) << "ten modes and two separators";
    EXPECT_NE(source->findControl(2000), nullptr) << "the interpolation menu of the compact form";

    // Another editor's write of the mode, then the instrument's notice.
    struct Case {
        // The expected state after one mode write: the form's resource id and whether the reverse
        // switch can be seen. Form 13 is the compact one, which also carries control 2000, and
        // form 27 is the machines'.
        int32_t mode;
        int32_t form;
        bool reverse;
    };
    for (const Case& c : {Case{2, 27, false}, Case{3, 27, false}, Case{7, 27, true}, Case{4, 13, true},
                          Case{9, 27, true}, Case{0, 13, true}}) {
        SCOPED_TRACE(c.mode);
        const BParameterCell value = BParameterCell::Int(c.mode);
        // The write goes to the engine and not through the panel, so the panel learns of it from
        // the notice that follows.
        engine->SetEngineParameter(0, 528, kValueNormalized, &value, -1, 0, 0, false, false, true, false);
        NotifyInstrument();
        // The panel is looked up again in every pass, because a change of form may have replaced
        // the one the old pointer refers to.
        source = SourcePanel();
        ASSERT_NE(source, nullptr);
        EXPECT_EQ(source->getResourceId(), c.form);
        EXPECT_EQ(Group().sourceMode.sourceMode, c.mode);
        // The switch has to exist in both forms, as the result is dereferenced directly. What
        // changes with the mode is its visibility: mode 3 hides it and mode 7 shows it, both on
        // form 27.
        EXPECT_EQ(source->findControl(GroupSourceModule::kReverseSwitchId)->isVisible(), c.reverse);
        EXPECT_EQ(source->findControl(2000) != nullptr, c.form == 13);
    }
}

TEST_F(EditorPanelTest, TheMachinesFormShowsWhatTheModeUses)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    // Writes one integer parameter straight to the engine. It sends no notice, so several writes
    // can be gathered and shown together by one NotifyInstrument call.
    auto setInt = [&](int32_t id, int32_t v) {
        const BParameterCell value = BParameterCell::Int(v);
        engine->SetEngineParameter(0, id, kValueNormalized, &value, -1, 0, 0, false, false, true, false);
    };
    setInt(528, 9);
    setInt(537, 0);
    NotifyInstrument();
    GroupSourceModule* source = SourcePanel();
    ASSERT_NE(source, nullptr);
    ASSERT_EQ(source->getResourceId(), GroupSourceModule::kMachineForm);
    // Captures the panel pointer by reference, so it asks whichever panel the variable holds at
    // the time of the call. The id must exist in the form; a hidden control is still found.
    auto shown = [&](int32_t id) { return source->findControl(id)->isVisible(); };
    // "HQ Mode" off: no knobs 23 and 32, no keep-formants switch; legato stays.
    EXPECT_FALSE(shown(23));
    EXPECT_FALSE(shown(32));
    EXPECT_FALSE(shown(40));
    EXPECT_TRUE(shown(38));
    EXPECT_TRUE(shown(36));
    // The switch with id 36 is tied to parameter 537, the one set to 0 above. The click further
    // down therefore reverses exactly that write.
    EXPECT_EQ(source->GetParameterSwitchTarget(), 537);
    const auto* hq = dynamic_cast<VUX::SwitchControl*>(source->findControl(36));
    ASSERT_NE(hq, nullptr);
    EXPECT_EQ(hq->getText(), "HQ Mode");

    // The switch turned on through the event path shows them again.
    ASSERT_NO_FATAL_FAILURE(ClickControl(*source, 36));
    Tick();
    // The mode is unchanged by the click, so the controls that reappear owe it to the switch and
    // not to a new mode or form.
    EXPECT_EQ(Group().sourceMode.sourceMode, 9);
    EXPECT_TRUE(shown(23));
    EXPECT_TRUE(shown(32));
    EXPECT_TRUE(shown(40));
    // Visibility alone would not show that the knobs are wired up, so the parameter each one edits
    // is checked too: 14 for knob 23 and 15 for knob 32.
    EXPECT_EQ(dynamic_cast<ComboKnob*>(source->findControl(23))->parameterId, 14);
    EXPECT_EQ(dynamic_cast<ComboKnob*>(source->findControl(32))->parameterId, 15);

    // The speed unit "zone" locks the dial.
    setInt(528, 3);
    // Both values are written before the single notice, so the panel refreshes once with mode 3
    // and its speed unit already in place.
    setInt(532, 22);
    NotifyInstrument();
    source = SourcePanel();
    auto* speed = dynamic_cast<ComboKnob*>(source->findControl(24));
    ASSERT_NE(speed, nullptr);
    ASSERT_TRUE(speed->isVisible());
    EXPECT_EQ(speed->GetValueText(), "zone");
    // The knob stays visible and names its unit, but its inner dial takes no input. Visible and
    // enabled are separate states here, and both are checked.
    EXPECT_FALSE(speed->subForm()->knob()->isEnabled());
}

// Follows one gesture through all its effects in turn: the dial's events, the undo store, the
// messages to the automation host, the group's stored value and the measured pitch. The undo at
// the end then has to bring the sound back too.
TEST_F(EditorPanelTest, DraggingTheTuneKnobRaisesThePitchHeardAndUndoRestoresIt)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    // The history is emptied once the editor is open, so the single undo at the end can refer to
    // nothing but the drag.
    engine->ResetUndoHistory(0);
    GroupSourceModule* source = SourcePanel();
    ASSERT_NE(source, nullptr);
    auto* tune = dynamic_cast<ComboKnob*>(source->findControl(GroupSourceModule::kTuneKnobId));
    ASSERT_NE(tune, nullptr);
    ASSERT_EQ(tune->parameterId, 413);
    const double before = MeasuredHz(PlayNote(441));
    EXPECT_NEAR(before, kToneHz, 0.5);

    // The engine is given a pointer to this local object. It is set back to null after the
    // gesture, before the recorder goes out of scope, since later notes and the undo still run on
    // the engine.
    TouchRecorder touches;
    BEngineTestAccess::SetServices(*engine, &touches);
    VUX::SelectorControl* dial = tune->subForm()->knob();
    // The mouse helpers take window coordinates, so the dial's centre is converted from its sub
    // form before the press. The moves that follow subtract from y, because y grows downwards and
    // up raises the value.
    const UIA::Point start = CentreOf(*tune->subForm(), *dial);
    Mouse(start, UIA::kButtonDown);
    // Nine pixels up turn the dial by twelve of its 72 semitone steps.
    for (int32_t dy : {2, 4, 6, 8, 9}) MoveTo({start.x, start.y - dy});
    ASSERT_NO_FATAL_FAILURE(ExpectEditView("source-tune-dragging"));
    // Counted while the button is still held, so the difference of one belongs to the release
    // alone. That the drag itself left no steps behind shows later, where a single undo returns
    // the tune all the way to 1.0.
    const int32_t undoBefore = BUndoBufferStore::Instance().GetStepCount(0);
    Mouse({start.x, start.y - 9}, UIA::kButtonUp);
    EXPECT_EQ(BUndoBufferStore::Instance().GetStepCount(0), undoBefore + 1) << "one step, at the gesture's end";
    ASSERT_NO_FATAL_FAILURE(ExpectEditView("source-tune-after"));
    BEngineTestAccess::SetServices(*engine, nullptr);
    // The gesture as the automation host hears it: first, changes, last.
    ASSERT_GE(touches.touches.size(), 3u);
    EXPECT_EQ(touches.touches.front().how, 1);
    EXPECT_EQ(touches.touches[1].how, 2);
    EXPECT_EQ(touches.touches.back().how, 3);
    for (const TouchRecorder::Touch& t : touches.touches) {
        EXPECT_EQ(t.parameter, 413);
        // A location is read from the pair of group index and kind. A group's panel reports
        // kSendChain with a group index of 0 or more, while the instrument's send chain reports
        // the same kind with group index -1, so the kind alone does not tell them apart.
        EXPECT_EQ(t.kind, InstEditModule::kSendChain) << "the group's panel keeps location kind 0";
    }

    // The tune is stored as a frequency ratio, and 12 times its base 2 logarithm gives semitones:
    // a ratio of 2.0 is 12, a ratio of 1.0 is 0. The tolerance of a thousandth of a semitone would
    // catch a drag that stopped between two steps.
    EXPECT_NEAR(12.0 * std::log2(double(Group().tune)), 12.0, 1e-3) << "the knob snaps to semitones";
    EXPECT_NEAR(MeasuredHz(PlayNote(17)), 2.0 * kToneHz, 1.0) << "an octave up";
    EXPECT_EQ(tune->GetValueText(), source->ReadParameterText(413));

    // A step of -1 goes back by one. The undo is done on the engine, so the notice is sent
    // afterwards to let the panel catch up.
    ASSERT_TRUE(engine->UndoRedo(0, -1));
    NotifyInstrument();
    // The untouched ratio is 1.0. Stored value and measured pitch are both checked, since a value
    // restored without reaching the voices would still sound an octave high.
    EXPECT_FLOAT_EQ(engine->GetProgram(0)->GetGroup(0)->tune, 1.0f);
    EXPECT_NEAR(MeasuredHz(PlayNote(100)), kToneHz, 0.5);
}

// The rack's own header of the slot: its tune knob retunes the whole
// instrument, heard through the host at buffers of 17 and 441 frames.
TEST_F(EditorPanelTest, TheSlotHeadersTuneKnobRetunesTheInstrumentHeardWithOneUndoStep)
{
    // This test does not open the edit view; the rack's header is enough. The helper also lays the
    // rack out, which the drag needs in order to find the knob.
    ComboKnob* tune = FirstHeadersTuneKnob(*multi);
    ASSERT_NE(tune, nullptr);
    // The header is wanted for its own reading of the parameter text. The casts can be chained
    // without checks because a knob that is not null has already proved that both of them succeed.
    auto* header = dynamic_cast<InstHeaderBig*>(
        dynamic_cast<InstHeaderBaseSFC*>(multi->GetList(0)->GetHeader(0))->GetModule());
    ASSERT_EQ(tune->parameterId, 413);
    EXPECT_EQ(tune->GetValueText(), header->ReadParameterText(413));
    engine->ResetUndoHistory(0);
    EXPECT_NEAR(MeasuredHz(PlayNote(17)), kToneHz, 0.5);

    TouchRecorder touches;
    BEngineTestAccess::SetServices(*engine, &touches);
    // Counted before the press, unlike in the group panel's test, so the difference of one covers
    // press, moves and release together.
    const int32_t undoBefore = BUndoBufferStore::Instance().GetStepCount(0);
    // Nine pixels up: twelve of the dial's 72 semitone steps.
    DragKnob(*tune, 9);
    BEngineTestAccess::SetServices(*engine, nullptr);
    EXPECT_EQ(BUndoBufferStore::Instance().GetStepCount(0), undoBefore + 1) << "one step, at the gesture's end";
    ASSERT_GE(touches.touches.size(), 3u);
    EXPECT_EQ(touches.touches.front().how, 1);
    EXPECT_EQ(touches.touches.back().how, 3);
    for (const TouchRecorder::Touch& t : touches.touches) EXPECT_EQ(t.parameter, 413);

    EXPECT_NEAR(12.0 * std::log2(double(Program().tune)), 12.0, 1e-3);
    // Parameter 413 is also the one the group source panel's knob edits. Which tune it changes
    // depends on the address of the panel it sits in, so the group's ratio has to stay at 1.0
    // while the instrument's doubles.
    EXPECT_FLOAT_EQ(Group().tune, 1.0f) << "the instrument's tune, not its group's";
    // Played at two buffer sizes because the pitch must not depend on how the host cuts the time
    // into blocks.
    EXPECT_NEAR(MeasuredHz(PlayNote(441)), 2.0 * kToneHz, 1.0) << "an octave up";
    EXPECT_NEAR(MeasuredHz(PlayNote(17)), 2.0 * kToneHz, 1.0);
    EXPECT_EQ(tune->GetValueText(), header->ReadParameterText(413));

    // Undone elsewhere, the knob follows on the refresh.
    ASSERT_TRUE(engine->UndoRedo(0, -1));
    // The undo went to the engine without passing through this header, so its knob keeps the old
    // position until the refresh.
    header->RefreshFromEngine();
    EXPECT_FLOAT_EQ(Program().tune, 1.0f);
    // The dial's middle, 0.5, stands for the ratio 1.0. Left at twelve of 72 steps above it, the
    // knob would read about 0.667, far outside the tolerance.
    EXPECT_NEAR(tune->GetValue(), 0.5f, 1e-3);
    EXPECT_NEAR(MeasuredHz(PlayNote(441)), kToneHz, 0.5);
}

// Two drags of the same knob are two gestures: two undo steps, each undo
// taking back one drag, heard at buffers not a multiple of the block.
TEST_F(EditorPanelTest, TwoDragsOfOneKnobAreTwoUndoSteps)
{
    ComboKnob* tune = FirstHeadersTuneKnob(*multi);
    ASSERT_NE(tune, nullptr);
    engine->ResetUndoHistory(0);
    // No recorder is attached here; the step count and the sound carry the proof. The history is
    // reset first, so that the undo and redo counts below refer to these two drags alone.
    const int32_t undoBefore = BUndoBufferStore::Instance().GetStepCount(0);
    DragKnob(*tune, 9);
    DragKnob(*tune, 9);
    EXPECT_EQ(BUndoBufferStore::Instance().GetStepCount(0), undoBefore + 2);
    // The second drag starts from where the first one ended, so the semitones add up: 12 and 12
    // make 24, a ratio of 4.0.
    EXPECT_NEAR(12.0 * std::log2(double(Program().tune)), 24.0, 1e-3);
    EXPECT_NEAR(MeasuredHz(PlayNote(441)), 4.0 * kToneHz, 2.0) << "two octaves up";

    // Going back one step must land on 12 semitones. Had both drags been merged into one step,
    // this would already return to 0.
    ASSERT_TRUE(engine->UndoRedo(0, -1));
    EXPECT_NEAR(12.0 * std::log2(double(Program().tune)), 12.0, 1e-3) << "the second drag only";
    EXPECT_NEAR(MeasuredHz(PlayNote(17)), 2.0 * kToneHz, 1.0);
    ASSERT_TRUE(engine->UndoRedo(0, -1));
    EXPECT_FLOAT_EQ(Program().tune, 1.0f);
    EXPECT_NEAR(MeasuredHz(PlayNote(33)), kToneHz, 0.5);
    // A positive count goes forward, and 2 redoes both drags in one call. The tolerance in Hz
    // widens with the pitch, from 0.5 at the base tone to 2.0 two octaves up.
    ASSERT_TRUE(engine->UndoRedo(0, 2));
    EXPECT_NEAR(MeasuredHz(PlayNote(100)), 4.0 * kToneHz, 2.0);
}

TEST_F(EditorPanelTest, EffectPanelsFollowTheSelectedSlotTheTypeAndTheSendCount)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    // Opening the edit view does not open an effect editor. The panel appears once the group's own
    // fields say that an effect is being edited.
    EXPECT_EQ(edit->GetGroupEffectPanel(), nullptr) << "no editor open, no panel";
    ASSERT_GT(InsertGroupEffect(*engine, 0, 0, kStandInType, 0, 0), 0);
    ASSERT_GT(InsertGroupEffect(*engine, 0, 1, kStandInType, 0, 0), 0);
    // The two fields work together: the first says that the effect editor is open, the second
    // which slot it shows. They are written directly, and the edit view follows them at the next
    // notice.
    Group().fxBeingEdited = 1;
    Group().idxFXBeingEdited = 0;
    NotifyInstrument();
    auto* panel = dynamic_cast<FramePanel*>(edit->GetGroupEffectPanel());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->getResourceId(), kStandInForm);
    EXPECT_EQ(panel->firstSlot, 0) << "the address is known before the first refresh";
    EXPECT_EQ(panel->firstKind, InstEditModule::kSendChain);
    EXPECT_EQ(panel->firstProgram, 0);
    EXPECT_EQ(panel->GetGroupIndex(), 0);
    // The key is the type with bit 0x400 set, moved up by eight bits. For type 12 that would be
    // 0x40C, giving 0x40C00.
    EXPECT_EQ(panel->GetPanelKindKey(), ((kStandInType | 0x400) << 8));

    // Nothing changed: nothing made, nothing removed.
    const size_t controlsBefore = edit->controls().size();
    // A rebuild without a change has to be idempotent. The same pointer shows that the panel was
    // kept, and the equal number of controls shows that no second one was added beside it.
    edit->RebuildEditorPanels();
    EXPECT_EQ(edit->GetGroupEffectPanel(), panel);
    EXPECT_EQ(edit->controls().size(), controlsBefore);

    // The same type in another slot is another panel.
    Group().idxFXBeingEdited = 1;
    NotifyInstrument();
    panel = dynamic_cast<FramePanel*>(edit->GetGroupEffectPanel());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->GetSlotIndex(), 1);

    // A type with no registered panel leaves none, and the old one goes:
    // the rotator's class is taken away for the while.
    const auto registered = VUX::formFactories;
    // The number of erased entries must be above zero. Otherwise the class would not have been
    // registered to begin with, and the missing panel below would prove nothing about taking it
    // away.
    ASSERT_GT(std::erase_if(VUX::formFactories, [](const auto& entry) { return entry.name == "RotModuleGroup"; }), 0u);
    // The effect is replaced within slot 1, which is still the slot being edited. The view has to
    // notice the new type although the selection stays as it was.
    engine->RemoveGroupEffect(0, 0, 1, true);
    ASSERT_GT(InsertGroupEffect(*engine, 0, 1, 14, 0, 0), 0);
    NotifyInstrument();
    VUX::formFactories = registered;
    EXPECT_EQ(edit->GetGroupEffectPanel(), nullptr);
    // The accessor returning null is not enough; the control must also have left the form, or the
    // old panel would still be on show.
    EXPECT_EQ(edit->findControl(InstEdit::kGroupEffectId), nullptr);

    // A send type in a group chain never gets a panel.
    EffectPanelChoice choice;
    EXPECT_FALSE(ChooseEffectPanel(46, EffectPanelHost::Group, 0, choice));
    EXPECT_TRUE(ChooseEffectPanel(12, EffectPanelHost::Group, 0, choice));

    // Send levels in the instrument's insert chain: form 12 up to four send effects, 97 beyond.
    InsertInstrumentEffect(*engine, 0, 0, 12, 0);
    Program().ifxVisible = 1;
    Program().ifxBeingEdited = 1;
    Program().idxIFXBeingEdited = 0;
    // Fills send slots 0 to 3, which is exactly the limit of four. The fifth, added in slot 4
    // below, crosses it, and removing that one again must bring the smaller form back, so the
    // choice is tested in both directions.
    for (int32_t s = 0; s < 4; ++s) InsertSendEffect(*engine, 0, s, 40);
    NotifyInstrument();
    // The accessor is asked again after every notice, because a change of form replaces the panel
    // and an older pointer would be stale.
    ASSERT_NE(edit->GetInsertEffectPanel(), nullptr);
    EXPECT_EQ(edit->GetInsertEffectPanel()->getResourceId(), 12);
    EXPECT_EQ(edit->GetInsertEffectPanel()->GetGroupIndex(), -1);
    InsertSendEffect(*engine, 0, 4, 40);
    NotifyInstrument();
    ASSERT_NE(edit->GetInsertEffectPanel(), nullptr);
    EXPECT_EQ(edit->GetInsertEffectPanel()->getResourceId(), 97);
    RemoveSendEffect(*engine, 0, 4);
    NotifyInstrument();
    ASSERT_NE(edit->GetInsertEffectPanel(), nullptr);
    EXPECT_EQ(edit->GetInsertEffectPanel()->getResourceId(), 12);
}

// The effect is taken through its whole life in one run, and each state is heard as well as read.
// The level measured before anything is inserted serves as the reference for all later ones.
TEST_F(EditorPanelTest, AnEffectPutIntoTheGroupChainFromItsSlotMenuIsHeardBypassedAndMoved)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    IFXChainModule* chain = ChainPanel();
    ASSERT_NE(chain, nullptr);
    const double dry = RmsDb(PlayNote(33));
    // The dry note must be clearly audible, otherwise a later level 40 dB below it could not be
    // told from silence.
    EXPECT_GT(dry, -30.0);

    // The first slot's menu opens on a click and offers the group's effects.
    auto* slotMenu = dynamic_cast<ButtonMenuControlWrapper*>(chain->findControl(IFXChainModule::kSlotMenuIds[0]));
    ASSERT_NE(slotMenu, nullptr);
    const UIA::Point at = CentreOf(*chain, *slotMenu);
    // The menu opens on the press, so the release is held back until an entry has been chosen, as
    // a user would do it.
    Mouse(at, UIA::kButtonDown);
    EasyPopupMenuControl& menu = slotMenu->getMenu();
    ASSERT_TRUE(menu.isAttached());
    EXPECT_TRUE(manager->isPopupShown());
    EXPECT_NE(menu.getSubForm(), nullptr);
    ASSERT_NO_FATAL_FAILURE(ExpectMenuPage(menu, 0, "group-chain-slot-menu"));
    // Entries are addressed by their path from the top level, counted from zero: {2} is the third
    // top entry and {2, 0} the first one inside its submenu.
    ASSERT_EQ(menu.entryAt({2})->getKind(), VUX::DETAIL::MenuEntry::kSubMenu) << "Dynamics after filters and EQs";
    ASSERT_EQ(menu.entryAt({2, 0})->getCommandId(), IFXChainModule::EffectCode(2, 0)) << "the compressor";
    menu.activateEntry({2, 0});
    Mouse(at, UIA::kButtonUp);
    Tick();
    ASSERT_NE(Group().insertEffects[0], nullptr);
    EXPECT_EQ(Group().insertEffects[0]->effectType, 2);
    EXPECT_EQ(Group().idxFXBeingEdited, 0);
    auto* panel = dynamic_cast<EffectBaseModule*>(edit->GetGroupEffectPanel());
    ASSERT_NE(panel, nullptr) << "the new effect's panel shows below the chain";
    EXPECT_EQ(panel->GetSlotIndex(), 0);
    // The new panel is laid out before the view is compared with its picture.
    rack->UpdateLayout();
    ASSERT_NO_FATAL_FAILURE(ExpectEditView("group-chain-one-effect", 272));

    // Its Output knob turned all the way down silences the group; Bypass brings it back.
    auto* output = dynamic_cast<ComboKnob*>(panel->findControl(EffectBaseModule::kOutputKnobId));
    ASSERT_NE(output, nullptr);
    ASSERT_EQ(output->parameterId, 21);
    // Negative distances drag downwards. 300 pixels is meant to run past the end of the dial's
    // travel, so the knob stops at its lowest value whatever position it started from.
    ASSERT_NO_FATAL_FAILURE(DragKnob(*output, -300));
    Tick();
    const double quiet = RmsDb(PlayNote(100));
    EXPECT_LT(quiet, dry - 40.0) << dry << " dB dry";
    ASSERT_NO_FATAL_FAILURE(ClickControl(*panel, EffectBaseModule::kBypassSwitchId));
    Tick();
    EXPECT_TRUE(Group().insertEffects[0]->bypassed);
    EXPECT_NEAR(RmsDb(PlayNote(441)), dry, 0.5) << "bypassed, the dry sound";
    // Bypass was clicked in the effect's own panel, while this switch belongs to the chain panel.
    // Both show the same flag of the effect, so the second must follow the first.
    EXPECT_EQ(dynamic_cast<VUX::SwitchControl*>(chain->findControl(IFXChainModule::kFirstBypassId))->getState(), 1)
        << "the chain's bypass switch follows";

    // Moved one slot on: the panel follows the effect to slot 1.
    chain->ApplySlotChoice(0, IFXChainModule::kMoveRightEntry);
    Tick();
    EXPECT_EQ(Group().insertEffects[0], nullptr);
    ASSERT_NE(Group().insertEffects[1], nullptr);
    EXPECT_EQ(Group().insertEffects[1]->effectType, 2);
    ASSERT_NE(edit->GetGroupEffectPanel(), nullptr);
    EXPECT_EQ(edit->GetGroupEffectPanel()->GetSlotIndex(), 1);

    // The chain's bypass switch turns it on again, and removing it leaves no panel.
    ASSERT_NO_FATAL_FAILURE(ClickControl(*chain, IFXChainModule::kFirstBypassId + 1));
    Tick();
    EXPECT_FALSE(Group().insertEffects[1]->bypassed);
    // Still at least 40 dB below the dry level, so the Output setting travelled with the effect;
    // one made anew in slot 1 would have lost it.
    EXPECT_LT(RmsDb(PlayNote(17)), dry - 40.0);
    chain->ApplySlotChoice(1, IFXChainModule::kRemoveEntry);
    Tick();
    EXPECT_EQ(Group().insertEffects[1], nullptr);
    EXPECT_EQ(edit->GetGroupEffectPanel(), nullptr);
    EXPECT_NEAR(RmsDb(PlayNote(441)), dry, 0.5);
}

// A double click on the chain closes and opens its effect's editor (not on a
// bypass switch); the right button on a slot, empty or not, opens that
// slot's menu where the pointer is.
TEST_F(EditorPanelTest, ADoubleClickOnTheChainTogglesItsEditorAndTheRightButtonOpensASlotsMenu)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    IFXChainModule* chain = ChainPanel();
    ASSERT_NE(chain, nullptr);
    // Putting an effect in through the chain also selects it and opens its editor, so there is a
    // panel to be closed by the first double click.
    chain->ApplySlotChoice(0, IFXChainModule::EffectCode(kStandInType, 0));
    Tick();
    ASSERT_NE(edit->GetGroupEffectPanel(), nullptr);
    const UIA::Point icon = CentreOf(*chain, *chain->findControl(IFXChainModule::kFirstIconId));
    // Sends the events of a real double click: a full click first, then the second press arriving
    // as a double click event, then its release. A control that also acts on single presses
    // receives those as well.
    auto doubleClick = [&](UIA::Point at) {
        Mouse(at, UIA::kButtonDown);
        Mouse(at, UIA::kButtonUp);
        Mouse(at, UIA::kDoubleClick);
        Mouse(at, UIA::kButtonUp);
        Tick();
    };
    doubleClick(icon);
    EXPECT_EQ(Group().fxBeingEdited, 0);
    EXPECT_EQ(edit->GetGroupEffectPanel(), nullptr) << "the editor closed";
    doubleClick(icon);
    EXPECT_EQ(Group().fxBeingEdited, 1);
    EXPECT_NE(edit->GetGroupEffectPanel(), nullptr) << "and opened again";
    // The bypass switch lies on the chain too, but it handles its own clicks. The editor must stay
    // open when someone switches it twice in quick succession.
    doubleClick(CentreOf(*chain, *chain->findControl(IFXChainModule::kFirstBypassId)));
    EXPECT_EQ(Group().fxBeingEdited, 1) << "a double click on a bypass switch is the switch's";

    // The right button on the empty fourth slot: its menu at the pointer, whose compressor lands there.
    const UIA::Point empty = CentreOf(*chain, *chain->findControl(IFXChainModule::kFirstIconId + 3));
    Mouse(empty, UIA::kButtonDown, UIA::kRightButton);
    auto* slotMenu = dynamic_cast<ButtonMenuControlWrapper*>(chain->findControl(IFXChainModule::kSlotMenuIds[3]));
    ASSERT_NE(slotMenu, nullptr);
    EasyPopupMenuControl& menu = slotMenu->getMenu();
    ASSERT_TRUE(menu.isAttached());
    VUX::DETAIL::StandardMenuControl* page = menu.levelPage(0);
    ASSERT_NE(page, nullptr);
    // The page's rectangle is relative to its parent, while the pointer is in window coordinates.
    // The conversion changes the point in place, after which the two can be compared.
    OV::GP::Point pageCorner{page->getRect().left, page->getRect().top};
    page->getParent()->formPointToWindow(pageCorner);
    // A few pixels are allowed between pointer and corner, so the check covers the position
    // without depending on the menu's exact border.
    EXPECT_NEAR(pageCorner.x, empty.x, 8);
    EXPECT_NEAR(pageCorner.y, empty.y, 8);
    Mouse(empty, UIA::kButtonUp, UIA::kRightButton);
    ASSERT_EQ(menu.entryAt({2, 0})->getCommandId(), IFXChainModule::EffectCode(2, 0)) << "the compressor";
    menu.activateEntry({2, 0});
    Tick();
    // Slots 1 and 2 are empty, yet the effect lands in slot 3. The chain keeps gaps and does not
    // push effects together.
    ASSERT_NE(Group().insertEffects[3], nullptr);
    EXPECT_EQ(Group().insertEffects[3]->effectType, 2);
    EXPECT_EQ(Group().idxFXBeingEdited, 3);

    // Off every slot the right button opens nothing.
    menu.close();
    const UIA::Size whole = chain->getSize();
    // A point in the middle of the panel's width, two pixels above its lower edge, where no slot
    // lies.
    OV::GP::Point below{whole.width / 2, whole.height - 2};
    chain->formPointToWindow(below);
    Mouse({below.x, below.y}, UIA::kButtonDown, UIA::kRightButton);
    Mouse({below.x, below.y}, UIA::kButtonUp, UIA::kRightButton);
    for (int32_t s = 0; s < IFXChainModule::kSlotCount; ++s)
        EXPECT_FALSE(dynamic_cast<ButtonMenuControlWrapper*>(chain->findControl(IFXChainModule::kSlotMenuIds[s]))
                         ->getMenu()
                         .isAttached())
            << s;
}

TEST_F(EditorPanelTest, APanelFindsItsPlaceAgainOnEveryQuery)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    // A bus panel's host follows the instrument's selected bus.
    auto* host = new InstEditSubFormCtrl();
    host->SetFollowsSelectedBus(true);
    host->SetSlotIndex(2);
    host->setId(125000);
    host->setFormId(kStandInForm);
    host->setFormTypeName("LimiterModuleInst");
    host->setRect({0, 400, 633, 401});
    // The module is created inside this bracket on the rack's host, so the call that adds the
    // control has to stay between begin and end.
    multi->GetHost()->BeginModuleCreation();
    edit->addControl(host);
    multi->GetHost()->EndModuleCreation();
    auto* panel = dynamic_cast<FramePanel*>(host->GetPanel());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->firstSlot, 2);
    EXPECT_EQ(panel->firstKind, InstEditModule::kFirstBusChain);
    EXPECT_EQ(panel->GetGroupIndex(), -1) << "an instrument-level panel";
    // Only the field is written and no notice follows. The location is therefore worked out anew
    // at each query, as the first bus kind plus the selected bus, here plus 5; a stored copy would
    // still name the old bus.
    Program().selectedBus = 5;
    EXPECT_EQ(panel->GetLocationKind(), InstEditModule::kFirstBusChain + 5) << "no notice needed";
    EXPECT_EQ(InstEditModule::StyleOfLocation(panel->GetGroupIndex(), panel->GetLocationKind()), 1);

    // Notices: its own instrument refreshes it, "every instrument" (-1) does not.
    const int32_t before = panel->refreshes;
    panel->OnNotification({-1, 0}, InstEditModule::kNotificationPass);
    EXPECT_EQ(panel->refreshes, before);
    panel->OnNotification({0, 0}, InstEditModule::kNotificationPass);
    EXPECT_EQ(panel->refreshes, before + 1);
    panel->OnNotification({128, 0}, InstEditModule::kNotificationPass);
    EXPECT_EQ(panel->refreshes, before + 1) << "another rack slot's instrument";
    // With no instrument edited, the edited index is -1, which equals the -1 in the notice. A
    // plain comparison of the two would refresh a panel that has nothing to show, so this case has
    // to be ruled out separately.
    engine->SetEditedProgram(-1);
    panel->OnNotification({-1, 0}, InstEditModule::kNotificationPass);
    EXPECT_EQ(panel->refreshes, before + 1) << "with no instrument edited it never refreshes";
    edit->deleteControl(125000);
}

TEST_F(EditorPanelTest, TheModSwitchOfAGroupPanelSpeaksForEveryModulatableEffectOfTheGroup)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    // The position in the table below is the slot, and the flag says whether the Mod switch may
    // set that effect's modulation. Types with and without it are mixed, so that a switch acting
    // on all slots, or on the selected one alone, would be caught.
    struct Slot {
        int32_t type;
        bool modulatable;
    };
    const Slot slots[] = {{12, true}, {2, false}, {9, true}, {11, true}, {26, false}, {22, true}};
    for (int32_t s = 0; s < int32_t(std::size(slots)); ++s) ASSERT_GT(InsertGroupEffect(*engine, 0, s, slots[s].type, 0, 0), 0);
    // The send levels have a send effect to send to, or their Mod switch is off.
    InsertSendEffect(*engine, 0, 0, 40);
    Group().fxBeingEdited = 1;
    Group().idxFXBeingEdited = 0;
    NotifyInstrument();
    auto* panel = dynamic_cast<EffectBaseModule*>(edit->GetGroupEffectPanel());
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(panel->getResourceId(), 12);
    auto* mod = dynamic_cast<VUX::SwitchControl*>(panel->findControl(EffectBaseModule::kModSwitchId));
    ASSERT_NE(mod, nullptr);
    ASSERT_TRUE(mod->isVisible());
    ASSERT_TRUE(mod->isEnabled());
    // Switches on first, then off. The expected flag is on and modulatable: slot 1, type 2, stays
    // false both times, while slot 0, type 12, goes true and back to false.
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on);
        ASSERT_NO_FATAL_FAILURE(ClickControl(*panel, EffectBaseModule::kModSwitchId));
        Tick();
        for (int32_t s = 0; s < int32_t(std::size(slots)); ++s)
            EXPECT_EQ(Group().insertEffects[s]->modulationFlag, on && slots[s].modulatable) << "slot " << s;
        EXPECT_EQ(mod->getState(), on ? 1 : 0);
    }

    // The same effect in the instrument's insert chain has no Mod switch.
    InsertInstrumentEffect(*engine, 0, 0, 12, 0);
    Program().ifxVisible = 1;
    Program().ifxBeingEdited = 1;
    NotifyInstrument();
    ASSERT_NE(edit->GetInsertEffectPanel(), nullptr);
    // The control is still part of the form, so it is found and can be dereferenced; it is just
    // hidden. Form 12 serves both places, and the panel adapts it to where it sits.
    EXPECT_FALSE(edit->GetInsertEffectPanel()->findControl(EffectBaseModule::kModSwitchId)->isVisible());
}

TEST_F(EditorPanelTest, AModeChosenFromTheSourceMenuIsTheOneThatPlays)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    // The sampler's sound has to be recorded before the mode changes, since it is what the
    // machine's output is compared with afterwards.
    const std::vector<float> sampler = PlayNote(100);
    ASSERT_NO_FATAL_FAILURE(ChooseToneMachineFromTheModeMenu());
    EXPECT_EQ(Group().sourceMode.sourceMode, 1);
    GroupSourceModule* source = SourcePanel();
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->getResourceId(), GroupSourceModule::kMachineForm) << "the machines' form";
    // The three trailing spaces belong to the text the menu shows, so they are part of the
    // comparison.
    EXPECT_EQ(ModeMenu(*source)->getText(), "tone machine   ");

    // The note now comes out of the tone machine: as loud, not the sampler's samples.
    const std::vector<float> machine = PlayNote(441);
    EXPECT_GT(RmsDb(machine), RmsDb(sampler) - 6.0);
    double difference = 0.0;
    // The absolute differences are added up and divided by the number of samples, so the threshold
    // does not depend on how long the note was rendered.
    for (size_t i = 0; i < machine.size(); ++i) difference += std::fabs(double(machine[i]) - double(sampler[i]));
    EXPECT_GT(difference / double(machine.size()), 1e-4) << "not the sampler's output";
}

// The release trigger switched on in the source panel shows its "t(ms)" edit;
// the time typed there is the group's, and the group's shows there. Switched
// off, the edit hides again.
TEST_F(EditorPanelTest, TheReleaseTriggerTimeIsShownWithTheTriggerAndWritesTheGroups)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    GroupSourceModule* source = SourcePanel();
    ASSERT_NE(source, nullptr);
    auto* time = dynamic_cast<ValueEditEx*>(source->findControl(GroupSourceModule::kReleaseTimeEditId));
    ASSERT_NE(time, nullptr);
    ASSERT_NE(time->subForm, nullptr);
    EXPECT_EQ(time->subForm->caption->getText(), "t(ms): ");
    EXPECT_EQ(time->subForm->valueEdit->format(), "%5d");
    EXPECT_EQ(time->subForm->valueEdit->maximum().toDouble(), 25000.0);
    // The edit and control 33 count as one unit: shown means that both are visible. The lambda
    // holds both pointers by reference, so it keeps working after they are looked up again.
    auto shown = [&] { return time->isVisible() && source->findControl(33)->isVisible(); };
    EXPECT_FALSE(shown()) << "no release trigger yet";

    ASSERT_NO_FATAL_FAILURE(ClickControl(*source, 18));
    Tick();
    ASSERT_EQ(Group().releaseTrigger, 1);
    source = SourcePanel();
    EXPECT_TRUE(shown());

    // Typed: the whole milliseconds reach the group, kept inside the range.
    for (const auto& [typed, kept] : {std::pair{400, 400}, std::pair{25000, 25000}, std::pair{0, 0}, std::pair{30000, 25000}}) {
        // Goes in through the edit's own value, as typing does. 25000 passes unchanged, being the
        // maximum itself, 30000 is cut to 25000, and 0 is a valid time and not a sign for none.
        time->subForm->valueEdit->setValue(VUX::AlphaNumericalValue::fromInt(typed), true, 0, nullptr, true);
        EXPECT_EQ(Group().rlsTrigCounter, kept) << typed;
    }

    // The engine's value shows in the edit once the panel refreshes.
    const BParameterCell value = BParameterCell::Int(1234);
    // The opposite direction: the engine gets the value first, and the edit has to take it over at
    // the next refresh. 1234 differs from everything typed above, so an edit that kept its old
    // value fails.
    engine->SetEngineParameter(0, 493, kValueNormalized, &value, -1, 0, 0, false, false, true, false);
    NotifyInstrument();
    source = SourcePanel();
    // Looked up again from the current panel, as the notice may have replaced the panel and its
    // controls.
    time = dynamic_cast<ValueEditEx*>(source->findControl(GroupSourceModule::kReleaseTimeEditId));
    EXPECT_EQ(time->GetValue(), 1234.0);

    ASSERT_NO_FATAL_FAILURE(ClickControl(*source, 18));
    Tick();
    EXPECT_EQ(Group().releaseTrigger, 0);
    EXPECT_FALSE(shown());
}

// A mode chosen while an edited group holds purged samples is refused with
// the warning and leaves the group's mode and form; without purged samples
// the same choice is taken.
TEST_F(EditorPanelTest, APurgedGroupKeepsItsModeWithAWarning)
{
    // The order of the two cases matters. The refused choice comes first and leaves mode 0 and the
    // compact form, which is the starting point the second case needs to show a real change.
    struct Case {
        bool purged;
        int32_t mode;
        int32_t form;
    };
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    for (const Case& c : {Case{true, 0, GroupSourceModule::kCompactForm}, Case{false, 1, GroupSourceModule::kMachineForm}}) {
        SCOPED_TRACE(c.purged);
        // Emptied in each pass, so that the comparison below sees the messages of this choice
        // alone.
        messages.clear();
        // The File menu's "Purge all samples", or the samples loaded again.
        engine->UpdateSamplePool(-1, false, c.purged ? 4 : 5, 0, nullptr);
        // Checks the preconditions before the choice is made: the zone is in the wanted state, the
        // group is selected for editing, and the engine's own query agrees. A refusal depends on
        // both, the purged zone and the edited group.
        ASSERT_EQ(Program().GetZone(0)->purged, c.purged ? 1 : 0);
        ASSERT_EQ(Group().selectedForEdit, 1);
        EXPECT_EQ(engine->HasPurgedZonesInEditedGroups(0, -1), c.purged);
        ASSERT_NO_FATAL_FAILURE(ChooseToneMachineFromTheModeMenu());
        // Compares the whole list, so a warning shown twice fails just as a missing one does, and
        // the permitted choice must stay silent.
        EXPECT_EQ(messages, c.purged ? std::vector<std::string>{GroupSourceModule::kPurgedRefusal}
                                     : std::vector<std::string>{});
        EXPECT_EQ(Group().sourceMode.sourceMode, c.mode);
        GroupSourceModule* source = SourcePanel();
        ASSERT_NE(source, nullptr);
        EXPECT_EQ(source->getResourceId(), c.form);
        EXPECT_EQ(ModeMenu(*source)->getText(), c.purged ? "sampler   " : "tone machine   ")
            << "the menu is put back";
    }
}

// The beat machine's "Internal Trigger" clicked on in the source panel: the
// key still plays the zone's first slice, now as a note of the slice
// script, as loud as the machine played it by itself.
TEST_F(EditorPanelTest, TheBeatMachinesInternalTriggerSwitchStillPlaysTheSlices)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    std::vector<SliceTable::Entry> bounds;
    // Five boundaries give four slices of 22050 frames each. The last boundary, 4 * 22050 = 88200,
    // equals the length passed to the table.
    for (int32_t b = 0; b <= 4; ++b) bounds.push_back({b * 22050, float(b * 22050), 0});
    Program().GetZone(0)->slices = SliceTable(bounds, 88200);
    const BParameterCell beatMachine = BParameterCell::Int(BParSrcMode::kBeatMachine);
    engine->SetEngineParameter(0, 528, kValuePlain, &beatMachine, -1, 0, 0, false, false, true, false);
    NotifyInstrument();
    GroupSourceModule* source = SourcePanel();
    ASSERT_NE(source, nullptr);
    ASSERT_EQ(source->getResourceId(), GroupSourceModule::kMachineForm);
    // This is the same control 36 that reads "HQ Mode" in mode 9. The form reuses one switch, and
    // its text and target depend on the mode, so the text is checked before the click.
    const auto* trigger = dynamic_cast<VUX::SwitchControl*>(source->findControl(36));
    ASSERT_NE(trigger, nullptr);
    ASSERT_EQ(trigger->getText(), "Internal Trigger");
    // The level is recorded while the machine still triggers by itself; the note after the click
    // is measured against it.
    const std::vector<float> byItself = PlayNote(17);
    ASSERT_GT(RmsDb(byItself), -30.0);

    ASSERT_NO_FATAL_FAILURE(ClickControl(*source, 36));
    Tick();
    EXPECT_FALSE(Group().sourceMode.internalTrigger) << "held inverted: the switch is on";
    // The slices are now played by a script in the first system slot. Its text and its running
    // engine are checked separately, since a text that failed to load would leave no engine behind
    // it.
    const BParScript* sequencer = Program().GetScriptSlot(BProgram::kFirstSystemScriptSlot);
    EXPECT_NE(std::string(sequencer->text.c_str()).find("_slice_length"), std::string::npos);
    EXPECT_NE(Program().GetScriptEngine(BProgram::kFirstSystemScriptSlot), nullptr);
    const std::vector<float> triggered = PlayNote(441);
    EXPECT_NEAR(MeasuredHz(triggered), kToneHz, 1.0);
    EXPECT_NEAR(RmsDb(triggered), RmsDb(byItself), 1.0);
}

TEST_F(EditorPanelTest, TheInstrumentsInsertChainTakesAnEffectFromItsSlotMenuBypassesMovesAndRemovesIt)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    InstEditSubFormCtrl* host = edit->GetInsertChainHost();
    ASSERT_NE(host, nullptr);
    auto* chain = dynamic_cast<IFXChainModule*>(host->getSubForm());
    ASSERT_NE(chain, nullptr);
    // On the instrument level the group index is -1 and the kind alone names the chain, which is
    // how the same module class can serve the group's chain and this one.
    EXPECT_EQ(chain->GetLocationKind(), InstEditModule::kInsertChain);
    EXPECT_EQ(chain->GetGroupIndex(), -1);
    const double dry = RmsDb(PlayNote(33));

    auto* slotMenu = dynamic_cast<ButtonMenuControlWrapper*>(chain->findControl(IFXChainModule::kSlotMenuIds[0]));
    ASSERT_NE(slotMenu, nullptr);
    const UIA::Point at = CentreOf(*chain, *slotMenu);
    Mouse(at, UIA::kButtonDown);
    EasyPopupMenuControl& menu = slotMenu->getMenu();
    ASSERT_TRUE(menu.isAttached());
    EXPECT_EQ(menu.entryCount({}), 9) << "filters, EQs and the instrument's categories, delays and reverbs too";
    ASSERT_EQ(menu.entryAt({4, 3})->getCommandId(), IFXChainModule::EffectCode(21, 0)) << "Stomps, Gnarlix";
    menu.activateEntry({4, 3});
    Mouse(at, UIA::kButtonUp);
    Tick();
    // The insert chain keeps its effects in the main bus of the program, while the chain the view
    // calls main uses the auxiliary bus. The two names are easily confused when slots are checked.
    const BParFX* slot = Program().GetMainBus().effects[0];
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->effectType, 21);
    EXPECT_EQ(Group().insertEffects[0], nullptr) << "not the group's chain";
    const double wet = RmsDb(PlayNote(100));
    EXPECT_LT(wet, dry - 6.0) << dry << " dB dry";

    ASSERT_NO_FATAL_FAILURE(ClickControl(*chain, IFXChainModule::kFirstBypassId));
    Tick();
    EXPECT_TRUE(Program().GetMainBus().effects[0]->bypassed);
    EXPECT_NEAR(RmsDb(PlayNote(441)), dry, 0.5);

    chain->ApplySlotChoice(0, IFXChainModule::kMoveRightEntry);
    Tick();
    EXPECT_EQ(Program().GetMainBus().effects[0], nullptr);
    ASSERT_NE(Program().GetMainBus().effects[1], nullptr);
    EXPECT_EQ(Program().GetMainBus().effects[1]->effectType, 21);
    // The selected slot moves along with the effect from 0 to 1, so the editor stays on the effect
    // it was showing.
    EXPECT_EQ(Program().idxIFXBeingEdited, 1);
    chain->ApplySlotChoice(1, IFXChainModule::kRemoveEntry);
    Tick();
    EXPECT_EQ(Program().GetMainBus().effects[1], nullptr);
    EXPECT_NEAR(RmsDb(PlayNote(17)), dry, 0.5);
}

TEST_F(EditorPanelTest, AnEffectDraggedAlongTheGroupChainTakesItsControllerAssignmentAlong)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    ASSERT_GT(InsertGroupEffect(*engine, 0, 0, BParFX::kCompressor, 0, 0), 0);
    ASSERT_GT(InsertGroupEffect(*engine, 0, 1, 9, 0, 0), 0);
    ASSERT_GT(InsertGroupEffect(*engine, 0, 2, 11, 0, 0), 0);
    // Controller 20 drives the compressor's output level.
    const int32_t at = Group().automation.GetCount();
    AssignMidiAutomation(*engine, 0, 0, 0, 0, 21, BAutomationObject::kKindMidiController, 20, true);
    ASSERT_EQ(Group().automation.GetCount(), at + 1);
    ASSERT_EQ(Group().automation[at].slot, 0);
    NotifyInstrument();
    IFXChainModule* chain = ChainPanel();
    ASSERT_NE(chain, nullptr);
    // The icons serve as landmarks for all pointer positions below. They belong to the chain and
    // stay in place while the effects move between slots.
    const VUX::Control* icons[3] = {};
    for (int32_t s = 0; s < 3; ++s) {
        icons[s] = chain->findControl(IFXChainModule::kFirstIconId + s);
        ASSERT_NE(icons[s], nullptr);
        ASSERT_TRUE(icons[s]->isVisible());
    }
    const double before = RmsDb(PlayNote(33));

    // Where a drag of slot 2 would put it: nowhere next to itself, nowhere
    // beside hidden slots.
    struct Drop {
        // A pointer position, given as a slot and a distance from its icon's left edge, and the
        // drop marker expected there. A marker is a gap: n lies before slot n, and -1 means that a
        // drop changes nothing.
        int32_t slot, dx;
        int32_t marker;
    };
    // While slot 2 is dragged, the gaps 2 and 3 touch it, so both ends of its own icon give -1.
    // The right end of slot 0 and the left end of slot 1 share one gap, so the offsets 53, -6 and
    // 2 there all give 1.
    const Drop drops[] = {{2, 1, -1}, {2, 53, -1}, {0, 2, 0}, {1, 2, 1}, {1, -6, 1}, {0, 53, 1}};
    const UIA::Point slot2 = CentreOf(*chain, *icons[2]);
    Mouse(slot2, UIA::kButtonDown);
    ASSERT_EQ(chain->GetDraggedSlot(), 2);
    EXPECT_EQ(Group().idxFXBeingEdited, 2) << "the press selects it";
    for (const Drop& d : drops) {
        // The rectangle is in the chain's own coordinates, so the point is built there and then
        // converted to the window, in which the moves are sent.
        const OV::GP::Rect r = icons[d.slot]->getRect();
        OV::GP::Point p{r.left + d.dx, (r.top + r.bottom) / 2};
        chain->formPointToWindow(p);
        MoveTo({p.x, p.y});
        EXPECT_EQ(chain->GetDropMarker(), d.marker) << "over slot " << d.slot << " at " << d.dx;
    }
    OV::GP::Point far{icons[2]->getRect().right + 57 * 5 + 20, slot2.y};
    MoveTo({slot2.x + 57 * 5, slot2.y});
    EXPECT_EQ(chain->GetDropMarker(), -1) << "beside the empty slots " << far.x;
    Mouse({slot2.x + 57 * 5, slot2.y}, UIA::kButtonUp);
    Tick();
    EXPECT_EQ(Group().insertEffects[2]->effectType, 11) << "dropped where nothing moves";

    // Slot 0 dragged behind slot 2: B C A.
    const UIA::Point slot0 = CentreOf(*chain, *icons[0]);
    Mouse(slot0, UIA::kButtonDown);
    // Moves in steps of 9 pixels, as a hand would. The last step can fall short of the goal, so
    // one more move sets the pointer exactly on it.
    for (int32_t x = slot0.x; x < slot2.x + 20; x += 9) MoveTo({x, slot0.y});
    MoveTo({slot2.x + 20, slot0.y});
    // Gap 3 lies behind slot 2. Taking slot 0 out shifts the other two down by one, so the dragged
    // effect ends up in slot 3 - 1 = 2.
    EXPECT_EQ(chain->GetDropMarker(), 3);
    const VUX::Control* marker = chain->findControl(IFXChainModule::kFirstDropMarkerId + 3);
    ASSERT_NE(marker, nullptr);
    EXPECT_TRUE(marker->isVisible());
    ASSERT_NO_FATAL_FAILURE(ExpectEditView("group-chain-effect-dragging", 330));
    Mouse({slot2.x + 20, slot0.y}, UIA::kButtonUp);
    Tick();
    EXPECT_FALSE(marker->isVisible());
    EXPECT_EQ(chain->GetDraggedSlot(), -1);
    ASSERT_NE(Group().insertEffects[2], nullptr);
    EXPECT_EQ(Group().insertEffects[0]->effectType, 9);
    EXPECT_EQ(Group().insertEffects[1]->effectType, 11);
    EXPECT_EQ(Group().insertEffects[2]->effectType, BParFX::kCompressor);
    EXPECT_EQ(Group().idxFXBeingEdited, 2) << "the selection goes with it";
    // The assignment stores a slot number, not the effect. It has to be rewritten from 0 to 2 with
    // the move, or the controller would from then on drive the effect that now sits in slot 0.
    EXPECT_EQ(Group().automation[at].slot, 2) << "the assignment follows its effect";
    rack->UpdateLayout();
    ASSERT_NO_FATAL_FAILURE(ExpectEditView("group-chain-effect-dragged", 330));

    // Heard: the same three effects, and controller 20 at 0 still reaches
    // the compressor's output level in its new place.
    EXPECT_NEAR(RmsDb(PlayNote(441)), before, 3.0);
    // 0xB0 is a MIDI control change on the first channel, here for controller 20 with value 0. One
    // buffer is rendered right after it, so the engine has taken the event in before the next note
    // is measured.
    host->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0xB0, 20, 0));
    EXPECT_TRUE(host->renderBuffer(1));
    EXPECT_LT(RmsDb(PlayNote(17)), before - 20.0) << before << " dB before";
}

TEST_F(EditorPanelTest, TheSendAndMainChainsOfferTheirOwnListsTakeTheirEffectsAndMoveThem)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    ASSERT_NE(edit->GetSendChainHost(), nullptr);
    ASSERT_NE(edit->GetMainChainHost(), nullptr);
    auto* send = dynamic_cast<IFXChainModule*>(edit->GetSendChainHost()->getSubForm());
    auto* main = dynamic_cast<IFXChainModule*>(edit->GetMainChainHost()->getSubForm());
    ASSERT_NE(send, nullptr);
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(send->GetChain(), IFXChainModule::Chain::Send);
    EXPECT_EQ(send->GetLocationKind(), InstEditModule::kSendChain);
    EXPECT_EQ(send->GetGroupIndex(), -1);
    EXPECT_EQ(main->GetLocationKind(), InstEditModule::kMainChain);
    EXPECT_EQ(main->GetGroupIndex(), -1);
    const double dry = RmsDb(PlayNote(33));
    // The Edit switch stays off over an empty slot.
    ASSERT_NO_FATAL_FAILURE(ClickControl(*main, IFXChainModule::kEditSwitchId));
    EXPECT_EQ(Program().masterChainEdited, 0);
    EXPECT_EQ(dynamic_cast<VUX::SwitchControl*>(main->findControl(IFXChainModule::kEditSwitchId))->getState(), 0);

    // The send chain's menu holds the send effects alone, by category.
    UIA::Point at;
    // The helper presses the slot's menu and reports the point through its last argument. The
    // button stays down, so the release has to follow at the same point once an entry is chosen.
    EasyPopupMenuControl& sendMenu = OpenSlotMenu(*send, 0, at);
    ASSERT_EQ(sendMenu.entryCount({}), 4) << "Delay, Reverb, Modulation, Utilities";
    for (int32_t c = 0; c < 4; ++c)
        for (int32_t e = 0; e < sendMenu.entryCount({c}); ++e) {
            // The effect's type sits in bits 8 to 15 of the command id, so a shift by eight and a
            // mask give it back: EffectCode(40, 0) yields 40.
            const int32_t type = (sendMenu.entryAt({c, e})->getCommandId() >> 8) & 0xFF;
            EXPECT_TRUE(type >= 37 && type <= 46) << type;
        }
    ASSERT_EQ(sendMenu.entryAt({1, 3})->getCommandId(), IFXChainModule::EffectCode(40, 0)) << "Reverb";
    sendMenu.activateEntry({1, 3});
    Mouse(at, UIA::kButtonUp);
    Tick();
    ASSERT_NE(Program().sendEffects[0], nullptr);
    EXPECT_EQ(Program().sendEffects[0]->effectType, 40);
    EXPECT_EQ(Program().idxSFXBeingEdited, 0);
    EXPECT_NE(Program().sfxVisible, 0);
    ASSERT_NO_FATAL_FAILURE(ClickControl(*send, IFXChainModule::kFirstBypassId));
    Tick();
    EXPECT_TRUE(Program().sendEffects[0]->bypassed);
    // A send effect keeps its place: a press selects, no drag begins.
    InsertSendEffect(*engine, 0, 1, 44);
    NotifyInstrument();
    // Pressing an icon in the group's chain starts a drag at once. Here the press must change the
    // selection and nothing more, and -1 is the value for no dragged slot.
    Mouse(CentreOf(*send, *send->findControl(IFXChainModule::kFirstIconId + 1)), UIA::kButtonDown);
    EXPECT_EQ(Program().idxSFXBeingEdited, 1);
    EXPECT_EQ(send->GetDraggedSlot(), -1);
    Mouse(CentreOf(*send, *send->findControl(IFXChainModule::kFirstIconId + 1)), UIA::kButtonUp);

    // The main chain: filters and EQs first, no send levels among its utilities.
    EasyPopupMenuControl& mainMenu = OpenSlotMenu(*main, 0, at);
    ASSERT_EQ(mainMenu.entryCount({}), 9);
    // The utilities are the last of the top entries, so with nine of them their index is 8.
    const int32_t utilities = mainMenu.entryCount({}) - 1;
    for (int32_t e = 0; e < mainMenu.entryCount({utilities}); ++e)
        EXPECT_NE(mainMenu.entryAt({utilities, e})->getCommandId(), IFXChainModule::EffectCode(12, 0));
    ASSERT_EQ(mainMenu.entryAt({4, 3})->getCommandId(), IFXChainModule::EffectCode(21, 0)) << "Stomps, Gnarlix";
    mainMenu.activateEntry({4, 3});
    Mouse(at, UIA::kButtonUp);
    Tick();
    // This chain's effects live in the auxiliary bus. The main bus belongs to the insert chain and
    // must stay empty, which shows that the choice went to the right one of the two.
    ASSERT_NE(Program().GetAuxBus().effects[0], nullptr);
    EXPECT_EQ(Program().GetAuxBus().effects[0]->effectType, 21);
    EXPECT_EQ(Program().GetMainBus().effects[0], nullptr) << "not the insert chain";
    const double wet = RmsDb(PlayNote(100));
    // The check asks for a change of level in either direction, since the effect may make the note
    // louder or softer.
    EXPECT_GT(std::fabs(wet - dry), 1.0) << dry << " dB dry";
    rack->UpdateLayout();
    ASSERT_NO_FATAL_FAILURE(ExpectEditView("send-and-main-chains", 626));

    // Dragged to the front of the main chain.
    InsertSecondChainEffect(*engine, 0, 1, 9, 0);
    NotifyInstrument();
    const UIA::Point from = CentreOf(*main, *main->findControl(IFXChainModule::kFirstIconId + 1));
    const UIA::Point to = CentreOf(*main, *main->findControl(IFXChainModule::kFirstIconId));
    Mouse(from, UIA::kButtonDown);
    // Dragged to the left this time, so the loop counts down, and a last move sets the exact end
    // point 24 pixels left of the first icon's centre.
    for (int32_t x = from.x; x > to.x - 24; x -= 7) MoveTo({x, from.y});
    MoveTo({to.x - 24, from.y});
    EXPECT_EQ(main->GetDropMarker(), 0);
    Mouse({to.x - 24, from.y}, UIA::kButtonUp);
    Tick();
    EXPECT_EQ(Program().GetAuxBus().effects[0]->effectType, 9);
    EXPECT_EQ(Program().GetAuxBus().effects[1]->effectType, 21);
    EXPECT_EQ(Program().masterChainEditedSlot, 0);
    // Removing slot 0 does not shift slot 1 down, so the second call still uses index 1.
    main->ApplySlotChoice(0, IFXChainModule::kRemoveEntry);
    main->ApplySlotChoice(1, IFXChainModule::kRemoveEntry);
    Tick();
    EXPECT_NEAR(RmsDb(PlayNote(17)), dry, 0.5) << "both removed, the dry sound";
}

// A filter chosen from the Filters menu is the filter that plays, and the
// factory gives each filter type its panel class, form and subtitle.
TEST_F(EditorPanelTest, AFilterFromTheSlotMenuPlaysAndGetsItsOwnPanel)
{
    // One expected answer of the lookup for a filter type in a given chain. Where no panel is
    // found, the remaining fields carry no meaning and the loop skips them.
    struct Row {
        int32_t filterType;
        EffectPanelHost host;
        bool found;
        const char* className;
        int32_t form;
        const char* subtitle;
        bool setsSubtitle;
    };
    // The rows vary one thing at a time where it matters: type 36 has a panel in a group but none
    // in the send chain, the ending of the class name differs between group and instrument chains,
    // and types 36 and 54 share a class, a form and a subtitle.
    const Row rows[] = {
        {36, EffectPanelHost::Group, true, "FilterSVModuleGroup", 196, "State-Var", true},
        {54, EffectPanelHost::Group, true, "FilterSVModuleGroup", 196, "State-Var", true},
        {22, EffectPanelHost::Output, true, "FilterLadderModuleInst", 193, "Ladder Filter", true},
        {33, EffectPanelHost::Insert, true, "FilterLadderModuleInst", 193, "Ladder", true},
        {19, EffectPanelHost::Group, true, "Filter3x2ModuleGroup", 16, "", false},
        {7, EffectPanelHost::Group, true, "FilterModuleGroup", 15, "HP2Pole", true},
        {87, EffectPanelHost::Main, true, "FilterEQ2ModuleInst", 19, "", false},
        {5, EffectPanelHost::Group, false, "", 0, "", false},
        {36, EffectPanelHost::Send, false, "", 0, "", false},
        {57, EffectPanelHost::Group, true, "FilterMultiSVModuleGroup", 218, "State-Var", true},
        {60, EffectPanelHost::Group, false, "", 0, "", false},
    };
    for (const Row& row : rows) {
        EffectPanelChoice choice;
        ASSERT_EQ(LookUpEffectPanel(8, row.host, 0, choice, row.filterType), row.found) << row.filterType;
        if (!row.found) continue;
        EXPECT_EQ(choice.className, row.className) << row.filterType;
        EXPECT_EQ(choice.formId, row.form) << row.filterType;
        EXPECT_EQ(choice.subtitle, row.subtitle) << row.filterType;
        EXPECT_EQ(choice.setsSubtitle, row.setsSubtitle) << row.filterType;
    }
    // The effect type is 8 in both cases, so without the filter type in the key the view would
    // take the panel for the same one and keep it.
    EXPECT_NE(EffectPanelKindKey(8, 6), EffectPanelKindKey(8, 7)) << "LP2Pole to HP2Pole replaces the panel";
    EffectPanelChoice chosen;
    EXPECT_TRUE(ChooseEffectPanel(8, EffectPanelHost::Group, 0, chosen, 36)) << "the state-variable panel";
    EffectPanelChoice unregistered;
    EXPECT_FALSE(IsPanelClassRegistered("NoSuchModuleGroup")) << "no class, no panel";
    EXPECT_FALSE(ChooseEffectPanel(35, EffectPanelHost::Group, 0, unregistered)) << "no row, no panel";

    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    IFXChainModule* chain = ChainPanel();
    ASSERT_NE(chain, nullptr);
    const double dry = RmsDb(PlayNote(33));
    UIA::Point at;
    EasyPopupMenuControl& menu = OpenSlotMenu(*chain, 0, at);
    ASSERT_EQ(menu.entryCount({0}), 6) << "Low Pass, High Pass, Band Pass, Peak/Notch, Multi, Effect";
    ASSERT_EQ(menu.entryCount({1}), 4) << "the equalisers";
    EXPECT_EQ(menu.entryAt({1, 0})->getCommandId(), IFXChainModule::EffectCode(27, 0)) << "the console equaliser";
    // High Pass, "Legacy HP4": at its default corner the 441 Hz tone loses about 7 dB.
    const int32_t last = menu.entryCount({0, 1}) - 1;
    ASSERT_EQ(menu.entryAt({0, 1, last})->getCommandId(), IFXChainModule::EffectCode(8, 9));
    menu.activateEntry({0, 1, last});
    Mouse(at, UIA::kButtonUp);
    Tick();
    ASSERT_NE(Group().insertEffects[0], nullptr);
    EXPECT_EQ(Group().insertEffects[0]->effectType, 8);
    // The second number of the effect code ends up as the filter type: EffectCode(8, 9) inserts
    // effect type 8 and sets its filter to 9. The effect type alone would not show which filter
    // was chosen.
    EXPECT_EQ(Group().insertEffects[0]->filter.filterType, 9);
    // The loss expected here is about 7 dB, so the limit of 5 leaves some room while a filter that
    // lets the tone through unchanged still fails.
    EXPECT_LT(RmsDb(PlayNote(441)), dry - 5.0) << dry << " dB dry";
}

}  // namespace
}  // namespace editor_panel_test
