#pragma once
// The modal dialog for files an instrument names that are not where it says
// ("Content Missing", or "Library Content Missing" in library mode): the list
// of missing files, three automatic searches, a search in a chosen folder,
// locating file by file, Ignore this time and Cancel. What is found goes into
// the caller's map as the file's found path. The searches run on the "Search"
// thread (MissingSamplesSearchThread); the form's tick takes their results.
// It ends with 2 (Cancel: the load is given up), 3 (Ignore this time) or 4
// (every file resolved); Escape and the close box are refused. UI thread.

#include "formats/files/BPath.h"
#include "formats/serialization/PatchStreamContext.h"
#include "tessaroui/dialogs/MissingSamplesSearch.h"
#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/forms/Form.h"
#include "vux/core/src/frames/Dialog.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class MissingSamplesDialog;
class MissingSamplesSearchThread;
class ProgressBar;

namespace OV::VUX {
class Control;
class LabelControl;
class ListControl2;
class ResourceManager;
class SwitchControl;
class TextEditControl;
} // namespace OV::VUX

// The file dialogs the form opens, by kind ("Locate Folder", "Locate Sample",
// "Locate Picture File", "Locate Container File"), starting folder and
// proposed file name; nothing when the user cancelled. The program installs
// its file dialogs; without them nothing is chosen.
struct MissingSamplesFileDialogs {
    std::function<std::optional<BPath>(const std::string& kind, const BPath& start)> chooseFolder;
    std::function<std::optional<BPath>(const std::string& kind, const BPath& start, const std::string& fileName)>
        chooseFile;
};
void SetMissingSamplesFileDialogs(MissingSamplesFileDialogs dialogs);

class MissingSamplesDialogForm : public OV::VUX::Form, public OV::VUX::ControlListener, public MissingSamplesSearch {
public:
    static constexpr int32_t kFormId = 189;
    static constexpr int32_t kListId = 36;
    static constexpr int32_t kHeaderLabelId = 10;
    static constexpr int32_t kSearchFilesystemId = 38;
    static constexpr int32_t kSearchDatabaseId = 42;
    static constexpr int32_t kDesktopSearchId = 39;
    static constexpr int32_t kBrowseFolderId = 35;
    static constexpr int32_t kResolveAllId = 2;
    static constexpr int32_t kBrowseFilesId = 34;
    static constexpr int32_t kCheckDuplicatesId = 6;
    static constexpr int32_t kAlternativeTypesId = 5;
    static constexpr int32_t kKeepSearchModeId = 45;
    static constexpr int32_t kCancelId = 37;
    static constexpr int32_t kStatusLabelId = 16;
    static constexpr int32_t kProgressBarId = 3;
    static constexpr int32_t kAmbiguityTextId = 7;
    static constexpr int32_t kLibraryLabelId = 30;
    static constexpr int32_t kLibraryLabel2Id = 31;
    static constexpr int32_t kIgnoreId = 40;
    static constexpr int32_t kCancelLoadId = 48;
    // No search remembered.
    static constexpr int32_t kNoSearch = 5;

    MissingSamplesDialogForm(MissingSamplesDialog& dialog, const BPath* start, MissingFileTable* map);
    ~MissingSamplesDialogForm() override;

    void initialize() override;
    void release() override;
    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;

    // Library mode: the library's folder is wrong; called before the dialog runs.
    void ShowLibraryMessage(const std::string& libraryName);

    // The tick: takes what the search thread did, ends the dialog when every file is found.
    void OnTimer();
    void StartSearch(int32_t mode, const BPath& first, const BPath& second, bool checkDuplicates, bool remember);
    void SetSearching(bool searching);
    void RefreshList();
    void ShowAmbiguity(bool on);
    void LocateManually();

    OV::VUX::ListControl2* list() const { return list_; }
    OV::VUX::LabelControl* headerLabel() const { return header_; }
    bool IsSearchRunning() const { return threadStarted_; }
    bool IsLibraryMode() const { return libraryMode_; }

    // The search the next dialog of this run starts by itself (mode kNoSearch: none).
    struct RememberedSearch {
        int32_t mode = kNoSearch;
        BPath first;
        BPath second;
        bool allowAlternativeTypes = false;
    };
    static RememberedSearch& Remembered();

private:
    OV::VUX::SwitchControl* switchOf(int32_t id) const;
    bool isOn(int32_t id) const;
    void showGroup(const std::vector<OV::VUX::Control*>& group, bool shown);
    bool everyEntryResolved() const;
    void chooseAmbiguousFolder(int32_t row);

    MissingSamplesDialog& dialog_;
    const BPath* start_;
    MissingFileTable* map_;
    int32_t entryCount_ = 0;
    std::vector<BPath> shownFolders_;
    std::vector<size_t> groupEntries_;
    std::unique_ptr<MissingSamplesSearchThread> searchThread_;
    bool threadStarted_ = false;
    bool libraryMode_ = false;
    bool keepSearchMode_ = false;
    bool ambiguityShown_ = false;
    std::vector<OV::VUX::Control*> idleControls_;
    std::vector<OV::VUX::Control*> searchControls_;
    std::vector<OV::VUX::Control*> libraryHiddenControls_;
    OV::VUX::ListControl2* list_ = nullptr;
    OV::VUX::LabelControl* header_ = nullptr;
    OV::VUX::LabelControl* status_ = nullptr;
    OV::VUX::LabelControl* library_ = nullptr;
    OV::VUX::LabelControl* library2_ = nullptr;
    OV::VUX::TextEditControl* ambiguityText_ = nullptr;
    ProgressBar* progressBar_ = nullptr;
};

class MissingSamplesDialog : public OV::VUX::Dialog, public OV::VUX::ControlListener {
public:
    static constexpr const char* kTitle = "Content Missing";
    static constexpr const char* kLibraryTitle = "Library Content Missing";
    static constexpr int32_t kCancelled = 2;
    static constexpr int32_t kIgnored = 3;
    static constexpr int32_t kAllResolved = 4;

    // Both pointers are kept for the dialog's lifetime. May already start the remembered search.
    MissingSamplesDialog(OV::VUX::ResourceManager* resources, const BPath* start, MissingFileTable* map);
    ~MissingSamplesDialog() override;

    MissingSamplesDialogForm& form() { return form_; }
    // False when the resources lack its form: it must not run, nobody could end it.
    bool IsReady() const { return formLoaded_; }
    // 2, 3 or 4 once ended; 0 before.
    int32_t GetResult() const { return result_; }
    // Ends the modal run with the result.
    void Finish(int32_t result);

    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;

private:
    MissingSamplesDialogForm form_;
    int32_t result_ = 0;
    bool formLoaded_ = false;
};
