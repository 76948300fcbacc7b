// The database tab's side of editing the selected results' attributes: the
// results area and the row of buttons while editing, and what is read again
// from the database when it ends. Outside editing the Cancel switch, when
// "enableQDBExport" is on, exports the results as a dump ("QDB").

#include "tessaroui/browser/BrowserAttributeClassForm.h"
#include "tessaroui/browser/BrowserAttributesForm.h"
#include "tessaroui/browser/BrowserResultsListStackForm.h"
#include "tessaroui/browser/BrowserSaveAttributesForm.h"
#include "tessaroui/browser/BrowserViewDatabase.h"
#include "tessaroui/database/DatabaseExport.h"
#include "tessaroui/database/DatabaseStartup.h"
#include "tessaroui/dialogs/CustomFileDialog.h"
#include "tessaroui/panels/PanelFormServices.h"
#include "tessaroui/widgets/BrowserResultsList.h"

#include "formats/files/BAppSettings.h"
#include "formats/files/BPath.h"
#include "vux/core/src/containers/SubFormControl.h"
#include "vux/core/src/controls/SwitchControl.h"
#include "vux/core/src/controls/TextEditControl.h"
#include "vux/core/src/containers/FormManager.h"

#include <filesystem>

// The results page must be wired before GetResultsList is asked for. A null list is tolerated:
// canQuery then answers false and exportResults does nothing. The list gets a callback that
// captures this, so the selection manager it reaches lives in the view. resultsActions keeps the
// view in two roles, as the results' actions and as the view that is told of edit mode.
void BrowserViewDatabase::wireResults(BRWS::BrowserResultsListStackForm& stack)
{
    stack.WireResultsPage(this, this);
    resultsList = stack.GetResultsList();
    if (resultsList != nullptr) resultsList->SetSelectionTarget([this] { return &selectionManager; });
    resultsActions = std::make_unique<BRWS::DatabaseResultsActions>(*this, selectionManager, stack, *this);
    // The database may still be opening: Edit asks whether it is writable when pressed.
    if (editButton != nullptr) {
        editButton->addListener(this);
        editButton->setEnabled(true);
    }
    if (OV::VUX::Control* cancel = findControl(kCancelButtonId)) cancel->addListener(this);
}

// Without a page of the expected type editForm stays null, and showEditPage then leaves the screen
// as it is.
void BrowserViewDatabase::wireEditPage()
{
    editPageControl = dynamic_cast<OV::VUX::SubFormControl*>(findControl(kEditPageId));
    if (editPageControl == nullptr) return;
    if (auto* page = dynamic_cast<BRWS::BrowserSaveAttributesBGForm*>(editPageControl->getSubForm())) {
        page->initialize();
        editForm = page->GetEditForm();
    }
    if (editForm != nullptr) editForm->Connect(this, &selectionManager);
    // The page lies over the attribute columns, so it starts both hidden and disabled;
    // showEditPage swaps the two.
    editPageControl->setVisible(false);
    editPageControl->setEnabled(false);
}

// Entering and leaving must alternate, since the suspend of one is undone by the resume of the
// other. On the way in, the search columns are stored before the page takes over the shared
// containers.
void BrowserViewDatabase::showEditPage(bool editing)
{
    if (editForm == nullptr || editForm->GetClassForm() == nullptr || attributesControl == nullptr) return;
    if (editing) {
        // The search waits while editing: the page's lists share the containers.
        if (attributesForm != nullptr && currentKind >= 0) attributesForm->StoreSearchSetup(setupOfKind(currentKind));
        suspend();
        editForm->GetClassForm()->StartEditing(selectionManager.itemCount > 1);
    } else {
        // The order matters here: the page lets go of the containers first, the stored columns
        // come back next, and only then does the query resume, so no search runs on columns left
        // over from editing.
        editForm->DetachFromDatabase();
        if (attributesForm != nullptr && currentKind >= 0) attributesForm->SelectSearchSetup(setupOfKind(currentKind));
        resume();
        resumePending(false);
    }
    attributesControl->setVisible(!editing);
    attributesControl->setEnabled(!editing);
    editPageControl->setVisible(editing);
    editPageControl->setEnabled(editing);
}

// Read-only is tested at the press and not at wiring time, because the answer may not be known
// while the database is opening.
void BrowserViewDatabase::EditItems()
{
    if (resultsActions != nullptr && !IsDatabaseReadOnly()) resultsActions->EditItems();
}

// While editing, both buttons leave edit mode and save tells whether the changes are kept. Outside
// editing only save has an effect here, and it starts editing.
void BrowserViewDatabase::onEditButton(bool save)
{
    if (resultsActions == nullptr) return;
    if (resultsActions->IsEditing())
        resultsActions->LeaveEditMode(save);
    else if (save)
        EditItems();
}

// The kind buttons stay visible but disabled while editing, as a kind change would reload the
// containers in use. Status, search field and clear switch are hidden altogether.
void BrowserViewDatabase::editModeChanged(bool editing)
{
    showEditPage(editing);
    if (auto* edit = dynamic_cast<OV::VUX::SwitchControl*>(editButton)) edit->setText(editing ? "Save" : "Edit");
    for (const TypeButton& button : typeButtons)
        if (button.control != nullptr) button.control->setEnabled(!editing);
    showCancelButton(editing);
    for (OV::VUX::Control* control : {statusLabel, static_cast<OV::VUX::Control*>(searchEdit), clearButton})
        if (control != nullptr) {
            control->setVisible(!editing);
            control->setEnabled(!editing);
        }
    updateEmptyNote();
}

void BrowserViewDatabase::reloadFromDatabase()
{
    requery(false);
}

// One switch serves two purposes. While editing it is shown whatever the settings say; otherwise
// it appears only with enableQDBExport on, labelled "QDB".
void BrowserViewDatabase::showCancelButton(bool editing)
{
    auto* cancel = dynamic_cast<OV::VUX::SwitchControl*>(findControl(kCancelButtonId));
    if (cancel == nullptr) return;
    const bool shown = editing || BAppSettings::Get().enableQDBExport;
    cancel->setText(editing ? "Cancel" : "QDB");
    cancel->setEnabled(shown);
    cancel->setVisible(shown);
}

// The setting is tested again here, so a press means nothing once the export is off. A cancelled
// dialog, or a path with no file system form, writes nothing; of several chosen paths only the
// first is used.
void BrowserViewDatabase::exportResults()
{
    if (!BAppSettings::Get().enableQDBExport || resultsList == nullptr) return;
    auto* forms = dynamic_cast<PanelFormServices*>(OV::VUX::DETAIL::formManagerOf(this));
    CustomFileDialog dialog(forms != nullptr ? forms->Forms().getWindowingFrame() : nullptr, getResourceManager());
    dialog.SetKind(CustomFileDialog::kKindSaveTextFile);
    if (!dialog.Show(BPath("database cache", false)) || dialog.GetResultCount() == 0) return;
    std::filesystem::path file;
    if (dialog.GetResultPath(0).ToFileSystemPath(file) && !file.empty())
        ExportDatabaseDump(file.string(), resultsList->GetResults());
}
