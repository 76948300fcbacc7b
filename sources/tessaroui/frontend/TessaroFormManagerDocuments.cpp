// Files handed to the program and written by it, the previous and next
// instrument of a folder and the quit question.

#include "tessaroui/frontend/TessaroFormManager.h"

#include "engine/face/BEngineOperations.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BProgramContainer.h"
#include "formats/files/BAppSettings.h"
#include "gp/MessageBox.h"
#include "tessaroui/browser/BrowserContainerForm.h"
#include "tessaroui/browser/BrowserView.h"
#include "tessaroui/browser/BrowserViewFiles.h"
#include "tessaroui/frontend/RackContainerForm.h"
#include "tessaroui/frontend/TessaroEngineDialogs.h"
#include "tessaroui/panels/Module.h"

#include <string>

namespace {

// The engine of the document module, null while there is none.
BEngineOperations* DocumentEngine(const Module* module)
{
    return module != nullptr ? module->GetEngine() : nullptr;
}

// While the neighbour of a folder's instrument loads, the content-missing
// dialog's abort goes on with the samples left out: stepping through a folder
// lands on the next instrument even where its samples are missing.
class AbortSuppression {
public:
    // The cast gives null when the engine has no dialogs or has dialogs of another type; the guard
    // then does nothing.
    explicit AbortSuppression(BEngineOperations& engine)
        : dialogs_(dynamic_cast<TessaroEngineDialogs*>(engine.GetEngineDialogs()))
    {
        if (dialogs_ != nullptr) dialogs_->SetAbortSuppressed(true);
    }
    ~AbortSuppression()
    {
        // Sets the flag to false rather than back to an earlier value, so two guards on the same
        // dialogs must not overlap: the inner one would end the suppression for both.
        if (dialogs_ != nullptr) dialogs_->SetAbortSuppressed(false);
    }
    // A copy's destructor would clear the flag while the first guard is still in scope.
    AbortSuppression(const AbortSuppression&) = delete;
    AbortSuppression& operator=(const AbortSuppression&) = delete;

private:
    TessaroEngineDialogs* dialogs_;
};

} // namespace

// Chooses the target by extension and leaves the loading to LoadFileIntoSlot, whose 0 becomes true
// here. The result is false without an engine or rack, while something is busy, for a missing
// file, for an unknown extension and when the load fails.
bool TessaroFormManager::OpenDocument(const BPath& path)
{
    BEngineOperations* engine = DocumentEngine(documentModule_);
    if (engine == nullptr || engine->GetRack() == nullptr || GetBusyCount() > 0 || !path.Exists()) return false;
    const std::string extension = path.GetExtensionUpper();
    // A QZM file needs no free slot, so it goes on with -1 as address and with the replace
    // question switched off.
    if (extension == "QZM") return LoadFileIntoSlot(path, -1, true) == 0;
    if (extension != "QZI" && extension != "QZB" && extension != "QZSN") return false;
    // The first slot not in use takes the file. Its number is multiplied into a program address,
    // which LoadFileIntoSlot divides back into the slot. A rack with no free slot falls through to
    // false, so nothing is replaced.
    for (int32_t slot = 0; slot < BBank::kSlotCount; ++slot)
        if (!engine->GetRack()->GetSlot(slot)->IsInUse())
            return LoadFileIntoSlot(path, slot * BBank::kProgramsPerSlot, true) == 0;
    return false;
}

// Passes the path on to the browser's files view when that view is activated and of the expected
// type. If one of the steps on the way gives null, the call has no effect.
void TessaroFormManager::FileWritten(const BPath& file)
{
    const auto* browser = dynamic_cast<const BrowserContainerForm*>(GetBrowserContainer());
    const BrowserViewSubFormControl* host =
        browser != nullptr && browser->IsActivated(BrowserContainerForm::kFiles)
            ? browser->GetViewControl(BrowserContainerForm::kFiles)
            : nullptr;
    if (auto* files = host != nullptr ? dynamic_cast<BrowserViewFiles*>(host->GetView()) : nullptr)
        files->FileWritten(file);
}

// Returns 0 when the module reports the file as loaded, otherwise -1. The address counts only for
// the last branch, and replaceWithoutAsking only for QZM files.
int32_t TessaroFormManager::LoadFileIntoSlot(const BPath& path, int32_t address, bool replaceWithoutAsking)
{
    if (documentModule_ == nullptr) return -1;
    const std::string extension = path.GetExtensionUpper();
    bool loaded = false;
    if (extension == "QZM") {
        // A reference into the settings, so the line below changes the user's own setting for the
        // length of the load. The earlier value is kept in asked and must be put back afterwards,
        // or the dialog would stay switched off.
        bool& ask = BAppSettings::Get().showReplaceMultiDialog;
        const bool asked = ask;
        if (replaceWithoutAsking) ask = false;
        loaded = documentModule_->LoadMultiFile(path);
        ask = asked;
    } else if (extension == "QZSN") {
        loaded = documentModule_->LoadSnapshotFile(path);
    } else {
        // The division drops the program's place within the slot: slot * kProgramsPerSlot + entry
        // gives slot again. A negative address is passed on as -1.
        loaded = documentModule_->LoadFilesIntoSlot({path}, address < 0 ? -1 : address / BBank::kProgramsPerSlot);
    }
    return loaded ? 0 : -1;
}

// Stores the request for LoadAdjacentInstrument to carry out later. There is room for one, so a
// second call before then replaces the first.
void TessaroFormManager::SetAdjacentInstrumentRequest(int32_t address, bool next)
{
    adjacentAddress_ = address;
    adjacentNext_ = next;
}

void TessaroFormManager::LoadAdjacentInstrument()
{
    // The request is taken and cleared before the first early return, so it is used up even when
    // nothing can be loaded. The -1 left behind fails the address check on a further call.
    const int32_t address = adjacentAddress_;
    const bool next = adjacentNext_;
    adjacentAddress_ = -1;
    adjacentNext_ = false;
    BEngineOperations* engine = DocumentEngine(documentModule_);
    if (engine == nullptr || engine->GetRack() == nullptr || address < 0 || address >= BBank::kProgramIndexCount)
        return;
    BPath current = engine->GetProgramFilePath(address);
    if (current.IsEmpty()) return;
    // The search starts from the .qzi name, whatever extension the program's file has.
    current.ReplaceExtension("qzi");
    const BPath adjacent = engine->FindAdjacentFile(current, next);
    // No neighbour, or the current file found again, ends the step before the user is asked about
    // unsaved changes.
    if (adjacent.IsEmpty() || adjacent.IsEqual(current, false)) return;
    // Stepping on must not lose unsaved changes without asking.
    if (engine->IsProgramModified(address)) {
        const std::string question = "Really replace? (changes will be lost)";
        if (OV::GP::showMessageBox(question.data(), question.size(), OV::GP::kButtonsYesNo, OV::GP::kButtonNo,
                                   OV::GP::kIconQuestion, nullptr) != OV::GP::kButtonYes)
            return;
    }
    const int32_t slot = BBank::SlotOfProgram(address);
    BProgramContainer* container = engine->GetRack()->GetSlot(slot);
    // Channel and output are read before the load and set again after it, so the new instrument
    // keeps the routing of the one it replaces.
    const int32_t midiChannel = engine->GetSlotMidiChannel(slot);
    const int32_t output = container->outputIndex;
    {
        // Both guards last to the end of this block, also on the failed return. The suppression
        // ends first, then the slot lock, and both are gone before the notification and the
        // relayout below.
        const auto suspend = engine->LockSlotForEdit(slot);
        const AbortSuppression goingOn(*engine);
        // The next file replaces the instrument only once it is read; a file
        // that cannot be read leaves the current one where it is.
        if (engine->LoadInstrument(address, 0, adjacent, 0) != 0) return;
        engine->SetSlotMidiChannel(slot, midiChannel);
        container->SetOutputChannel(output, false);
    }
    if (ModuleHost* host = documentModule_->GetHost()) host->QueueNotification({address, 0}, nullptr);
    Relayout(false);
    if (RackContainerForm* rack = GetRackContainer()) rack->UpdateLayout();
}

// Finds the program that saving and the computer keys act on, as an address across the rack. The
// edited program comes first, then the first program of the selected slot, then the first one in
// the rack; -1 means there is none.
int32_t TessaroFormManager::CurrentInstrument() const
{
    BEngineOperations* engine = GetEngine();
    if (engine == nullptr) return -1;
    if (const int32_t edited = engine->GetEditedProgram(); edited >= 0) return edited;
    const BBank* rack = engine->GetRack();
    if (rack == nullptr) return -1;
    const auto firstProgram = [&](int32_t slot) {
        const BProgramContainer* container = rack->GetSlot(slot);
        if (container != nullptr && container->GetProgramCount() > 0)
            for (int32_t entry = 0; entry < BProgramContainer::kProgramCount; ++entry)
                if (container->GetProgram(entry) != nullptr) return slot * BBank::kProgramsPerSlot + entry;
        return -1;
    };
    // selectedSlot is checked against the rack before it is used as an index. A selected slot
    // without programs falls through to the search over the whole rack.
    if (rack->selectedSlot >= 0 && rack->selectedSlot < BBank::kSlotCount)
        if (const int32_t selected = firstProgram(rack->selectedSlot); selected >= 0) return selected;
    for (int32_t slot = 0; slot < BBank::kSlotCount; ++slot)
        if (const int32_t first = firstProgram(slot); first >= 0) return first;
    return -1;
}

bool TessaroFormManager::IsSaveOffered() const
{
    return GetBusyCount() == 0 && documentModule_ != nullptr && CurrentInstrument() >= 0;
}

void TessaroFormManager::SaveCurrentInstrument(bool asNew)
{
    if (!IsSaveOffered()) return;
    // The engine needs no null check here: IsSaveOffered has just found a current instrument,
    // which CurrentInstrument cannot give without an engine.
    const int32_t edited = GetEngine()->GetEditedProgram();
    // The slot comes from the current instrument, so it is known even when no program is edited.
    // SaveAs gets the edited program's address with true, or this slot with false; the quick save
    // gets the slot and the entry within it, or -1.
    const int32_t slot = BBank::SlotOfProgram(CurrentInstrument());
    if (asNew)
        edited >= 0 ? documentModule_->SaveAs(edited, true, false) : documentModule_->SaveAs(slot, false, false);
    else
        documentModule_->QuickSaveInstrument(slot, edited >= 0 ? edited % BBank::kProgramsPerSlot : -1);
}

// True lets the program quit. It comes without a question when there is no engine or nothing is
// modified; otherwise No is the default button and an answer other than Yes keeps the program
// open.
bool TessaroFormManager::ConfirmQuit()
{
    BEngineOperations* engine = DocumentEngine(documentModule_);
    if (engine == nullptr || !engine->IsProgramModified(-1)) return true;
    const std::string question = "Really quit? (changes will be lost)";
    return OV::GP::showMessageBox(question.data(), question.size(), OV::GP::kButtonsYesNo, OV::GP::kButtonNo,
                                  OV::GP::kIconQuestion, nullptr) == OV::GP::kButtonYes;
}
