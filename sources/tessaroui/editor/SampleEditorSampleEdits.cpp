// The wave editor's destructive edits of the selected zone's sample, which
// its sample editor page calls: each writes a new version of the file that
// the zone's edit history keeps, so that undo and redo step between them.

#include "tessaroui/editor/SampleEditorModule.h"

#include "engine/core/BEngineTypes.h"
#include "engine/core/BEngineZoneOperations.h"
#include "engine/face/BEngineOperations.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "engine/processing/BProcessingLocks.h"
#include "gp/MessageBox.h"
#include "tessaroui/editor/SEWaveEdit.h"
#include "tessaroui/editor/WaveFormForm.h"
#include "uia/BMessage.h"

namespace {

constexpr const char* kNothingSelected = "Nothing selected!";
constexpr const char* kZeroLengthSample = "This operation would leave a zero-length sample, which is not allowed";

// Fade-in is the default case, so the fade-in button needs no case of its own; an id this switch
// doesn't know also yields a fade-in, never an error.
int32_t transformOfButton(int32_t buttonId)
{
    switch (buttonId) {
    case SEWaveEdit::kFadeOutId: return BEngineTypes::kSampleFadeOut;
    case SEWaveEdit::kSilenceId: return BEngineTypes::kSampleSilence;
    case SEWaveEdit::kNormalizeId: return BEngineTypes::kSampleNormalize;
    case SEWaveEdit::kDcRemovalId: return BEngineTypes::kSampleRemoveDC;
    case SEWaveEdit::kReverseId: return BEngineTypes::kSampleReverse;
    default: return BEngineTypes::kSampleFadeIn;
    }
}

} // namespace

// Runs before each edit that needs a selection and hands back the zone to edit; a negative
// zoneIndex tells the caller to stop. With whole false, a selection that reaches the sample's full
// length is refused: of 1000 frames, 999 may go and leave one, 1000 may not. A missing engine,
// program, zone or sample ends quietly, and only a bad selection length brings up a message.
SampleEditorModule::SelectionEdit SampleEditorModule::prepareSelectionEdit(bool whole) const
{
    SelectionEdit edit;
    BEngineOperations* e = GetEngine();
    if (e == nullptr || program() == nullptr) return edit;
    int64_t frames = 0;
    int32_t length = 0;
    {
        // The zone and its sample are read under the slot's lock, and only plain numbers leave
        // this block. The message boxes below wait for the user, so they must stay outside it or
        // the lock would be held all that time.
        BProcessingLocks::SlotGuard guard(e->GetProcessingLocks(), BProcessingLocks::GuardedSlotOf(GetProgramIndex()));
        int32_t zoneIndex = -1;
        const BZone* zone = selectedZone(&zoneIndex);
        if (zone == nullptr || zone->GetSample() == nullptr) return edit;
        if (!e->ZoneOperations().IsZoneOnEditTab(GetProgramIndex(), zoneIndex)) return edit;
        frames = zone->GetSample()->info.frameCount;
        length = zone->editSelectionLength;
        edit.zoneIndex = zoneIndex;
    }
    if (length < 1) {
        BMessage::ShowMessageBox("", kNothingSelected, OV::GP::kIconWarning, OV::GP::kButtonsOK, OV::GP::kButtonOK);
        // The index was already filled in under the lock, so a refusal has to take it back;
        // otherwise the caller would go on with the edit.
        edit.zoneIndex = -1;
    } else if (!whole && length >= frames) {
        BMessage::ShowMessageBox("", kZeroLengthSample, OV::GP::kIconError, OV::GP::kButtonsOK, OV::GP::kButtonOK);
        edit.zoneIndex = -1;
    }
    return edit;
}

// Last step of the edits here, called once the engine has changed the sample: the view is fitted
// to the new sample first, then the panel reads the engine again, then the others are told.
void SampleEditorModule::showEditedSample()
{
    if (waveView_ != nullptr) waveView_->FitToSample();
    RefreshFromEngine();
    NotifyProgramChanged();
}

// Copying may take the whole sample, cutting may not, hence the negated argument. A cut is a copy
// followed by a deletion, and the deletion runs only if the copy returned 0, so audio that didn't
// reach the clipboard isn't removed.
void SampleEditorModule::CutOrCopySelection(bool cut)
{
    const SelectionEdit edit = prepareSelectionEdit(!cut);
    if (edit.zoneIndex < 0) return;
    BEngineZoneOperations& zones = GetEngine()->ZoneOperations();
    if (zones.CopySampleSelection(GetProgramIndex(), edit.zoneIndex) != 0 || !cut) return;
    zones.DeleteSampleSelection(GetProgramIndex(), edit.zoneIndex, true);
    showEditedSample();
    // Comes after showEditedSample, which fits the view again, so that the view ends at the
    // sample's start.
    if (waveView_ != nullptr) waveView_->setScrollPosition({0, 0}, true);
}

void SampleEditorModule::DeleteSelection()
{
    const SelectionEdit edit = prepareSelectionEdit(false);
    if (edit.zoneIndex < 0) return;
    GetEngine()->ZoneOperations().DeleteSampleSelection(GetProgramIndex(), edit.zoneIndex, false);
    showEditedSample();
}

void SampleEditorModule::CropSelection()
{
    // The engine keeps a whole-sample selection as it is.
    const SelectionEdit edit = prepareSelectionEdit(true);
    if (edit.zoneIndex < 0) return;
    GetEngine()->ZoneOperations().CropSample(GetProgramIndex(), edit.zoneIndex);
    showEditedSample();
}

void SampleEditorModule::DuplicateSelection()
{
    const SelectionEdit edit = prepareSelectionEdit(true);
    if (edit.zoneIndex < 0) return;
    GetEngine()->ZoneOperations().DuplicateSampleSelection(GetProgramIndex(), edit.zoneIndex);
    showEditedSample();
}

// Works on any selection of at least one frame, the whole sample included, since no transform is
// refused for its length. The pressed button's id picks the transform.
void SampleEditorModule::TransformSelection(int32_t buttonId)
{
    const SelectionEdit edit = prepareSelectionEdit(true);
    if (edit.zoneIndex < 0) return;
    GetEngine()->ZoneOperations().ApplySampleEdit(GetProgramIndex(), edit.zoneIndex, transformOfButton(buttonId));
    showEditedSample();
}

// Doesn't go through prepareSelectionEdit, so an empty selection is no obstacle and brings up no
// message. The lock covers just the lookup of the zone; the engine calls after it take the index,
// not the zone's pointer.
void SampleEditorModule::PasteIntoSelection()
{
    BEngineOperations* e = GetEngine();
    if (e == nullptr || program() == nullptr) return;
    int32_t zoneIndex = -1;
    {
        BProcessingLocks::SlotGuard guard(e->GetProcessingLocks(), BProcessingLocks::GuardedSlotOf(GetProgramIndex()));
        if (selectedZone(&zoneIndex) == nullptr) return;
    }
    if (!e->ZoneOperations().IsZoneOnEditTab(GetProgramIndex(), zoneIndex)) return;
    // The panel is refreshed only if the engine reports that it pasted something.
    if (e->ZoneOperations().PasteIntoSample(GetProgramIndex(), zoneIndex, false)) showEditedSample();
}

// Steps the selected zone's history by the given amount; 0 is ignored. No selection is needed, as
// the step concerns the whole sample. The panel is refreshed whatever the step achieved.
void SampleEditorModule::StepEditHistory(int32_t step)
{
    BEngineOperations* e = GetEngine();
    int32_t zoneIndex = -1;
    if (e == nullptr || program() == nullptr || step == 0) return;
    {
        BProcessingLocks::SlotGuard guard(e->GetProcessingLocks(), BProcessingLocks::GuardedSlotOf(GetProgramIndex()));
        if (selectedZone(&zoneIndex) == nullptr) return;
    }
    e->ZoneOperations().StepSampleEditHistory(GetProgramIndex(), zoneIndex, step);
    showEditedSample();
}
