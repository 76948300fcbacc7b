#pragma once
// The browser's database tab: file-kind buttons, the attribute columns, the
// search field and the results, which load into the rack. Built on its
// first showing: until then it is the browser's empty background. The kind
// buttons survive a restart ("dbtypesel"), the columns through the search
// form's set-ups. UI thread; the kind change reloads the containers on the
// database's thread.

#include "tessaroui/browser/BrowserView.h"
#include "tessaroui/browser/DatabaseResultsActions.h"
#include "tessaroui/database/ItemSelectionManager.h"
#include "tessaroui/database/DatabaseJobs.h"
#include "tessaroui/database/DatabaseQueryResult.h"

#include "formats/files/BPath.h"

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <string>

namespace OV::VUX {
class SwitchControl;
class TextEditControl;
}

namespace BRWS {
class BrowserAttributesForm;
class BrowserResultsList;
class BrowserSaveAttributesForm;
}

class BrowserViewDatabase : public BrowserViewFilesAndDB,
                            public BRWS::DatabaseQueryResult,
                            public BRWS::BrowserResultsActions,
                            public BRWS::DatabaseEditView,
                            public BRWS::ItemSelectionManager::Listener,
                            public DbBGJobCallback {
public:
    static const char* TypeName() { return "BrowserViewDatabase"; }
    static constexpr const char* kKindStateValue = "dbtypesel";
    static constexpr std::array<int32_t, 6> kTypeButtonIds{13, 14, 16, 26, 17, 25};
    static constexpr int32_t kSearchEditId = 10;
    static constexpr int32_t kResultsId = 3;
    static constexpr int32_t kAttributesId = 12;
    static constexpr int32_t kEditButtonId = 15;
    static constexpr int32_t kCancelButtonId = 22;
    static constexpr int32_t kClearButtonId = 23;
    static constexpr int32_t kStatusLabelId = 24;
    static constexpr int32_t kDbStateLabelId = 33;
    static constexpr int32_t kDbOptionsId = 18;
    static constexpr int32_t kInfoToggleId = 31;
    // Over the empty results while the database holds no file: three lines
    // and the switch to the options' database page.
    static constexpr std::array<int32_t, 3> kEmptyNoteIds{36, 37, 38};
    static constexpr int32_t kEmptyNoteSwitchId = 39;
    // The options dialog's page of the sound database.
    static constexpr int32_t kDatabaseOptionPane = 4;
    static constexpr int32_t kResultsListId = 3;
    // Over the attribute columns while editing.
    static constexpr int32_t kEditPageId = 34;
    // Ticks (40 ms) a typed text must stay before it is searched.
    static constexpr int32_t kSearchTicks = 2;

    ~BrowserViewDatabase() override;

    void initialize() override;
    void release() override;
    void Activate() override;
    void Relayout() override;
    void ComputePaneArea() override;
    void OnSeparator1Dragged(int32_t delta) override;
    void OnSeparator2Dragged(int32_t delta) override;
    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;
    int32_t GetViewFormId() const override { return kDatabaseForm; }

    // The query.
    bool canQuery() const override { return resultsList != nullptr; }
    void onResult(const std::shared_ptr<OV::DB::Query::Vector::Worker>& result) override;

    // The results' actions.
    void LoadItems(const std::vector<int32_t>& items) override;
    bool SaveItems(const std::vector<int32_t>& items) override;
    void DragItems(const std::vector<int32_t>& items) override;
    void EditItems() override;
    bool BeginAttributeAssignment() override;
    void AssignToSelectedItems(const std::string& attribute, int32_t propertyValue) override;
    // Editing (BrowserViewDatabaseEditing.cpp).
    void editModeChanged(bool editing) override;
    void reloadFromDatabase() override;
    BRWS::ItemSelectionManager& GetItemSelectionManager() { return selectionManager; }
    BRWS::DatabaseResultsActions* GetResultsActions() const { return resultsActions.get(); }

    // While the database's jobs run the kind buttons and the clear switch
    // wait and the status reads "loading".
    void jobStarted() override;
    void jobFinished() override;
    bool IsShowingBusy() const { return jobNesting > 0; }

    void SetKind(int32_t kind);
    int32_t GetKind() const { return currentKind; }
    std::string KindStateText() const;
    // The stored kind buttons; the default state when none is stored or it is newer.
    void ReadKindState();
    void WriteKindState() const;
    BRWS::BrowserAttributesForm* GetAttributesForm() const { return attributesForm; }
    BRWS::BrowserSaveAttributesForm* GetEditForm() const { return editForm; }
    BRWS::BrowserResultsList* GetResultsList() const { return resultsList; }
    int32_t GetResultGeneration() const { return resultGeneration; }
    // The path of an item's "URL" when it is a local file; empty otherwise.
    static std::string ItemPath(int32_t item);
    // The browser's file kind of an item, from its type attribute.
    static int32_t ItemKind(int32_t item);
    // The first selected item goes to the info bar and, a sample, to the preview
    // (BrowserViewDatabaseSelection.cpp).
    void onSelectionChanged(BRWS::ItemSelectionManager& manager) override;
    const BPath& GetPreviewPath() const { return previewPath; }

private:
    void PlaceBottomRow();
    struct TypeButton {
        OV::VUX::SwitchControl* control = nullptr;
        int32_t kind = 0;
        const char* typeName = "";
    };
    void applyTypeFilter();
    // The columns of the new kind once its containers are read.
    void finishKindChange();
    void showBusy(bool busy);
    void showResultCount();
    // The note over the results: shown while the database, open and idle,
    // holds no file at all, whatever the search.
    void updateEmptyNote();
    void placeEmptyNote(int32_t resultsTop);
    void onTypeButton(size_t index);
    void clearSearch();
    void openDatabaseOptions();
    void toggleInfo();
    // The rack page's instruments below the results, as "browserViewDB_InfoVisible" says.
    bool wantsInfo() const;
    void tickSearch();
    static int32_t setupOfKind(int32_t kind);

    // The database jobs of the options dialog (BrowserViewDatabaseJobs.cpp):
    // taken at the tick, each run on the UI thread while the database's
    // thread waits for it, so that no other database job runs meanwhile.
    void takeDatabaseRequests();
    // Libraries imported since the tab last looked: the columns and results anew.
    void followLibraryImports();
    bool prepareDatabaseChange();
    void startDatabaseUpdate(bool reset);
    void runDatabaseUpdate(bool reset);

    // The Edit button saves while editing; Cancel leaves without saving.
    void onEditButton(bool save);
    // Cancel outside editing, with "enableQDBExport" on: the results go to a dump file.
    void showCancelButton(bool editing);
    void exportResults();
    void wireResults(BRWS::BrowserResultsListStackForm& stack);
    void wireEditPage();
    // The attribute area shows the editing page or the search columns.
    void showEditPage(bool editing);

    BRWS::ItemSelectionManager selectionManager;
    std::unique_ptr<BRWS::DatabaseResultsActions> resultsActions;
    std::array<TypeButton, 6> typeButtons{};
    OV::VUX::TextEditControl* searchEdit = nullptr;
    OV::VUX::Control* statusLabel = nullptr;
    OV::VUX::Control* dbStateLabel = nullptr;
    OV::VUX::Control* clearButton = nullptr;
    OV::VUX::SwitchControl* infoToggle = nullptr;
    OV::VUX::Control* editButton = nullptr;
    std::array<OV::VUX::Control*, 4> emptyNote{};
    OV::VUX::SubFormControl* resultsControl = nullptr;
    OV::VUX::SubFormControl* attributesControl = nullptr;
    BRWS::BrowserResultsList* resultsList = nullptr;
    BRWS::BrowserAttributesForm* attributesForm = nullptr;
    OV::VUX::SubFormControl* editPageControl = nullptr;
    BRWS::BrowserSaveAttributesForm* editForm = nullptr;
    OV::DB::Query typeFilterQuery;
    // The file shown in the info bar and the preview; empty when nothing is selected.
    BPath previewPath;
    std::string lastSearchText;
    std::string appliedSearchText;
    int32_t searchTicks = kSearchTicks + 1;
    int32_t currentKind = -1;
    int32_t resultGeneration = 0;
    int32_t jobNesting = 0;
    int32_t shownResults = 0;
    uint32_t seenLibraryImports = 0;
    bool initialised = false;
    bool kindStateLoaded = false;
    bool kindChangePending = false;
    bool callbackRegistered = false;
    // Jobs of this view posted and not yet finished; the exit waits for them.
    std::shared_ptr<std::atomic<int32_t>> pendingJobs = std::make_shared<std::atomic<int32_t>>(0);
    // The UI-thread steps of the view's jobs reach it through this; it goes first at destruction.
    std::shared_ptr<BrowserViewDatabase*> self = std::make_shared<BrowserViewDatabase*>(this);
};
