#pragma once
// The program's one open, save and locate dialog: a toolkit dialog (form 108
// of the program's resources) with the kind's title and file types, a typed
// path that is read against the folder the dialog shows, a list of that
// folder's sub-folders and fitting files to pick from, and for the patch
// save kinds the save options: how samples are saved, absolute sample paths,
// the samples sub-folder and compression. The save mode is remembered in the
// "saveDlgMode" setting and the absolute-path choice for the process, unless a
// restricting setter was used. Created for one question, shown once. UI thread.

#include "formats/files/BPath.h"
#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/forms/Form.h"
#include "vux/core/src/frames/Dialog.h"

#include <cstdint>
#include <string>
#include <vector>

namespace OV::VUX {
class ListControl2;
class ResourceManager;
class SwitchControl;
class TextEditControl;
} // namespace OV::VUX

class CustomFileDialog : public OV::VUX::Dialog, public OV::VUX::ControlListener {
public:
    static constexpr int32_t kFormId = 108;

    // Kinds (the save kinds 2 to 6 carry the save options).
    static constexpr int32_t kKindSaveInstrument = 2;
    static constexpr int32_t kKindSaveBank = 3;
    static constexpr int32_t kKindSaveMulti = 4;
    static constexpr int32_t kKindSaveModulePreset = 5;
    static constexpr int32_t kKindSaveGroup = 6;
    static constexpr int32_t kKindSaveTextFile = 13;
    static constexpr int32_t kKindLoadInstrument = 19;
    static constexpr int32_t kKindLoadBank = 20;
    static constexpr int32_t kKindLoadMulti = 21;
    static constexpr int32_t kKindLoadPatch = 22;
    static constexpr int32_t kKindLoadGroup = 23;
    static constexpr int32_t kKindLocateSample = 27;
    // A program to run: the files that may be executed.
    static constexpr int32_t kKindLocateProgram = 28;
    static constexpr int32_t kKindLocatePictureFile = 29;
    static constexpr int32_t kKindLocateResourceContainer = 30;
    static constexpr int32_t kKindLocateTextFile = 31;
    static constexpr int32_t kKindLocateFolder = 33;
    // A save kind without save options.
    static constexpr int32_t kKindSaveOutputPreset = 40;
    static constexpr int32_t kKindCreateResourceContainer = 41;

    // Save modes.
    static constexpr int32_t kPatchOnly = 0;
    static constexpr int32_t kPatchAndSamples = 1;
    static constexpr int32_t kMonolith = 2;

    // Controls of the form.
    static constexpr int32_t kPatchOnlyId = 1;
    static constexpr int32_t kPatchAndSamplesId = 2;
    static constexpr int32_t kMonolithId = 3;
    static constexpr int32_t kAbsolutePathId = 4;
    static constexpr int32_t kSubFolderLabelId = 5;
    static constexpr int32_t kSubFolderEditId = 6;
    static constexpr int32_t kChooseId = 7;
    static constexpr int32_t kCompressId = 8;
    static constexpr int32_t kFolderLabelId = 100;
    static constexpr int32_t kFileTypesLabelId = 101;
    static constexpr int32_t kPathEditId = 103;
    static constexpr int32_t kSubFolderFieldId = 104;
    static constexpr int32_t kCancelId = 105;
    static constexpr int32_t kOkId = 106;
    static constexpr int32_t kFileListId = 107;
    static constexpr int32_t kSaveModeGroupId = 2000;
    static constexpr int32_t kSamplesGroupId = 2001;
    static constexpr int32_t kOptionsGroupId = 2002;

    static constexpr const char* kDefaultSubFolder = "<default>";

    struct FileType {
        std::string name;
        std::vector<std::string> extensions;
    };
    struct KindEntry {
        std::string title;
        std::vector<FileType> types;
        std::string defaultExtension; // save kinds only
    };
    // A kind missing from the table has an empty entry.
    static KindEntry DescribeKind(int32_t kind);
    static bool IsOpenKind(int32_t kind) { return kind >= 19 && kind <= 33; }

    // Over the owner's window; the form from the resources.
    CustomFileDialog(OV::VUX::ManagerContainer* owner, OV::VUX::ResourceManager* resources);
    ~CustomFileDialog() override;

    void SetKind(int32_t kind) { kind_ = kind; }
    int32_t GetKind() const { return kind_; }
    // The folder the dialog opens in; the user's documents when none is set.
    void SetInitialPath(const BPath& folder) { initialFolder_ = folder; }
    void SetSaveMode(int32_t mode) { saveMode_ = mode; }
    void SetCompressSamples(bool compress) { compressSamples_ = compress; }
    void SetNoSaveOptions(bool none) { noSaveOptions_ = none; }
    // For a caller that asks its own question before it replaces a file.
    void SetNoReplaceQuestion(bool none) { noReplaceQuestion_ = none; }
    // Restricting setters: the remembered choices stay as they were.
    void DisableMonolith(bool flag);
    void ForcePatchOnly(bool flag);
    void DisablePatchOnly(bool flag);

    // Runs it modally; for save kinds `path` is the proposed file (its name
    // fills the edit), for the folder kind a title. True when the user
    // confirmed a path that fits the kind.
    bool Show(const BPath& path);

    BPath GetResultPath(size_t index) const { return index < results_.size() ? results_[index] : BPath(); }
    size_t GetResultCount() const { return results_.size(); }
    int32_t GetSaveMode() const { return saveMode_; }
    bool IsAbsolutePathChosen() const { return absolutePath_; }
    bool IsCompressSamplesChosen() const { return compressSamples_ && !noCompression_; }
    const BPath& GetSubFolder() const { return subFolder_; }
    bool HasNoSubFolder() const { return subFolder_.IsEmpty(); }

    // The dialog being shown (one at a time), null when none: for whoever
    // drives it from outside its own events.
    static CustomFileDialog* Showing();

    // The controls, so that their events can be given as a user would.
    OV::VUX::TextEditControl* pathEdit() const { return pathEdit_; }
    OV::VUX::TextEditControl* subFolderEdit() const { return subFolderEdit_; }
    OV::VUX::ListControl2* fileList() const { return fileList_; }
    OV::VUX::SwitchControl* button(int32_t id) const;
    OV::VUX::Form& form() { return form_; }
    // Answers as OK or Cancel would.
    void finish(bool accepted);

    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;

private:
    // Enter answers OK and Escape Cancel when the form has the key.
    class QuestionForm : public OV::VUX::Form {
    public:
        explicit QuestionForm(CustomFileDialog& dialog) : dialog_(dialog) {}
        bool onEvent(int32_t event, void* record, intptr_t extra) override;

    private:
        CustomFileDialog& dialog_;
    };

    // A row of the list: ".." first, then the sub-folders, then the files.
    struct ListEntry {
        std::string name;
        bool folder = false;
    };

    bool hasSaveOptions() const;
    // Makes `folder` the current one: its label and its list.
    void showFolder(const BPath& folder);
    void fillList();
    // A double-click or Enter on a row: a folder is opened, a file answered.
    void openRow(int32_t row);
    void prepareControls(const BPath& path);
    void selectSaveMode(int32_t mode);
    // The dependent states and the marks of the mode and check buttons.
    void updateSaveOptions();
    // The typed path read against the current folder; false (a message shown)
    // when it does not fit the kind.
    bool acceptTypedPath();
    bool acceptSubFolder();
    void chooseSubFolder();

    QuestionForm form_{*this};
    OV::VUX::ResourceManager* resources_ = nullptr;
    OV::VUX::TextEditControl* pathEdit_ = nullptr;
    OV::VUX::TextEditControl* subFolderEdit_ = nullptr;
    OV::VUX::ListControl2* fileList_ = nullptr;
    std::vector<ListEntry> entries_;
    // The row a double-click pressed: the edit the list then asks for opens it.
    int32_t doubleClickedRow_ = -1;

    int32_t kind_ = kKindSaveInstrument;
    int32_t saveMode_;
    bool compressSamples_ = false;
    bool absolutePath_;
    bool noPatchOnlyOrMonolith_ = false;
    bool forcedPatchOnly_ = false;
    bool noMonolith_ = false;
    bool noPatchOnly_ = false;
    bool noCompression_ = false;
    bool keepRemembered_ = false;
    bool noSaveOptions_ = false;
    bool noReplaceQuestion_ = false;
    std::vector<BPath> results_;
    BPath subFolder_;
    BPath initialFolder_;
    // The folder the typed path is read against.
    BPath currentFolder_;
    bool accepted_ = false;
    bool ended_ = false;
};

// A folder chosen in the dialog's folder kind, below `rootFolder` when given;
// empty when cancelled.
BPath BrowseForFolder(OV::VUX::ManagerContainer* owner, OV::VUX::ResourceManager* resources,
                      const BPath& rootFolder, const std::string& title);
