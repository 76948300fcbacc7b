/*
 * Runs a modal dialog that lists the samples a load could not find and lets the user search for
 * them, point to them by hand, or go on without them. The form holds the list, the switches and
 * the search thread, while the dialog around it owns the form and keeps the result. A click starts
 * a search, and the timer tick then carries its state into the controls: it refreshes the list,
 * puts the thread away, asks about ambiguous folders and ends the dialog once everything is
 * resolved. Form and thread share the entries under a mutex, along with flags such as searching,
 * cancelRequested and allResolved. The flags have to be set before the thread starts, and the
 * thread has to be gone before the form's controls and entries are.
 */
#include "tessaroui/dialogs/MissingSamplesDialog.h"

#include "formats/files/DesktopSearchQuery.h"
#include "tessaroui/database/DatabaseJobs.h"

#include "formats/files/BAppSettings.h"
#include "formats/files/BPathFileTypes.h"
#include "tessaroui/dialogs/MissingSamplesSearchThread.h"
#include "tessaroui/dialogs/ModalDialogs.h"
#include "tessaroui/widgets/ProgressBar.h"
#include "tessaroui/widgets/TranslateText.h"
#include "uia/BMessage.h"
#include "uia/EventTarget.h"
#include "vux/core/src/containers/FormManager.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/controls/SwitchControl.h"
#include "vux/core/src/controls/TextEditControl.h"
#include "vux/core/src/lists/ListControl2.h"
#include "vux/core/src/lists/ListEvents.h"
#include "vux/resource/Font.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <utility>

namespace {

// One set of hooks for the whole program, built on first use. While a hook is empty, the matching
// browse button does nothing.
MissingSamplesFileDialogs& missingDialogsFileDialogs()
{
    static MissingSamplesFileDialogs dialogs;
    return dialogs;
}

constexpr uint32_t kMissingBarColour = 0xFF1E1E1E;
// The program's dialog font (its font set has no 132).
constexpr uint32_t kMissingBarFontId = 1;
constexpr uint32_t kMissingListColour = 0xFF2F2F2F;
constexpr int32_t kMissingBusyStep = 4;
constexpr const char* kMissingAmbiguityText =
    "Some samples were found in different positions\nplease specify the correct folder(s) in the above list!\n\n"
    "NOTE: if there are multiple ambiguities, you will be prompted\nto do the selection for each of these cases!";

bool missingDesktopSearchAvailable() { return IsDesktopSearchAvailable(); }
bool missingDatabaseBusy() { return IsDatabaseBusy(); }

// Width in pixels, measured with the font of the list's first cell. Without a font it assumes 7
// pixels per byte, so a name of 10 bytes counts as 70.
int32_t missingTextWidth(OV::VUX::ListControl2& list, const std::string& text)
{
    const OV::VUX::Font* font = list.getCellItem(0).getFont();
    return font != nullptr ? font->getTextWidth(text) : int32_t(text.size()) * 7;
}

std::string missingPlainText(const BPath& path)
{
    std::string text;
    path.FormatPlain(text, BPath::kStyleNative);
    return text;
}

// The nearest existing folder, walking up; empty when none is left.
BPath missingExistingFolder(BPath folder)
{
    while (folder.GetElementCount() > 0) {
        if (folder.Exists())
            return folder;
        // The path gets one element shorter on each pass, which is what ends the loop. With only
        // the first of three nested folders on disk, the third pass returns it.
        folder = folder.GetPrefix(folder.GetElementCount() - 1);
        folder.MakeFolder();
    }
    return {};
}

} // namespace

void SetMissingSamplesFileDialogs(MissingSamplesFileDialogs dialogs)
{
    missingDialogsFileDialogs() = std::move(dialogs);
}

// Lives as long as the program, not the dialog, so a search kept here is started again by
// initialize() when the next dialog opens.
MissingSamplesDialogForm::RememberedSearch& MissingSamplesDialogForm::Remembered()
{
    static RememberedSearch remembered;
    return remembered;
}

// Both pointers may be null. The start path is read again at each control event and not just here,
// so it must outlive the form.
MissingSamplesDialogForm::MissingSamplesDialogForm(MissingSamplesDialog& dialog, const BPath* start,
                                                   MissingFileTable* map)
    : dialog_(dialog)
    , start_(start)
    , map_(map)
{
}

MissingSamplesDialogForm::~MissingSamplesDialogForm()
{
    // A search still running is ended and joined before its entries go.
    cancelRequested = true;
    searchThread_.reset();
}

// Null when the form has no such switch, so callers test the result before they use it.
OV::VUX::SwitchControl* MissingSamplesDialogForm::switchOf(int32_t id) const
{
    OV::VUX::SwitchControl* control = nullptr;
    getControlAs(control, id);
    return control;
}

// A switch the form lacks counts as off.
bool MissingSamplesDialogForm::isOn(int32_t id) const
{
    const OV::VUX::SwitchControl* control = switchOf(id);
    return control != nullptr && control->getState() != 0;
}

// The order matters: controls are looked up first, then sorted into groups, then the entries are
// loaded. Only after that can SetSearching() and RefreshList() show a correct state, and a
// remembered search can start.
void MissingSamplesDialogForm::initialize()
{
    Form::initialize();
    list_ = static_cast<OV::VUX::ListControl2*>(findControlOfType(kListId, OV::VUX::ListControl2::getTypeName()));
    getControlAs(header_, kHeaderLabelId);
    getControlAs(status_, kStatusLabelId);
    getControlAs(library_, kLibraryLabelId);
    getControlAs(library2_, kLibraryLabel2Id);
    getControlAs(ambiguityText_, kAmbiguityTextId);
    progressBar_ = static_cast<ProgressBar*>(findControlOfType(kProgressBarId, ProgressBar::TypeName()));
    if (list_ != nullptr) {
        list_->addListener(this);
        SetUpDialogList(list_, true, kMissingListColour);
        list_->setColumnCount(2);
        list_->setSelectionMode(0);
    }
    // The duplicates switch is left out on purpose of the flow here: it triggers nothing and is
    // simply read with isOn() when a search is started.
    for (int32_t id : {kBrowseFilesId, kBrowseFolderId, kResolveAllId, kSearchFilesystemId, kSearchDatabaseId,
                       kAlternativeTypesId, kDesktopSearchId, kKeepSearchModeId, kCancelId})
        if (OV::VUX::SwitchControl* control = switchOf(id))
            control->addListener(this);
    // Ids the form lacks are skipped, so a group never holds null. showGroup() relies on this and
    // does not test its pointers.
    const auto add = [this](std::vector<OV::VUX::Control*>& group, std::initializer_list<int32_t> ids) {
        for (int32_t id : ids)
            if (OV::VUX::Control* control = findControl(id))
                group.push_back(control);
    };
    add(idleControls_, {kBrowseFilesId, kBrowseFolderId, kResolveAllId, kSearchFilesystemId, kSearchDatabaseId,
                        kCheckDuplicatesId, kAlternativeTypesId});
    // Membership in the idle group decides whether the desktop search switch ever appears. It is
    // hidden further down in either case, and SetSearching(false) brings it back only if it was
    // added here.
    if (missingDesktopSearchAvailable())
        add(idleControls_, {kDesktopSearchId});
    add(idleControls_, {kKeepSearchModeId, 17, 15, 8, 12, 41, 47});
    add(searchControls_, {kCancelId, kStatusLabelId, kProgressBarId});
    // These controls are also in the idle group. SetSearching() hides them after showing that
    // group, so in library mode the hiding wins.
    add(libraryHiddenControls_, {kBrowseFilesId, kResolveAllId, kSearchDatabaseId, kCheckDuplicatesId,
                                 kAlternativeTypesId, kKeepSearchModeId, 8, 12, 41, 47});
    if (OV::VUX::SwitchControl* control = switchOf(kResolveAllId))
        control->setState(1);
    if (OV::VUX::SwitchControl* control = switchOf(kAlternativeTypesId))
        control->setState(allowAlternativeTypes ? 1 : 0);
    if (OV::VUX::SwitchControl* control = switchOf(kKeepSearchModeId))
        control->setState(keepSearchMode_ ? 1 : 0);
    if (OV::VUX::SwitchControl* control = switchOf(kSearchDatabaseId))
        control->setEnabled(!missingDatabaseBusy());
    if (OV::VUX::SwitchControl* control = switchOf(kDesktopSearchId)) {
        control->setText("DesktopSearch");
        control->setVisible(false);
        control->setEnabled(false);
    }
    for (OV::VUX::LabelControl* label : {library_, library2_})
        if (label != nullptr)
            label->setVisible(false);
    if (progressBar_ != nullptr) {
        progressBar_->barColor = kMissingBarColour;
        progressBar_->setFontId(kMissingBarFontId);
    }
    if (map_ != nullptr) {
        entryCount_ = int32_t(map_->size());
        SetEntries(*map_);
    }
    // A map resolved from the start ends at the first tick.
    allResolved = everyEntryResolved();
    SetSearching(false);
    RefreshList();
    // The remembered search runs again without a click. It passes false for remember, so the
    // stored search stays as it is for later dialogs, and false for the duplicates check.
    const RememberedSearch remembered = Remembered();
    if (remembered.mode != kNoSearch) {
        allowAlternativeTypes = remembered.allowAlternativeTypes;
        StartSearch(remembered.mode, remembered.first, remembered.second, false, false);
    }
}

// Stops the search before anything it could use is dropped, then forgets the control pointers
// before the base class releases the form. The lookups in initialize() fill them again.
void MissingSamplesDialogForm::release()
{
    cancelRequested = true;
    searchThread_.reset();
    threadStarted_ = false;
    idleControls_.clear();
    searchControls_.clear();
    libraryHiddenControls_.clear();
    list_ = nullptr;
    header_ = status_ = library_ = library2_ = nullptr;
    ambiguityText_ = nullptr;
    progressBar_ = nullptr;
    Form::release();
}

// The base class sees each event first. A timer tick is then reported as handled whatever the base
// class answered.
bool MissingSamplesDialogForm::onEvent(int32_t event, void* record, intptr_t extra)
{
    const bool handled = Form::onEvent(event, record, extra);
    if (event != OV::UIA::EventTarget::kTimerEvent)
        return handled;
    OnTimer();
    return true;
}

// Also true for an empty list, so a dialog opened with no entries ends at its first tick.
bool MissingSamplesDialogForm::everyEntryResolved() const
{
    const auto& entries = Entries();
    return std::all_of(entries.begin(), entries.end(), [](const MissingSampleEntry& e) { return e.resolved; });
}

// Visibility and enabling go together, so a control hidden here cannot take input either.
void MissingSamplesDialogForm::showGroup(const std::vector<OV::VUX::Control*>& group, bool shown)
{
    for (OV::VUX::Control* control : group) {
        control->setVisible(shown);
        control->setEnabled(shown);
    }
}

// Changes only what is shown. The searching flag is separate, and callers set it themselves. The
// library group has to come last, because showing the idle group has just turned those controls
// on.
void MissingSamplesDialogForm::SetSearching(bool searching)
{
    showGroup(searchControls_, searching);
    showGroup(idleControls_, !searching);
    if (libraryMode_) {
        for (OV::VUX::LabelControl* label : {library_, library2_})
            if (label != nullptr)
                label->setVisible(!searching);
        showGroup(libraryHiddenControls_, false);
    }
    invalidateAll();
}

// Lists only unresolved entries, so a row number here is not an index into the entries.
void MissingSamplesDialogForm::RefreshList()
{
    if (list_ == nullptr)
        return;
    list_->clearRows();
    int32_t nameWidth = 0;
    int32_t folderWidth = 0;
    int32_t rows = 0;
    for (const MissingSampleEntry& entry : Entries()) {
        if (entry.resolved)
            continue;
        const int32_t row = list_->addRow();
        list_->setCellText(row, 0, entry.fileName);
        list_->setCellText(row, 1, entry.folderText);
        nameWidth = std::max(nameWidth, missingTextWidth(*list_, entry.fileName));
        folderWidth = std::max(folderWidth, missingTextWidth(*list_, entry.folderText));
        ++rows;
    }
    // The widest name plus 16 pixels, kept within 60 to 160: a name of 100 pixels gives 116, one
    // of 30 gives 60 and one of 200 gives 160.
    list_->setColumn(0, "File", rows == 0 ? 60 : std::clamp(nameWidth + 16, 60, 160));
    // The folder column fills at least the list's width less one pixel. With a widest folder of
    // 250 pixels the clamp gives 300, and in a list 640 wide the column becomes 639.
    list_->setColumn(1, "assumed at", std::max(std::clamp(folderWidth + 8, 300, 600), list_->getRect().width() - 1));
    list_->dataChanged();
    if (header_ != nullptr)
        header_->setText(fmt::format("{} file(s) could not be found:", rows));
    list_->invalidate(0);
}

// Uses the same list for a different question: its rows become the candidate folders of one group
// of files, and one click answers for the whole group. Switching it off does not bring the file
// rows back, so the caller has to run RefreshList() afterwards.
void MissingSamplesDialogForm::ShowAmbiguity(bool on)
{
    if (list_ == nullptr)
        return;
    if (!on) {
        ambiguityShown_ = false;
        if (ambiguityText_ != nullptr) {
            ambiguityText_->setLayer(0);
            ambiguityText_->setText("");
        }
        list_->setSelectionMode(0);
        showGroup(searchControls_, false);
        return;
    }
    ambiguityShown_ = true;
    list_->setSelectionMode(1);
    if (ambiguityText_ != nullptr) {
        ambiguityText_->setLayer(6);
        ambiguityText_->setText(kMissingAmbiguityText);
    }
    showGroup(searchControls_, false);
    list_->clearRows();
    shownFolders_.clear();
    groupEntries_.clear();
    const auto& entries = Entries();
    // The first open entry with more than one candidate sets the folders to ask about. Other
    // groups wait until this one is answered.
    const auto first = std::find_if(entries.begin(), entries.end(), [](const MissingSampleEntry& e) {
        return !e.resolved && e.candidateFolders.size() > 1;
    });
    if (first != entries.end()) {
        shownFolders_ = first->candidateFolders;
        for (size_t i = 0; i < entries.size(); ++i) {
            const MissingSampleEntry& entry = entries[i];
            if (entry.resolved || entry.candidateFolders.size() != shownFolders_.size())
                continue;
            // Sizes are equal at this point, so the entry joins if each of its folders is among
            // those shown, in whatever order. Candidates A, B and B, A form one group, while A, C
            // is asked about separately.
            const bool same = std::all_of(entry.candidateFolders.begin(), entry.candidateFolders.end(), [&](const BPath& c) {
                return std::any_of(shownFolders_.begin(), shownFolders_.end(),
                                   [&](const BPath& f) { return c.IsEqual(f, false); });
            });
            if (same)
                groupEntries_.push_back(i);
        }
    }
    int32_t widest = 0;
    for (const BPath& folder : shownFolders_) {
        const std::string text = missingPlainText(folder);
        const int32_t row = list_->addRow();
        list_->setCellText(row, 0, text);
        widest = std::max(widest, missingTextWidth(*list_, text));
    }
    list_->setColumn(0, "possible folder", widest + 16);
    // File rows use two columns but folder rows only one, so the second is cut to zero width.
    // RefreshList() sets it up again.
    list_->setColumn(1, "", 0);
    list_->dataChanged();
    if (header_ != nullptr)
        header_->setText(fmt::format("{} file(s) were found in {} different folders:", groupEntries_.size(),
                                     shownFolders_.size()));
    list_->invalidate(0);
}

// Gives the chosen folder to every entry of the shown group, then asks about the next group or
// returns to the file list.
void MissingSamplesDialogForm::chooseAmbiguousFolder(int32_t row)
{
    // Rows match shownFolders_ one to one. A negative row or one past the end is ignored.
    if (row < 0 || size_t(row) >= shownFolders_.size())
        return;
    const BPath folder = shownFolders_[size_t(row)];
    auto& entries = MutableEntries();
    for (size_t index : groupEntries_) {
        // Each entry keeps its own file name and takes only the folder from the choice: picking
        // D:/Kit for a missing kick.wav gives D:/Kit/kick.wav.
        BPath found = folder;
        found.MakeFolder();
        found.Append(entries[index].key->GetFileName());
        entries[index].element->resolvedPath = found;
        entries[index].resolved = true;
    }
    const bool more = std::any_of(entries.begin(), entries.end(), [](const MissingSampleEntry& e) {
        return !e.resolved && e.candidateFolders.size() > 1;
    });
    // ambiguityPending stays set while groups remain, so the other controls stay blocked until the
    // last one is answered.
    if (more) {
        ShowAmbiguity(true);
        return;
    }
    // The flag is cleared first to unblock the controls. RefreshList() must follow
    // ShowAmbiguity(false), since the list still holds folder rows until then.
    ambiguityPending = false;
    ShowAmbiguity(false);
    RefreshList();
    if (everyEntryResolved())
        allResolved = true;
}

// Filters before acting: controls other than the list count only when their value changed, a
// running search lets only Cancel through, and a pending folder choice lets only the list through.
// Blocked events return true, so they are swallowed and not passed on.
bool MissingSamplesDialogForm::onControlEvent(int32_t controlId, int32_t code, void* data)
{
    const bool fromList = list_ != nullptr && controlId == kListId;
    if (!fromList && code != OV::VUX::ControlNotice::kValueChanged)
        return false;
    if (searching && controlId != kCancelId)
        return true;
    if (ambiguityPending && !fromList)
        return true;
    if (fromList) {
        if (ambiguityPending && ambiguityShown_ && code == OV::VUX::ListNotice::kRowSelected && data != nullptr)
            chooseAmbiguousFolder(static_cast<const OV::VUX::ListEventInfo*>(data)->row);
        return true;
    }
    const BPath start = start_ != nullptr ? *start_ : BPath();
    const bool checkDuplicates = isOn(kCheckDuplicatesId);
    switch (controlId) {
    case kAlternativeTypesId: allowAlternativeTypes = isOn(kAlternativeTypesId); break;
    case kKeepSearchModeId: keepSearchMode_ = isOn(kKeepSearchModeId); break;
    // Only asks the search to stop. The controls change back at the tick that finds the search
    // ended.
    case kCancelId: cancelRequested = true; break;
    case kSearchFilesystemId:
        // searching can already be false while the thread object still waits for the next tick to
        // remove it. Testing the pointer keeps a click in that gap from starting a second search.
        // In library mode the second path is left empty.
        if (searchThread_ == nullptr)
            StartSearch(1, start, libraryMode_ ? BPath() : start, checkDuplicates, true);
        break;
    case kDesktopSearchId:
        if (searchThread_ == nullptr)
            StartSearch(2, start, start, checkDuplicates, true);
        break;
    case kSearchDatabaseId:
        if (searchThread_ != nullptr)
            break;
        // A database search needs at least one custom folder in the settings. Without one, the
        // user gets a message and no thread is started.
        if (BAppSettings::Get().searchDbCustomFolders.empty())
            BMessage::ShowMessageBox("", "Please add a path to the database locations under Search / DB in the Options first!",
                                     4, 0, 0);
        else
            StartSearch(0, start, start, checkDuplicates, true);
        break;
    case kBrowseFolderId: {
        if (searchThread_ != nullptr || !missingDialogsFileDialogs().chooseFolder)
            break;
        const std::optional<BPath> folder = missingDialogsFileDialogs().chooseFolder("Locate Folder", start);
        if (!folder || folder->IsEmpty())
            break;
        // Written to the registry with the other settings.
        BAppSettings::Get().lastMissingSamplesFolder = folder->GetPersistentText().c_str();
        StartSearch(3, *folder, BPath(), checkDuplicates, true);
        break;
    }
    case kBrowseFilesId:
        LocateManually();
        if (everyEntryResolved())
            allResolved = true;
        break;
    default: break;
    }
    return true;
}

// The caller must make sure that no search is running, because the thread object is replaced here.
// The paths and the mode are handed to the thread as they are.
void MissingSamplesDialogForm::StartSearch(int32_t mode, const BPath& first, const BPath& second,
                                           bool checkDuplicates, bool remember)
{
    // A search started by the user replaces the remembered one, or clears it when the keep switch
    // is off. An earlier remembered search therefore does not outlast a later one started without
    // the switch.
    if (remember) {
        RememberedSearch& remembered = Remembered();
        remembered = keepSearchMode_ ? RememberedSearch{mode, first, second, allowAlternativeTypes.load()}
                                     : RememberedSearch{};
    }
    searchThread_ = std::make_unique<MissingSamplesSearchThread>(this, mode, first, second, checkDuplicates);
    // These flags must be set before Start(). A very short search could be over at once, and
    // setting searching afterwards would leave the dialog waiting for a search that no longer
    // exists.
    searching = true;
    cancelRequested = false;
    threadStarted_ = true;
    SetSearching(true);
    if (progressBar_ != nullptr) {
        progressBar_->busy = 1;
        progressBar_->busyOffset = 0;
        progressBar_->busyStep = kMissingBusyStep;
    }
    searchThread_->Start();
}

// The one place where the state of a search reaches the controls. It holds the mutex for the whole
// tick, so the entries and flags it reads belong together.
void MissingSamplesDialogForm::OnTimer()
{
    const std::lock_guard lock(Mutex());
    if (MissingSamplesSearch::listChanged) {
        RefreshList();
        MissingSamplesSearch::listChanged = false;
    }
    if (searching && progressBar_ != nullptr)
        progressBar_->SetProgress(-1.0f, ProgressText());
    // A started thread with searching false again means that the search is over. Resetting the
    // pointer also opens the way for the next search, as the buttons test it.
    if (threadStarted_ && !searching) {
        searchThread_.reset();
        threadStarted_ = false;
        if (progressBar_ != nullptr)
            progressBar_->busy = 0;
        SetSearching(false);
    }
    // Comes after the thread has been put away and before the folder question, since nothing is
    // left to ask once every entry is resolved.
    if (allResolved) {
        dialog_.Finish(MissingSamplesDialog::kAllResolved);
        return;
    }
    // Cleared as it is read, so each finished search opens the folder question once. Further
    // groups are brought up by chooseAmbiguousFolder().
    if (searchFinished) {
        searchFinished = false;
        if (ambiguityPending)
            ShowAmbiguity(true);
    }
    // SetSearching() enables the whole idle group without regard to the database, so each tick
    // sets this switch again from the busy state. While hidden it is left alone.
    if (OV::VUX::SwitchControl* database = switchOf(kSearchDatabaseId); database != nullptr && database->isVisible())
        database->setEnabled(!missingDatabaseBusy());
}

// Asks for one unresolved entry after another. It ends when none is left, when the user cancels a
// prompt, or when the chosen file does not exist. Entries resolved up to then are kept.
void MissingSamplesDialogForm::LocateManually()
{
    const auto& chooseFile = missingDialogsFileDialogs().chooseFile;
    if (!chooseFile)
        return;
    BPath pickedFolder;
    for (;;) {
        auto& entries = MutableEntries();
        const auto open =
            std::find_if(entries.begin(), entries.end(), [](const MissingSampleEntry& e) { return !e.resolved; });
        if (open == entries.end())
            return;
        const size_t index = size_t(open - entries.begin());
        BPath path = *open->key;
        BPath inner;
        const int32_t type = path.GetType();
        const bool inContainer = type == 2 || type == 3;
        // A sample inside a container cannot be picked directly, so the user is asked for the
        // container file and the inner path is set aside to be joined on again below.
        if (inContainer) {
            BPath container;
            if (path.SplitContainerPath(container, inner))
                path = container;
        }
        BPath startFolder;
        // With resolve-all off, each prompt opens where the last file was picked. Otherwise it
        // opens at the nearest folder that still exists above the missing file.
        if (!isOn(kResolveAllId) && !pickedFolder.IsEmpty() && pickedFolder.Exists())
            startFolder = pickedFolder;
        else
            startFolder = missingExistingFolder(path.GetFolder());
        const std::string extension = path.GetExtension(true);
        std::string kind = "Locate Sample";
        if (IsSampleFile(path, false))
            kind = "Locate Sample";
        else if (extension == "TGA" || extension == "PNG")
            kind = "Locate Picture File";
        else if (inContainer || extension == "QZS" || extension == "QZX" || extension == "QZR" || extension == "QZI" ||
                 extension == "QZM" || extension == "QZB")
            kind = "Locate Container File";
        const std::optional<BPath> chosen = chooseFile(kind, startFolder, missingPlainText(path.GetFileName()));
        if (!chosen)
            return;
        BPath result = *chosen;
        // Joins the inner path to the chosen container: for a missing kick.wav inside a container,
        // picking the container yields the path of kick.wav within it. If that path cannot be
        // built, the result stays the chosen file itself.
        if (inContainer) {
            BPath inside;
            if (type == 2 ? inside.MakeMonolithPath(*chosen, inner) : inside.MakeContainerPath(*chosen, inner))
                result = inside;
        }
        if (!result.Exists()) {
            BMessage::ShowMessageBox("", "could not find the desired file", 1, 0, 0);
            return;
        }
        pickedFolder = chosen->GetFolder();
        // With the switch on, the choice goes to Resolve(). With it off, only this one entry is
        // set. An entry still unresolved afterwards is asked for again on the next pass.
        if (isOn(kResolveAllId)) {
            Resolve(index, result);
        } else {
            const std::lock_guard lock(Mutex());
            entries[index].element->resolvedPath = result;
            entries[index].resolved = true;
        }
        RefreshList();
    }
}

// Turns on library mode, which stays on for the life of the form. Call it after initialize(),
// which looks up the labels and fills the group of controls to hide.
void MissingSamplesDialogForm::ShowLibraryMessage(const std::string& libraryName)
{
    libraryMode_ = true;
    if (library_ != nullptr) {
        library_->setText(TranslateText("The library path that is currently selected for ") + libraryName +
                          TranslateText(" is incorrect."));
        library_->setVisible(true);
    }
    if (library2_ != nullptr) {
        library2_->setText(TranslateText("Please locate the requested file(s) above."));
        if (library_ != nullptr) {
            OV::GP::Rect rect = library2_->getRect();
            const int32_t width = rect.width();
            const OV::VUX::Font* font = list_ != nullptr ? list_->getCellItem(0).getFont() : nullptr;
            const int32_t textEnd =
                library_->getRect().left + (font != nullptr ? font->getTextWidth(library_->getText()) : 0);
            // Puts the second label right behind the first one's text but never past its right
            // edge. With the first from 10 to 400 and a text of 250 pixels, it starts at 260; a
            // text of 500 pixels would give 510, so it starts at 400. Its width does not change.
            rect.left = std::min(textEnd, library_->getRect().right);
            rect.right = rect.left + width;
            library2_->setRect(rect);
        }
        library2_->setVisible(true);
    }
    // Applies the new mode, as the extra controls are hidden in there.
    SetSearching(false);
}

MissingSamplesDialog::MissingSamplesDialog(OV::VUX::ResourceManager* resources, const BPath* start,
                                           MissingFileTable* map)
    : Dialog(nullptr, nullptr, true)
    , form_(*this, start, map)
{
    setResourceManager(resources);
    // Set before the form is loaded from its resource below.
    form_.setResourceManager(resources);
    // Only its buttons or finding every file end it.
    setCloseFlags(0);
    OV::VUX::FormManager* manager = formManager();
    if (manager == nullptr)
        return;
    formLoaded_ = manager->appendFormFromResource(&form_, MissingSamplesDialogForm::kFormId, true);
    // These two buttons sit on the form but report to the dialog, because they end it and the form
    // does not handle them.
    for (int32_t id : {MissingSamplesDialogForm::kIgnoreId, MissingSamplesDialogForm::kCancelLoadId}) {
        OV::VUX::SwitchControl* button = nullptr;
        if (formLoaded_ && form_.getControlAs(button, id))
            button->addListener(this);
    }
}

// The form is a member and the manager was given its address, so it has to be taken out before the
// members are destroyed. This is done only if it was added.
MissingSamplesDialog::~MissingSamplesDialog()
{
    if (OV::VUX::FormManager* manager = formManager(); formLoaded_ && manager != nullptr)
        manager->removeForm(&form_);
    setResourceManager(nullptr);
}

void MissingSamplesDialog::Finish(int32_t result)
{
    // Stored before the dialog is ended, so the result is already in place when the modal run
    // returns.
    result_ = result;
    endDialog();
}

bool MissingSamplesDialog::onControlEvent(int32_t controlId, int32_t code, void*)
{
    if (code == OV::VUX::ControlNotice::kGestureBegan || code == OV::VUX::ControlNotice::kGestureEnded)
        return false;
    // While a search runs, both buttons are swallowed without effect. The user has to cancel the
    // search before leaving the dialog.
    if (code != OV::VUX::ControlNotice::kValueChanged || form_.searching)
        return true;
    if (controlId == MissingSamplesDialogForm::kIgnoreId)
        Finish(kIgnored);
    else if (controlId == MissingSamplesDialogForm::kCancelLoadId)
        Finish(kCancelled);
    return true;
}
