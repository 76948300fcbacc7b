/*
 * Runs the page that adds, deletes, chooses and edits the envelopes of the selected zone. The
 * zone's zleIdxDisplayed ties it together: it names the envelope slot on show, the menu sets it,
 * and the tool buttons act on it. onControlEvent sends tool buttons through editShownEnvelope,
 * which checks that the envelope exists before the helpers use it without further tests.
 * RefreshFromEngine afterwards reloads menu, switches and editor from the engine. Direct writes to
 * zleIdxDisplayed are made under the program slot's guard.
 */
#include "tessaroui/editor/SEZoneEnvelopes.h"

#include "engine/core/BEngineTypes.h"
#include "engine/face/BEngineOperations.h"
#include "engine/face/BPanelQueries.h"
#include "engine/editing/ZoneEnvelopeEdits.h"
#include "engine/parameters/ModulationTargetNames.h"
#include "engine/patch/BLoop.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "engine/processing/BProcessingLocks.h"
#include "gp/MessageBox.h"
#include "tessaroui/editor/SampleEditorModule.h"
#include "tessaroui/widgets/ButtonMenuControlWrapper.h"
#include "tessaroui/widgets/ModuleNotification.h"
#include "tessaroui/widgets/ZLEnvEditor.h"
#include "tessaroui/widgets/ZoneEnvTransport.h"
#include "uia/BMessage.h"
#include "vux/core/src/controls/SwitchControl.h"
#include "vux/core/src/menus/PopupMenu.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Modulation targets of the envelopes the page adds by kind.
constexpr int32_t kVolumeTargetKind = 2;
// Both target kinds are compared with an envelope's parameterId in addEnvelope. They are above
// zero, which lets -1 stand for no target there.
constexpr int32_t kPanTargetKind = 3;

} // namespace

// Finds the page's controls and listens to them. Controls missing from the form are skipped, and
// the member pointers are tested before use elsewhere.
void SEZoneEnvelopes::initialize()
{
    if (isInitialised()) return;
    OV::VUX::Form::initialize();
    OV::VUX::SwitchControl* button = nullptr;
    for (int32_t id : {kAddLastTouchedId, kAddVolumeId, kAddPanId, kDeleteId, kCopySampleLoopId, kFollowsSpeedId,
                       kEnvLoopId, kRandomizeId, kCutId, kCopyId, kPasteId, kPenId})
        if (getControlAs(button, id)) button->addListener(this);
    if (getControlAs(envelopeMenu_, kEnvelopeMenuId)) {
        envelopeMenu_->addListener(this);
        envelopeMenu_->SetCaptionFollowsSelection(true);
    }
    if (getControlAs(editor_, kEditorId)) editor_->addListener(this);
    if (getControlAs(transport_, kTransportId)) {
        transport_->addListener(this);
        // The editor has to be looked up before the transport, or this link between the two would
        // not be made.
        if (editor_ != nullptr) editor_->companion = transport_;
    }
}

// Null without an owner or a program. A zone that is not null therefore also means that owner_ and
// its program exist, which later code relies on.
BZone* SEZoneEnvelopes::zone() const
{
    BProgram* p = owner_ != nullptr ? owner_->program() : nullptr;
    return p != nullptr ? p->GetZone(p->selectedZoneIndex) : nullptr;
}

// Lists the zone's existing envelopes with the slot number as the entry's id, which chooseEnvelope
// reads back. It may also change the zone: when the slot on show holds no envelope, the first one
// found takes its place.
void SEZoneEnvelopes::buildEnvelopeMenu()
{
    if (envelopeMenu_ == nullptr) return;
    OV::VUX::PopupMenu& menu = envelopeMenu_->GetPopupMenu();
    menu.clear();
    BEngineOperations* e = owner_ != nullptr ? owner_->GetEngine() : nullptr;
    BProgram* p = owner_ != nullptr ? owner_->program() : nullptr;
    BZone* z = zone();
    int32_t shown = kNoEnvelopeEntry;
    if (e != nullptr && z != nullptr) {
        for (int32_t n = 0; n < BZone::kLevelEnvelopes; ++n) {
            if (!HasZoneEnvelope(*e->GetOwnerEngine(), owner_->GetProgramIndex(), p->selectedZoneIndex, n)) continue;
            // A zone without a shown envelope shows its first.
            if (z->GetLevelEnvelope(z->zleIdxDisplayed) == nullptr ||
                !HasZoneEnvelope(*e->GetOwnerEngine(), owner_->GetProgramIndex(), p->selectedZoneIndex,
                                 z->zleIdxDisplayed)) {
                // Happens at the first existing envelope, after which the test above fails for the
                // rest. With envelopes in slots 2 and 5 and slot 0 on show, slot 2 becomes the
                // shown one and stays so when the loop reaches 5.
                BProcessingLocks::SlotGuard guard(e->GetProcessingLocks(),
                                                  BProcessingLocks::GuardedSlotOf(owner_->GetProgramIndex()));
                z->zleIdxDisplayed = int16_t(n);
            }
            const char* name = GetModulationTargetName(z->levelEnvelopes[n].parameterId);
            const std::string text = name != nullptr ? name : "?";
            menu.addItem(text, text, n);
            if (n == z->zleIdxDisplayed) shown = n;
        }
    }
    // With no envelope to show, a placeholder gives the menu a caption, and the menu is disabled
    // below.
    if (shown == kNoEnvelopeEntry) menu.addItem("-", "-", kNoEnvelopeEntry);
    menu.selectItemById(shown);
    envelopeMenu_->SyncFromMenu();
    envelopeMenu_->setEnabled(shown != kNoEnvelopeEntry);
}

// Editor and transport get their target even when the engine is null, so they don't keep a former
// one. The rest needs an engine.
void SEZoneEnvelopes::RefreshFromEngine()
{
    BEngineOperations* e = owner_ != nullptr ? owner_->GetEngine() : nullptr;
    if (editor_ != nullptr) {
        // The editor edits the owner's instrument, whichever slot it shows.
        editor_->engine = e;
        editor_->programIndex = GetProgramIndex();
    }
    if (transport_ != nullptr) transport_->SetTarget(e, GetProgramIndex());
    if (e == nullptr) return;
    // Comes before the reads below because it may move zleIdxDisplayed to another slot.
    buildEnvelopeMenu();
    const BProgram* p = owner_->program();
    const BZone* z = zone();
    OV::VUX::SwitchControl* button = nullptr;
    // A zone whose userZone is set can't be edited here: the add and delete buttons, the tools and
    // the editor are disabled.
    const bool editable = z != nullptr && z->userZone == 0;
    for (int32_t id : {kAddLastTouchedId, kAddVolumeId, kAddPanId, kDeleteId})
        if (getControlAs(button, id)) button->setEnabled(editable);
    // The tools of the shown envelope, and its switches as they stand.
    const int32_t program = owner_->GetProgramIndex();
    const int32_t zoneIndex = p != nullptr ? p->selectedZoneIndex : -1;
    const int32_t shown = z != nullptr ? z->zleIdxDisplayed : -1;
    const bool has = editable && HasZoneEnvelope(*e->GetOwnerEngine(), program, zoneIndex, shown);
    for (int32_t id : {kCopySampleLoopId, kRandomizeId, kCutId, kCopyId, kPasteId})
        if (getControlAs(button, id)) button->setEnabled(has);
    showSwitch(kFollowsSpeedId, has && GetZoneEnvelopeFollowsSpeed(*e->GetOwnerEngine(), program, zoneIndex, shown),
               has);
    showSwitch(kEnvLoopId, has && GetZoneEnvelopeLoop(*e->GetOwnerEngine(), program, zoneIndex, shown), has);
    showSwitch(kPenId, has && GetZoneEnvelopePen(*e->GetOwnerEngine(), program, zoneIndex, shown), has);
    if (editor_ == nullptr) return;
    const void* sample = z != nullptr ? static_cast<const void*>(z->GetSample()) : nullptr;
    // The overview is fetched anew just when the zone's sample is a different one, which spares
    // reading the wave again at each refresh after an edit.
    if (sample != shownSample_) {
        shownSample_ = sample;
        // Cleared before the sample test, so a zone without a sample shows no wave left over from
        // the last one.
        editor_->waveColumns.clear();
        if (sample != nullptr)
            e->PanelQueries().GetZoneWaveOverview(owner_->GetProgramIndex(), p->selectedZoneIndex,
                                                  editor_->getRect().width(), editor_->waveColumns);
    }
    editor_->setEnabled(z != nullptr && z->userZone == 0);
    editor_->invalidate(0);
}

// Adds an envelope of the given kind, then makes sure the one asked for is on show. A result other
// than 0 from AddZoneEnvelope means failure: a message appears and nothing is refreshed.
void SEZoneEnvelopes::addEnvelope(int32_t kind)
{
    BEngineOperations* e = owner_ != nullptr ? owner_->GetEngine() : nullptr;
    const BProgram* p = owner_ != nullptr ? owner_->program() : nullptr;
    if (e == nullptr || p == nullptr || zone() == nullptr) return;
    if (AddZoneEnvelope(*e->GetOwnerEngine(), owner_->GetProgramIndex(), p->selectedZoneIndex, kind) != 0) {
        BMessage::ShowMessageBox("", "Could not add zone envelope", OV::GP::kIconError, OV::GP::kButtonsOK,
                                 OV::GP::kButtonOK);
        return;
    }
    // A volume or pan envelope that was there already becomes the one shown;
    // a new one (and the last touched parameter's) is shown by the engine.
    BZone* z = zone();
    // The last touched parameter has no fixed target, so it gets -1 and the search loop below does
    // not run.
    const int32_t target = kind == zone_envelope::kVolume ? kVolumeTargetKind
                           : kind == zone_envelope::kPan  ? kPanTargetKind
                                                          : -1;
    // Stops at the first slot whose envelope drives the target. For pan, an envelope with
    // parameterId 3 in slot 4 sets zleIdxDisplayed to 4.
    for (int32_t n = 0; target > 0 && n < BZone::kLevelEnvelopes; ++n)
        if (HasZoneEnvelope(*e->GetOwnerEngine(), owner_->GetProgramIndex(), p->selectedZoneIndex, n) &&
            z->levelEnvelopes[n].parameterId == target) {
            BProcessingLocks::SlotGuard guard(e->GetProcessingLocks(),
                                              BProcessingLocks::GuardedSlotOf(owner_->GetProgramIndex()));
            z->zleIdxDisplayed = int16_t(n);
            break;
        }
    // Refreshes through the owner, not just this page.
    owner_->RefreshFromEngine();
}

// The envelope is checked before the question, so nobody is asked about one that isn't there. Any
// answer but OK keeps it.
void SEZoneEnvelopes::deleteShownEnvelope()
{
    BEngineOperations* e = owner_ != nullptr ? owner_->GetEngine() : nullptr;
    const BProgram* p = owner_ != nullptr ? owner_->program() : nullptr;
    const BZone* z = zone();
    if (e == nullptr || z == nullptr ||
        !HasZoneEnvelope(*e->GetOwnerEngine(), owner_->GetProgramIndex(), p->selectedZoneIndex, z->zleIdxDisplayed))
        return;
    if (BMessage::ShowMessageBox("", "Really delete envelope?", OV::GP::kIconWarning, OV::GP::kButtonsOKCancel,
                                 OV::GP::kButtonCancel) != OV::GP::kButtonOK)
        return;
    RemoveZoneEnvelope(*e->GetOwnerEngine(), owner_->GetProgramIndex(), p->selectedZoneIndex, z->zleIdxDisplayed);
    owner_->RefreshFromEngine();
}

// Makes the menu's selected entry the shown envelope. The entry's id is the slot number, and the
// placeholder or a missing item changes nothing.
void SEZoneEnvelopes::chooseEnvelope()
{
    BEngineOperations* e = owner_ != nullptr ? owner_->GetEngine() : nullptr;
    BZone* z = zone();
    if (e == nullptr || z == nullptr || envelopeMenu_ == nullptr) return;
    const OV::VUX::PopupMenu& menu = envelopeMenu_->GetPopupMenu();
    const auto* item = menu.getItem(menu.selectedIndex());
    const int32_t chosen = item != nullptr ? static_cast<int32_t>(item->id) : kNoEnvelopeEntry;
    if (chosen == kNoEnvelopeEntry) return;
    {
        // Released at the end of the block, before the refresh, which can take a guard for the
        // same slot in buildEnvelopeMenu.
        BProcessingLocks::SlotGuard guard(e->GetProcessingLocks(),
                                          BProcessingLocks::GuardedSlotOf(owner_->GetProgramIndex()));
        z->zleIdxDisplayed = int16_t(chosen);
    }
    RefreshFromEngine();
}

// A switch the form lacks reads as 0, which the callers take as off.
int32_t SEZoneEnvelopes::switchState(int32_t controlId)
{
    OV::VUX::SwitchControl* button = nullptr;
    return getControlAs(button, controlId) ? button->getState() : 0;
}

// Sets the switch from the engine's state, so a change the engine refused does not stay visible on
// the button.
void SEZoneEnvelopes::showSwitch(int32_t controlId, bool on, bool enabled)
{
    OV::VUX::SwitchControl* button = nullptr;
    if (!getControlAs(button, controlId)) return;
    button->setState(on ? 1 : 0);
    button->setEnabled(enabled);
}

// Gives the envelope the range of the zone's selected sample loop and switches its loop on. Called
// from editShownEnvelope, which has checked engine, zone and envelope.
void SEZoneEnvelopes::copySampleLoop(int32_t envelope)
{
    BEngineOperations& e = *owner_->GetEngine();
    const BZone* z = zone();
    const BLoop* loop = z->loops.GetLoop(z->selectedLoopIdx);
    // A one-shot loop or one switched off has no range to repeat.
    if (loop == nullptr || (loop->mode != BLoop::kModeUntilEnd && loop->mode != BLoop::kModeUntilRelease)) return;
    const int32_t program = owner_->GetProgramIndex();
    const int32_t zoneIndex = owner_->program()->selectedZoneIndex;
    // One step of its own: the edit before stays a step apart.
    e.UndoSteps().EndUndoGesture(program);
    // Lives to the end of the method, so the range and the switch below form a single undo step.
    BUndoSteps::CompoundStep step(e.UndoSteps(), program, BEngineTypes::kUndoZonesModified, zoneIndex);
    // The range goes in first, so the loop isn't switched on over its old range.
    SetZoneEnvelopeLoopRange(*e.GetOwnerEngine(), program, zoneIndex, envelope, loop->start, loop->length, false);
    SetZoneEnvelopeLoop(*e.GetOwnerEngine(), program, zoneIndex, envelope, true);
}

// Switches the envelope's loop and keeps its range. Switching off writes the same range back, so
// the next switch on finds it again.
void SEZoneEnvelopes::switchLoop(int32_t envelope, bool on)
{
    BEngineOperations& e = *owner_->GetEngine();
    const int32_t program = owner_->GetProgramIndex();
    const int32_t zoneIndex = owner_->program()->selectedZoneIndex;
    int32_t start = 0;
    int32_t length = 0;
    GetZoneEnvelopeLoopRange(*e.GetOwnerEngine(), program, zoneIndex, envelope, start, length);
    // A loop without a range of its own repeats the whole sample.
    if (on && length < 1) {
        // The start is reset too, since the range covers the sample from its first frame: 88200
        // frames give start 0 and length 88200. The 64-bit count is capped to fit the 32-bit
        // length, and no sample gives 0.
        const BSamplePoolItem* sample = zone()->GetSample();
        start = 0;
        length = sample != nullptr ? int32_t(std::min<int64_t>(sample->info.frameCount, INT32_MAX)) : 0;
    }
    // One step of its own: the edit before stays a step apart.
    e.UndoSteps().EndUndoGesture(program);
    BUndoSteps::CompoundStep step(e.UndoSteps(), program, BEngineTypes::kUndoZonesModified, zoneIndex);
    SetZoneEnvelopeLoopRange(*e.GetOwnerEngine(), program, zoneIndex, envelope, start, length, false);
    SetZoneEnvelopeLoop(*e.GetOwnerEngine(), program, zoneIndex, envelope, on);
}

void SEZoneEnvelopes::switchPen(int32_t envelope, bool on)
{
    BEngineOperations& e = *owner_->GetEngine();
    const int32_t program = owner_->GetProgramIndex();
    const int32_t zoneIndex = owner_->program()->selectedZoneIndex;
    // A refusal is reported just when switching on. The refresh in editShownEnvelope then sets the
    // switch to the state the engine reports.
    if (!SetZoneEnvelopePen(*e.GetOwnerEngine(), program, zoneIndex, envelope, on) && on)
        BMessage::ShowMessageBox("", "please turn on grid first", OV::GP::kIconWarning, OV::GP::kButtonsOK,
                                 OV::GP::kButtonOK);
}

// Runs one tool on the shown envelope, then refreshes the page and tells the other panels. Returns
// false when there was no envelope to work on or the id is not a tool's.
bool SEZoneEnvelopes::editShownEnvelope(int32_t controlId)
{
    BEngineOperations* e = owner_->GetEngine();
    const BProgram* p = owner_->program();
    const BZone* z = zone();
    if (e == nullptr || z == nullptr) return false;
    const int32_t program = owner_->GetProgramIndex();
    const int32_t zoneIndex = p->selectedZoneIndex;
    const int32_t envelope = z->zleIdxDisplayed;
    // The envelope may have gone since the buttons were last enabled. The refresh brings menu and
    // buttons up to date instead of editing an empty slot.
    if (!HasZoneEnvelope(*e->GetOwnerEngine(), program, zoneIndex, envelope)) {
        RefreshFromEngine();
        return false;
    }
    switch (controlId) {
    case kCopySampleLoopId: copySampleLoop(envelope); break;
    case kFollowsSpeedId:
        // The button's state at the time of the notice is taken as the wanted setting.
        SetZoneEnvelopeFollowsSpeed(*e->GetOwnerEngine(), program, zoneIndex, envelope, switchState(controlId) != 0);
        break;
    case kEnvLoopId: switchLoop(envelope, switchState(controlId) != 0); break;
    case kRandomizeId: RandomizeZoneEnvelope(*e->GetOwnerEngine(), program, zoneIndex, envelope); break;
    case kCutId: CutZoneEnvelopeRange(*e->GetOwnerEngine(), program, zoneIndex, envelope); break;
    case kCopyId: CopyZoneEnvelopeRange(*e->GetOwnerEngine(), program, zoneIndex, envelope); break;
    case kPasteId: PasteZoneEnvelope(*e->GetOwnerEngine(), program, zoneIndex, envelope); break;
    case kPenId: switchPen(envelope, switchState(controlId) != 0); break;
    default: return false;
    }
    // Also runs when a helper changed nothing, such as copySampleLoop without a usable loop, so
    // the switches show the engine's state again.
    RefreshFromEngine();
    const ModuleNotification entry{program, 1};
    owner_->NotifyFormManager(&entry, true);
    return true;
}

// Reacts to value changes alone. The result says whether the id belongs to this page, not whether
// an edit succeeded: what editShownEnvelope returns is not passed on.
bool SEZoneEnvelopes::onControlEvent(int32_t controlId, int32_t code, void* /*data*/)
{
    if (owner_ == nullptr || code != OV::VUX::ControlNotice::kValueChanged) return false;
    switch (controlId) {
    case kAddVolumeId: addEnvelope(zone_envelope::kVolume); return true;
    case kAddPanId: addEnvelope(zone_envelope::kPan); return true;
    case kAddLastTouchedId: addEnvelope(zone_envelope::kLastTouched); return true;
    case kDeleteId: deleteShownEnvelope(); return true;
    case kEnvelopeMenuId: chooseEnvelope(); return true;
    case kCopySampleLoopId:
    case kFollowsSpeedId:
    case kEnvLoopId:
    case kRandomizeId:
    case kCutId:
    case kCopyId:
    case kPasteId:
    case kPenId: editShownEnvelope(controlId); return true;
    case kTransportId:
        // A loop drawn switched the loop on.
        RefreshFromEngine();
        // Goes on to the editor's case, so a transport change refreshes this page and notifies the
        // others, while an edit in the envelope editor just notifies.
        [[fallthrough]];
    case kEditorId: {
        // The instrument's other panels show the edit too.
        const ModuleNotification entry{owner_->GetProgramIndex(), 1};
        owner_->NotifyFormManager(&entry, true);
        return true;
    }
    default: return false;
    }
}
