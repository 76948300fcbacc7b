/*
 * Lists the enabled libraries the browser may show and lets a click flip whether the user has
 * removed one. Each row carries a packed key from which the library is looked up again at the
 * click, so the list holds no pointers. A flip changes the library, saves its state, and only then
 * redraws the row's tick from the library. The rows themselves stay, since FillLibraryList does
 * not filter by the user's removal.
 */
#include "tessaroui/dialogs/OptLibrariesForm.h"

#include "formats/files/BLibraryInfo.h"
#include "gp/RegistryBackEnd.h"
#include "tessaroui/dialogs/ModalDialogs.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/lists/ListControl2.h"
#include "vux/core/src/lists/ListEvents.h"

#include <algorithm>
#include <vector>

namespace {

// A row names its library by key, not by pointer.
int64_t optLibraryKey(const BLibraryInfo& library)
{
    // The library id fills the upper 32 bits and the sub id the lower: id 2 with sub id 5 gives
    // 0x0000000200000005.
    return (int64_t(library.GetLibraryId()) << 32) | int64_t(library.GetSubId());
}

BLibraryInfo* optLibraryOfKey(int64_t key)
{
    // Splits the key in the same layout as optLibraryKey; the two must change together.
    // flipLibrary checks the result for null.
    return BLibraryInfo::Find(uint32_t(uint64_t(key) >> 32), uint32_t(uint64_t(key) & 0xFFFFFFFFu));
}

} // namespace

OV::VUX::ListControl2* OptLibrariesForm::GetList() const
{
    return dynamic_cast<OV::VUX::ListControl2*>(findControl(kListId));
}

void OptLibrariesForm::initialize()
{
    if (isInitialised()) return;
    OptSubForm::initialize();
    OV::VUX::ListControl2* list = GetList();
    if (list == nullptr) return;
    SetUpDialogList(list, true, kListColour);
    list->addListener(this);
    // The tick stands in a column of its own: a column of icons shows no text.
    list->setColumnCount(2);
    list->setSelectionMode(1);
    FillLibraryList();
}

void OptLibrariesForm::FillLibraryList()
{
    OV::VUX::ListControl2* list = GetList();
    if (list == nullptr) return;
    list->clearRows();
    std::vector<const BLibraryInfo*> shown;
    // Null starts the walk, and each library found is the starting point for the next.
    for (const BLibraryInfo* library = BLibraryInfo::GetNextEnabled(nullptr); library != nullptr;
         library = BLibraryInfo::GetNextEnabled(library))
        if (library->GetVisibility() == 3) shown.push_back(library);
    // Byte order of the names is their UTF-8 order.
    std::stable_sort(shown.begin(), shown.end(),
                     [](const BLibraryInfo* a, const BLibraryInfo* b) { return a->GetName() < b->GetName(); });
    for (const BLibraryInfo* library : shown) {
        const int32_t row = list->addRow();
        list->setCellText(row, 1, library->GetName());
        list->setRowIconA(row, library->IsUserRemoved() ? 0 : 1);
        list->setRowUserData(row, optLibraryKey(*library));
    }
    list->setColumn(0, "", kTickColumnWidth);
    // The name column takes what the tick column leaves: a list 400 wide gives 400 - 24 - 16 =
    // 360. The lower bound of 1 keeps a very narrow list from yielding a zero or negative width.
    list->setColumn(1, "Library", std::max(list->getRect().width() - kTickColumnWidth - 16, 1));
    list->dataChanged();
}

void OptLibrariesForm::flipLibrary(int32_t row)
{
    OV::VUX::ListControl2* list = GetList();
    BLibraryInfo* library = list != nullptr ? optLibraryOfKey(list->getRowUserData(row)) : nullptr;
    // Covers a missing list as well as a key that no longer leads to a library.
    if (library == nullptr) return;
    library->SetUserRemoved(!library->IsUserRemoved());
    // In the settings file at once, not only at exit.
    library->SaveUserState();
    OV::GP::flushRegistry();
    // Taken from the library's new state rather than by toggling the icon, so the tick cannot
    // drift from what was saved.
    list->setRowIconA(row, library->IsUserRemoved() ? 0 : 1);
    list->invalidate(OV::VUX::Control::kAllDirty);
    AddResultFlags(kRefreshBrowserViews);
}

bool OptLibrariesForm::onControlEvent(int32_t controlId, int32_t code, void* data)
{
    // Other controls have nothing to do here; only their value changes are reported as handled.
    if (controlId != kListId) return code == OV::VUX::ControlNotice::kValueChanged;
    if (code != OV::VUX::ListNotice::kCellPressed || data == nullptr) return true;
    const auto* info = static_cast<const OV::VUX::ListEventInfo*>(data);
    // The record is of this type only for a mouse button event, so it must not be read before the
    // code has been checked below.
    const auto* mouse = static_cast<const OV::UIA::MouseButtonRecord*>(info->data);
    OV::VUX::ListControl2* list = GetList();
    if (info->code != OV::UIA::WindowEvent::kMouseButton || mouse == nullptr || list == nullptr) return true;
    // Only the press counts. Acting on the release as well would flip the library back within one
    // click.
    if (mouse->button != OV::UIA::kLeftButton || mouse->click == OV::UIA::kButtonUp) return true;
    // A press may come with a row outside the list, which must not reach getRowUserData.
    if (info->row >= 0 && info->row < list->getRowCount()) flipLibrary(info->row);
    return true;
}
