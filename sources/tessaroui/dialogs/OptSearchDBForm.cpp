/*
 * Turns the page's switch and button events into changes of the application settings and of the
 * folders the database searches. After initialize has registered the page with its controls,
 * onControlEvent hands each event to the matching method. A folder edit goes through add or
 * remove, then ApplyDatabaseFolders, then FillFolderList, so the rows are rebuilt from the
 * settings and not patched. Each row carries its folder's index in searchDbCustomFolders, a link
 * that holds only until that list changes.
 */
#include "tessaroui/dialogs/OptSearchDBForm.h"

#include "engine/core/EngineStartSteps.h"
#include "formats/files/BAppSettings.h"
#include "formats/files/BPath.h"
#include "formats/files/DatabaseFolders.h"
#include "gp/MessageBox.h"
#include "tessaroui/database/DatabaseMaintenance.h"
#include "tessaroui/dialogs/CustomFileDialog.h"
#include "tessaroui/dialogs/ModalDialogs.h"
#include "tessaroui/dialogs/OptPageControls.h"
#include "vux/core/src/lists/ListControl2.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>
#include <vector>

namespace {

constexpr const char* kChooseTitle = "Choose a folder or volume to search";

int32_t tell(const char* text, int32_t buttons, int32_t icon)
{
    return OV::GP::showMessageBox(text, std::strlen(text), buttons, OV::GP::kButtonOK, icon, nullptr);
}

} // namespace

OV::VUX::ListControl2* OptSearchDBForm::GetList() const
{
    // Null when the control is missing or of another type, so callers check the result before use.
    return dynamic_cast<OV::VUX::ListControl2*>(findControl(kListId));
}

void OptSearchDBForm::initialize()
{
    if (isInitialised()) return;
    OptSubForm::initialize();
    if (OV::VUX::ListControl2* list = GetList()) {
        SetUpDialogList(list, true, kListColour);
        list->setColumnCount(1);
        list->setSelectionMode(1);
    }
    const BAppSettings& settings = BAppSettings::Get();
    OptListenToSwitch(*this, kSamplesId, settings.dbSearchSamples);
    OptListenToSwitch(*this, kAddFilesId, settings.addFilesToDB);
    // The buttons have no stored setting, so they start with false.
    for (const int32_t id : {kAddId, kRemoveId, kUpdateId, kResetId})
        OptListenToSwitch(*this, id, false);
    FillFolderList();
}

void OptSearchDBForm::FillFolderList()
{
    OV::VUX::ListControl2* list = GetList();
    if (list == nullptr) return;
    list->clearRows();
    const std::vector<std::string>& folders = BAppSettings::Get().searchDbCustomFolders;
    // Without a font no width is measured: widest stays 0 and the column takes the list's width.
    const OV::VUX::Font* font = list->getCellItem(0).getFont();
    int32_t widest = 0;
    for (size_t index = 0; index < folders.size(); ++index) {
        BPath folder;
        folder.SetFromPersistentText(folders[index].c_str());
        std::string text;
        folder.FormatPlain(text, BPath::kStyleNative);
        const int32_t row = list->addRow();
        list->setCellText(row, 0, text);
        list->setRowUserData(row, int64_t(index));
        // The 16 is added as a margin. In a list 250 wide the column gets at least 250 - 15 - 1 =
        // 234: a text of 100 gives 116 and the column stays at 234, a text of 300 makes it 316.
        if (font != nullptr) widest = std::max(widest, font->getTextWidth(text) + 16);
    }
    // Long paths scroll sideways; the visible width leaves room for the vertical bar.
    list->setColumn(0, "Folder / Volume", std::max(widest, list->getRect().width() - kScrollBarWidth - 1));
    list->dataChanged();
    const bool none = folders.empty();
    for (int32_t line = 0; line < kEmptyNoteLines; ++line)
        if (OV::VUX::Control* note = findControl(kFirstEmptyNoteId + line); note != nullptr && note->isVisible() != none)
            note->setVisible(none);
}

void OptSearchDBForm::addFolder()
{
    const BPath chosen = OptChoosePath(*this, CustomFileDialog::kKindLocateFolder, kChooseTitle, BPath());
    if (!chosen.IsEmpty()) {
        // A negative result means that no folder in the list contains the chosen one.
        if (chosen.FindContainingDatabaseFolder() < 0)
            AddDatabaseFolder(chosen);
        else
            tell(kCoveredText, OV::GP::kButtonsOK, OV::GP::kIconInformation);
    }
    ApplyDatabaseFolders();
    FillFolderList();
}

void OptSearchDBForm::removeSelectedFolders()
{
    OV::VUX::ListControl2* list = GetList();
    if (list == nullptr) return;
    // From the last: the indexes of the rows before stay valid.
    std::set<size_t, std::greater<>> indexes;
    // The index comes from the row's data, and all are collected before the first removal. With 1
    // and 3 selected, 3 goes first; removing 1 first would move the folder at 3 to 2.
    for (int32_t row = 0; row < list->getRowCount(); ++row)
        if (list->isRowSelected(row)) indexes.insert(size_t(list->getRowUserData(row)));
    for (const size_t index : indexes)
        RemoveDatabaseFolder(index);
    ApplyDatabaseFolders();
    FillFolderList();
}

void OptSearchDBForm::requestUpdate(bool reset)
{
    if (reset) {
        // Only the reset is refused while other instances run; a plain update goes ahead without a
        // question.
        if (GetEngineInstanceCount() > 1) {
            tell(kOtherInstancesText, OV::GP::kButtonsOK, OV::GP::kIconInformation);
            return;
        }
        if (tell(kResetQuestion, OV::GP::kButtonsOKCancel, OV::GP::kIconWarning) != OV::GP::kButtonOK) return;
    }
    RequestDatabaseUpdate(reset);
    // The flag has to be set before Close, because the dialog returns the page's flags when it is
    // closed.
    AddResultFlags(kShowDatabaseTab);
    Close(0);
}

bool OptSearchDBForm::onControlEvent(int32_t controlId, int32_t code, void*)
{
    if (code != OV::VUX::ControlNotice::kValueChanged) return false;
    BAppSettings& settings = BAppSettings::Get();
    switch (controlId) {
    case kSamplesId:
        settings.dbSearchSamples = OptSwitchIsOn(*this, kSamplesId);
        // The call is handed no value, so the new setting is stored before it.
        ReregisterDatabaseFileTypes();
        break;
    case kAddFilesId: settings.addFilesToDB = OptSwitchIsOn(*this, kAddFilesId); break;
    case kAddId: addFolder(); break;
    case kRemoveId: removeSelectedFolders(); break;
    case kUpdateId: requestUpdate(false); break;
    case kResetId: requestUpdate(true); break;
    default: break;
    }
    return true;
}
