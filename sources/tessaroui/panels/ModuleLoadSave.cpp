// The load and save commands of every panel.

#include "tessaroui/panels/Module.h"

#include "engine/face/BEngineOperations.h"
#include "engine/core/BEngineTypes.h"
#include "engine/core/FormUpdateGuard.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "engine/patch/BSnapshotMetaData.h"
#include "formats/files/BAppSettings.h"
#include "formats/files/BPath.h"
#include "formats/files/BPathFileTypes.h"
#include "formats/files/ContentFolders.h"
#include "formats/files/ProgramDataFolders.h"
#include "formats/files/UserFolders.h"
#include "formats/patch/SnapshotFiles.h"
#include "gp/MessageBox.h"
#include "tessaroui/dialogs/CustomFileDialog.h"
#include "tessaroui/dialogs/MissingSamplesSearch.h"
#include "tessaroui/panels/DynamicPictureRegistry.h"
#include "tessaroui/panels/PanelFormServices.h"
#include "vux/core/src/containers/FormManager.h"
#include "vux/core/src/frames/WindowingFrame.h"
#include "vux/resource/ResourceManager.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

namespace {

constexpr const char* kMsgFileNotFound = "File not found. Please make sure that external drives are connected!";
constexpr const char* kMsgNoFreeSlot = "no free instrument slots available!";
constexpr const char* kMsgReplace = "Really replace? (changes will be lost)";
constexpr const char* kMsgInvalidName = "The patch could not be loaded (invalid filename)";
constexpr const char* kMsgNotSaved = "It was not possible to save this file in this location.\n\nThis might be caused "
                                     "by a variety of reasons,\nincluding insufficient access rights.";
constexpr const char* kMsgVolatile = "You must save your patch with samples because\nit contains volatile samples "
                                     "from an import or destructive edit.";

// A snapshot's instrument that moved is looked for below the folder it was
// saved from, on that folder's device only and never from a file-system root.
BPath FindMovedInstrument(const BPath& stored)
{
    // An empty result means nothing was found or the folder could not be searched. A folder with
    // no part below its root is refused, so a file saved directly at the top of a drive never
    // starts a walk of the whole drive.
    const BPath folder = stored.GetFolder();
    if (folder.IsEmpty() || folder.ToFileSystemPath().relative_path().empty() || !folder.Exists()) return {};
    MissingFileTable wanted;
    // The search works on a table of missing files, so the one instrument is entered as a table
    // with a single row.
    PatchStreamContext::InsertMissingFile(wanted, stored, PathMapEntry::kStateMissing, nullptr, 0);
    MissingSamplesSearch search;
    search.SetEntries(wanted);
    return search.SearchFolderTree(folder, 0, true);
}

// The last patch chosen in the load dialog and the last path saved through
// the save dialog, for the process.
BPath g_lastLoadedPatch;
// Used only as a fallback start folder in SaveAs, when the proposed path is not absolute.
BPath g_lastSavedPath;

// The icon comes second here but after the buttons and the default button in showMessageBox. The
// order is swapped in the call, so keep both lists in mind when changing either. The result is the
// button pressed.
int32_t AskLoadSave(const std::string& text, int32_t icon, int32_t buttons, int32_t defaultButton)
{
    return OV::GP::showMessageBox(text.data(), text.size(), buttons, defaultButton, icon, nullptr);
}

void TellLoadSave(const std::string& text, int32_t icon)
{
    AskLoadSave(text, icon, OV::GP::kButtonsOK, OV::GP::kNoDefaultButton);
}

// A save that worked says so on the status bar, by the file's name.
void TellSaved(BEngineOperations& engine, const BPath& file)
{
    std::string text = "Saved \"";
    text += file.GetFileName().ToString();
    text += "\"";
    engine.SetStatusText(text);
}

// A special path (a library or container item) counts as there.
bool LoadSaveFileExists(const BPath& path)
{
    return path.GetType() != BPath::kTypePlain ? !path.IsEmpty() : path.Exists();
}

// What a load tells when it ends, also when an exception passes: every panel
// and the module's own instrument are refreshed, then the message shows.
class LoadReport {
public:
    LoadReport(Module& module, int32_t address) : module_(module), address_(address) {}
    ~LoadReport()
    {
        // Both entries are only queued, so no panel is called from this destructor. The first has
        // no sender and is therefore not added twice when several loads follow each other; the
        // second names the module as sender, which dispatch then skips.
        if (ModuleHost* host = module_.GetHost()) {
            host->QueueNotification({-1, 0}, nullptr);
            host->QueueNotification({static_cast<int16_t>(address_), 0}, &module_);
        }
        if (!message_.empty()) TellLoadSave(message_, OV::GP::kIconError);
    }
    LoadReport(const LoadReport&) = delete;
    LoadReport& operator=(const LoadReport&) = delete;

    // Only stores the text; the box opens in the destructor. A load that sets nothing ends
    // silently, and a later call replaces an earlier message.
    void SetMessage(std::string message) { message_ = std::move(message); }

private:
    Module& module_;
    int32_t address_;
    std::string message_;
};

// The message of a failed load; empty when the engine told it itself.
std::string LoadFailureText(int32_t result, const BPath& file)
{
    // Called for nonzero results only. For example 3 gives the filename message, 1 and 7 give no
    // text, and 2, 4 or a negative result give the format message naming the file.
    if (result == 3) return kMsgInvalidName;
    if (result == 1 || result >= 7) return std::string();
    return Module::FormatFailureText(file);
}

// Accepts a file as well as a folder and does not look at the disk. Callers pass the path of a
// file and then take its folder, which makes sense for plain paths only and not for library or
// container items.
bool IsPlainFolderPath(const BPath& path)
{
    return !path.IsEmpty() && path.GetType() == BPath::kTypePlain;
}

} // namespace

std::string Module::FormatFailureText(const BPath& file)
{
    // Appended, not "literal" + string: g++ 12 warns falsely on that form in release builds.
    std::string text = "\"";
    text += file.GetFileName().ToString();
    text += "\" could not be loaded.\n\nThe file format is not supported or corrupt.";
    return text;
}

// Gives the slot's index in the whole rack, not on the page, or -1 when the page is full or there
// is no engine, rack or form services.
int32_t Module::FindFreeSlotOnPage() const
{
    const BEngineOperations* engine = GetEngine();
    const BBank* rack = engine != nullptr ? engine->GetRack() : nullptr;
    if (GetFormServices() == nullptr || rack == nullptr) return -1;
    // The rack's own page: a page chosen in the navigator reaches the form
    // manager only when the rack follows it on the next tick.
    const int32_t first = std::clamp(rack->rackPage, 0, BBank::kRackPageCount - 1) * BBank::kSlotsPerRackPage;
    for (int32_t slot = first; slot < first + BBank::kSlotsPerRackPage; ++slot)
        if (const BProgramContainer* container = rack->GetSlot(slot); container != nullptr && !container->IsInUse())
            return slot;
    return -1;
}

// A negative slot means the first free one on the page; a slot in use is replaced after a question
// if it has unsaved changes. The first file decides how the list is loaded, and the others count
// only when it is a sample. False covers a refusal by the user as well as a failed load.
bool Module::LoadFilesIntoSlot(const std::vector<BPath>& files, int32_t slot)
{
    BEngineOperations* engine = GetEngine();
    if (slot >= BBank::kSlotCount || files.empty() || engine == nullptr || engine->GetRack() == nullptr) return false;
    BBank& rack = *engine->GetRack();
    // This page matters for a negative slot and for the look of a slot that was free.
    // LoadSnapshotFile picks its slot through FindFreeSlotOnPage and passes it in explicitly.
    const int32_t page = GetFormServices() != nullptr ? GetFormServices()->GetRackPage() : 0;

    // The page's first free slot and the look of the occupied one before it.
    int32_t firstFree = -1;
    bool neighbourSmall = false;
    // Each occupied slot overwrites the look, so what remains is that of the last one before the
    // free slot. On page 1 the scan covers 16 to 31; with 16 and 17 in use and 18 free, the look
    // comes from 17.
    for (int32_t s = page * 16; s < page * 16 + 16 && firstFree < 0; ++s) {
        const BProgramContainer* container = rack.GetSlot(s);
        if (!container->IsInUse())
            firstFree = s;
        else
            neighbourSmall = container->smallRackUnit != 0;
    }
    // On a full page the look left over belongs to the last slot, which is no neighbour of a free
    // one.
    if (firstFree < 0) neighbourSmall = false;

    // Stays empty unless an occupied slot is replaced, so a load into a free slot keeps the output
    // the engine gave it.
    std::optional<int32_t> outputChannel;
    bool small = neighbourSmall;
    bool heldBank = false;
    if (slot < 0) {
        if (firstFree < 0) {
            TellLoadSave(kMsgNoFreeSlot, OV::GP::kIconError);
            return false;
        }
        slot = firstFree;
    } else {
        const BProgramContainer* container = rack.GetSlot(slot);
        if (container->IsInUse()) {
            // Read before the load, because the load replaces what the container holds. These
            // values are put back further down so the new instrument takes over the place of the
            // old one.
            outputChannel = container->outputIndex;
            small = container->smallRackUnit != 0;
            heldBank = container->slotKind == BProgramContainer::kKindBank;
            bool modified = false;
            // One changed program is enough, so a bank with several changed entries asks a single
            // question for the whole slot. The preset button is No, which keeps the instrument.
            for (int32_t entry = 0; entry < BProgramContainer::kProgramCount && !modified; ++entry)
                modified = container->GetProgram(entry) != nullptr &&
                           engine->IsProgramModified(slot * BBank::kProgramsPerSlot + entry);
            if (modified && AskLoadSave(kMsgReplace, OV::GP::kIconQuestion, OV::GP::kButtonsYesNo,
                                        OV::GP::kButtonNo) != OV::GP::kButtonYes)
                return false;
        }
    }
    const int32_t address = slot * BBank::kProgramsPerSlot;
    // The load may drop the selection; this is the value put back if it does.
    const int32_t selected = rack.selectedSlot;

    // Made before the slot lock, so it is destroyed after it: the slot is released by the time the
    // message box waits for the user. The returns above this line change nothing and therefore
    // queue no refresh.
    LoadReport report(*this, address);
    // Looked at before anything changes: a file that is not there clears nothing.
    if (!LoadSaveFileExists(files.front())) {
        report.SetMessage(kMsgFileNotFound);
        return false;
    }
    // The slot is not emptied first: the engine replaces what it holds only
    // once the new file has been read, so a damaged file leaves it sounding.
    // A file's load guards the slot itself, on the progress job's worker, so
    // the slot is held here only for samples and for what follows the load.
    std::unique_ptr<BEngineOperations::SlotEditLock> suspend;
    const bool fromSamples = IsSampleFile(files.front(), false);
    if (fromSamples) suspend = engine->LockSlotForEdit(slot);
    // Samples are handed over as the whole list and become one instrument; for every other format
    // only the first file is read.
    const int32_t result = fromSamples ? engine->CreateInstrumentFromSamples(address, files)
                                       : engine->LoadInstrument(address, 0, files.front(),
                                                                BEngineTypes::kLoadAskingWithProgress);
    if (result != 0) {
        report.SetMessage(LoadFailureText(result, files.front()));
        return false;
    }
    // The sample path already holds the lock. For a patch file it is taken now, since the
    // container's fields are changed below.
    if (!suspend) suspend = engine->LockSlotForEdit(slot);
    BProgramContainer* container = rack.GetSlot(slot);
    // An instrument that took a bank's place leaves nothing of the bank behind.
    if (heldBank && container->slotKind == BProgramContainer::kKindBank &&
        files.front().GetExtensionUpper() != "QZB") {
        // Entry 0 holds the instrument just loaded, so removal starts at 1. The kind is changed
        // last, after the extra programs are gone.
        for (int32_t entry = 1; entry < BProgramContainer::kProgramCount; ++entry)
            if (container->GetProgram(entry) != nullptr) engine->RemoveProgram(address + entry);
        container->slotKind = BProgramContainer::kKindInstrument;
    }
    if (container->slotKind == BProgramContainer::kKindBank) container->tableOpen = 0;
    // The look of the replaced instrument if the slot was in use, otherwise that of the neighbour
    // found above.
    container->smallRackUnit = small ? 1 : 0;
    // Only a selection the load cleared is restored; one the load set to another slot is left
    // alone.
    if (rack.selectedSlot < 0 && selected >= 0) rack.selectedSlot = selected;
    if (outputChannel) container->SetOutputChannel(*outputChannel, false);
    // The pictures of the instrument that went are given back.
    if (DynamicPictureRegistry* pictures = DynamicPictureRegistry::installed())
        if (OV::VUX::ResourceManager* resources = getResourceManager())
            if (OV::VUX::PictureManager* manager = resources->getPictureManager()) pictures->releaseAllUses(*manager);
    return true;
}

// Never replaces an instrument: a single patch goes to the first free slot of the page. A multi
// takes the other path, where the user may choose between replacing and merging.
void Module::ShowLoadDialog()
{
    PanelFormServices* forms = GetFormServices();
    CustomFileDialog dialog(forms != nullptr ? forms->Forms().getWindowingFrame() : nullptr, getResourceManager());
    dialog.SetKind(CustomFileDialog::kKindLoadPatch);
    // The first load of the process, or one after a library item was chosen, starts in the user's
    // instrument folder.
    dialog.SetInitialPath(IsPlainFolderPath(g_lastLoadedPatch) ? g_lastLoadedPatch.GetFolder()
                                                                : GetUserInstrumentFolder());
    if (!dialog.Show(BPath()) || dialog.GetResultPath(0).IsEmpty()) return;
    const BPath chosen = dialog.GetResultPath(0);
    // Kept before the load is tried, so the dialog returns to this folder even if the file turns
    // out to be unreadable.
    g_lastLoadedPatch = chosen;
    if (chosen.GetExtensionUpper() == "QZM")
        LoadMultiFile(chosen);
    else
        LoadFilesIntoSlot({chosen}, -1);
}

// Loads a whole multi, replacing the present one or merging into it. True means the engine
// returned 0 or 1; a cancelled question gives false without any change.
bool Module::LoadMultiFile(const BPath& path)
{
    BEngineOperations* engine = GetEngine();
    if (engine == nullptr || engine->GetRack() == nullptr) return false;
    if (!LoadSaveFileExists(path)) {
        TellLoadSave(kMsgFileNotFound, OV::GP::kIconWarning);
        return false;
    }
    // With the question switched off in the settings the multi is replaced, never merged.
    bool merge = false;
    if (BAppSettings::Get().showReplaceMultiDialog) {
        const int32_t answer =
            AskLoadSave("Replace Multi (pressing \"No\" will merge in the new instruments)?", OV::GP::kIconQuestion,
                        OV::GP::kButtonsYesNoCancel, OV::GP::kNoDefaultButton);
        if (answer == OV::GP::kButtonCancel) return false;
        merge = answer == OV::GP::kButtonNo;
    }
    // Address -1 stands for the whole multi rather than for one program.
    const int32_t result = engine->LoadInstrument(-1, merge ? 1 : 0, path, BEngineTypes::kLoadAskingWithProgress);
    // A negative result is a failure too, never a success.
    const bool loaded = result == 0 || result == 1;
    // A negative result and 2 to 6 are told here. From 7 upwards false is returned without a box,
    // as in LoadFailureText.
    if (!loaded && result <= 6) TellLoadSave(FormatFailureText(path), OV::GP::kIconError);
    if (ModuleHost* host = GetHost()) {
        // Queued after a failure too, since the rack may have changed before the load stopped. The
        // general entry comes first, then one for the first program of each slot now in use;
        // without a sender none is queued twice.
        host->QueueNotification({-1, 0}, nullptr);
        for (int32_t s = 0; s < BBank::kSlotCount; ++s)
            if (engine->GetRack()->GetSlot(s)->IsInUse())
                host->QueueNotification({static_cast<int32_t>(s * BBank::kProgramsPerSlot), 0}, nullptr);
    }
    return loaded;
}

// The address picks one of three ways: the first program of a slot replaces the whole slot,
// another address loads into that entry alone, and a negative one falls back to this panel's own
// program.
bool Module::LoadQuickLoadItem(const BPath& item, int32_t address)
{
    BEngineOperations* engine = GetEngine();
    if (engine == nullptr || engine->GetRack() == nullptr || address >= BBank::kProgramIndexCount) return false;
    if (!LoadSaveFileExists(item)) {
        TellLoadSave("File was not found. Please check if your database is up to date", OV::GP::kIconError);
        return false;
    }
    if (address < 0) address = GetProgramIndex();
    // The panel shows no program either, so the item is added like one from the load dialog.
    if (address < 0)
        return item.GetExtensionUpper() == "QZM" ? LoadMultiFile(item) : LoadFilesIntoSlot({item}, -1);
    bool loaded = false;
    if (address % BBank::kProgramsPerSlot == 0) {
        // A slot's own place: its unsaved changes are asked about first.
        loaded = LoadFilesIntoSlot({item}, address / BBank::kProgramsPerSlot);
    } else {
        // Loads into one entry of the slot, leaving the slot's other programs in place.
        const int32_t result = engine->LoadInstrument(address, 0, item, 0);
        loaded = result == 0;
        if (!loaded) {
            // After a failed load no program stays marked as edited.
            engine->SetEditedProgram(-1);
            // Narrower than LoadFailureText: only 2 to 6 bring a box, and 3 gets the format
            // message as well.
            if (result >= 2 && result <= 6) TellLoadSave(FormatFailureText(item), OV::GP::kIconError);
        }
    }
    if (ModuleHost* host = GetHost()) {
        // Dispatched at once and not queued, so the listeners have heard of the new program before
        // this returns. The program comes first, then the general entry.
        host->DispatchNotification({address, 0});
        host->DispatchNotification({-1, 0});
    }
    return loaded;
}

bool Module::NewDefaultMulti()
{
    BEngineOperations* engine = GetEngine();
    if (engine == nullptr || engine->GetRack() == nullptr) return false;
    // Address -1 asks about the multi as a whole. The preset button is No, and any answer but Yes
    // leaves the rack untouched.
    if (engine->IsProgramModified(-1) &&
        AskLoadSave(kMsgReplace, OV::GP::kIconQuestion, OV::GP::kButtonsYesNo, OV::GP::kButtonNo) != OV::GP::kButtonYes)
        return false;
    // Emptied first: a missing default is written from the empty multi, never
    // from the instruments the user had.
    engine->EraseMulti();
    engine->LoadDefaultMulti();
    // Set after the load, so the new multi bears this name whatever name the default file brought
    // with it.
    engine->SetMultiName(BEngineTypes::kNewMultiName);
    if (ModuleHost* host = GetHost()) {
        host->QueueNotification({-1, 0}, nullptr);
        for (int32_t s = 0; s < BBank::kSlotCount; ++s)
            if (engine->GetRack()->GetSlot(s)->IsInUse())
                host->QueueNotification({static_cast<int32_t>(s * BBank::kProgramsPerSlot), 0}, nullptr);
    }
    return true;
}

// Finds the snapshot's instrument in the rack, or loads it into a free slot, and then applies the
// snapshot to it. The path is resolved in this order so that an instrument already loaded is not
// loaded a second time.
bool Module::LoadSnapshotFile(const BPath& path)
{
    BEngineOperations* engine = GetEngine();
    BSnapshotMetaData meta;
    if (engine == nullptr || engine->GetRack() == nullptr || !ReadSnapshotMetaData(*engine, path, meta)) return false;
    // The instrument the snapshot belongs to, when the rack holds it already.
    const auto addressInRack = [engine](const BPath& instrument) {
        // The lowest address wins when the same file is loaded more than once. An empty path
        // matches nothing, or it would match programs that were never saved.
        for (int32_t index = 0; index < BBank::kProgramIndexCount; ++index)
            if (const BProgram* program = engine->GetProgram(index);
                program != nullptr && !instrument.IsEmpty() && program->filePath.IsEqual(instrument, false))
                return index;
        return -1;
    };
    BPath instrument = meta.instrumentPath;
    int32_t address = addressInRack(instrument);
    // The disk is searched only if the rack lacks the instrument and its stored path is gone. The
    // instrument may be in the rack under its new path, so the rack is asked again.
    if (address < 0 && !instrument.IsEmpty() && !instrument.Exists())
        if (const BPath found = FindMovedInstrument(instrument); !found.IsEmpty()) {
            instrument = found;
            address = addressInRack(instrument);
        }
    if (address < 0) {
        if (!LoadSaveFileExists(instrument)) return false;
        // The slot is free, so the load below replaces nothing and asks nothing about changes.
        const int32_t slot = FindFreeSlotOnPage();
        if (slot < 0 || !LoadFilesIntoSlot({instrument}, slot)) return false;
        address = slot * BBank::kProgramsPerSlot;
    }
    return LoadSnapshot(*engine, path, address) == 0;
}

// Saves over the program's own file with the settings of its container, or hands over to SaveAs
// where that is not possible. The program index counts within the slot; a negative one saves the
// slot as a whole and looks at entry 0 for its file. A negative result is a failure.
int32_t Module::QuickSaveInstrument(int32_t slot, int32_t programIndex)
{
    BEngineOperations* engine = GetEngine();
    if (engine == nullptr || engine->GetRack() == nullptr || slot < 0 || slot >= BBank::kSlotCount) return -1;
    const BProgramContainer* container = engine->GetRack()->GetSlot(slot);
    const int32_t address = slot * BBank::kProgramsPerSlot + (programIndex < 0 ? 0 : programIndex);
    const BProgram* program = engine->GetProgram(address);
    if (program == nullptr) return -1;
    // A bank, samples living only in memory, a missing or relative path and a file among the
    // program's own data all need a new place chosen by the user.
    const bool needsSaveAs = container->slotKind == BProgramContainer::kKindBank ||
                             engine->HasVolatileSamples(slot * BBank::kProgramsPerSlot) || program->filePath.IsEmpty() ||
                             !program->filePath.IsAbsolute() || IsInProgramData(program->filePath);
    if (needsSaveAs) {
        // With a program open for editing its address is passed, otherwise the slot; the second
        // argument tells SaveAs which of the two it gets.
        const int32_t edited = engine->GetEditedProgram();
        return edited >= 0 ? SaveAs(edited, true, false) : SaveAs(slot, false, false);
    }
    int32_t mode = static_cast<int32_t>(container->saveSettings.sampleMode);
    if (mode == CustomFileDialog::kPatchAndSamples) {
        const int32_t answer = AskLoadSave(
            "Do you really want to save the instrument with samples?\nPressing 'No' will save the patch only",
            OV::GP::kIconQuestion, OV::GP::kButtonsYesNoCancel, OV::GP::kNoDefaultButton);
        // Cancelling returns 0, which callers cannot tell from a save by the result alone.
        // RemoveInstrument therefore looks at the modified flag as well.
        if (answer == OV::GP::kButtonCancel) return 0;
        if (answer == OV::GP::kButtonNo) mode = CustomFileDialog::kPatchOnly;
    }
    // A copy, so the status text and FileWritten name the file that was asked for whatever the
    // save does to the program.
    const BPath file = program->filePath;
    const int32_t result =
        engine->SaveProgram(slot, file, container->saveSettings.samplesFolder, mode,
                            container->saveSettings.absoluteSamplePaths, programIndex,
                            container->saveSettings.compressSamples, 0);
    if (result < 0)
        TellLoadSave(kMsgNotSaved, OV::GP::kIconError);
    else {
        TellSaved(*engine, file);
        if (PanelFormServices* shown = GetFormServices()) shown->FileWritten(file);
    }
    return result;
}

// A negative address means the multi. Otherwise it is a program's address if instrumentAddress is
// set, and a slot if not. The result is the engine's, or -1 when the user cancels or nothing can
// be saved.
int32_t Module::SaveAs(int32_t address, bool instrumentAddress, bool asDefault)
{
    BEngineOperations* engine = GetEngine();
    if (engine == nullptr || engine->GetRack() == nullptr) return -1;
    BBank& rack = *engine->GetRack();
    if (asDefault && AskLoadSave("Do you wish to set your current patch as default?", OV::GP::kIconWarning,
                                 OV::GP::kButtonsOKCancel, OV::GP::kNoDefaultButton) != OV::GP::kButtonOK)
        return -1;
    const int32_t slot = address < 0 ? -1 : instrumentAddress ? BBank::SlotOfProgram(address) : address;
    if (slot >= BBank::kSlotCount) return -1;
    // Outside a bank a program and its slot are the same thing to save, so the address is turned
    // into a slot. From here on instrumentAddress with a valid slot means one entry of a bank.
    if (instrumentAddress && slot >= 0 && rack.GetSlot(slot)->slotKind != BProgramContainer::kKindBank) {
        address = slot;
        instrumentAddress = false;
    }
    // The entry itself, -1 for the multi, or the slot's first program when the slot is saved as a
    // whole.
    const int32_t programAddress = instrumentAddress ? address : slot < 0 ? -1 : slot * BBank::kProgramsPerSlot;
    const bool isVolatile = engine->HasVolatileSamples(programAddress);
    const bool isMulti = slot < 0;
    const bool isBank = !isMulti && !instrumentAddress && rack.GetSlot(slot)->slotKind == BProgramContainer::kKindBank;

    PanelFormServices* forms = GetFormServices();
    CustomFileDialog dialog(forms != nullptr ? forms->Forms().getWindowingFrame() : nullptr, getResourceManager());
    if (isVolatile) {
        // The samples live only in memory: a patch alone would lose them.
        const bool rememberedPatchOnly = BAppSettings::Get().saveDlgMode == 0;
        dialog.DisablePatchOnly(true);
        if (rememberedPatchOnly &&
            AskLoadSave(kMsgVolatile, OV::GP::kIconInformation, OV::GP::kButtonsOKCancel, OV::GP::kNoDefaultButton) !=
                OV::GP::kButtonOK)
            return -1;
    }

    BPath proposed;
    const BPath defaults = GetLocalAppDataDefaultFolder();
    if (isMulti) {
        // Without a default folder the choice falls through to the ordinary proposal.
        if (asDefault && !defaults.IsEmpty()) {
            proposed = defaults;
            proposed.Append(BPath("tessaro_def.qzm", false));
        } else if (const std::string name = engine->GetMultiName(); !name.empty()) {
            // The multi's own file: its name, in the folder it was last saved to.
            const BPath file((name + ".qzm").c_str(), false);
            proposed = rack.multiSaveSettings.patchFolder;
            // If the folder is unknown or cannot take the name, the bare name is proposed. Not
            // being absolute, it lets the dialog start in the last saved folder below.
            if (proposed.IsEmpty() || !proposed.Append(file)) proposed = file;
        }
    } else if (isBank) {
        // The bank's own file first; a bank never saved goes beside its first instrument.
        proposed = engine->GetBankSavePath(slot, true);
        if (proposed.IsEmpty())
            if (const BProgram* first = engine->GetProgram(slot * BBank::kProgramsPerSlot)) proposed = first->filePath;
    } else if (const BProgram* program = engine->GetProgram(programAddress)) {
        if (asDefault && !defaults.IsEmpty()) {
            proposed = defaults;
            proposed.Append(BPath("tessaro_def.qzi", false));
        } else if (!program->filePath.IsEmpty() && !IsInProgramData(program->filePath)) {
            // The instrument's own place and name, but with the extension of the format written
            // here, whatever it was loaded from.
            proposed = program->filePath;
            proposed.ReplaceExtension("qzi");
        } else {
            // Never saved, or one of the program's own (an example, a
            // default): its name among the user's instruments.
            BPath name;
            if (program->filePath.IsEmpty()) {
                // A program's name is no file name and has no extension to replace, so one is
                // added; the branch for an existing file replaces the one it has.
                name = BPath((program->name.empty() ? std::string("Untitled") : program->name).c_str(), false);
                name.AddExtension("qzi");
            } else {
                name = program->filePath.GetFileName();
                name.ReplaceExtension("qzi");
            }
            proposed = GetUserInstrumentFolder();
            if (proposed.IsEmpty() || !proposed.Append(name)) proposed = name;
        }
    }
    // An absolute proposal sets the folder, then the last save of this process, then the user's
    // instrument folder.
    if (!proposed.IsEmpty() && proposed.IsAbsolute())
        dialog.SetInitialPath(proposed.GetFolder());
    else if (IsPlainFolderPath(g_lastSavedPath))
        dialog.SetInitialPath(g_lastSavedPath.GetFolder());
    else
        dialog.SetInitialPath(GetUserInstrumentFolder());
    dialog.SetKind(isMulti  ? CustomFileDialog::kKindSaveMulti
                   : isBank ? CustomFileDialog::kKindSaveBank
                            : CustomFileDialog::kKindSaveInstrument);
    if (!dialog.Show(proposed)) return -1;
    const BPath chosen = dialog.GetResultPath(0);

    // Queued ahead of the save, so the panels are refreshed whether it succeeds or not.
    if (ModuleHost* host = GetHost())
        host->QueueNotification({isMulti ? -1 : programAddress, 0}, nullptr);
    g_lastSavedPath = chosen;
    const int32_t mode = dialog.GetSaveMode();
    // The entry's place within its bank, or -1 to save the whole slot or multi.
    const int32_t entry = instrumentAddress ? address % BBank::kProgramsPerSlot : -1;
    int32_t result = -1;
    {
        // The inner block ends the guard before any message box opens.
        FormUpdateGuard waitCursor(engine->GetFormManager());
        result = engine->SaveProgram(slot, chosen, dialog.HasNoSubFolder() ? BPath() : dialog.GetSubFolder(), mode,
                                     dialog.IsAbsolutePathChosen() ? 1 : 0, entry,
                                     dialog.IsCompressSamplesChosen() ? 1 : 0, 0);
    }
    if (result < 0)
        TellLoadSave(kMsgNotSaved, OV::GP::kIconError);
    else {
        TellSaved(*engine, chosen);
        if (PanelFormServices* shown = GetFormServices()) shown->FileWritten(chosen);
    }
    return result;
}

// Takes a program's address in the whole rack. True means the engine removed it; a cancelled
// question or a failed save leaves it in place.
bool Module::RemoveInstrument(int32_t programIndex)
{
    BEngineOperations* engine = GetEngine();
    if (engine == nullptr || programIndex < 0 || programIndex >= BBank::kProgramIndexCount ||
        engine->GetProgram(programIndex) == nullptr)
        return false;
    const int32_t slot = programIndex / BBank::kProgramsPerSlot;
    const int32_t entry = programIndex % BBank::kProgramsPerSlot;
    // The program's own flag: a bank's first entry is not the whole bank here.
    if (engine->GetProgram(programIndex)->modified != 0) {
        const int32_t answer = AskLoadSave("Save changes to instrument?", OV::GP::kIconQuestion,
                                           OV::GP::kButtonsYesNoCancel, OV::GP::kButtonYes);
        if (answer == OV::GP::kButtonCancel) return false;
        // After Yes the program goes only if it was really saved. A cancelled quick save returns 0
        // but leaves the modified flag set, so the result alone does not decide. The program is
        // fetched again each time, since saving may have replaced it.
        if (answer == OV::GP::kButtonYes &&
            (QuickSaveInstrument(slot, entry) < 0 || engine->GetProgram(programIndex) == nullptr ||
             engine->GetProgram(programIndex)->modified != 0))
            return false;
    }
    return engine->RemoveProgram(programIndex) >= 0;
}
