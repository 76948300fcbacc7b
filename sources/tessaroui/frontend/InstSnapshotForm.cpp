/*
 * Shows an instrument's snapshots as a menu with previous, next, save and delete controls, and
 * loads the chosen file into the program at programIndex_. FillSnapshotMenu scans the folders into
 * list_, and the menu's entry ids are indexes into that list, so both have to be filled together.
 * In list_ the factory entries come first and firstUser_ marks where the user's begin, while
 * selected_ is the index that stepping, loading and deleting work on. RebuildSnapshotList refills
 * the list and also moves selected_ to the loaded snapshot, so callers that need the earlier
 * selection save it first. The tick keeps the layout and the delete button in line with the view
 * mode.
 */
#include "tessaroui/frontend/InstSnapshotForm.h"

#include "engine/face/BEngineOperations.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSnapshot.h"
#include "formats/patch/SnapshotFiles.h"
#include "gp/MessageBox.h"
#include "tessaroui/dialogs/SnapshotSaveDialog.h"
#include "tessaroui/frontend/TessaroFormManager.h"
#include "tessaroui/widgets/ButtonMenuControl2.h"
#include "tessaroui/widgets/MenuEntryBuilding.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/controls/SwitchControl.h"
#include "vux/core/src/controls/TextEditControl.h"
#include "vux/core/src/menus/PopupMenu.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <system_error>

namespace {

constexpr char kNoSnapshotText[] = "No snapshot loaded";

// Returns the button the user pressed. Callers pass an OK box or a Yes/No box, and the button
// argument is derived from that pair, so another button set would need its own case here.
int32_t snapshotAsk(const std::string& text, int32_t buttons, int32_t icon)
{
    return OV::GP::showMessageBox(text.c_str(), text.size(), buttons,
                                  buttons == OV::GP::kButtonsOK ? OV::GP::kButtonOK : OV::GP::kButtonYes, icon,
                                  nullptr);
}

std::string snapshotFileTitle(const BPath& path)
{
    return path.GetBaseName();
}

// A folder's entries in name order, so that the menu and stepping do not
// depend on the file system's listing.
std::vector<std::filesystem::directory_entry> snapshotFolderEntries(const std::filesystem::path& folder)
{
    // Errors are collected in the error_code instead of thrown: a folder that cannot be opened
    // gives an empty list, and a failure halfway keeps the entries read so far.
    std::vector<std::filesystem::directory_entry> entries;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        entries.push_back(*it);
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
    return entries;
}

} // namespace

// Null without an engine, with a negative index or for an unused slot. The other methods use this
// as their check that there is something to work on, and a non-null result also means GetEngine()
// is not null.
BProgram* InstSnapshotForm::GetProgram() const
{
    BEngineOperations* engine = GetEngine();
    if (engine == nullptr || programIndex_ < 0 || !engine->IsProgramSlotUsed(programIndex_)) return nullptr;
    return engine->GetProgram(programIndex_);
}

void InstSnapshotForm::initialize()
{
    // A second call must not add this form to the controls as a listener again.
    if (isInitialised()) return;
    Module::initialize();
    for (const int32_t id : {kMenuId, kPreviousId, kNextId, kSaveId, kDeleteId})
        if (OV::VUX::Control* control = findControl(id)) control->addListener(this);
    // The name shows the current snapshot; a new one is named in the save dialog.
    if (auto* name = dynamic_cast<OV::VUX::TextEditControl*>(findControl(kNameId))) name->setEditMode(1);
    RebuildSnapshotList();
}

// Adds the folder's snapshots to the menu and to list_, depth first, and returns how many it
// added, subfolders included. The order in list_ is therefore the order the user sees in the menu,
// which is what makes stepping follow it.
int32_t InstSnapshotForm::ScanSnapshotFolder(const BPath& folder, OV::VUX::PopupMenu& menu, int32_t depth)
{
    std::filesystem::path fsFolder;
    if (!folder.ToFileSystemPath(fsFolder)) return 0;
    int32_t found = 0;
    for (const std::filesystem::directory_entry& entry : snapshotFolderEntries(fsFolder)) {
        std::error_code error;
        if (entry.is_directory(error)) {
            // Directory checks follow links, so this limit also ends a link that leads back to a
            // parent folder.
            if (depth + 1 > kMaxScanDepth) continue;
            auto sub = std::make_unique<OV::VUX::PopupMenu>();
            const int32_t inSub = ScanSnapshotFolder(BPath::FromFileSystemPath(entry.path(), true), *sub, depth + 1);
            // A subfolder without snapshots at any scanned depth gets no entry. The submenu is
            // built first and attached afterwards for that reason.
            if (inSub == 0) continue;
            // The id -1 marks an entry that opens a submenu; onControlEvent ignores negative ids.
            const int32_t item = menu.addItem(entry.path().filename().string(), -1);
            menu.setSubMenu(item, std::move(sub));
            found += inSub;
            continue;
        }
        const BPath file = BPath::FromFileSystemPath(entry.path());
        if (!entry.is_regular_file(error) || file.GetExtensionUpper() != "QZSN") continue;
        // The id is the index the file is about to get, so this has to come before the push_back.
        // With 4 files listed, the new entry gets id 4 and the file lands in list_[4].
        menu.addItem(snapshotFileTitle(file), static_cast<int32_t>(list_.size()));
        list_.push_back(file);
        ++found;
    }
    return found;
}

// Rebuilds list_, firstUser_ and the button's menu from the folders, but leaves selected_ alone.
// Callers that change the list have to set the selection again themselves.
void InstSnapshotForm::FillSnapshotMenu()
{
    list_.clear();
    firstUser_ = 0;
    OV::VUX::PopupMenu top;
    const BProgram* program = GetProgram();
    if (program != nullptr) {
        const BSnapshot& snapshot = const_cast<BProgram*>(program)->GetSnapshot();
        // The folder snapshots are saved to: a packed library's own, which
        // then is not listed a second time as the factory's.
        BPath userFolder;
        snapshot.GetSnapshotFolder(userFolder);
        BPath factoryFolder = program->factorySnapshots != 0 ? snapshot.GetFactoryFolder() : BPath();
        if (factoryFolder == userFolder) factoryFolder = BPath();
        auto factory = std::make_unique<OV::VUX::PopupMenu>();
        auto user = std::make_unique<OV::VUX::PopupMenu>();
        int32_t factoryCount = 0;
        int32_t userCount = 0;
        if (!factoryFolder.IsEmpty() && factoryFolder.Exists()) factoryCount = ScanSnapshotFolder(factoryFolder, *factory, 0);
        // With 3 factory and 2 user files, indexes 0 to 2 are the factory's, 3 and 4 the user's,
        // and firstUser_ is 3.
        firstUser_ = factoryCount;
        if (!userFolder.IsEmpty() && userFolder.Exists()) userCount = ScanSnapshotFolder(userFolder, *user, 0);
        if (factoryCount > 0 && userCount > 0) {
            top.setSubMenu(top.addItem("Factory", -1), std::move(factory));
            top.setSubMenu(top.addItem("User", -1), std::move(user));
        } else {
            // Only one folder has snapshots: they are listed flat.
            list_.clear();
            firstUser_ = 0;
            if (factoryCount > 0) {
                ScanSnapshotFolder(factoryFolder, top, 0);
                // One past the end: no index counts as the user's, so deleting is refused for the
                // whole list.
                firstUser_ = static_cast<int32_t>(list_.size());
            } else if (userCount > 0) {
                ScanSnapshotFolder(userFolder, top, 0);
            }
        }
    }
    // Runs without a program too, which empties the menu.
    if (auto* button = dynamic_cast<ButtonMenuControl2*>(findControl(kMenuId))) RebuildMenuFromPopupMenu(top, button->getMenu());
}

void InstSnapshotForm::RebuildSnapshotList()
{
    FillSnapshotMenu();
    const BProgram* program = GetProgram();
    // The first entry is the fallback when no title matches the program's current snapshot name;
    // -1 stands for an empty list.
    selected_ = list_.empty() ? -1 : 0;
    if (program != nullptr && !program->currentSnapshotName.empty())
        for (size_t i = 0; i < list_.size(); ++i)
            if (snapshotFileTitle(list_[i]) == program->currentSnapshotName) {
                // Snapshots are matched by title without their folder, so of two with the same
                // title the earlier one in the list is taken.
                selected_ = static_cast<int32_t>(i);
                break;
            }
    RefreshFromEngine();
}

void InstSnapshotForm::ShowName(const std::string& text)
{
    auto* name = dynamic_cast<OV::VUX::TextEditControl*>(findControl(kNameId));
    if (name != nullptr && name->getText() != text) name->setText(text);
}

// Shows the engine's current snapshot name, not the title of list_[selected_], so a selection that
// was not loaded does not appear as the current one.
void InstSnapshotForm::RefreshFromEngine()
{
    if (!CanRefreshNow()) return;
    const BProgram* program = GetProgram();
    if (program == nullptr) return;
    if (OV::VUX::Control* background = findControl(kNameBackgroundId)) background->setVisible(true);
    ShowName(program->currentSnapshotName.empty() ? std::string(kNoSnapshotText) : program->currentSnapshotName);
}

// False when selected_ is out of range, -1 included, or the file has gone since the scan; nothing
// is loaded then. The callers here have checked GetProgram() first, which the use of GetEngine()
// relies on.
bool InstSnapshotForm::LoadSelected()
{
    if (selected_ < 0 || selected_ >= static_cast<int32_t>(list_.size()) || !list_[selected_].Exists()) return false;
    LoadSnapshot(*GetEngine(), list_[selected_], programIndex_);
    RefreshFromEngine();
    const ModuleNotification own{programIndex_, 0};
    NotifyFormManager(&own, true);
    return true;
}

void InstSnapshotForm::StepSnapshot(bool backwards)
{
    if (GetProgram() == nullptr) return;
    // Taken before the rebuild, which sets selected_ to the loaded snapshot.
    const int32_t before = selected_;
    RebuildSnapshotList();
    const int32_t count = static_cast<int32_t>(list_.size());
    if (count == 0 || selected_ < 0 || before < 0) {
        selected_ = count == 0 ? -1 : selected_;
        return;
    }
    // The old index is first clamped, as the folders may have lost files since. With 5 entries,
    // forward from 4 gives 5 and wraps to 0, and backwards from 0 gives -1 and wraps to 4.
    int32_t next = std::min(before, count - 1) + (backwards ? -1 : 1);
    if (next < 0) next = count - 1;
    if (next >= count) next = 0;
    selected_ = next;
    LoadSelected();
}

void InstSnapshotForm::SelectSnapshot(int32_t index)
{
    if (GetProgram() == nullptr) return;
    RebuildSnapshotList();
    if (index < 0 || index >= static_cast<int32_t>(list_.size()) || !list_[index].Exists()) return;
    selected_ = index;
    LoadSelected();
}

void InstSnapshotForm::DeleteSnapshot()
{
    if (GetProgram() == nullptr) return;
    // The rebuild would move the selection to the loaded snapshot; the entry the user chose is put
    // back after it.
    const int32_t chosen = selected_;
    RebuildSnapshotList();
    selected_ = chosen;
    const int32_t count = static_cast<int32_t>(list_.size());
    // Factory entries lie below firstUser_. The test also catches -1, since firstUser_ is never
    // negative.
    if (selected_ < firstUser_ || selected_ >= count) {
        snapshotAsk("Can not delete. No User-Snapshot selected!", OV::GP::kButtonsOK, OV::GP::kIconWarning);
        return;
    }
    const BPath file = list_[selected_];
    const std::string title = snapshotFileTitle(file);
    if (!file.Exists()) {
        snapshotAsk("Snapshot \"" + title + "\" not found.", OV::GP::kButtonsOK, OV::GP::kIconWarning);
        return;
    }
    if (snapshotAsk("Do you want to delete the snapshot \"" + title + "\" ?", OV::GP::kButtonsYesNo,
                    OV::GP::kIconQuestion) != OV::GP::kButtonYes)
        return;
    // The :: is needed: inside the class the plain name finds the member function. Zero means the
    // file was deleted.
    if (::DeleteSnapshot(*GetEngine(), file, programIndex_) != 0) {
        snapshotAsk("Snapshot \"" + title + "\" could not be deleted.", OV::GP::kButtonsOK, OV::GP::kIconError);
        return;
    }
    list_.erase(list_.begin() + selected_);
    const int32_t left = static_cast<int32_t>(list_.size());
    // The entry after the deleted one moves into its index and is loaded next. With 3 factory and
    // 2 user files, deleting index 4 leaves 4 entries, so the selection goes to 3; deleting that
    // one leaves 3 entries, firstUser_ is out of range as well, and the selection becomes -1.
    if (selected_ >= left) selected_ = firstUser_;
    if (selected_ >= left) selected_ = -1;
    if (!LoadSelected()) selected_ = -1;
    // The menu loses the entry too.
    const int32_t keep = selected_;
    // Remembered by title, because the refill builds list_ anew and may switch between submenus
    // and a flat list.
    const std::string keptName = keep >= 0 ? snapshotFileTitle(list_[keep]) : std::string();
    FillSnapshotMenu();
    selected_ = -1;
    for (size_t i = 0; i < list_.size(); ++i)
        if (snapshotFileTitle(list_[i]) == keptName) selected_ = static_cast<int32_t>(i);
    RefreshFromEngine();
}

// Makes sure the instrument itself is saved before snapshots are written, offering to save it when
// it is not. True implies that GetProgram() was not null, which SaveSnapshotNamed relies on.
bool InstSnapshotForm::InstrumentFileExists()
{
    const BProgram* program = GetProgram();
    if (program == nullptr) return false;
    BPath instrumentFile = program->GetDefaultSavePath();
    if (!instrumentFile.IsEmpty() && instrumentFile.Exists()) return true;
    if (snapshotAsk("Snapshots are not available yet. Would you like to save the QZI now?", OV::GP::kButtonsYesNo,
                    OV::GP::kIconQuestion) != OV::GP::kButtonYes)
        return false;
    SaveAs(programIndex_, true, false);
    // The program and its path are fetched again after SaveAs, and the file is checked on disk, so
    // a save that was cancelled or failed gives false.
    program = GetProgram();
    if (program == nullptr) return false;
    instrumentFile = program->GetDefaultSavePath();
    return !instrumentFile.IsEmpty() && instrumentFile.Exists();
}

bool InstSnapshotForm::WriteSnapshot(const BPath& target, bool replaceConfirmed)
{
    const BProgram* program = GetProgram();
    if (program == nullptr || target.IsEmpty()) return false;
    std::filesystem::path fsFolder;
    std::error_code error;
    if (!target.GetFolder().ToFileSystemPath(fsFolder)) return false;
    // The error is not examined here; whether the save worked is judged below from the file and
    // the program's snapshot name.
    std::filesystem::create_directories(fsFolder, error);
    const std::string plain = target.GetBaseName();
    if (!replaceConfirmed && target.Exists() &&
        snapshotAsk("The snapshot \"" + plain + "\" already exists. Do you want to replace it?", OV::GP::kButtonsYesNo,
                    OV::GP::kIconQuestion) != OV::GP::kButtonYes)
        return false;
    ::SaveSnapshot(*GetEngine(), target, programIndex_);
    // Compared before the rebuild. The save counts as done when the file is there and the program
    // has taken its title as the current snapshot name.
    const bool written = target.Exists() && program->currentSnapshotName == plain;
    RebuildSnapshotList();
    return written;
}

bool InstSnapshotForm::SaveSnapshotNamed(const std::string& typed)
{
    if (!InstrumentFileExists()) return false;
    BPath folder;
    if (!GetProgram()->GetSnapshot().GetSnapshotFolder(folder)) {
        snapshotAsk("The instrument's snapshot folder cannot be found: its library was moved, or there is no user "
                    "content folder.",
                    OV::GP::kButtonsOK, OV::GP::kIconWarning);
        return false;
    }
    // An empty path means that no file name could be made from the typed text.
    const BPath target = SnapshotFileFor(folder, typed);
    if (target.IsEmpty()) {
        snapshotAsk("Please enter a name for the snapshot.", OV::GP::kButtonsOK, OV::GP::kIconWarning);
        return false;
    }
    return WriteSnapshot(target, false);
}

void InstSnapshotForm::SaveSnapshot()
{
    TessaroFormManager* forms = GetFormManager();
    if (forms == nullptr || !InstrumentFileExists()) return;
    BProgram* program = GetProgram();
    if (program == nullptr) return;
    const SnapshotSaveChoice choice = ShowSnapshotSaveDialog(forms->GetFrameResources(), program->GetSnapshot());
    // Overwrite was the user's answer to the existing file; Save names a new one.
    if (choice.result == SnapshotSaveDialog::kOverwrite || choice.result == SnapshotSaveDialog::kSaveAs)
        WriteSnapshot(choice.file, true);
    RebuildSnapshotList();
}

// Called on each tick, so it returns at once unless the mode changed. A negative appliedRackMode_
// means that no mode has been applied yet; the controls then still stand in the rack layout.
void InstSnapshotForm::ApplyRackMode(bool rackMode)
{
    const int32_t mode = rackMode ? 1 : 0;
    if (mode == appliedRackMode_) return;
    const OV::VUX::Control* mark = findControl(kNameEndMarkId);
    // The marker itself is never moved, so the same distance is used in both directions. In a form
    // 300 wide with the marker at 260, the room is 40: leaving the rack view shifts the buttons
    // right by 40 and widens the name by 40, and coming back undoes both.
    const int32_t room = mark != nullptr ? getSize().width - mark->getRect().left : 0;
    if (appliedRackMode_ >= 0 && room > 0) {
        // Outside the rack view the name field takes the room of the marker.
        const int32_t shift = rackMode ? -room : room;
        for (const int32_t id : {kPreviousId, kNextId})
            if (OV::VUX::Control* control = findControl(id)) {
                const OV::GP::Rect r = control->getRect();
                control->setRect({r.left + shift, r.top, r.right + shift, r.bottom});
            }
        if (OV::VUX::Control* name = findControl(kNameId)) {
            const OV::GP::Rect r = name->getRect();
            name->setRect({r.left, r.top, r.right + shift, r.bottom});
        }
    } else if (appliedRackMode_ < 0 && !rackMode && room > 0) {
        // The first mode is not the rack's, so the controls are recorded as being in rack layout
        // and the call is repeated. It then takes the branch above, which moves them once.
        appliedRackMode_ = 1;
        ApplyRackMode(false);
        return;
    }
    appliedRackMode_ = mode;
    for (const int32_t id : {kSaveId, kNameEndMarkId})
        if (OV::VUX::Control* control = findControl(id)) {
            control->setVisible(rackMode);
            control->setEnabled(rackMode);
        }
    // Only its visibility is set here; whether it is enabled also depends on the selection, which
    // the tick checks.
    if (OV::VUX::Control* remove = findControl(kDeleteId)) remove->setVisible(rackMode);
}

bool InstSnapshotForm::onEvent(int32_t event, void* record, intptr_t extra)
{
    if (event == OV::VUX::ToolkitEvent::kTick && GetProgram() != nullptr) {
        const TessaroFormManager* forms = GetFormManager();
        // View mode 1 is the rack view, which is also assumed when there is no form manager.
        const bool rackMode = forms == nullptr || forms->GetViewMode() == 1;
        ApplyRackMode(rackMode);
        if (OV::VUX::Control* remove = findControl(kDeleteId))
            remove->setEnabled(rackMode && selected_ >= firstUser_ && selected_ < static_cast<int32_t>(list_.size()));
    }
    return Module::onEvent(event, record, extra);
}

bool InstSnapshotForm::onControlEvent(int32_t controlId, int32_t code, void* data)
{
    // The menu is refilled just before it opens, so it shows the files now on disk. This notice
    // has its own code and must be handled before the value-changed test below.
    if (controlId == kMenuId && code == ButtonMenuControl2::kOpeningNotice) {
        FillSnapshotMenu();
        return true;
    }
    if (code != OV::VUX::ControlNotice::kValueChanged) return false;
    switch (controlId) {
    case kSaveId: SaveSnapshot(); return true;
    case kDeleteId: DeleteSnapshot(); return true;
    case kPreviousId:
    case kNextId: StepSnapshot(controlId == kPreviousId); return true;
    case kMenuId: {
        auto* button = dynamic_cast<ButtonMenuControl2*>(findControl(kMenuId));
        const auto* choice = static_cast<const ButtonMenuChoiceRecord*>(data);
        // Without a menu event there is no chosen entry; the notice still counts as handled.
        if (button == nullptr || choice == nullptr || choice->trigger.event == nullptr) return true;
        const int32_t index = getEventEntryId(
            button->getMenu(), *static_cast<const OV::VUX::MenuPathNoticeRecord*>(choice->trigger.event));
        if (index >= 0) SelectSnapshot(index);
        return true;
    }
    default: return false;
    }
}

OV::VUX::Form* InstSnapshotSubForm::createForm()
{
    // module_ points to the same object that is returned as the form, so it must not be used after
    // that form is destroyed.
    module_ = new InstSnapshotForm();
    return module_;
}
