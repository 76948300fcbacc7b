/*
 * Runs a modal dialog that edits one program of the engine, a page at a time. Engine and program
 * index travel from ShowInstrumentOptionsDialog through the dialog and its form to the page host,
 * which passes them to the pages it makes. A tab press reaches the form's onControlEvent and then
 * ShowPage, which has the host swap the page and fills the new one from the instrument. Host and
 * pages are made by type name, so RegisterInstPropertyTypes has to run before the form is loaded.
 */
#include "tessaroui/dialogs/InstPropertiesDialog.h"

#include "engine/face/BEngineOperations.h"
#include "formats/files/BAppSettings.h"
#include "tessaroui/dialogs/InstPropertyPageInfo.h"
#include "tessaroui/dialogs/InstPropertyPageLibraryInfo.h"
#include "tessaroui/dialogs/InstPropertyPageSnapshot.h"
#include "tessaroui/dialogs/InstPropertyPages.h"
#include "tessaroui/dialogs/ModalDialogs.h"
#include "tessaroui/dialogs/ZurIconListSubForm.h"
#include "uia/WindowProperties.h"
#include "vux/core/src/ControlFactory.h"
#include "vux/core/src/containers/FormManager.h"
#include "vux/core/src/controls/SwitchControl.h"

void InstPropertyPage::SetInstrument(BEngine* engine, int32_t programIndex)
{
    engine_ = engine;
    programIndex_ = programIndex;
}

BProgram* InstPropertyPage::GetProgram() const
{
    // Looked up anew on each call, so a page keeps no program pointer that could outlive the
    // instrument.
    return engine_ != nullptr && programIndex_ >= 0 ? FaceOf(engine_)->GetProgram(programIndex_) : nullptr;
}

OV::VUX::Form* InstPropertyPageSubFormCtrl::createForm()
{
    OV::VUX::Form* form = OV::VUX::SubFormControl::createForm();
    // Before the page's form is read in, so that its initialisation has the instrument.
    if (auto* page = dynamic_cast<InstPropertyPage*>(form)) page->SetInstrument(engine_, programIndex_);
    return form;
}

void InstPropertyPageSubFormCtrl::SetInstrument(BEngine* engine, int32_t programIndex)
{
    engine_ = engine;
    programIndex_ = programIndex;
    // A page that exists already does not pass through createForm again, so it is told here.
    if (InstPropertyPage* page = GetPage()) page->SetInstrument(engine, programIndex);
}

void InstPropertyPageSubFormCtrl::ShowForm(const char* formType, int32_t formId)
{
    if (getFormTypeName() == formType && getFormId() == formId && getSubForm() != nullptr) return;
    // The type name has to be in place before either branch below, since both make the new form
    // from it.
    setFormTypeName(formType);
    // A new id makes the new page; the same id with another type must too.
    if (getFormId() == formId && getSubForm() != nullptr)
        recreateSubForm();
    else
        setFormId(formId);
}

void InstPropertiesDialogForm::initialize()
{
    if (isInitialised()) return;
    OV::VUX::Form::initialize();
    for (const Page& page : kPages) {
        auto* tab = dynamic_cast<OV::VUX::SwitchControl*>(findControl(page.tabId));
        if (tab == nullptr) continue;
        tab->setOnTextHighlight(true);
        tab->addListener(this);
        // A page this program lacks has no tab.
        tab->setVisible(page.formType != nullptr);
        tab->setEnabled(page.formType != nullptr);
    }
    // The host needs the instrument before ShowPage has it create the first page; that page would
    // otherwise initialise without an engine.
    if (auto* host = dynamic_cast<InstPropertyPageSubFormCtrl*>(findControl(kPageHostId)))
        host->SetInstrument(engine_, programIndex_);
    // currentPage_ starts at -1, which no page number equals, so the first call is not taken for a
    // repeat.
    ShowPage(BAppSettings::Get().tabIdxInstProperties);
}

InstPropertyPage* InstPropertiesDialogForm::GetPage() const
{
    auto* host = dynamic_cast<InstPropertyPageSubFormCtrl*>(findControl(kPageHostId));
    return host != nullptr ? host->GetPage() : nullptr;
}

void InstPropertiesDialogForm::ShowPage(int32_t n)
{
    // The number can come from the saved settings: 6 or -1, outside 0 to 5, becomes 0 before it is
    // compared or stored.
    if (n < 0 || n >= kPageCount || kPages[n].formType == nullptr) n = 0;
    if (n == currentPage_) return;
    currentPage_ = n;
    BAppSettings::Get().tabIdxInstProperties = n;
    // The tabs work as a radio group: each one found is switched on or off here, so that only tab
    // n stays lit.
    for (int32_t page = 0; page < kPageCount; ++page)
        if (auto* tab = dynamic_cast<OV::VUX::SwitchControl*>(findControl(kPages[page].tabId)))
            tab->setState(page == n ? 1 : 0);
    auto* host = dynamic_cast<InstPropertyPageSubFormCtrl*>(findControl(kPageHostId));
    if (host == nullptr) return;
    const BProgram* program = engine_ != nullptr ? FaceOf(engine_)->GetProgram(programIndex_) : nullptr;
    if (n == kInfosPage && program != nullptr && InstPropertyPageLibraryInfo::IsForInstrument(*program))
        host->ShowForm(InstPropertyPageLibraryInfo::kTypeName, InstPropertyPageLibraryInfo::kFormId);
    else
        host->ShowForm(kPages[n].formType, kPages[n].formId);
    // Creating a page may only build its controls, as the infos page does; the instrument's values
    // arrive with this call.
    if (InstPropertyPage* page = host->GetPage()) page->UpdateFromInstrument();
    invalidateAll();
}

bool InstPropertiesDialogForm::onControlEvent(int32_t controlId, int32_t code, void*)
{
    if (code != OV::VUX::ControlNotice::kValueChanged) return false;
    for (int32_t page = 0; page < kPageCount; ++page) {
        if (kPages[page].tabId != controlId) continue;
        // A tab pressed again stays on.
        if (page == currentPage_) {
            // ShowPage would return early for the current page and leave the tab as the press left
            // it, so its state is restored here.
            if (auto* tab = dynamic_cast<OV::VUX::SwitchControl*>(findControl(controlId))) tab->setState(1);
            return true;
        }
        ShowPage(page);
        return true;
    }
    return false;
}

InstPropertiesDialog::InstPropertiesDialog(OV::VUX::ResourceManager* resources, BEngine* engine, int32_t programIndex)
    : Dialog(nullptr, nullptr, true)
    , form_(engine, programIndex)
{
    // Dialog and form both get the resource manager before the form is appended, because loading
    // the form by its id needs it.
    setResourceManager(resources);
    form_.setResourceManager(resources);
    OV::VUX::FormManager* manager = formManager();
    if (manager == nullptr) return;
    // On failure formLoaded_ stays false, IsReady reports it, and the destructor does not remove a
    // form that was never added.
    formLoaded_ = manager->appendFormFromResource(&form_, InstPropertiesDialogForm::kFormId, true);
    if (OV::VUX::Control* close = formLoaded_ ? form_.findControl(kCloseId) : nullptr) close->addListener(this);
}

InstPropertiesDialog::~InstPropertiesDialog()
{
    // The manager holds the address of a member, so it has to let go before form_ is destroyed.
    if (OV::VUX::FormManager* manager = formManager(); formLoaded_ && manager != nullptr) manager->removeForm(&form_);
    setResourceManager(nullptr);
}

bool InstPropertiesDialog::onControlEvent(int32_t controlId, int32_t code, void*)
{
    if (code != OV::VUX::ControlNotice::kValueChanged || controlId != kCloseId) return false;
    endDialog();
    return true;
}

void ShowInstrumentOptionsDialog(OV::VUX::ResourceManager* resources, BEngine& engine, int32_t programIndex)
{
    if (FaceOf(engine).GetProgram(programIndex) == nullptr) return;
    InstPropertiesDialog dialog(resources, &engine, programIndex);
    // A form that failed to load ends here, as a modal run without it would have no close control
    // to end it.
    if (!dialog.IsReady()) return;
    OV::UIA::WindowProperties properties;
    properties.setTitle(InstPropertiesDialog::kTitle);
    RunDialogModalCounted(dialog, properties);
}

namespace {

// A constructor has no address, so each type gets a small function for the factory to call. T
// needs a default constructor, which is why the instrument is handed over later through
// SetInstrument.
template <class T> OV::VUX::Form* instPropertyMakeForm()
{
    return new T();
}

template <class T> OV::VUX::Control* instPropertyMakeControl()
{
    return new T();
}

} // namespace

// The page names registered here have to match the strings in kPages; a page listed there but not
// registered could not be made by its name.
void RegisterInstPropertyTypes()
{
    OV::VUX::registerControlType(InstPropertyPageSubFormCtrl::kTypeName,
                                 &instPropertyMakeControl<InstPropertyPageSubFormCtrl>);
    OV::VUX::registerControlType(ZurIconListSubFormControl::kTypeName,
                                 &instPropertyMakeControl<ZurIconListSubFormControl>);
    OV::VUX::registerFormType(ZurIconListSubForm::kTypeName, &instPropertyMakeForm<ZurIconListSubForm>);
    OV::VUX::registerFormType(InstPropertyPageInst::kTypeName, &instPropertyMakeForm<InstPropertyPageInst>);
    OV::VUX::registerFormType(InstPropertyPageDFD::kTypeName, &instPropertyMakeForm<InstPropertyPageDFD>);
    OV::VUX::registerFormType(InstPropertyPageVoiceHandling::kTypeName,
                              &instPropertyMakeForm<InstPropertyPageVoiceHandling>);
    OV::VUX::registerFormType(InstPropertyPageController::kTypeName, &instPropertyMakeForm<InstPropertyPageController>);
    OV::VUX::registerFormType(InstPropertyPageSnapshot::kTypeName, &instPropertyMakeForm<InstPropertyPageSnapshot>);
    OV::VUX::registerFormType(InstPropertyPageInfo::kTypeName, &instPropertyMakeForm<InstPropertyPageInfo>);
    OV::VUX::registerFormType(InstPropertyPageLibraryInfo::kTypeName,
                              &instPropertyMakeForm<InstPropertyPageLibraryInfo>);
}
