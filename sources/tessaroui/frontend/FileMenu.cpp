/*
 * Builds the File menu as plain Entry trees and carries out what is picked from them. Build,
 * BuildRack and BuildMini choose the entries by what is loaded, FillMenu turns them into a popup
 * menu, and Run takes the picked id. The id is the link between the two halves: fixed commands
 * have their own, while recent files, list items, slots and programs use a range's first id plus
 * an index, which Run subtracts again. NotifyAll and NotifyOccupiedSlots then queue word of a
 * change with the module's host. The folder dialogs are set from outside and shared by all menus.
 */
#include "tessaroui/frontend/FileMenu.h"

#include "engine/face/BEngineOperations.h"
#include "engine/core/FormUpdateGuard.h"
#include "engine/editing/NewInstruments.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "formats/files/BAppSettings.h"
#include "formats/files/RecentFiles.h"
#include "formats/patch/BatchPatchTools.h"
#include "gp/MessageBox.h"
#include "tessaroui/panels/Module.h"
#include "tessaroui/panels/ModuleHost.h"
#include "tessaroui/browser/QuickLoadTree.h"
#include "tessaroui/widgets/MenuEntryBuilding.h"
#include "vux/core/src/menus/PopupMenuControl.h"
#include "tessaroui/widgets/TranslateText.h"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

namespace {

// One set of dialogs for the whole program, made on first use. Callers test a function before they
// call it and treat an empty one like a cancelled dialog.
FileMenu::Dialogs& fileMenuDialogs()
{
    static FileMenu::Dialogs dialogs;
    return dialogs;
}

// The icon comes before the buttons here but after them in showMessageBox. The three numbers share
// one type, so a call with them swapped would still compile.
int32_t FileMenuAsk(const std::string& text, int32_t icon, int32_t buttons, int32_t defaultButton)
{
    return OV::GP::showMessageBox(text.data(), text.size(), buttons, defaultButton, icon, nullptr);
}

void FileMenuTell(const std::string& text)
{
    FileMenuAsk(text, OV::GP::kIconInformation, OV::GP::kButtonsOK, OV::GP::kButtonOK);
}

FileMenu::Entry FileMenuItem(const char* text, int32_t id)
{
    return {FileMenu::Entry::Kind::kItem, TranslateText(text), id, false, {}};
}

FileMenu::Entry FileMenuSeparator()
{
    return {FileMenu::Entry::Kind::kSeparator, {}, -1, false, {}};
}

FileMenu::Entry FileMenuSub(const char* text, std::vector<FileMenu::Entry> children, int32_t id = -1)
{
    return {FileMenu::Entry::Kind::kSubMenu, TranslateText(text), id, false, std::move(children)};
}

// Reads a stored folder back: an empty text and "@" both give an empty path. FileMenuSettingText
// is the reverse and writes "@" for an empty path.
BPath FileMenuSettingPath(const std::string& text)
{
    BPath path;
    if (!text.empty() && text != "@") path.SetFromPersistentText(text.c_str());
    return path;
}

// By path element, the same folder counting: "/a/src2" is not inside "/a/src".
bool FileMenuIsInside(const BPath& path, const BPath& folder)
{
    // lexically_normal works on the text alone, so links are not followed. A trailing slash leaves
    // an empty last element, dropped here so that "/a/src/" and "/a/src" compare as equal.
    std::vector<std::string> a;
    std::vector<std::string> b;
    for (const auto& e : path.ToFileSystemPath().lexically_normal()) if (!e.empty() && e != ".") a.push_back(e.string());
    for (const auto& e : folder.ToFileSystemPath().lexically_normal()) if (!e.empty() && e != ".") b.push_back(e.string());
    // An empty list is the start of every other list, so without the first test an empty folder
    // would count as holding everything.
    return !b.empty() && b.size() <= a.size() && std::equal(b.begin(), b.end(), a.begin());
}

std::string FileMenuSettingText(const BPath& path)
{
    return path.IsEmpty() ? std::string("@") : std::string(path.GetPersistentText().c_str());
}

} // namespace

void FileMenu::SetDialogs(Dialogs dialogs)
{
    fileMenuDialogs() = std::move(dialogs);
}

// Makes the bytes of a name fit to show: well-formed UTF-8 passes through, and a bad byte or a
// control character below 0x20 becomes U+FFFD. A bad byte moves on by one, so "a\xE2\x82" gives an
// a and two marks.
std::string FileMenu::DisplayName(const std::string& bytes)
{
    std::string shown;
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    for (size_t i = 0; i < n;) {
        const unsigned char c = s[i];
        // The lead byte tells the length; a continuation byte, 0x80 to 0xBF, gives 0 and is
        // refused as a start.
        size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        // The length test keeps the reads below inside the text. The leads 0xC0 and 0xC1 could
        // only encode ASCII a second, longer way.
        bool valid = length > 0 && i + length <= n && !(length == 2 && c < 0xC2);
        for (size_t k = 1; valid && k < length; ++k) valid = (s[i + k] & 0xC0) == 0x80;
        if (valid && length == 3) {
            // The last six bits are left out, as the limits 0x800, 0xD800 and 0xDFFF are decided
            // without them. ED A0 80 gives 0xD800, a surrogate, and is refused.
            const uint32_t cp = (uint32_t(c & 0x0F) << 12) | (uint32_t(s[i + 1] & 0x3F) << 6);
            valid = cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF);
        }
        if (valid && length == 4) {
            // Here the last twelve bits can be left out: F4 90 gives 0x110000, beyond the last
            // code point, and F0 80 gives 0, an overlong form.
            const uint32_t cp = (uint32_t(c & 0x07) << 18) | (uint32_t(s[i + 1] & 0x3F) << 12);
            valid = cp >= 0x10000 && cp <= 0x10FFFF;
        }
        if (!valid || c < 0x20) {
            shown += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
        shown.append(bytes, i, length);
        i += length;
    }
    return shown;
}

std::vector<FileMenu::Entry> FileMenu::RecentFileEntries()
{
    std::vector<Entry> entries;
    for (int32_t i = 0; i < GetRecentFileCount(); ++i) {
        const std::optional<BPath> path = GetRecentFile(i);
        if (!path || path->IsEmpty() || !path->IsFile()) continue;
        // A file that went is not offered; its place keeps the others' ids.
        if (path->GetType() == BPath::kTypePlain && !path->Exists()) continue;
        // The id is a place in the recent list, not in this menu: with place 1 gone the ids are 0
        // and 2. The true flag makes FillMenu move the id into the recent range.
        Entry entry{Entry::Kind::kItem, DisplayName(path->GetFileName().ToString()), i, true, {}};
        entries.push_back(std::move(entry));
    }
    if (entries.empty()) entries.push_back({Entry::Kind::kItem, TranslateText(kNoHistory), -1, false, {}});
    return entries;
}

// An instrument being edited gets a short menu for itself; without one, or without an engine or
// rack, BuildRack decides.
std::vector<FileMenu::Entry> FileMenu::Build() const
{
    BEngineOperations* engine = module_.GetEngine();
    const int32_t edited = engine != nullptr && engine->GetRack() != nullptr ? engine->GetEditedProgram() : -1;
    if (edited < 0) return BuildRack();
    std::vector<Entry> menu;
    const BProgram* program = engine->GetProgram(edited);
    if (program == nullptr) return menu;
    std::string text = TranslateText("Save edited instrument - \"%1%\" as...");
    // The name goes in after translating, so the text looked up stays constant; a translation
    // without the mark is shown as it is.
    if (const size_t at = text.find("%1%"); at != std::string::npos) text.replace(at, 3, program->name);
    menu.push_back({Entry::Kind::kItem, text, kSaveProgramFirst + edited, false, {}});
    menu.push_back(FileMenuItem("Save as default instrument", kSaveDefaultProgramFirst + edited));
    menu.push_back(FileMenuSeparator());
    menu.push_back(FileMenuItem("Save multi as...", kSaveMultiAs));
    return menu;
}

std::vector<FileMenu::Entry> FileMenu::BuildRack() const
{
    std::vector<Entry> menu;
    BEngineOperations* engine = module_.GetEngine();
    if (engine == nullptr || engine->GetRack() == nullptr) {
        menu.push_back(FileMenuItem("Load...", kLoad));
        return menu;
    }
    menu.push_back(FileMenuItem("New instrument", kNewInstrument));
    menu.push_back(FileMenuItem("New instrument bank", kNewInstrumentBank));
    menu.push_back(FileMenuItem("Load...", kLoad));
    menu.push_back(FileMenuSub("Load recent", RecentFileEntries()));
    menu.push_back(FileMenuSeparator());
    // An empty list offers no submenu of its own.
    bool lists = false;
    // Each kind brings its menu text and the first id of its range. lists records whether a
    // submenu was made, so that no second separator directly follows the one above.
    for (const auto& [kind, text, first] : {std::tuple{QL::Tree::kInstruments, "New instrument from list", kNewFromListFirst},
                                            std::tuple{QL::Tree::kBanks, "New instrument bank from list", kNewBankFromListFirst}})
        if (const QL::Tree* tree = QL::getQuickLoadTree(kind); tree != nullptr && !tree->root().children.empty()) {
            menu.push_back(FileMenuSub(text, QuickLoadEntries(*tree, first)));
            lists = true;
        }
    if (lists) menu.push_back(FileMenuSeparator());
    std::vector<Entry> saveAs;
    BBank& rack = *engine->GetRack();
    for (int32_t s = 0; s < BBank::kSlotCount; ++s) {
        BProgramContainer* slot = rack.GetSlot(s);
        if (slot == nullptr || !slot->IsInUse()) continue;
        const bool isBank = slot->slotKind == BProgramContainer::kKindBank;
        const BProgram* program = slot->GetProgram(0);
        // A bank is listed by its own name and needs no program; an instrument slot is named after
        // its first program and skipped without one.
        if (!isBank && program == nullptr) continue;
        std::string text = TranslateText(isBank ? "Bank #%d - " : "Instrument #%d - ");
        // The number shown counts from 1 and the id from 0: slot 0 reads #1 and gets
        // kSaveSlotFirst.
        if (const size_t at = text.find("%d"); at != std::string::npos) text.replace(at, 2, std::to_string(s + 1));
        text += isBank ? std::string(slot->GetName().c_str()) : program->name;
        text += "...";
        saveAs.push_back({Entry::Kind::kItem, text, kSaveSlotFirst + s, false, {}});
    }
    if (!saveAs.empty()) menu.push_back(FileMenuSub("Save as", std::move(saveAs)));
    menu.push_back(FileMenuItem("Save multi as...", kSaveMultiAs));
    menu.push_back(FileMenuItem("Save as default multi", kSaveAsDefaultMulti));
    menu.push_back(FileMenuSeparator());
    menu.push_back(FileMenuItem("Reset multi", kResetMulti));
    menu.push_back(FileMenuSeparator());
    menu.push_back(FileMenuItem("Batch re-save", kBatchResave));
    menu.push_back(FileMenuItem("Collect samples/Batch compress", kBatchCollect));
    menu.push_back(FileMenuSeparator());
    menu.push_back(FileMenuSub("Global purge",
                               {FileMenuItem("Reset markers", kResetMarkers),
                                FileMenuItem("Update sample pool", kUpdateSamplePool), FileMenuSeparator(),
                                FileMenuItem("Purge all samples", kPurgeAllSamples),
                                FileMenuItem("Reload all samples", kReloadAllSamples)},
                               0));
    return menu;
}

// Gives the leaves ids by their place in sorted order, counted on through the submenus.
// QuickLoadTarget looks the same place up in sortedLeaves, so both orders have to agree.
std::vector<FileMenu::Entry> FileMenu::QuickLoadEntries(const QL::Tree& tree, int32_t firstId)
{
    std::vector<Entry> top;
    if (!tree.isLoaded()) {
        top.push_back({Entry::Kind::kItem, "loading...", -1, false, {}});
        return top;
    }
    // The submenu each depth appends to, deepest last.
    std::vector<std::vector<Entry>*> open{&top};
    int32_t place = 0;
    tree.forEachSorted([&](const QL::Item& item, int32_t depth) {
        // Cuts the stack back to the item's parent: after a folder at depth 0 and its leaves at
        // depth 1, the next item at depth 0 leaves &top alone. The deeper pointers must go first,
        // because a push into this list can move its entries and with them their children vectors.
        // Depth may grow by one after a folder, no more, or resize would add null pointers.
        open.resize(size_t(depth) + 1);
        std::vector<Entry>& into = *open.back();
        if (item.isLeaf()) {
            // Leaves past kListLimit get no entry, which keeps the ids inside their range; the
            // count still runs on.
            if (place < kListLimit) into.push_back({Entry::Kind::kItem, DisplayName(item.name), firstId + place, false, {}});
            ++place;
            return;
        }
        into.push_back({Entry::Kind::kSubMenu, DisplayName(item.name), -1, false, {}});
        open.push_back(&into.back().children);
    });
    return top;
}

// An empty path answers a missing tree, a place outside the limit and a place past the last leaf
// alike; Run then makes nothing.
BPath FileMenu::QuickLoadTarget(int32_t kind, int32_t place)
{
    const QL::Tree* tree = QL::getQuickLoadTree(kind);
    if (tree == nullptr || place < 0 || place >= kListLimit) return {};
    const std::vector<const QL::Leaf*> leaves = tree->sortedLeaves();
    return size_t(place) < leaves.size() ? leaves[size_t(place)]->target : BPath();
}

namespace {

// Adds the entries under path and calls itself for submenus; addSubMenu fills in sub, the path
// under which the children go.
void FileMenuFillBelow(OV::VUX::PopupMenuControl& menu, const OV::VUX::DETAIL::MenuPath& path,
                       const std::vector<FileMenu::Entry>& entries)
{
    for (const FileMenu::Entry& entry : entries) {
        switch (entry.kind) {
        case FileMenu::Entry::Kind::kSeparator:
            menu.addMenuEntry(path, std::make_unique<OV::VUX::DETAIL::SeparatorMenuEntry>());
            break;
        case FileMenu::Entry::Kind::kSubMenu: {
            OV::VUX::DETAIL::MenuPath sub;
            menu.addSubMenu(sub, path, entry.text, entry.id);
            FileMenuFillBelow(menu, sub, entry.children);
            break;
        }
        case FileMenu::Entry::Kind::kItem: {
            // A recent entry carries a bare list index, which could be taken for another command's
            // id; the start of the range sets it apart.
            const int32_t id = entry.recentFile ? FileMenu::kRecentEntryFirst + entry.id : entry.id;
            menu.addEntry(path, entry.text, {}, id);
            break;
        }
        }
    }
}

} // namespace

void FileMenu::FillMenu(OV::VUX::PopupMenuControl& menu, const std::vector<Entry>& entries)
{
    FileMenuFillBelow(menu, {}, entries);
}

std::vector<FileMenu::Entry> FileMenu::BuildMini() const
{
    std::vector<Entry> menu;
    BEngineOperations* engine = module_.GetEngine();
    const BBank* rack = engine != nullptr ? engine->GetRack() : nullptr;
    // A slot's first program is at the slot times kProgramsPerSlot. An index of 0 or more also
    // implies a rack and so an engine, which the next statement relies on.
    const int32_t programIndex =
        rack != nullptr && rack->singleViewSlot >= 0 ? rack->singleViewSlot * BBank::kProgramsPerSlot : -1;
    const BProgram* program = programIndex >= 0 ? engine->GetProgram(programIndex) : nullptr;
    if (program == nullptr) {
        menu.push_back(FileMenuItem("Load...", kLoad));
        return menu;
    }
    std::string text = TranslateText("Save instrument - \"%1%\" as...");
    if (const size_t at = text.find("%1%"); at != std::string::npos) text.replace(at, 3, program->name);
    menu.push_back({Entry::Kind::kItem, text, kSaveProgramFirst + programIndex, false, {}});
    menu.push_back(FileMenuItem("Save as default instrument", kSaveDefaultProgramFirst + programIndex));
    menu.push_back(FileMenuSeparator());
    menu.push_back(FileMenuItem("Save multi as...", kSaveMultiAs));
    return menu;
}

// Queues one notification with -1 where NotifyOccupiedSlots puts a program index; without a host
// nothing is queued.
void FileMenu::NotifyAll()
{
    if (ModuleHost* host = module_.GetHost()) host->QueueNotification({-1, 0}, nullptr);
}

// Takes the rack for granted, as Run has checked it. Each slot in use gets its own notification,
// with the index of the slot's first program.
void FileMenu::NotifyOccupiedSlots()
{
    BEngineOperations* engine = module_.GetEngine();
    ModuleHost* host = module_.GetHost();
    if (engine == nullptr || host == nullptr) return;
    for (int32_t s = 0; s < BBank::kSlotCount; ++s)
        if (engine->GetRack()->GetSlot(s)->IsInUse())
            host->QueueNotification({static_cast<int32_t>(s * BBank::kProgramsPerSlot), 0}, nullptr);
}

// True means that the id belonged to a command, not that the command succeeded: a cancelled
// question or a failed load returns true as well. Negative ids, as separators and placeholder
// lines have them, are refused first.
bool FileMenu::Run(int32_t id)
{
    BEngineOperations* engine = module_.GetEngine();
    if (id < 0 || engine == nullptr || engine->GetRack() == nullptr) return false;
    switch (id) {
    case kNewInstrument: NewInstrument(); return true;
    case kNewInstrumentBank: NewInstrumentBank(); return true;
    case kLoad: module_.ShowLoadDialog(); return true;
    case kSaveMultiAs: module_.SaveAs(-1, false, false); return true;
    case kSaveAsDefaultMulti: module_.SaveAs(-1, false, true); return true;
    case kResetMulti: ResetMulti(); return true;
    case kBatchResave: BatchResave(); return true;
    case kBatchCollect: BatchCollect(); return true;
    case kResetMarkers:
        for (int32_t s = 0; s < BBank::kSlotCount; ++s)
            if (engine->GetRack()->GetSlot(s)->IsInUse()) engine->ResetSampleMarkers(s, false);
        return true;
    case kUpdateSamplePool:
    case kPurgeAllSamples:
    case kReloadAllSamples:
        engine->UpdateSamplePool(-1, false, id == kUpdateSamplePool ? 2 : id == kPurgeAllSamples ? 4 : 5, 0, nullptr);
        NotifyOccupiedSlots();
        return true;
    default: break;
    }
    // The bank range starts inside this one, at kNewBankFromListFirst, so one test covers both
    // lists and the next tells them apart.
    if (id >= kNewFromListFirst && id < kFromListEnd) {
        const bool bank = id >= kNewBankFromListFirst;
        const BPath item = QuickLoadTarget(bank ? QL::Tree::kBanks : QL::Tree::kInstruments,
                                           id - (bank ? kNewBankFromListFirst : kNewFromListFirst));
        if (!item.IsEmpty()) NewFromListItem(item, bank);
        return true;
    }
    if (id >= kRecentEntryFirst && id < kRecentEntryEnd) {
        OpenRecentFile(id - kRecentEntryFirst);
        return true;
    }
    if (id >= kSaveSlotFirst && id < kSaveSlotFirst + BBank::kSlotCount) {
        module_.SaveAs(id - kSaveSlotFirst, false, false);
        return true;
    }
    if (id >= kSaveProgramFirst && id < kSaveProgramFirst + BBank::kProgramIndexCount) {
        module_.SaveAs(id - kSaveProgramFirst, true, false);
        return true;
    }
    if (id >= kSaveDefaultProgramFirst && id < kSaveDefaultProgramEnd &&
        id - kSaveDefaultProgramFirst < BBank::kProgramIndexCount) {
        module_.SaveAs(id - kSaveDefaultProgramFirst, true, true);
        return true;
    }
    return false;
}

void FileMenu::NewInstrument()
{
    BEngineOperations* engine = module_.GetEngine();
    if (engine == nullptr) return;
    if (NewDefaultInstrument(*engine->GetOwnerEngine()) < 0) FileMenuTell(kNoFreeSlotMessage);
    NotifyAll();
}

void FileMenu::NewInstrumentBank()
{
    BEngineOperations* engine = module_.GetEngine();
    if (engine == nullptr) return;
    // The leading :: picks the free function; inside the class the plain name finds this method,
    // which takes no engine.
    if (::NewInstrumentBank(*engine->GetOwnerEngine()) < 0) FileMenuTell(kNoFreeSlotMessage);
    NotifyAll();
}

// Makes an empty instrument or bank first and then loads the item into that place. Returns its
// program index, or -1 when no slot was free or the load failed.
int32_t FileMenu::NewFromListItem(const BPath& item, bool bank)
{
    BEngineOperations* engine = module_.GetEngine();
    if (engine == nullptr) return -1;
    BEngine& owner = *engine->GetOwnerEngine();
    const int32_t made = bank ? ::NewInstrumentBank(owner) : NewDefaultInstrument(owner);
    if (made < 0) {
        // Never the multi: a full rack loads nothing.
        FileMenuTell(kNoFreeSlotMessage);
        return -1;
    }
    // NewInstrumentBank answers with a slot, NewDefaultInstrument with a program index, so bank
    // slot 2 becomes 2 * kProgramsPerSlot. Dividing by the same number below gives the slot back.
    const int32_t programIndex = bank ? made * BBank::kProgramsPerSlot : made;
    if (!module_.LoadQuickLoadItem(item, programIndex)) {
        // The load told why; the empty slot made for it goes again.
        engine->ClearSlot(programIndex / BBank::kProgramsPerSlot);
        NotifyAll();
        return -1;
    }
    NotifyAll();
    return programIndex;
}

// The extension chooses the loader: QZM, in capitals or not, is loaded as a multi, anything else
// as a list of one file with -1 for the slot. The notification goes out after a failed load too.
bool FileMenu::OpenRecentFile(int32_t index)
{
    const std::optional<BPath> path = GetRecentFile(index);
    if (!path || module_.GetEngine() == nullptr) return false;
    const bool loaded = path->GetExtensionUpper() == "QZM" ? module_.LoadMultiFile(*path)
                                                           : module_.LoadFilesIntoSlot({*path}, -1);
    NotifyAll();
    return loaded;
}

void FileMenu::ResetMulti()
{
    if (FileMenuAsk(TranslateText(kEraseMultiQuestion), OV::GP::kIconQuestion, OV::GP::kButtonsOKCancel,
                    OV::GP::kButtonOK) != OV::GP::kButtonOK)
        return;
    module_.GetEngine()->EraseMulti();
    NotifyAll();
}

void FileMenu::BatchResave()
{
    BEngineOperations* engine = module_.GetEngine();
    if (engine == nullptr) return;
    const std::string question =
        "You are about to resave multiple files with Tessaro 6.6.1, making them incompatible with earlier Tessaro "
        "versions.\n\nYou might also be asked to relocate missing resources. Choosing to skip this step will "
        "permanently discard all references to such resources.\n\nWith the above in mind, please back up your "
        "original files before proceeding.\n\nProceed anyway?\n";
    if (FileMenuAsk(question, OV::GP::kIconQuestion, OV::GP::kButtonsYesNo, OV::GP::kButtonNo) != OV::GP::kButtonYes)
        return;
    // The question above says nothing of the loaded multi: a changed one is asked for.
    if (engine->IsProgramModified(-1) &&
        FileMenuAsk(TranslateText(kEraseMultiQuestion), OV::GP::kIconQuestion, OV::GP::kButtonsOKCancel,
                    OV::GP::kButtonOK) != OV::GP::kButtonOK)
        return;
    // From here the loaded multi is gone, also when no folder is chosen below.
    engine->EraseMulti();
    NotifyAll();
    const Dialogs& dialogs = fileMenuDialogs();
    const BPath folder = dialogs.chooseFolder ? dialogs.chooseFolder("choose base folder") : BPath();
    if (folder.IsEmpty()) return;
    std::vector<BPath> missing;
    int32_t result = 0;
    {
        // The block ends the guard before the message box and the notification.
        FormUpdateGuard waitCursor(engine->GetFormManager());
        result = BatchTools::BatchResavePatches(*engine->GetOwnerEngine(), folder, false, {}, false, &missing);
    }
    // front() needs at least one path, so this result has to come with a filled list.
    if (result == BatchTools::kResaveMissingSamples)
        FileMenuTell(fmt::format("{} sample(s) could not be found, so nothing was re-saved. The first one is:\n{}",
                                 missing.size(), missing.front().ToString()));
    NotifyAll();
}

void FileMenu::BatchCollect()
{
    BEngineOperations* engine = module_.GetEngine();
    if (engine == nullptr) return;
    if (FileMenuAsk(TranslateText(kEraseMultiQuestion), OV::GP::kIconQuestion, OV::GP::kButtonsOKCancel,
                    OV::GP::kButtonOK) != OV::GP::kButtonOK)
        return;
    engine->EraseMulti();
    NotifyAll();
    BAppSettings& settings = BAppSettings::Get();
    // The dialog starts from the stored folders and options and changes choice in place.
    CollectChoice choice{FileMenuSettingPath(settings.batchCollectSrcPath),
                         FileMenuSettingPath(settings.batchCollectDstPath), settings.batchCollectDoCompress,
                         settings.batchCollectMirrorFolders};
    const Dialogs& dialogs = fileMenuDialogs();
    const bool start = dialogs.chooseCollect && dialogs.chooseCollect(choice);
    // The choices are kept also when the dialog was cancelled.
    settings.batchCollectSrcPath = FileMenuSettingText(choice.source);
    settings.batchCollectDstPath = FileMenuSettingText(choice.destination);
    settings.batchCollectDoCompress = choice.compress;
    settings.batchCollectMirrorFolders = choice.mirror;
    if (!start) return;
    if (choice.source.IsEmpty() || choice.destination.IsEmpty()) {
        FileMenuTell(TranslateText("You have to specify folders for both source and destination!"));
        return;
    }
    // With the source /a, the destinations /a and /a/out are refused. A source inside the
    // destination passes.
    if (FileMenuIsInside(choice.destination, choice.source)) {
        FileMenuTell(TranslateText("The destination path may not be a subpath of the source path!"));
        return;
    }
    {
        FormUpdateGuard waitCursor(engine->GetFormManager());
        BatchTools::BatchCollectSamples(*engine->GetOwnerEngine(), choice.source, choice.destination, choice.compress,
                                        choice.mirror);
    }
    NotifyAll();
}
