/*
 * Asks the user one modal question about a file or folder and checks the answer before it closes.
 * The setters have to run before Show, because Show turns the kind and the options into control
 * texts, visibility and the folder list. Mouse and button notices reach onControlEvent and keys
 * reach QuestionForm::onEvent; both lead to finish, which ends the dialog on a cancel or once the
 * typed path and, where it applies, the samples sub-folder are accepted. The path edit is the
 * meeting point: picking a row writes a name there, and the answer is read back from it against
 * currentFolder_. Each visit to a folder rebuilds entries_, whose indexes are the row numbers of
 * the list.
 */
#include "tessaroui/dialogs/CustomFileDialog.h"

#include "formats/files/BAppSettings.h"
#include "gp/KnownFolders.h"
#include "gp/MessageBox.h"
#include "tessaroui/dialogs/ModalDialogs.h"
#include "uia/KeyCodes.h"
#include "uia/WindowEvents.h"
#include "uia/WindowProperties.h"
#include "vux/core/src/containers/FormManager.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/controls/SwitchControl.h"
#include "vux/core/src/controls/TextEditControl.h"
#include "vux/core/src/lists/ListControl2.h"
#include "vux/core/src/lists/ListEvents.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>

namespace {

// The absolute-path choice is remembered for the process only.
bool g_customFileDialogAbsolutePath = false;
// Follows the innermost dialog: Show keeps the previous value in a local and puts it back, so a
// folder picker opened from a save dialog hands the place back when it ends.
CustomFileDialog* g_showingCustomFileDialog = nullptr;

// The plain captions, without marks. updateSaveOptions puts a fresh mark before them on each call,
// so marks do not pile up; a button missing here, such as the one that chooses the sub-folder,
// keeps its own text.
const std::map<int32_t, const char*>& CustomFileDialogButtonTexts()
{
    static const std::map<int32_t, const char*> texts = {
        {CustomFileDialog::kPatchOnlyId, "Patch Only"},
        {CustomFileDialog::kPatchAndSamplesId, "Patch + Samples"},
        {CustomFileDialog::kMonolithId, "Monolith"},
        {CustomFileDialog::kAbsolutePathId, "Absolute Path"},
        {CustomFileDialog::kCompressId, "Compress Samples"},
    };
    return texts;
}

// Where the dialog opens when the caller set no usable folder; the root stands in when the system
// names no documents folder.
std::filesystem::path CustomFileDialogDocuments()
{
    std::string documents;
    if (OV::GP::findKnownFolder(OV::GP::KnownFolderId::kDocuments, documents)) return documents;
    return std::filesystem::path("/");
}

void CustomFileDialogMessage(const std::string& text, int32_t icon)
{
    OV::GP::showMessageBox(text.data(), text.size(), OV::GP::kButtonsOK, OV::GP::kNoDefaultButton, icon, nullptr);
}

// Looks at whole path parts, so "a..b" passes while "../x" is caught. "a/../b" is caught too,
// although it would end up inside again.
bool CustomFileDialogClimbsOut(const std::filesystem::path& relative)
{
    return std::any_of(relative.begin(), relative.end(), [](const std::filesystem::path& part) {
        return part == "..";
    });
}

std::string CustomFileDialogLowered(std::string text)
{
    // The unsigned char parameter matters: tolower is undefined for negative values, which bytes
    // of non-ASCII names can be where char is signed.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// A regular file someone may execute.
bool CustomFileDialogIsProgram(const std::filesystem::path& file)
{
    // The error-code overload reports a missing or unreadable file as "no program" instead of
    // throwing. Links are followed, so a link to an executable file counts.
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(file, error);
    using std::filesystem::perms;
    // One execute bit of the three is enough: mode 0744 passes, 0644 does not.
    return !error && std::filesystem::is_regular_file(status) &&
           (status.permissions() & (perms::owner_exec | perms::group_exec | perms::others_exec)) != perms::none;
}

} // namespace

// The table behind the title, the types label and the list filter. The label shows just the first
// type while fillList accepts the extensions of all of them, so the first type has to cover the
// others, as "All Sample Types" does. An unknown kind gets no types, and its list then holds
// folders alone.
CustomFileDialog::KindEntry CustomFileDialog::DescribeKind(int32_t kind)
{
    const FileType instruments{"Tessaro Instruments (*.qzi)", {"qzi"}};
    const FileType banks{"Tessaro Instrument Banks (*.qzb)", {"qzb"}};
    const FileType multis{"Tessaro Multi-Instruments (*.qzm)", {"qzm"}};
    const FileType groups{"Tessaro Groups (*.qzg)", {"qzg"}};
    const FileType texts{"Text files (*.txt)", {"txt"}};
    const FileType containers{"Tessaro Resource Containers (*.qzr)", {"qzr"}};
    switch (kind) {
    case kKindSaveInstrument: return {"Save Instrument", {instruments}, "qzi"};
    case kKindSaveBank: return {"Save Instrument Bank", {banks}, "qzb"};
    case kKindSaveMulti: return {"Save Multi-Instrument", {multis}, "qzm"};
    case kKindSaveModulePreset: return {"Save Preset", {{"Tessaro Module Presets (*.qzp)", {"qzp"}}}, "qzp"};
    case kKindSaveGroup: return {"Save Group", {groups}, "qzg"};
    case kKindSaveTextFile: return {"Save Text file", {texts}, "txt"};
    case kKindLoadInstrument: return {"Load Tessaro Instrument", {instruments}, ""};
    case kKindLoadBank: return {"Load Tessaro Bank", {banks}, ""};
    case kKindLoadMulti: return {"Load Tessaro Multi-Instrument", {multis}, ""};
    case kKindLoadPatch:
        return {"Load Patch",
                {{"All Tessaro Patch Types (*.qzi / *.qzb / *.qzm)", {"qzi", "qzb", "qzm"}},
                 {"Tessaro Instruments (*.qzi)", {"qzi"}},
                 {"Tessaro Banks (*.qzb)", {"qzb"}},
                 {"Tessaro Multis (*.qzm)", {"qzm"}}},
                ""};
    case kKindLoadGroup: return {"Load Tessaro Group", {groups}, ""};
    case kKindLocateSample:
        return {"Locate Sample",
                {{"All Sample Types", {"wav", "aif", "aiff", "snd", "qzs", "qcw"}},
                 {"WAV Samples (*.wav)", {"wav"}},
                 {"AIFF Samples (*.aif / *.aiff)", {"aif", "aiff"}},
                 {"MPC Samples (*.snd)", {"snd"}},
                 {"Compressed Samples (*.qcw)", {"qcw"}}},
                ""};
    case kKindLocateTextFile: return {"Locate Text File", {texts}, ""};
    // No extensions here: fillList and acceptTypedPath go by the execute permission for this kind.
    case kKindLocateProgram: return {"Choose External Wave Editor", {{"Programs", {}}}, ""};
    case kKindLocateFolder: return {"Locate Folder", {}, ""};
    case kKindLocatePictureFile:
        return {"Locate Picture File", {{"Pictures (*.png / *.jpg / *.tga)", {"png", "jpg", "jpeg", "tga"}}}, ""};
    case kKindLocateResourceContainer: return {"Locate Resource File", {containers}, ""};
    // The caller gives the name its extension.
    case kKindCreateResourceContainer: return {"Create Resource Container", {containers}, ""};
    case kKindSaveOutputPreset:
        return {"Save Output Section Preset", {{"Tessaro Output Section Presets (*.cfg)", {"cfg"}}}, "cfg"};
    default: return {};
    }
}

// A stored save mode outside 0 to 2 is pulled into range, so 7 becomes 2; updateSaveOptions relies
// on that range to mark one of the three modes.
CustomFileDialog::CustomFileDialog(OV::VUX::ManagerContainer* owner, OV::VUX::ResourceManager* resources)
    : Dialog(owner, nullptr, true), resources_(resources),
      saveMode_(std::clamp(BAppSettings::Get().saveDlgMode, kPatchOnly, kMonolith)),
      absolutePath_(g_customFileDialogAbsolutePath)
{
    setResourceManager(resources);
    form_.setResourceManager(resources);
    OV::VUX::FormManager* manager = formManager();
    // Leaving here keeps the control pointers null, and Show then returns false without opening
    // anything. The form is a member of the dialog, so the destructor has to take it out of the
    // manager again.
    if (resources == nullptr || manager == nullptr || !manager->appendFormFromResource(&form_, kFormId, true)) return;
    pathEdit_ = dynamic_cast<OV::VUX::TextEditControl*>(form_.findControl(kPathEditId));
    subFolderEdit_ = dynamic_cast<OV::VUX::TextEditControl*>(form_.findControl(kSubFolderEditId));
    for (OV::VUX::TextEditControl* edit : {pathEdit_, subFolderEdit_})
        if (edit != nullptr) edit->addListener(this);
    fileList_ = dynamic_cast<OV::VUX::ListControl2*>(form_.findControl(kFileListId));
    if (fileList_ != nullptr) {
        SetUpDialogList(fileList_, true, 0xFFFFFFFF);
        fileList_->setColumnCount(1);
        fileList_->setSelectionMode(1);
        fileList_->addListener(this);
    }
    for (int32_t id : {kPatchOnlyId, kPatchAndSamplesId, kMonolithId, kAbsolutePathId, kChooseId, kCompressId, kOkId,
                       kCancelId})
        if (OV::VUX::SwitchControl* control = button(id)) control->addListener(this);
}

CustomFileDialog::~CustomFileDialog()
{
    // Runs after a cancel as well, so a mode switched in a cancelled dialog is still remembered. A
    // restricting setter turns this off, because the mode may then be one the caller imposed and
    // not the user's choice.
    if (!keepRemembered_) {
        BAppSettings::Get().saveDlgMode = saveMode_;
        g_customFileDialogAbsolutePath = absolutePath_;
    }
    if (g_showingCustomFileDialog == this) g_showingCustomFileDialog = nullptr;
    // The form's rectangle serves as the test whether the constructor got as far as appending it.
    if (OV::VUX::FormManager* manager = formManager(); manager != nullptr && manager->getFormRect(&form_) != nullptr)
        manager->removeForm(&form_);
    setResourceManager(nullptr);
}

// A current monolith mode moves to patch and samples, so the selection does not rest on the button
// being greyed. The change must not reach the settings, hence keepRemembered_.
void CustomFileDialog::DisableMonolith(bool flag)
{
    noMonolith_ = flag;
    keepRemembered_ = true;
    if (saveMode_ == kMonolith) saveMode_ = kPatchAndSamples;
}

// Selects patch only whatever the flag is; the flag decides whether the other two modes are
// greyed.
void CustomFileDialog::ForcePatchOnly(bool flag)
{
    forcedPatchOnly_ = flag;
    keepRemembered_ = true;
    saveMode_ = kPatchOnly;
    // Clears the restriction that would grey the patch-only button too, which would leave none of
    // the three modes enabled.
    if (flag) noPatchOnlyOrMonolith_ = false;
}

void CustomFileDialog::DisablePatchOnly(bool flag)
{
    noPatchOnly_ = flag;
    keepRemembered_ = true;
    if (saveMode_ == kPatchOnly) saveMode_ = kPatchAndSamples;
}

CustomFileDialog* CustomFileDialog::Showing()
{
    return g_showingCustomFileDialog;
}

OV::VUX::SwitchControl* CustomFileDialog::button(int32_t id) const
{
    return dynamic_cast<OV::VUX::SwitchControl*>(form_.findControl(id));
}

// Relies on the patch save kinds being the unbroken range 2 to 6. The other save kinds, 13, 40 and
// 41, lie outside it and show no options.
bool CustomFileDialog::hasSaveOptions() const
{
    return kind_ >= kKindSaveInstrument && kind_ <= kKindSaveGroup && !noSaveOptions_;
}

bool CustomFileDialog::Show(const BPath& path)
{
    // Results of an earlier call go first, so a failed start cannot return them.
    results_.clear();
    // Without its edit the form cannot ask anything.
    if (pathEdit_ == nullptr) return false;
    std::filesystem::path start;
    if (initialFolder_.IsEmpty() || !initialFolder_.ToFileSystemPath(start)) start = CustomFileDialogDocuments();
    // A folder not made yet opens where its nearest existing parent is.
    std::error_code error;
    // Climbs one level at a time: with /home/a present, /home/a/new/x opens at /home/a. The
    // comparison with the parent ends the loop at the root, which is its own parent.
    while (!std::filesystem::is_directory(start, error) && start.has_parent_path() && start.parent_path() != start)
        start = start.parent_path();
    currentFolder_ = BPath::FromFileSystemPath(start, true);
    prepareControls(path);
    accepted_ = false;
    ended_ = false;
    std::string title = DescribeKind(kind_).title;
    // The folder kind has no proposed file, so the path argument carries the title instead;
    // BrowseForFolder uses it this way.
    if (kind_ == kKindLocateFolder) title = path.IsEmpty() ? "select target folder" : path.ToString();
    OV::UIA::WindowProperties properties;
    properties.setTitle(title);
    CustomFileDialog* outer = g_showingCustomFileDialog;
    g_showingCustomFileDialog = this;
    runModal(properties);
    g_showingCustomFileDialog = outer;
    // accepted_ is set by finish alone, so a window closed by other means counts as cancelled.
    if (!accepted_) results_.clear();
    return accepted_ && !results_.empty();
}

void CustomFileDialog::prepareControls(const BPath& path)
{
    // The folder is shown before the edit is filled, because the folder kind proposes
    // currentFolder_ as its answer. A save kind gets just the cleaned file name of the proposal,
    // not its folder; the other cases start with an empty edit.
    const KindEntry entry = DescribeKind(kind_);
    showFolder(currentFolder_);
    // The first type is the one the kind lists: all it opens or saves.
    const std::string types = entry.types.empty() ? std::string() : entry.types.front().name;
    if (auto* label = dynamic_cast<OV::VUX::LabelControl*>(form_.findControl(kFileTypesLabelId)))
        label->setText(types);
    if (kind_ == kKindLocateFolder) {
        pathEdit_->setText(currentFolder_.ToString());
    } else if (!IsOpenKind(kind_) && !path.IsEmpty()) {
        BPath name = path.GetFileName();
        name.SanitizeFileName(false);
        pathEdit_->setText(name.ToString());
    } else {
        pathEdit_->setText(std::string());
    }
    const bool options = hasSaveOptions();
    for (int32_t id : {kPatchOnlyId, kPatchAndSamplesId, kMonolithId, kAbsolutePathId, kSubFolderLabelId,
                       kSubFolderEditId, kChooseId, kCompressId, kSubFolderFieldId, kSaveModeGroupId, kSamplesGroupId,
                       kOptionsGroupId})
        if (OV::VUX::Control* control = form_.findControl(id)) control->setVisible(options);
    // Without save options the controls are hidden, so their marks and enabled states need no
    // update.
    if (!options) return;
    if (subFolderEdit_ != nullptr) subFolderEdit_->setText(kDefaultSubFolder);
    updateSaveOptions();
}

void CustomFileDialog::selectSaveMode(int32_t mode)
{
    saveMode_ = mode;
    updateSaveOptions();
}

// Has to run after each change of saveMode_, absolutePath_ or compressSamples_, since the buttons
// hold no state of their own that is read back. Absolute paths go with patch only, the sub-folder
// with patch and samples, and compression with the two modes that write samples.
void CustomFileDialog::updateSaveOptions()
{
    // Greyed modes stay visible.
    const std::map<int32_t, bool> enabled = {
        {kPatchOnlyId, !noPatchOnly_ && !noPatchOnlyOrMonolith_},
        {kPatchAndSamplesId, !forcedPatchOnly_},
        {kMonolithId, !noPatchOnlyOrMonolith_ && !noMonolith_ && !forcedPatchOnly_},
        {kAbsolutePathId, saveMode_ == kPatchOnly},
        {kChooseId, saveMode_ == kPatchAndSamples},
        {kCompressId, saveMode_ != kPatchOnly && !noCompression_},
    };
    for (const auto& [id, on] : enabled)
        if (OV::VUX::SwitchControl* control = button(id)) control->setEnabled(on);
    if (subFolderEdit_ != nullptr) subFolderEdit_->setEnabled(saveMode_ == kPatchAndSamples);
    for (const auto& [id, text] : CustomFileDialogButtonTexts()) {
        OV::VUX::SwitchControl* control = button(id);
        if (control == nullptr) continue;
        bool on = false;
        // Button ids 1 to 3 stand for modes 0 to 2 in the same order: id 3 is marked when the mode
        // is 2. Renumbering either set breaks this and the reverse step in onControlEvent.
        if (id <= kMonolithId) on = saveMode_ == id - kPatchOnlyId;
        if (id == kAbsolutePathId) on = absolutePath_;
        if (id == kCompressId) on = compressSamples_ && !noCompression_;
        const bool radio = id <= kMonolithId;
        // The mark is part of the text: a chosen mode reads "(*) Monolith", an unchecked box "[ ]
        // Compress Samples".
        control->setText(std::string(radio ? (on ? "(*) " : "( ) ") : (on ? "[x] " : "[ ] ")) + text);
    }
}

void CustomFileDialog::showFolder(const BPath& folder)
{
    currentFolder_ = folder;
    if (auto* label = dynamic_cast<OV::VUX::LabelControl*>(form_.findControl(kFolderLabelId)))
        label->setText(currentFolder_.ToString());
    fillList();
}

// Rebuilds entries_ and the rows from currentFolder_. A remembered double-click is dropped,
// because its row number belongs to the old list.
void CustomFileDialog::fillList()
{
    entries_.clear();
    doubleClickedRow_ = -1;
    std::filesystem::path folder;
    currentFolder_.ToFileSystemPath(folder);
    std::vector<std::string> extensions;
    for (const FileType& type : DescribeKind(kind_).types)
        for (const std::string& extension : type.extensions) extensions.push_back(CustomFileDialogLowered(extension));
    std::vector<ListEntry> folders, files;
    std::error_code error;
    // An unreadable folder lists nothing but the way up.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        // A separate error for the type checks: the loop stops on `error`, so one entry that
        // cannot be examined must not set it.
        std::error_code kindError;
        const std::string name = it->path().filename().string();
        if (it->is_directory(kindError)) {
            folders.push_back({name, true});
            continue;
        }
        if (kind_ == kKindLocateFolder || !it->is_regular_file(kindError)) continue;
        if (kind_ == kKindLocateProgram) {
            if (CustomFileDialogIsProgram(it->path())) files.push_back({name, false});
            continue;
        }
        // The extension comes with its dot, which is cut before comparing: "Pad.QZI" gives ".QZI",
        // then "QZI", then "qzi". A file without an extension matches no type.
        std::string extension = it->path().extension().string();
        if (!extension.empty()) extension.erase(0, 1);
        if (std::find(extensions.begin(), extensions.end(), CustomFileDialogLowered(extension)) != extensions.end())
            files.push_back({name, false});
    }
    // Compares bytes, so "Zoo" sorts before "alto".
    const auto byName = [](const ListEntry& a, const ListEntry& b) { return a.name < b.name; };
    std::sort(folders.begin(), folders.end(), byName);
    std::sort(files.begin(), files.end(), byName);
    // The root has nothing above it and gets no ".." row.
    if (folder.has_relative_path()) entries_.push_back({"..", true});
    entries_.insert(entries_.end(), folders.begin(), folders.end());
    entries_.insert(entries_.end(), files.begin(), files.end());
    if (fileList_ == nullptr) return;
    fileList_->clearRows();
    // Rows are added in the order of entries_, so a row number can index it directly; openRow and
    // onControlEvent depend on this. The slash after a folder is for display and stays out of the
    // entry's name.
    for (const ListEntry& entry : entries_)
        fileList_->setCellText(fileList_->addRow(), 0,
                               entry.folder && entry.name != ".." ? entry.name + "/" : entry.name);
    // Leaves 20 beside the column but keeps it at least 40 wide: a list of 300 gives 280, one of
    // 50 gives 40.
    fileList_->setColumn(0, "Name", std::max(fileList_->getRect().width() - 20, 40));
    fileList_->dataChanged();
    fileList_->invalidate(0);
}

void CustomFileDialog::openRow(int32_t row)
{
    if (row < 0 || size_t(row) >= entries_.size()) return;
    const ListEntry entry = entries_[size_t(row)];
    if (!entry.folder) {
        // A picked file goes through the edit and finish like a typed one, so it meets the same
        // checks, including the question before replacing.
        pathEdit_->setText(entry.name);
        finish(true);
        return;
    }
    std::filesystem::path folder;
    currentFolder_.ToFileSystemPath(folder);
    std::error_code error;
    // Resolves ".." by text alone: /a/b with ".." becomes /a/. A linked folder therefore leads
    // back to the folder it was entered from, not to the parent of its target.
    const std::filesystem::path opened = (folder / entry.name).lexically_normal();
    // A folder gone since it was listed leaves the list as it was.
    if (!std::filesystem::is_directory(opened, error)) return;
    showFolder(BPath::FromFileSystemPath(opened, true));
    // In the folder kind the opened folder becomes the proposed answer; otherwise the edit is
    // emptied, as its name belonged to the folder just left.
    pathEdit_->setText(kind_ == kKindLocateFolder ? currentFolder_.ToString() : std::string());
}

// Fills results_ with one path and returns true, or returns false with the dialog still open so
// that the user can correct the text. An empty text is refused without a message.
bool CustomFileDialog::acceptTypedPath()
{
    std::string text = pathEdit_->getText();
    while (!text.empty() && text.back() == ' ') text.pop_back();
    if (text.empty()) return false;
    std::filesystem::path folder;
    currentFolder_.ToFileSystemPath(folder);
    const std::filesystem::path typed(text);
    // With /a showing, "sub/../x.qzi" becomes /a/x.qzi, while an absolute text ignores the shown
    // folder.
    const std::filesystem::path chosen = (typed.is_absolute() ? typed : folder / typed).lexically_normal();
    std::error_code error;
    const bool isFolder = std::filesystem::is_directory(chosen, error);
    if (kind_ == kKindLocateFolder) {
        if (!isFolder) {
            CustomFileDialogMessage("The folder \"" + text + "\" does not exist.", OV::GP::kIconWarning);
            return false;
        }
        results_.assign(1, BPath::FromFileSystemPath(chosen, true));
        return true;
    }
    if (isFolder) {
        // A typed folder is opened, as a double-click would.
        showFolder(BPath::FromFileSystemPath(chosen, true));
        pathEdit_->setText(std::string());
        return false;
    }
    BPath result = BPath::FromFileSystemPath(chosen);
    if (IsOpenKind(kind_)) {
        if (!std::filesystem::is_regular_file(chosen, error)) {
            CustomFileDialogMessage("\"" + text + "\" was not found.", OV::GP::kIconWarning);
            return false;
        }
        if (kind_ == kKindLocateProgram && !CustomFileDialogIsProgram(chosen)) {
            CustomFileDialogMessage("\"" + text + "\" is not a program.", OV::GP::kIconWarning);
            return false;
        }
        results_.assign(1, result);
        return true;
    }
    const std::string extension = DescribeKind(kind_).defaultExtension;
    // "Piano" saved as an instrument becomes "Piano.qzi"; a name that has an extension keeps it.
    // This comes before the existence check so that the question is about the name actually
    // returned.
    if (!extension.empty() && result.GetExtension(false).empty()) result.AddExtension(extension);
    std::filesystem::path target;
    result.ToFileSystemPath(target);
    if (!std::filesystem::is_directory(target.parent_path(), error)) {
        CustomFileDialogMessage("The folder \"" + target.parent_path().string() + "\" does not exist.",
                                OV::GP::kIconWarning);
        return false;
    }
    if (!noReplaceQuestion_ && std::filesystem::exists(target, error)) {
        const std::string question =
            "\"" + target.filename().string() + "\" already exists.\nDo you want to replace it?";
        // No is the default button, and any answer but Yes returns to the dialog.
        if (OV::GP::showMessageBox(question.data(), question.size(), OV::GP::kButtonsYesNo, OV::GP::kButtonNo,
                                   OV::GP::kIconWarning, nullptr) != OV::GP::kButtonYes)
            return false;
    }
    results_.assign(1, result);
    return true;
}

// Must follow a successful acceptTypedPath, because it reads results_.front(). An empty subFolder_
// means the default, which an empty text selects too.
bool CustomFileDialog::acceptSubFolder()
{
    subFolder_.Clear();
    const std::string text = subFolderEdit_ != nullptr ? subFolderEdit_->getText() : std::string(kDefaultSubFolder);
    if (text == kDefaultSubFolder || text.empty()) return true;
    // The samples go below the patch's folder, never beside or above it.
    std::filesystem::path folder;
    results_.front().GetFolder().ToFileSystemPath(folder);
    const std::filesystem::path relative(text);
    if (CustomFileDialogClimbsOut(relative)) {
        CustomFileDialogMessage("The samples sub-folder must lie inside the folder of the patch.",
                                OV::GP::kIconWarning);
        return false;
    }
    // An absolute text is not followed; it gives the patch's own folder.
    BPath cleaned = BPath::FromFileSystemPath(relative.is_absolute() ? folder : folder / relative, true);
    subFolder_ = cleaned;
    return true;
}

void CustomFileDialog::chooseSubFolder()
{
    const BPath root = currentFolder_;
    // Runs a second dialog on top of this one; an empty result means it was cancelled and the edit
    // stays as it is.
    const BPath chosen = BrowseForFolder(this, resources_, root, "select sample sub-directory");
    if (chosen.IsEmpty() || subFolderEdit_ == nullptr) return;
    std::filesystem::path base, picked;
    root.ToFileSystemPath(base);
    chosen.ToFileSystemPath(picked);
    // From /a/p, picking /a/p/samples shows "samples" and picking /a/p itself gives ".", shown as
    // the default. A folder outside yields a text with "..", which acceptSubFolder refuses later.
    const std::filesystem::path relative = picked.lexically_normal().lexically_relative(base.lexically_normal());
    const std::string shown = relative.empty() || relative == "." ? std::string(kDefaultSubFolder) : relative.string();
    subFolderEdit_->setText(shown);
}

// The single way to a regular end. A refused answer returns before ended_ is set, so the user can
// try again; after a successful one, further calls do nothing.
void CustomFileDialog::finish(bool accepted)
{
    if (ended_) return;
    if (accepted) {
        results_.clear();
        if (!acceptTypedPath()) return;
        if (hasSaveOptions() && saveMode_ == kPatchAndSamples && !acceptSubFolder()) {
            // acceptTypedPath has already stored a path, which must not outlast the refused
            // sub-folder.
            results_.clear();
            return;
        }
    }
    // Set before endDialog, so that a notice arriving while the dialog closes cannot answer twice.
    ended_ = true;
    accepted_ = accepted;
    endDialog();
}

bool CustomFileDialog::QuestionForm::onEvent(int32_t event, void* record, intptr_t extra)
{
    if (event == OV::UIA::WindowEvent::kKeyDown && record != nullptr) {
        const uint32_t key = static_cast<const OV::UIA::KeyRecord*>(record)->key & OV::UIA::kKeyPartMask;
        OV::VUX::ListControl2* list = dialog_.fileList_;
        // Enter in a focused list opens the selected row, so it has to be tested before the
        // general Enter, which would answer OK with the text of the edit.
        if (key == OV::UIA::kKeyEnter && list != nullptr && list->isFocused() && list->getSelectedRow() >= 0) {
            dialog_.openRow(list->getSelectedRow());
            return true;
        }
        if (key == OV::UIA::kKeyEnter || key == OV::UIA::kKeyEsc) {
            dialog_.finish(key == OV::UIA::kKeyEnter);
            return true;
        }
    }
    return Form::onEvent(event, record, extra);
}

bool CustomFileDialog::onControlEvent(int32_t controlId, int32_t code, void* data)
{
    if (controlId == kFileListId && data != nullptr) {
        const auto* info = static_cast<const OV::VUX::ListEventInfo*>(data);
        if (code == OV::VUX::ListNotice::kRowSelected && info->row >= 0 && size_t(info->row) < entries_.size()) {
            // Folder names go into the edit as well: OK then enters that folder, or in the folder
            // kind returns it.
            pathEdit_->setText(entries_[size_t(info->row)].name);
        } else if (code == OV::VUX::ListNotice::kCellPressed) {
            const auto* mouse = static_cast<const OV::UIA::MouseButtonRecord*>(info->data);
            // The press comes first and records its row; the edit request that follows opens that
            // row if it matches. A single press stores -1 and so cancels an older double-click.
            doubleClickedRow_ = mouse != nullptr && mouse->click == OV::UIA::kDoubleClick ? info->row : -1;
        } else if (code == OV::VUX::ListNotice::kEditRequested && info->row == doubleClickedRow_) {
            // A press on a selected row asks for an edit too: only a double-click opens.
            doubleClickedRow_ = -1;
            openRow(info->row);
        }
        return true;
    }
    if (code != OV::VUX::ControlNotice::kValueChanged) return false;
    OV::VUX::SwitchControl* pressed = button(controlId);
    // Notices from a greyed button are swallowed, which keeps a disabled mode from being selected.
    // Edits are not switches, give null here and pass on.
    if (pressed != nullptr && !pressed->isEnabled()) return true;
    switch (controlId) {
    case kOkId: finish(true); return true;
    case kCancelId: finish(false); return true;
    case kPatchOnlyId:
    case kPatchAndSamplesId:
    case kMonolithId: selectSaveMode(controlId - kPatchOnlyId); return true;
    case kAbsolutePathId:
        absolutePath_ = !absolutePath_;
        updateSaveOptions();
        return true;
    case kCompressId:
        compressSamples_ = !compressSamples_;
        updateSaveOptions();
        return true;
    case kChooseId: chooseSubFolder(); return true;
    default: break;
    }
    // An edit's Enter commits its text: that answers OK.
    const auto* trigger = static_cast<const OV::VUX::NoticeTrigger*>(data);
    // A commit with another cause, or without a trigger record, leaves the dialog open.
    if ((controlId == kPathEditId || controlId == kSubFolderEditId) && trigger != nullptr &&
        trigger->code == OV::UIA::WindowEvent::kKeyDown)
        finish(true);
    return true;
}

BPath BrowseForFolder(OV::VUX::ManagerContainer* owner, OV::VUX::ResourceManager* resources,
                      const BPath& rootFolder, const std::string& title)
{
    CustomFileDialog picker(owner, resources);
    picker.SetKind(CustomFileDialog::kKindLocateFolder);
    picker.SetInitialPath(rootFolder);
    // The folder kind never touches the remembered save choices.
    picker.ForcePatchOnly(false);
    // The title travels as the path argument, which Show displays for this kind; an empty one
    // gives "select target folder".
    if (!picker.Show(BPath(title.c_str(), false))) return BPath();
    return picker.GetResultPath(0);
}
