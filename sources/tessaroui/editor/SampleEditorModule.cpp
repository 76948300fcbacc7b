/*
 * Keeps the wave editor's panel in step with the selected zone and turns its controls' notices
 * into zone edits, auditions and moves of the view. Program and zone are looked up anew on each
 * call instead of being held, so the code that uses them has to cope with null. RefreshFromEngine
 * brings zone values to the labels, edits, menus and switches, and onControlEvent carries the
 * user's changes back. A range edit goes to the engine inside an undo step and is then read back,
 * since the engine may have normalized it. Ticks drive the play cursor, the hover hint and the
 * watch on the external editor.
 */
#include "tessaroui/editor/SampleEditorModule.h"

#include "engine/core/BEngineZoneOperations.h"
#include "engine/face/BEngineOperations.h"
#include "engine/editing/AuditionPreview.h"
#include "engine/editing/SampleExchange.h"
#include "engine/parameters/EngineQueries.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "engine/processing/BProcessingLocks.h"
#include "formats/files/BAppSettings.h"
#include "memory/BPoolString.h"
#include "tessaroui/editor/InstEdit.h"
#include "tessaroui/editor/InstEditSubFormCtrl.h"
#include "tessaroui/editor/LoopEditSubForm.h"
#include "tessaroui/editor/MapEditorModule.h"
#include "tessaroui/editor/SESampleLoop.h"
#include "tessaroui/editor/SETempoSync.h"
#include "tessaroui/editor/SESubFormBaseCtrl.h"
#include "tessaroui/editor/SEWaveEdit.h"
#include "tessaroui/editor/SEZoneEnvelopes.h"
#include "tessaroui/editor/SampleLoopTransport.h"
#include "tessaroui/editor/SampleSliceTransport.h"
#include "tessaroui/editor/WaveFormForm.h"
#include "tessaroui/widgets/ButtonMenuControl2.h"
#include "tessaroui/widgets/ModuleNotification.h"
#include "tessaroui/widgets/SelectionCtrl.h"
#include "tessaroui/widgets/SliceSensOverlay.h"
#include "uia/KeyCodes.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/containers/FormManager.h"
#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/controls/SwitchControl.h"
#include "vux/core/src/controls/ValueEditControl.h"
#include "vux/core/src/menus/MenuHost.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>

namespace {

// Stands in all four sample labels when there is no program, zone or sample to describe.
constexpr const char* kSampleEditorNoValue = "-";

// An id that finds no label is skipped. The text is compared first, so a refresh that brings
// nothing new leaves the control untouched.
void setLabel(OV::VUX::Form& form, int32_t id, const std::string& text)
{
    if (auto* label = dynamic_cast<OV::VUX::LabelControl*>(form.findControl(id)))
        if (label->getText() != text) label->setText(text);
}

// UpdateSampleRangeEdits pairs this array by index with its values[], so the order start, end,
// start-modulation range has to be the same in both, and a further edit needs an entry in each.
constexpr int32_t kSampleRangeEdits[] = {SampleEditorModule::kSampleStartEditId, SampleEditorModule::kSampleEndEditId,
                                         SampleEditorModule::kStartModRangeEditId};

// The tab area's form under its tabs, when it is a T.
template <class T> T* tabPage(const LoopEditSubForm* area)
{
    // A missing area, a missing tab control or a sub-form of another type all end in null, so the
    // page getters also answer whether their tab is showing.
    const SESubFormBaseCtrl* tabForm = area != nullptr ? area->GetTabFormControl() : nullptr;
    return tabForm != nullptr ? dynamic_cast<T*>(tabForm->getSubForm()) : nullptr;
}

} // namespace

// An id that finds no switch counts as off, so callers need not check that the form has it.
bool SampleEditorModule::IsSwitchOn(int32_t id) const
{
    const auto* button = dynamic_cast<const OV::VUX::SwitchControl*>(findControl(id));
    return button != nullptr && button->getState() > 0;
}

// The slot is asked before GetProgram, so an unused slot yields null just as a negative index or a
// missing engine does.
BProgram* SampleEditorModule::program() const
{
    BEngineOperations* e = GetEngine();
    const int32_t index = GetProgramIndex();
    if (e == nullptr || index < 0 || !e->IsProgramSlotUsed(index)) return nullptr;
    return e->GetProgram(index);
}

// Takes no guard itself: showSample, UpdateSampleRangeEdits and updateToolRow hold the slot's
// guard around the call and keep only copied values afterwards. The index reported is the
// program's stored one even when GetZone finds no zone for it, so test the pointer and not the
// index.
BZone* SampleEditorModule::selectedZone(int32_t* zoneIndex) const
{
    BProgram* p = program();
    if (zoneIndex != nullptr) *zoneIndex = p != nullptr ? p->selectedZoneIndex : -1;
    return p != nullptr ? p->GetZone(p->selectedZoneIndex) : nullptr;
}

void SampleEditorModule::initialize()
{
    // A second call must not attach the controls or subscribe again.
    if (isInitialised()) return;
    InstEditModule::initialize();
    // The pointer is not kept; later code finds these switches again by their ids.
    OV::VUX::SwitchControl* button = nullptr;
    for (int32_t id : {kPlayId, kLoopId, kStopId, kCloseId, kDetachId, kFollowPlaybackId, kAutoPrelistenId,
                       kPreviousSampleId, kNextSampleId, kJumpToZoneStartId, kJumpToZoneEndId, kJumpToLoopStartId,
                       kJumpToLoopEndId, kZoomOnLoopId, kVerticalZoomOutId, kVerticalZoomInId})
        AttachControl(button, id);
    ButtonMenuControl2* menu = nullptr;
    for (int32_t id : {kSnapMenuId, kCommandMenuId}) AttachControl(menu, id);
    OV::VUX::ValueEditControl* edit = nullptr;
    for (int32_t id : kSampleRangeEdits)
        if (AttachControl(edit, id)) {
            // The three values are whole frame counts, so the edits take and print integers.
            edit->setValueType(OV::VUX::AlphaNumericalValue::kInt);
            edit->setFormat("%d");
        }
    SliceSensOverlay* overlay = nullptr;
    AttachControl(overlay, SETempoSync::kSliceSensOverlayId);
    if (getControlAs(tabArea_, kTabAreaId)) tabArea_->SetOwnerModule(this);
    attachWaveView();
    Subscribe(kNotificationPass);
    // Has to come last: it fills the controls attached above and refreshes the tab area, which by
    // then knows its owner module.
    RefreshFromEngine();
}

void SampleEditorModule::PrepareForPopup()
{
    if (inPopup_) return;
    inPopup_ = true;
    for (int32_t id : {kDetachId, kCloseId})
        if (OV::VUX::Control* control = findControl(id)) {
            control->setVisible(false);
            control->setEnabled(false);
        }
}

void SampleEditorModule::RefreshFromEngine()
{
    // When a refresh is not possible now, every control keeps what it showed.
    if (!CanRefreshNow()) return;
    showSample();
    // Read from the settings on each refresh, because another wave editor may have changed the
    // shared flag in the meantime.
    if (auto* follow = dynamic_cast<OV::VUX::SwitchControl*>(findControl(kFollowPlaybackId)))
        follow->setState(BAppSettings::Get().playbackAutoScroll ? 1 : 0);
    // 0 excludes nothing, as none of the three edits has that id.
    UpdateSampleRangeEdits(0);
    UpdatePlayCursor();
    if (tabArea_ != nullptr) tabArea_->RefreshForm();
    applyZoomMode();
    SETempoSync::UpdateSliceSensOverlay(*this);
    BuildSnapMenu();
    BuildCommandMenu();
    updateToolRow();
}

void SampleEditorModule::updateToolRow()
{
    BEngineOperations* e = GetEngine();
    if (e == nullptr) return;
    // Copied out in the guarded block, so the controls are enabled or disabled after the slot is
    // released.
    bool editable = false;
    {
        BProcessingLocks::SlotGuard guard(e->GetProcessingLocks(), BProcessingLocks::GuardedSlotOf(GetProgramIndex()));
        const BZone* zone = selectedZone();
        if (zone == nullptr) return;
        // applyRangeEdit makes the same test, so a notice from an edit that is still enabled
        // cannot change a script's zone.
        editable = zone->userZone == 0;
    }
    // A script's zone keeps its sample, its range and its loops.
    for (int32_t id : {kPreviousSampleId, kNextSampleId, kCommandMenuId, kSampleStartEditId, kSampleEndEditId,
                       kStartModRangeEditId})
        if (OV::VUX::Control* control = findControl(id)) control->setEnabled(editable);
}

LoopEditSubForm* SampleEditorModule::GetTabArea() const
{
    return tabArea_ != nullptr ? dynamic_cast<LoopEditSubForm*>(tabArea_->getSubForm()) : nullptr;
}

// These four getters look at the form under the tabs at the time of the call, so ask again after a
// tab change instead of keeping the pointer.
SESampleLoop* SampleEditorModule::GetLoopPage() const { return tabPage<SESampleLoop>(GetTabArea()); }
SEZoneEnvelopes* SampleEditorModule::GetEnvelopePage() const { return tabPage<SEZoneEnvelopes>(GetTabArea()); }
SETempoSync* SampleEditorModule::GetSyncPage() const { return tabPage<SETempoSync>(GetTabArea()); }
SEWaveEdit* SampleEditorModule::GetEditPage() const { return tabPage<SEWaveEdit>(GetTabArea()); }

int32_t SampleEditorModule::GetShownTab() const
{
    const LoopEditSubForm* area = GetTabArea();
    return area != nullptr && area->GetCurrentTab() >= 0 ? area->GetCurrentTab() : kSampleLoopTab;
}

void SampleEditorModule::NotifyProgramChanged()
{
    // The second field is 0 for a changed program; the close switch sends the same record with 1.
    const ModuleNotification entry{GetProgramIndex(), 0};
    NotifyFormManager(&entry, true);
}

// The engine may not take the mode, so the zone's mode is read back and compared with the request.
// If mode 2 is asked for and the zone still holds 1, the result is -1. The panel is refreshed and
// the change announced in either case.
int32_t SampleEditorModule::SetGridMode(int32_t mode)
{
    BEngineOperations* e = GetEngine();
    int32_t zoneIndex = -1;
    if (e == nullptr || selectedZone(&zoneIndex) == nullptr) return -1;
    e->ZoneOperations().SetZoneGridMode(GetProgramIndex(), zoneIndex, mode);
    int32_t now = BZone::kGridNone;
    {
        BProcessingLocks::SlotGuard guard(e->GetProcessingLocks(), BProcessingLocks::GuardedSlotOf(GetProgramIndex()));
        if (const BZone* zone = selectedZone()) now = zone->gridMode;
    }
    // Switching the grid off does not overwrite the remembered mode, so switching it on again can
    // bring back the last one.
    if (now != BZone::kGridNone) lastGridMode_ = now;
    RefreshFromEngine();
    NotifyProgramChanged();
    return now == mode ? 0 : -1;
}

// Collects the three values under the slot's guard and writes the edits after it is released.
// Without a zone the edits become unknown; with a zone that has no sample the method returns early
// and they keep their old contents.
void SampleEditorModule::UpdateSampleRangeEdits(int32_t excluded)
{
    BEngineOperations* e = GetEngine();
    if (e == nullptr || program() == nullptr) return;
    bool hasZone = false;
    int64_t length = 0;
    int32_t values[3] = {};
    {
        BProcessingLocks::SlotGuard guard(e->GetProcessingLocks(), BProcessingLocks::GuardedSlotOf(GetProgramIndex()));
        const BZone* zone = selectedZone();
        hasZone = zone != nullptr;
        if (zone != nullptr && zone->GetSample() == nullptr) return;
        if (zone != nullptr) {
            length = zone->GetSample()->info.frameCount;
            // The zone keeps its end as an offset from the sample's end.
            values[0] = zone->sampleStart;
            // With 48000 frames, an offset of -1000 shows as 47000 and an offset of 0 as 48000,
            // the sample's full length.
            values[1] = static_cast<int32_t>(length + zone->sampleEnd);
            // A negative range shows as 0, which is also the edit's minimum.
            values[2] = std::max(zone->sampleStartModRange, 0);
        }
    }
    for (size_t i = 0; i < std::size(kSampleRangeEdits); ++i) {
        auto* edit = dynamic_cast<OV::VUX::ValueEditControl*>(findControl(kSampleRangeEdits[i]));
        // Writing to the edit being dragged would replace the value under the user's hand with the
        // one the zone took.
        if (edit == nullptr || kSampleRangeEdits[i] == excluded) continue;
        edit->setUnknownValue(!hasZone);
        // length is still 0 here, so setting the limits would pin the edit to 0.
        if (!hasZone) continue;
        // The limits go first, so that the value meets this sample's length and not that of the
        // sample shown before.
        edit->setMinimum(OV::VUX::AlphaNumericalValue::fromInt(0));
        edit->setMaximum(OV::VUX::AlphaNumericalValue::fromInt(static_cast<int32_t>(length)));
        edit->setValue(OV::VUX::AlphaNumericalValue::fromInt(values[i]), false, 0, nullptr, true);
    }
}

// Stores one edit's value in the selected zone and shows what the zone made of it. It is called
// for each notice of a drag, with final set on the last one.
void SampleEditorModule::applyRangeEdit(int32_t controlId, bool final)
{
    BEngineOperations* e = GetEngine();
    const BProgram* p = program();
    const auto* edit = dynamic_cast<const OV::VUX::ValueEditControl*>(findControl(controlId));
    const BZone* zone = p != nullptr ? p->GetZone(p->selectedZoneIndex) : nullptr;
    if (e == nullptr || edit == nullptr || zone == nullptr || zone->userZone != 0) return;
    // Rounds to the nearest frame where a plain cast would cut off: 1199.9999 becomes 1200 and not
    // 1199.
    const auto value = static_cast<int32_t>(std::lround(edit->value().getNumber()));
    // Any id other than the start's or the end's lands on the start-modulation range, so pass only
    // the three range edits' ids.
    const BEngineTypes::eZonePar which = controlId == kSampleStartEditId ? BEngineTypes::kZoneSampleStart
                                         : controlId == kSampleEndEditId  ? BEngineTypes::kZoneSampleEnd
                                                                          : BEngineTypes::kZoneStartModRange;
    {
        // The edit's own step, closed when the gesture ends: the next drag of
        // the same value is a step of its own.
        const int32_t action = which == BEngineTypes::kZoneSampleStart ? BEngineTypes::kUndoSampleStart
                               : which == BEngineTypes::kZoneSampleEnd ? BEngineTypes::kUndoSampleEnd
                                                                        : BEngineTypes::kUndoZonesModified;
        // Read once, so the undo step and the write name the same zone.
        const int32_t zoneIndex = p->selectedZoneIndex;
        // The step lasts until the end of the block, so the write has to stay inside it. Start and
        // end have undo actions of their own; the modulation range uses the general
        // kUndoZonesModified and therefore passes the parameter along as well.
        BUndoSteps::CompoundStep step(e->UndoSteps(), GetProgramIndex(), action, zoneIndex,
                                      action == BEngineTypes::kUndoZonesModified ? which : 0, final);
        e->ZoneOperations().SetZoneRangeValue(GetProgramIndex(), zoneIndex, which, value, false,
                                              &BEngineZoneOperations::NormalizeZoneRange);
    }
    // During a drag the other two edits follow, as normalizing may have moved their values. On the
    // final notice the dragged edit is written too and takes the value the zone accepted.
    UpdateSampleRangeEdits(final ? 0 : controlId);
}

// Gathers the four texts first and writes the labels once the guard is released. The texts start
// as the no-value sign, so a missing program, zone or sample needs no branch of its own.
void SampleEditorModule::showSample()
{
    std::string name = kSampleEditorNoValue;
    std::string bits = kSampleEditorNoValue;
    std::string rate = kSampleEditorNoValue;
    std::string length = kSampleEditorNoValue;
    BEngineOperations* e = GetEngine();
    if (e != nullptr && program() != nullptr) {
        // The zone list and its samples change only under the slot's guard.
        BProcessingLocks::SlotGuard guard(e->GetProcessingLocks(), BProcessingLocks::GuardedSlotOf(GetProgramIndex()));
        const BZone* zone = selectedZone();
        const BSamplePoolItem* sample = zone != nullptr ? zone->GetSample() : nullptr;
        if (sample != nullptr) {
            name = sample->path.GetFileName().ToString();
            bits = std::to_string(GetSampleFormatBitDepth(sample->info.formatCode));
            const float fileRate = sample->GetFileRate();
            // The cast drops any fraction, so a rate of 44100.5 reads 44100.
            rate = std::to_string(static_cast<int32_t>(fileRate));
            BPoolString text;
            // Frames divided by the file's rate give seconds: 96000 frames at 48000 Hz last 2
            // seconds.
            text.FormatDuration(static_cast<float>(sample->info.frameCount) / fileRate);
            length = text.c_str();
        }
    }
    setLabel(*this, kSampleNameLabelId, name);
    setLabel(*this, kBitDepthLabelId, bits);
    setLabel(*this, kSampleRateLabelId, rate);
    setLabel(*this, kLengthLabelId, length);
}

bool SampleEditorModule::onControlEvent(int32_t controlId, int32_t code, void* data)
{
    // The menus go first because onMenuControl receives the notice code itself; the next test
    // would drop all their notices but kValueChanged.
    if (controlId == kSnapMenuId || controlId == kCommandMenuId) return onMenuControl(controlId, code, data);
    if (code != OV::VUX::ControlNotice::kValueChanged) return false;
    BProgram* p = program();
    BEngineOperations* e = GetEngine();
    // The cases below use both pointers without testing them again. It also means that no other
    // control is handled without a program, not even those that need none.
    if (p == nullptr || e == nullptr) return false;
    switch (controlId) {
    case kZoomSwitchId: applyZoomMode(); return true;
    case kSelectionId: {
        // The envelope page, if it shows, follows the selection on every notice. The audition
        // waits for the finished one, or each step of a drag would start it anew.
        if (SEZoneEnvelopes* page = GetEnvelopePage()) page->RefreshFromEngine();
        const auto* notice = static_cast<const SelectionCtrl::Notice*>(data);
        if (notice != nullptr && notice->kind == SelectionCtrl::kFinished) PrelistenSelection();
        return true;
    }
    case kFollowPlaybackId: BAppSettings::Get().playbackAutoScroll = IsSwitchOn(kFollowPlaybackId); return true;
    // Nothing to store: the switch's own state is the setting, and the prelisten methods read it
    // when they run. kLoopId works the same way.
    case kAutoPrelistenId: return true;
    case kSampleStartEditId:
    case kSampleEndEditId:
    case kStartModRangeEditId: {
        const auto* notice = static_cast<const OV::VUX::ValueEditNoticeRecord*>(data);
        // A notice without a record counts as the end of the gesture, so its undo step is closed
        // and does not take in the next edit.
        applyRangeEdit(controlId, notice == nullptr || notice->final != 0);
        return true;
    }
    // StartPreview may still turn either request into one for the picked slice.
    case kPlayId: StartPreview(IsSwitchOn(kLoopId) ? kLooped : kWholeZone, -1); return true;
    case kStopId: StopPreview(*e->GetOwnerEngine(), false); return true;
    case kLoopId: return true;
    case kJumpToZoneStartId: NavigateView(kViewSampleStart); return true;
    case kJumpToZoneEndId: NavigateView(kViewSampleEnd); return true;
    case kJumpToLoopStartId: NavigateView(kViewLoopStart); return true;
    case kJumpToLoopEndId: NavigateView(kViewLoopEnd); return true;
    case kZoomOnLoopId: NavigateView(kViewOntoLoop); return true;
    case kVerticalZoomInId:
    case kVerticalZoomOutId:
        if (waveView_ != nullptr && controlId == kVerticalZoomInId) waveView_->ZoomInVertically();
        if (waveView_ != nullptr && controlId == kVerticalZoomOutId) waveView_->ZoomOutVertically();
        return true;
    case kPreviousSampleId:
    case kNextSampleId:
        if (SelectNeighbourSample(*e->GetOwnerEngine(), GetProgramIndex(), p->selectedZoneIndex,
                                  controlId == kNextSampleId))
            NotifyProgramChanged();
        return true;
    case SETempoSync::kSliceSensOverlayId: return SETempoSync::OnSliceSensOverlay(*this, data);
    case kDetachId:
        // Put back to 0 at once, so the switch works as a push button and the next click turns it
        // on again.
        if (auto* button = dynamic_cast<OV::VUX::SwitchControl*>(findControl(kDetachId))) button->setState(0);
        // The InstEdit is looked for as the parent of the host control. Without it the click
        // counts as handled and nothing is detached.
        if (auto* view = GetHostControl() != nullptr ? dynamic_cast<InstEdit*>(GetHostControl()->getParent()) : nullptr)
            view->SetWaveEditorDetached(true);
        return true;
    case kCloseId: {
        // Cleared before the notification goes out, so a receiver that reads the program already
        // finds the editor closed.
        p->editorOpenSample = 0;
        const ModuleNotification entry{GetProgramIndex(), 1};
        NotifyFormManager(&entry, true);
        return true;
    }
    default: return false;
    }
}

void SampleEditorModule::followPointer(const void* moveRecord)
{
    const auto* move = static_cast<const OV::UIA::MouseMoveRecord*>(moveRecord);
    const OV::VUX::Control* label = findControl(kSampleNameLabelId);
    if (move == nullptr || label == nullptr) return;
    // Every move is passed on, inside the label or not, since Follow needs both rectangle and
    // point to decide when the hint has to go.
    if (hoverHint_.Follow(label->getRect(), {move->x, move->y}))
        if (OV::VUX::FormManager* manager = OV::VUX::DETAIL::formManagerOf(this)) manager->hideHint();
}

// Runs on each tick while the host control is visible and goes on only when the hint is due.
void SampleEditorModule::countHover()
{
    if (!hoverHint_.Tick()) return;
    const BZone* zone = selectedZone();
    const OV::VUX::Control* label = findControl(kSampleNameLabelId);
    OV::VUX::FormManager* manager = OV::VUX::DETAIL::formManagerOf(this);
    if (zone == nullptr || label == nullptr || manager == nullptr) return;
    // The label's rectangle is in form coordinates and the hint is placed in window coordinates,
    // so the point must be converted before showHint. A label with its top at 100 gives 84 before
    // the conversion.
    OV::GP::Point at{label->getRect().left, label->getRect().top - 16};
    formPointToWindow(at);
    manager->showHint({at.x, at.y}, GetZoneSamplePathText(*zone), true);
}

bool SampleEditorModule::onEvent(int32_t event, void* record, intptr_t extra)
{
    // Also while the editor is hidden: the external editor may end meanwhile.
    if (event == OV::VUX::ToolkitEvent::kTick) watchExternalEditor();
    // A hidden editor skips the cursor and hint work, so the hover count stands still as well.
    if (event == OV::VUX::ToolkitEvent::kTick && GetHostControl() != nullptr && GetHostControl()->isVisible()) {
        UpdatePlayCursor();
        countHover();
    }
    // Does not end the handling: the move still reaches the base class below.
    if (event == OV::UIA::WindowEvent::kMouseMove) followPointer(record);
    // A value being typed keeps its '-'.
    if (event == OV::UIA::WindowEvent::kKeyDown && record != nullptr && IsActivePanel() && waveView_ != nullptr &&
        !OV::UIA::isTextEntryActive()) {
        // '+' and '-', on the keypad too, zoom the waveform in and out; the
        // keys come by their unshifted character, and '+' is Shift with '='.
        const uint32_t key = static_cast<const OV::UIA::KeyRecord*>(record)->key & 0xFFFF;
        // Only the low 16 bits are compared, so whatever the record holds above them cannot spoil
        // the match.
        const bool in = key == '+' || key == '=';
        if (in || key == '-') {
            if (in)
                waveView_->ZoomIn();
            else
                waveView_->ZoomOut();
            // A key used for zooming stops here and is not passed to the base class.
            return true;
        }
    }
    return InstEditModule::onEvent(event, record, extra);
}
