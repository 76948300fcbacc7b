/*
 * Connects the sample editor page's controls to the selected zone. Notices arrive in
 * onControlEvent, which hands edit buttons and history steps to owner_, and the selection numbers
 * and unit switch to methods here. RefreshFromEngine then reads the zone back into the controls,
 * so the page shows what the engine holds rather than what was typed. The selection is kept in
 * frames on the zone, and milliseconds exist just at the edits. initialize must run first: it
 * finds the menus and sets ready_, without which a refresh does nothing.
 */
#include "tessaroui/editor/SEWaveEdit.h"

#include "engine/core/BEngineTypes.h"
#include "engine/core/BEngineZoneOperations.h"
#include "engine/face/BEngineOperations.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "engine/processing/BProcessingLocks.h"
#include "tessaroui/editor/SampleEditorModule.h"
#include "tessaroui/editor/WaveFormForm.h"
#include "tessaroui/widgets/ButtonMenuControlWrapper.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/controls/SwitchControl.h"
#include "vux/core/src/controls/ValueEditControl.h"
#include "vux/core/src/menus/PopupMenu.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using OV::VUX::AlphaNumericalValue;
using OV::VUX::ValueEditControl;

// The order is start, end, length; showSelection pairs these ids by position with its own array of
// values, so both must change together.
constexpr int32_t kSelectionEdits[] = {SEWaveEdit::kSelectionStartId, SEWaveEdit::kSelectionEndId,
                                       SEWaveEdit::kSelectionLengthId};
// The buttons initialize listens to. A button added here also needs its case in onControlEvent, or
// its notice is returned as not handled.
constexpr int32_t kEditButtons[] = {SEWaveEdit::kCutId,       SEWaveEdit::kCopyId,      SEWaveEdit::kPasteId,
                                    SEWaveEdit::kDeleteId,    SEWaveEdit::kCropId,      SEWaveEdit::kFadeInId,
                                    SEWaveEdit::kFadeOutId,   SEWaveEdit::kSilenceId,   SEWaveEdit::kReverseId,
                                    SEWaveEdit::kDcRemovalId, SEWaveEdit::kNormalizeId, SEWaveEdit::kDuplicateId,
                                    SEWaveEdit::kUndoId,      SEWaveEdit::kRedoId};

} // namespace

void SEWaveEdit::initialize()
{
    // A second run would register this page as a listener again.
    if (isInitialised()) return;
    OV::VUX::Form::initialize();
    OV::VUX::SwitchControl* button = nullptr;
    for (int32_t id : kEditButtons)
        if (getControlAs(button, id)) button->addListener(this);
    // Walks the addresses of the two members so that getControlAs fills undoList_ and redoList_
    // themselves. A menu the form lacks is skipped, and buildHistoryMenus tests for null.
    for (ButtonMenuControlWrapper** list : {&undoList_, &redoList_})
        if (getControlAs(*list, list == &undoList_ ? kUndoListId : kRedoListId)) {
            (*list)->addListener(this);
            (*list)->SetCaptionFollowsSelection(true);
        }
    ValueEditControl* edit = nullptr;
    for (int32_t id : kSelectionEdits)
        if (getControlAs(edit, id)) edit->addListener(this);
    if (getControlAs(button, kMillisecondsId)) button->addListener(this);
    ShowMessage(false);
    ready_ = true;
}

// Looked up anew at each call, since the selection can move between calls. Null without an owner
// or a program, so callers reached from outside test the result.
BZone* SEWaveEdit::zone() const
{
    BProgram* p = owner_ != nullptr ? owner_->program() : nullptr;
    return p != nullptr ? p->GetZone(p->selectedZoneIndex) : nullptr;
}

// An empty text leaves the label's former text in place, so ShowMessage(false) just hides the
// line.
void SEWaveEdit::ShowMessage(bool shown, const std::string& text)
{
    OV::VUX::LabelControl* message = nullptr;
    if (!getControlAs(message, kMessageId)) return;
    if (!text.empty()) message->setText(text);
    message->setVisible(shown);
    message->setEnabled(shown);
    message->invalidate(0);
}

void SEWaveEdit::RefreshFromEngine()
{
    BEngineOperations* e = owner_ != nullptr ? owner_->GetEngine() : nullptr;
    if (!ready_ || e == nullptr) return;
    // Held to the end of the refresh, because both the history and the selection are read from the
    // zone below. The zone is looked up after the guard is taken.
    BProcessingLocks::SlotGuard guard(e->GetProcessingLocks(),
                                      BProcessingLocks::GuardedSlotOf(owner_->GetProgramIndex()));
    const BZone* z = zone();
    if (z == nullptr || !e->ZoneOperations().IsZoneOnEditTab(owner_->GetProgramIndex(), owner_->program()->selectedZoneIndex))
        return;
    // Skipped while stepToChosen runs: clearing a menu then would pull the entries from under the
    // code still walking them. The selection numbers are refreshed all the same.
    if (!choosing_) buildHistoryMenus();
    showSelection();
    invalidateAll();
}

// Splits the edit history at its current position into the undo and the redo menu, with the signed
// step count as the entry's id. With five names and position 3, undo lists names 2, 1, 0 as -1,
// -2, -3 and redo lists names 3, 4 as 1, 2. RefreshFromEngine has checked the owner, engine and
// zone.
void SEWaveEdit::buildHistoryMenus()
{
    BEngineOperations* e = owner_->GetEngine();
    std::vector<std::string> names;
    const int32_t position =
        e->ZoneOperations().GetSampleEditHistory(owner_->GetProgramIndex(), owner_->program()->selectedZoneIndex, names);
    if (undoList_ != nullptr) {
        OV::VUX::PopupMenu& menu = undoList_->GetPopupMenu();
        menu.clear();
        // The newest first: entry -k undoes k steps.
        for (int32_t i = position - 1; i >= 0; --i) menu.addItem(names[size_t(i)], names[size_t(i)], i - position);
        if (position == 0) menu.addItem("<nothing>", "<nothing>", kNothingEntry);
        // The button names the step it would undo first.
        menu.selectItemById(position > 0 ? -1 : kNothingEntry);
        undoList_->SyncFromMenu();
    }
    if (redoList_ != nullptr) {
        OV::VUX::PopupMenu& menu = redoList_->GetPopupMenu();
        menu.clear();
        // Runs forward from the position, so the step that would be redone first stands at the top
        // with id 1.
        for (int32_t i = position; i < int32_t(names.size()); ++i)
            menu.addItem(names[size_t(i)], names[size_t(i)], i - position + 1);
        if (position >= int32_t(names.size())) menu.addItem("<nothing>", "<nothing>", kNothingEntry);
        menu.selectItemById(position < int32_t(names.size()) ? 1 : kNothingEntry);
        redoList_->SyncFromMenu();
    }
}

// Needs a selected zone: RefreshFromEngine has tested for null and holds the slot's guard.
void SEWaveEdit::showSelection()
{
    const BZone* z = zone();
    const BSamplePoolItem* sample = z->GetSample();
    const int64_t frames = sample != nullptr ? sample->info.frameCount : 0;
    const bool selected = sample != nullptr && z->editSelectionLength > 0;
    // Milliseconds need a sample with a positive rate, since the conversion divides by it;
    // otherwise frames are shown whatever unit the zone asks for.
    const bool ms = z->editTimeUnit == BZone::kUnitMilliseconds && sample != nullptr && sample->GetFileRate() > 0.0f;
    const double rate = sample != nullptr ? double(sample->GetFileRate()) : 0.0;
    // Milliseconds to one decimal, as the frames round to them.
    const auto shown = [&](int64_t value) {
        // Scales to tenths, rounds, then divides by ten: 1000 frames at 44100 Hz give 226.76,
        // rounded to 227, shown as 22.7. Frame counts are capped at INT32_MAX because the edit
        // takes a 32-bit integer.
        return ms ? AlphaNumericalValue::fromDouble(std::round(double(value) * 10000.0 / rate) / 10.0)
                  : AlphaNumericalValue::fromInt(int32_t(std::min<int64_t>(value, INT32_MAX)));
    };
    // Start, end and length in the order of kSelectionEdits. The start is widened before the
    // addition so that the end is summed in 64 bits.
    const int64_t values[] = {z->editSelectionStart, int64_t{z->editSelectionStart} + z->editSelectionLength,
                              z->editSelectionLength};
    OV::VUX::SwitchControl* unit = nullptr;
    if (getControlAs(unit, kMillisecondsId) && unit->getState() != (ms ? 1 : 0)) {
        unit->setState(ms ? 1 : 0);
        unit->invalidate(0);
    }
    for (size_t i = 0; i < std::size(kSelectionEdits); ++i) {
        ValueEditControl* edit = nullptr;
        if (!getControlAs(edit, kSelectionEdits[i])) continue;
        edit->setVisible(true);
        edit->setValueType(ms ? AlphaNumericalValue::kDouble : AlphaNumericalValue::kInt);
        edit->setFormat(ms ? "%.1f" : "%d");
        // Without a selection the edit is marked unknown and its old limits and value are left
        // alone.
        edit->setUnknownValue(!selected);
        if (!selected) continue;
        // The limits go in before the value, so the new value meets the range of the present
        // sample and unit, not that of the one shown before.
        edit->setMinimum(shown(0));
        edit->setMaximum(shown(frames));
        edit->setValue(shown(values[i]), false, 0, nullptr, true);
    }
}

// Changes the unit the numbers are shown and typed in; the selection's frames stay as they are.
void SEWaveEdit::setTimeUnit(bool milliseconds)
{
    BEngineOperations* e = owner_ != nullptr ? owner_->GetEngine() : nullptr;
    BZone* z = zone();
    if (e == nullptr || z == nullptr) return;
    {
        // The block releases the guard before RefreshFromEngine, which takes one for the same slot
        // itself.
        BProcessingLocks::SlotGuard guard(e->GetProcessingLocks(),
                                          BProcessingLocks::GuardedSlotOf(owner_->GetProgramIndex()));
        z->editTimeUnit = milliseconds ? BZone::kUnitMilliseconds : BZone::kUnitFrames;
    }
    RefreshFromEngine();
}

void SEWaveEdit::SetSelectionFromEdit(int32_t editId, double value)
{
    BEngineOperations* e = owner_ != nullptr ? owner_->GetEngine() : nullptr;
    const BProgram* p = owner_ != nullptr ? owner_->program() : nullptr;
    const BZone* z = zone();
    if (e == nullptr || p == nullptr || z == nullptr || z->GetSample() == nullptr) return;
    const int32_t index = owner_->GetProgramIndex();
    const int32_t zoneIndex = p->selectedZoneIndex;
    if (!e->ZoneOperations().IsZoneOnEditTab(index, zoneIndex) || z->editSelectionLength <= 0) return;
    const int64_t frames = z->GetSample()->info.frameCount;
    const int64_t start = z->editSelectionStart;
    const int64_t length = z->editSelectionLength;
    // Milliseconds typed become frames; typed text may be anything: clamp
    // before it becomes a frame.
    const double rate = z->GetSample()->GetFileRate();
    // One decimal is coarser than a frame: 1000 frames at 44100 Hz show as 22.7, and typing 22.7
    // back gives 1001.07, so frame 1001.
    if (z->editTimeUnit == BZone::kUnitMilliseconds && rate > 0.0) value *= rate * 0.001;
    const auto typed = int64_t(std::clamp(std::floor(value + 0.5), 0.0, double(frames)));
    BEngineZoneOperations& zones = e->ZoneOperations();
    if (editId == kSelectionLengthId) {
        // A new length keeps the start, holds at least one frame and ends with the sample: with
        // 1000 frames and a start of 900, a typed 300 becomes 100.
        zones.SetZoneSelectionLength(index, zoneIndex, int32_t(std::clamp<int64_t>(typed, 1, frames - start)), false);
    } else if (editId == kSelectionEndId) {
        // A new end keeps the start and changes the length. An end at or before the start leaves
        // one frame, as with start 400 and end 300.
        zones.SetZoneSelectionLength(index, zoneIndex, int32_t(typed > start ? typed - start : 1), false);
    } else {
        // A new start is limited so that the present length still fits: with 1000 frames and a
        // length of 300 it stops at 700.
        zones.SetZoneSelectionStart(index, zoneIndex, int32_t(std::clamp<int64_t>(typed, 0, frames - length)), false);
    }
    // Puts the clamped numbers back into the edits; the overlay and the wave view follow below.
    RefreshFromEngine();
    owner_->SyncSelectionOverlay();
    if (owner_->GetWaveView() != nullptr) owner_->GetWaveView()->invalidateAll();
}

void SEWaveEdit::stepToChosen(int32_t menuId)
{
    ButtonMenuControlWrapper* list = menuId == kUndoListId ? undoList_ : redoList_;
    const OV::VUX::PopupMenu::Item* item = list != nullptr ? list->ChosenItem() : nullptr;
    const int32_t step = item != nullptr ? int32_t(item->id) : kNothingEntry;
    // Covers both the "<nothing>" entry and a menu with no chosen item.
    if (step == kNothingEntry) return;
    // The menu still walks its entries: they are built anew on the next refresh.
    choosing_ = true;
    owner_->StepEditHistory(step);
    choosing_ = false;
}

bool SEWaveEdit::onControlEvent(int32_t controlId, int32_t code, void*)
{
    // Other notice codes are left to the caller as not handled.
    if (owner_ == nullptr || code != OV::VUX::ControlNotice::kValueChanged) return false;
    switch (controlId) {
    case kSelectionStartId:
    case kSelectionEndId:
    case kSelectionLengthId: {
        const auto* edit = dynamic_cast<const ValueEditControl*>(findControl(controlId));
        if (edit != nullptr) SetSelectionFromEdit(controlId, edit->value().getNumber());
        return true;
    }
    case kMillisecondsId: {
        const auto* unit = dynamic_cast<const OV::VUX::SwitchControl*>(findControl(kMillisecondsId));
        setTimeUnit(unit != nullptr && unit->getState() > 0);
        return true;
    }
    // Returns without the refresh below, unlike the other edit buttons, which break out to it.
    case kCopyId: owner_->CutOrCopySelection(false); return true;
    case kCutId: owner_->CutOrCopySelection(true); break;
    case kPasteId: owner_->PasteIntoSelection(); break;
    case kDeleteId: owner_->DeleteSelection(); break;
    case kCropId: owner_->CropSelection(); break;
    case kDuplicateId: owner_->DuplicateSelection(); break;
    case kFadeInId:
    case kFadeOutId:
    case kSilenceId:
    case kReverseId:
    case kDcRemovalId:
    case kNormalizeId: owner_->TransformSelection(controlId); break;
    case kUndoId: owner_->StepEditHistory(-1); break;
    case kRedoId: owner_->StepEditHistory(1); break;
    case kUndoListId:
    // Must return, not break: choosing_ is already false again here, so the refresh below would
    // rebuild the menu that is still being walked.
    case kRedoListId: stepToChosen(controlId); return true;
    default: return false;
    }
    RefreshFromEngine();
    return true;
}
