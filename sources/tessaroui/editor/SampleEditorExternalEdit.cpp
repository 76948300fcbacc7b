// The wave editor's "Ext. Editor": the selected zone's sample opened in the
// wave editor program the options name, the instrument playing on
// meanwhile; when the program ends (or the wait times out) and the file
// changed, the zone reads it again.

#include "tessaroui/editor/SampleEditorModule.h"

#include "engine/core/BEngineZoneOperations.h"
#include "engine/face/BEngineOperations.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "engine/processing/BProcessingLocks.h"
#include "formats/files/BAppSettings.h"
#include "formats/files/BPath.h"
#include "gp/MessageBox.h"
#include "tessaroui/editor/ExternalWaveEditor.h"
#include "tessaroui/editor/WaveFormForm.h"
#include "uia/BMessage.h"

#include <string>

namespace {

constexpr const char* kNotForThisSample = "external editing is not possible for this sample";
constexpr const char* kNoEditorSet =
    "you did not yet configure an external wave editor.\nyou can set an external wave editor in the options dialog";
constexpr const char* kEditorNotStarted = "The external wave editor could not be started:\n";
constexpr const char* kNotLoadable = "The sample file was not loadable after running the external editor";
constexpr const char* kSampleUpdated = "Sample Updated";

void tell(const std::string& text, int32_t icon)
{
    BMessage::ShowMessageBox("", text, icon, OV::GP::kButtonsOK, OV::GP::kButtonOK);
}

} // namespace

// Both are defined in this file because it includes the full ExternalWaveEditor type, which
// destroying a unique_ptr to it requires.
SampleEditorModule::SampleEditorModule() = default;
SampleEditorModule::~SampleEditorModule() = default;

void SampleEditorModule::EditWithExternalEditor()
{
    BEngineOperations* e = GetEngine();
    // Only one external edit runs at a time. A second request while the program is open is dropped
    // without a message, which also keeps externalEditZone_ tied to the file being edited.
    if (e == nullptr || program() == nullptr || (externalEditor_ != nullptr && externalEditor_->IsRunning())) return;
    int32_t zoneIndex = -1;
    BPath sample;
    {
        // The path is copied while the slot is held, and the guard ends before any message box or
        // program start. Neither of them then holds up the slot, and the zone pointer isn't used
        // past this block.
        BProcessingLocks::SlotGuard guard(e->GetProcessingLocks(), BProcessingLocks::GuardedSlotOf(GetProgramIndex()));
        const BZone* zone = selectedZone(&zoneIndex);
        if (zone == nullptr || zone->GetSample() == nullptr) return;
        sample = zone->GetSample()->path;
    }
    if (e->ZoneOperations().IsZoneOnEditTab(GetProgramIndex(), zoneIndex)) {
        tell(SampleEditorModule::kNotInEditMode, OV::GP::kIconWarning);
        return;
    }
    // A sample packed into a monolith or a container has no file of its own.
    if (sample.GetType() != BPath::kTypePlain) {
        tell(kNotForThisSample, OV::GP::kIconInformation);
        return;
    }
    const BPath editor = GetWaveEditorPath();
    // The sample is checked before the options, so a user whose sample can't be edited externally
    // isn't first sent to configure an editor.
    if (editor.IsEmpty()) {
        tell(kNoEditorSet, OV::GP::kIconError);
        return;
    }
    // Created on first use and kept afterwards, since watchExternalEditor still asks it for its
    // state and file once the program has ended.
    if (externalEditor_ == nullptr) externalEditor_ = std::make_unique<ExternalWaveEditor>();
    // From here on this string hides the member function program() inside this method.
    const std::string program = editor.ToString(BPath::kStyleNative);
    if (!externalEditor_->Start(program, sample.ToString(BPath::kStyleNative))) {
        tell(kEditorNotStarted + program, OV::GP::kIconError);
        return;
    }
    // Stored only after a successful start. It is an index and not a pointer, so it may name a
    // different zone by the time the program ends; watchExternalEditor compares the file for that
    // reason.
    externalEditZone_ = zoneIndex;
}

bool SampleEditorModule::IsExternalEditorRunning() const
{
    return externalEditor_ != nullptr && externalEditor_->IsRunning();
}

void SampleEditorModule::watchExternalEditor()
{
    if (externalEditor_ == nullptr) return;
    // Tick runs before the engine and program are tested, so the wait moves on even when there is
    // nothing to reload into.
    const ExternalWaveEditor::State state = externalEditor_->Tick();
    BEngineOperations* e = GetEngine();
    if (state != ExternalWaveEditor::State::kChanged || e == nullptr || program() == nullptr) return;
    {
        // The zone may have gone, or play another file, since the editor started.
        BProcessingLocks::SlotGuard guard(e->GetProcessingLocks(), BProcessingLocks::GuardedSlotOf(GetProgramIndex()));
        const BZone* zone = program()->GetZone(externalEditZone_);
        const BSamplePoolItem* sample = zone != nullptr ? zone->GetSample() : nullptr;
        // The index alone proves nothing: if zone 3 was being edited and zone 3 now plays another
        // file, the paths differ and the change is dropped. Both sides use the native path style,
        // the one Start was given.
        if (sample == nullptr || sample->path.ToString(BPath::kStyleNative) != externalEditor_->GetFile()) return;
    }
    // Called after the guard has been released. The result is kept until the views are up to date,
    // so the message comes last.
    const bool reloaded = e->ZoneOperations().ReloadZoneSampleFile(GetProgramIndex(), externalEditZone_);
    // The edited file may have a new length, so the old visible range may no longer fit it. This
    // happens after a failed reload too.
    if (waveView_ != nullptr) waveView_->FitToSample();
    RefreshFromEngine();
    NotifyProgramChanged();
    if (!reloaded)
        tell(kNotLoadable, OV::GP::kIconError);
    else if (waveView_ != nullptr)
        waveView_->ShowStatusMessage(kSampleUpdated);
}
