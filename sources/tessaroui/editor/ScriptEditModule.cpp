/*
 * Edits the scripts of an instrument's slots, with one text editor per slot of which at most one
 * shows. The engine's slot holds the lasting state: RefreshFromEngine copies it into the controls,
 * and changes go back through the engine's script edits, mostly followed by a notification. Typed
 * text is stored at once but runs only after Apply has checked it. The text may also come from the
 * clipboard or a linked file, chosen in a menu that is rebuilt at each opening. SetScript picks
 * the slot that all of this works on.
 */
#include "tessaroui/editor/ScriptEditModule.h"

#include "engine/face/BEngineOperations.h"
#include "engine/parblocks/BParScript.h"
#include "formats/files/UserFolders.h"
#include "memory/BPoolString.h"
#include "tessaroui/dialogs/PasswordDialog.h"
#include "tessaroui/editor/ScriptSlotLookup.h"
#include "tessaroui/panels/DynamicPictureRegistry.h"
#include "tessaroui/widgets/ButtonMenuControlWrapper.h"
#include "tessaroui/widgets/ModuleNotification.h"
#include "tessaroui/widgets/MultiLineTextEdit.h"
#include "uia/KeyCodes.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/controls/LevelMonitorControl.h"
#include "vux/core/src/controls/TextEditControl.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <system_error>

// A slot number that isn't valid becomes 0, so scriptSlot_ can index the per-slot arrays
// unchecked. The program index is taken as it is; for a negative one, linked files, the clipboard
// and undo steps are left out elsewhere. The controls change only at the next RefreshFromEngine.
void ScriptEditModule::SetScript(int32_t programIndex, int32_t scriptSlot)
{
    programIndex_ = programIndex;
    scriptSlot_ = BParScriptSlots::IsStoredSlot(scriptSlot) ? scriptSlot : 0;
}

void ScriptEditModule::initialize()
{
    if (isInitialised()) return;
    Module::initialize();
    // The editors have consecutive ids, slot 2 being kFirstEditorId + 2, and onControlEvent
    // subtracts the same base to get the slot back. All start hidden and disabled until
    // RefreshFromEngine picks one.
    for (size_t slot = 0; slot < editors_.size(); ++slot) {
        MultiLineTextEdit*& editor = editors_[slot];
        editor = dynamic_cast<MultiLineTextEdit*>(findControl(kFirstEditorId + static_cast<int32_t>(slot)));
        if (editor == nullptr) continue;
        editor->addListener(this);
        editor->SetFontId(kTextFont);
        editor->SetBraceFontId(kBraceFont);
        editor->setVisible(false);
        editor->setEnabled(false);
    }
    GetSwitchControl(status_, kStatusId);
    GetSwitchControl(sourceLabel_, kSourceLabelId);
    GetSwitchControl(changeIndicator_, kChangeIndicatorId);
    for (int32_t id : {kApplyId, kLockId, kTitleId, kSourceMenuId})
        if (OV::VUX::Control* control = findControl(id)) control->addListener(this);
    title_ = dynamic_cast<OV::VUX::TextEditControl*>(findControl(kTitleId));
    sourceMenu_ = dynamic_cast<ButtonMenuControlWrapper*>(findControl(kSourceMenuId));
}

// Gives null for numbers that are no slot. RefreshFromEngine counts on that with its -1, and
// onControlEvent with the ids of other controls.
MultiLineTextEdit* ScriptEditModule::GetSourceEdit(int32_t scriptSlot) const
{
    return BParScriptSlots::IsStoredSlot(scriptSlot) ? editors_[static_cast<size_t>(scriptSlot)] : nullptr;
}

std::string ScriptEditModule::GetSourceLabel() const
{
    return sourceLabel_ != nullptr ? sourceLabel_->getText() : std::string();
}

// Looked up anew at each call instead of being kept, and null if there is no such slot, which
// callers have to test.
BParScript* ScriptEditModule::shownSlot() const
{
    return FindShownScriptSlot(GetEngine(), programIndex_, scriptSlot_);
}

// An empty text becomes a single line feed, and one that already ends in a line feed stays
// unchanged, so repeated use adds nothing.
std::string ScriptEditModule::WithLineFeed(std::string text)
{
    if (text.empty() || text.back() != '\n') text += '\n';
    return text;
}

// The text is also kept per slot, so RefreshFromEngine can show a slot's last message again after
// a switch to another.
void ScriptEditModule::setStatus(const std::string& text)
{
    statusTexts_[static_cast<size_t>(scriptSlot_)] = text;
    if (status_ != nullptr) status_->setText(text);
}

void ScriptEditModule::notifyInstrument()
{
    const ModuleNotification entry{programIndex_, 0};
    NotifyFormManager(&entry, true);
}

// Shows the current slot's editor, text, source label, status and title. If the source is locked
// or editing is off, no editor shows and the source label goes blank, but status and title still
// appear.
void ScriptEditModule::RefreshFromEngine()
{
    BParScript* slot = shownSlot();
    if (slot == nullptr || !CanRefreshNow()) return;
    // A locked source never reaches an editor before its password was given.
    const int32_t editable = editable_ && (!slot->IsLocked() || slot->unlocked) ? scriptSlot_ : -1;
    for (int32_t index = 0; index < static_cast<int32_t>(editors_.size()); ++index) {
        if (editors_[static_cast<size_t>(index)] == nullptr) continue;
        editors_[static_cast<size_t>(index)]->setVisible(index == editable);
        editors_[static_cast<size_t>(index)]->setEnabled(index == editable);
    }
    MultiLineTextEdit* editor = GetSourceEdit(editable);
    std::string source = editor == nullptr ? std::string() : kFromEditor;
    std::string text = slot->text.c_str();
    // A link wins over the clipboard flag. The file is read again at every refresh, so changes
    // made to it outside show up here. If it can't be read, the editor falls back to the text
    // stored in the slot, and the label and status name the broken link.
    if (editor != nullptr && programIndex_ >= 0 && !slot->linkedFileName.empty()) {
        std::string linked;
        if (GetEngine()->ReadLinkedScriptSource(programIndex_, scriptSlot_, linked)) {
            text = linked;
            source = "LINK: " + slot->linkedFileName;
        } else {
            source = "WRONG LINK: " + slot->linkedFileName;
            statusTexts_[static_cast<size_t>(scriptSlot_)] = source;
            sourceState_ = kLinkMissing;
        }
    } else if (editor != nullptr && programIndex_ >= 0 && slot->fromClipboard) {
        source = kFromClipboard;
    } else if (editor != nullptr) {
        sourceState_ = kApplied;
    }
    // The same text again keeps the marked line of the last check.
    if (editor != nullptr && editor->GetText().c_str() != text) {
        editor->SetText(BPoolString(text.c_str()));
        editor->SetErrorLine(-1);
    }
    if (sourceLabel_ != nullptr) sourceLabel_->setText(source);
    if (status_ != nullptr) status_->setText(statusTexts_[static_cast<size_t>(scriptSlot_)]);
    if (title_ != nullptr) title_->setText(slot->textA.c_str());
}

// Refreshes first, so a linked file is checked in its present form; typed text survives this
// because onControlEvent has stored it already. A hidden editor, such as that of a locked script,
// refuses. An error ends with false before anything is applied, while a warning is only shown and
// the script is applied all the same.
bool ScriptEditModule::Apply()
{
    RefreshFromEngine();
    BParScript* slot = shownSlot();
    MultiLineTextEdit* editor = GetSourceEdit(scriptSlot_);
    BEngineOperations* engine = GetEngine();
    if (slot == nullptr || editor == nullptr || !editor->isVisible()) return false;
    // The pasted text is stored before the check, so if the check fails, the next refresh still
    // shows it with its error and doesn't bring back the former text.
    if (programIndex_ >= 0 && slot->fromClipboard && editor->PasteReplacingAll())
        engine->ScriptSlotEdits().SetScriptSource(programIndex_, scriptSlot_, WithLineFeed(editor->GetText().c_str()).c_str(), false);
    const std::string text = WithLineFeed(editor->GetText().c_str());
    const BScriptCheck check = engine->ScriptSlotEdits().CheckScriptSource(programIndex_, scriptSlot_, text);
    if (!check.error.empty()) {
        editor->SetErrorLine(check.errorLine - 1);
        setStatus(check.error);
        notifyInstrument();
        return false;
    }
    if (!check.warning.empty()) {
        editor->SetErrorLine(check.warningLine - 1);
        setStatus(check.warning);
    } else {
        editor->SetErrorLine(-1);
        editor->modified = false;
        setStatus(kNoErrors);
    }
    // Pictures the script names are read again at their next use.
    if (DynamicPictureRegistry* registry = DynamicPictureRegistry::installed()) registry->markAllForReload();
    // The last argument tells applying from merely storing: true here, false where typed or pasted
    // text is kept.
    engine->ScriptSlotEdits().SetScriptSource(programIndex_, scriptSlot_, text.c_str(), true);
    sourceState_ = kApplied;
    // Recorded after the new source is set, and only for a real program index.
    if (programIndex_ >= 0) engine->RecordUndoStep(programIndex_, kApplyUndoAction, scriptSlot_, 0);
    notifyInstrument();
    return true;
}

// Lists only the folder itself, not its subfolders, and accepts the extension in any case, such as
// .txt or .Txt. Errors go into the error code, so a missing folder gives an empty list and no
// exception.
std::vector<std::filesystem::path> ScriptEditModule::ListScriptFiles(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (!it->is_regular_file(error)) continue;
        std::string extension = it->path().extension().string();
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        if (extension == ".TXT") files.push_back(it->path());
    }
    // The listing's own order differs between file systems.
    std::sort(files.begin(), files.end());
    return files;
}

// An entry's id is kFirstFileEntry plus the file's place in menuFiles_, which runs on across the
// submenus: after 3 files in the first, the next submenu begins at kFirstFileEntry + 3.
// ChooseSource turns the id back into the file. The caller must have made sure that sourceMenu_
// exists.
void ScriptEditModule::addFolderMenu(const char* caption, const std::filesystem::path& folder)
{
    OV::VUX::PopupMenu& menu = sourceMenu_->GetPopupMenu();
    auto files = std::make_unique<OV::VUX::PopupMenu>();
    for (const std::filesystem::path& file : ListScriptFiles(folder)) {
        files->addItem(file.stem().string(), kFirstFileEntry + static_cast<int32_t>(menuFiles_.size()));
        menuFiles_.push_back(file);
    }
    menu.setSubMenu(menu.addItem(caption, -1), std::move(files));
}

// The menu and menuFiles_ are emptied together, as ids left over from one would point to wrong
// files in the other. The resources submenu appears only if the instrument has a scripts folder;
// the user and factory ones always do, even when empty.
void ScriptEditModule::RebuildSourceMenu()
{
    if (sourceMenu_ == nullptr) return;
    OV::VUX::PopupMenu& menu = sourceMenu_->GetPopupMenu();
    menu.clear();
    menuFiles_.clear();
    menu.addItem(kFromEditor, kEditorEntry);
    menu.addItem(kFromClipboard, kClipboardEntry);
    BEngineOperations* engine = GetEngine();
    std::error_code error;
    if (engine != nullptr && programIndex_ >= 0) {
        const std::filesystem::path resources = engine->GetInstrumentResourcesFolder(programIndex_);
        if (!resources.empty() && std::filesystem::is_directory(resources / "scripts", error))
            addFolderMenu(kFromResources, resources / "scripts");
    }
    addFolderMenu(kFromUser, GetDocumentsFolder().ToFileSystemPath() / "scripts");
    addFolderMenu(kFromFactory, GetCommonFilesFolder().ToFileSystemPath() / "scripts");
    sourceMenu_->SyncFromMenu();
}

void ScriptEditModule::ChooseSource(int32_t entry)
{
    BParScript* slot = shownSlot();
    BEngineOperations* engine = GetEngine();
    MultiLineTextEdit* editor = GetSourceEdit(scriptSlot_);
    if (slot == nullptr || engine == nullptr) return;
    if (editor != nullptr) editor->modified = true;
    // For an entry below kFirstFileEntry this wraps to a huge number, which is why the branch
    // below tests the entry as well as the size.
    const size_t file = static_cast<size_t>(entry - kFirstFileEntry);
    if (entry == kEditorEntry || entry == kClipboardEntry) {
        slot->fromClipboard = entry == kClipboardEntry;
        // The link must be emptied even for the clipboard, since RefreshFromEngine looks at it
        // before the clipboard flag.
        engine->ScriptSlotEdits().SetScriptLinkedFile(programIndex_, scriptSlot_, "");
        sourceState_ = kApplied;
    } else if (entry >= kFirstFileEntry && file < menuFiles_.size()) {
        slot->fromClipboard = false;
        // Only the file's name is stored, without its folder, and its text isn't read here. The
        // state stays at kLinkChosen until Apply succeeds or a refresh finds the file missing.
        engine->ScriptSlotEdits().SetScriptLinkedFile(programIndex_, scriptSlot_, menuFiles_[file].filename().string().c_str());
        sourceState_ = kLinkChosen;
    } else {
        return;
    }
    // onControlEvent stores an editor's text only while this flag is set, so clearing it keeps the
    // old text from being stored over the newly chosen source.
    if (editor != nullptr && entry != kEditorEntry) editor->modified = false;
    if (editor != nullptr) editor->SetErrorLine(-1);
    notifyInstrument();
}

// Cancelling the dialog changes nothing. An empty password is passed on like any other, but then
// unlocked is set to false.
void ScriptEditModule::LockWithPassword()
{
    BParScript* slot = shownSlot();
    BEngineOperations* engine = GetEngine();
    if (slot == nullptr || engine == nullptr) return;
    const std::optional<std::string> password = AskPassword(getResourceManager(), false);
    if (!password) return;
    engine->ScriptSlotEdits().SetScriptPassword(programIndex_, scriptSlot_, password->c_str());
    // Whoever set it knows it: the editor stays open for them.
    slot->unlocked = !password->empty();
    notifyInstrument();
}

// A chosen or missing link takes precedence over unapplied edits, but only for a program index of
// 0 or more. Without a slot there is nothing to apply, so that counts as applied.
int32_t ScriptEditModule::GetChangeState() const
{
    const BParScript* slot = shownSlot();
    if (slot == nullptr) return kApplied;
    if (programIndex_ >= 0 && (sourceState_ == kLinkChosen || sourceState_ == kLinkMissing)) return sourceState_;
    return slot->edited ? kEdited : kApplied;
}

// The base class goes first, and a key or wheel event it has handled isn't acted on again. The
// tick polls the change state for the indicator, so no other method has to update it.
bool ScriptEditModule::onEvent(int32_t event, void* record, intptr_t extra)
{
    const bool handled = Module::onEvent(event, record, extra);
    MultiLineTextEdit* editor = GetSourceEdit(scriptSlot_);
    const bool shown = editor != nullptr && editor->isVisible() && editor->isEnabled();
    switch (event) {
    case OV::VUX::ToolkitEvent::kTick:
        if (changeIndicator_ != nullptr) changeIndicator_->setLevel(GetChangeState());
        return handled;
    case OV::UIA::WindowEvent::kKeyDown: {
        // The source leaves Ctrl+Return to us; only its own focus applies.
        if (handled || !shown || !editor->isFocused() || record == nullptr) return handled;
        const uint32_t key = static_cast<const OV::UIA::KeyRecord*>(record)->key;
        const uint32_t modifiers = key & (OV::UIA::kKeyCtrl | OV::UIA::kKeyShift | OV::UIA::kKeyAlt);
        // The modifiers must be Ctrl alone: Ctrl+Shift+Enter doesn't apply the script.
        if ((key & OV::UIA::kKeyPartMask) != OV::UIA::kKeyEnter || modifiers != OV::UIA::kKeyCtrl) return handled;
        Apply();
        return true;
    }
    case OV::UIA::WindowEvent::kMouseWheel:
        // Over the status, title or buttons the wheel still means the source.
        return handled || (shown && editor->handleEvent(event, record, extra));
    default: return handled;
    }
}

bool ScriptEditModule::onControlEvent(int32_t controlId, int32_t code, void*)
{
    BEngineOperations* engine = GetEngine();
    if (engine == nullptr) return false;
    // The title is stored at every notice from its field, so nothing typed is lost, but the others
    // are told only at the end.
    if (controlId == kTitleId) {
        if (title_ == nullptr) return false;
        engine->ScriptSlotEdits().SetScriptTitle(programIndex_, scriptSlot_, title_->getText().c_str());
        // The tabs show the new title once the editing ends.
        if (code == OV::VUX::ControlNotice::kValueChanged) notifyInstrument();
        return true;
    }
    if (controlId == kSourceMenuId) {
        // The opening notice comes before a choice is made, so the file list and its ids are fresh
        // when ChooseSource uses them.
        if (code == ButtonMenuControl2::kOpeningNotice) {
            RebuildSourceMenu();
            return false;
        }
        const OV::VUX::PopupMenu::Item* chosen = sourceMenu_ != nullptr ? sourceMenu_->ChosenItem() : nullptr;
        if (code == OV::VUX::ControlNotice::kValueChanged && chosen != nullptr) ChooseSource(static_cast<int32_t>(chosen->id));
        return true;
    }
    if (code != OV::VUX::ControlNotice::kValueChanged) return false;
    if (controlId == kApplyId) {
        Apply();
        return true;
    }
    if (controlId == kLockId) {
        LockWithPassword();
        return true;
    }
    // Must come last, as any id not dealt with above is tried as an editor's. The slot is worked
    // out from the control, not from scriptSlot_, so text from an editor that is no longer the
    // shown one still goes to its own slot.
    MultiLineTextEdit* editor = GetSourceEdit(controlId - kFirstEditorId);
    if (editor == nullptr) return false;
    // Kept, not applied: the running script stays until Apply.
    if (editor->modified)
        engine->ScriptSlotEdits().SetScriptSource(programIndex_, controlId - kFirstEditorId, WithLineFeed(editor->GetText().c_str()).c_str(),
                                false);
    return true;
}
