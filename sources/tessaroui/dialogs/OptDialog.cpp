/*
 * Runs the options dialog: OptDialog loads OptDialogForm from the resources, and the form swaps
 * pages in its holder as buttons are pressed. ShowPage is the centre of this, used for the first
 * page as well as for each button. Pages report what they need as bit flags; these are collected
 * in resultFlags_ when a page is replaced and joined with those of the page still shown when
 * RunModal returns. RegisterOptionsDialogTypes supplies the holder and page types by name, so it
 * has to run before a dialog is constructed.
 */
#include "tessaroui/dialogs/OptDialog.h"

#include "abframework/ui/EmbeddedSubFormControl.h"
#include "formats/files/BAppSettings.h"
#include "gp/MessageBox.h"
#include "tessaroui/dialogs/ModalDialogs.h"
#include "tessaroui/dialogs/OptAppearanceForm.h"
#include "tessaroui/dialogs/OptAudioPages.h"
#include "tessaroui/dialogs/OptDFDForm.h"
#include "tessaroui/dialogs/OptEngineForm.h"
#include "tessaroui/dialogs/OptHandlingForm.h"
#include "tessaroui/dialogs/OptLibrariesForm.h"
#include "tessaroui/dialogs/OptSearchDBForm.h"
#include "tessaroui/dialogs/OptLoadSaveForm.h"
#include "tessaroui/dialogs/OptUsageDataForm.h"
#include "uia/BMessage.h"
#include "uia/KeyCodes.h"
#include "uia/WindowEvents.h"
#include "uia/WindowProperties.h"
#include "vux/core/src/ControlFactory.h"
#include "vux/core/src/containers/FormManager.h"
#include "vux/core/src/controls/SwitchControl.h"
#include "vux/resource/ResourceManager.h"

void OptDialogForm::initialize()
{
    if (isInitialised()) return;
    OV::VUX::Form::initialize();
    holder_ = dynamic_cast<OptSubFormControl*>(findControl(kPageHolderId));
    // The holder needs the context before ShowPage below makes the first page.
    if (holder_ != nullptr) holder_->SetContext(context_);
    for (int32_t index = 0; index < kPageCount; ++index) {
        buttons_[size_t(index)] = dynamic_cast<OV::VUX::SwitchControl*>(findControl(kPages[size_t(index)].buttonId));
        if (OV::VUX::SwitchControl* button = buttons_[size_t(index)]) {
            button->setOnTextHighlight(true);
            button->addListener(this);
        }
    }
    ShowPage(BAppSettings::Get().idxCurOptionPane);
}

OptSubForm* OptDialogForm::GetPage() const
{
    return holder_ != nullptr ? holder_->GetPage() : nullptr;
}

OV::VUX::SwitchControl* OptDialogForm::GetPageButton(int32_t index) const
{
    return index >= 0 && index < kPageCount ? buttons_[size_t(index)] : nullptr;
}

// The index is stored as given, even when it is outside the table. Index 12, for example, shows
// kPages[1], and since no button has index 12 all of them go dark.
void OptDialogForm::ShowPage(int32_t index)
{
    BAppSettings::Get().idxCurOptionPane = index;
    const bool known = index >= 0 && index < kPageCount;
    const Page& page = kPages[size_t(known ? index : kFallbackPage)];
    // The flags must be taken before setFormId below replaces the page. If the same page stays,
    // nothing is copied, because GetResultFlags still reads them from it.
    if (const OptSubForm* leaving = GetPage(); leaving != nullptr && holder_->getFormId() != page.formId)
        dialog_.KeepPageFlags(*leaving);
    if (holder_ != nullptr) {
        // A new id makes the new page; the shown page's id keeps it as it is.
        holder_->setFormTypeName(page.formType);
        // The id comes after the type name because it is the change of id that makes the page, and
        // the name has to be the new one by then.
        holder_->setFormId(page.formId);
    }
    for (int32_t button = 0; button < kPageCount; ++button)
        if (buttons_[size_t(button)] != nullptr) buttons_[size_t(button)]->setState(button == index ? 1 : 0);
    // The page is fetched again here, since the holder may have a new one by now. Its close
    // callback is set before it is activated.
    if (OptSubForm* shown = GetPage()) {
        shown->SetCloseCallback(&CloseOptionsDialog, &dialog_);
        shown->onActivate();
    }
    invalidateAll();
}

bool OptDialogForm::onControlEvent(int32_t controlId, int32_t code, void*)
{
    if (code != OV::VUX::ControlNotice::kValueChanged) return true;
    // Pressing the lit button also ends up in ShowPage, which sets that button's state back to 1.
    for (int32_t index = 0; index < kPageCount; ++index)
        if (kPages[size_t(index)].buttonId == controlId) ShowPage(index);
    return true;
}

bool OptDialogForm::onEvent(int32_t event, void* record, intptr_t extra)
{
    // The form and its controls get the key first, so Escape reaches the dialog only if none of
    // them used it.
    if (OV::VUX::Form::onEvent(event, record, extra)) return true;
    if (event != OV::UIA::WindowEvent::kKeyDown || record == nullptr) return false;
    if ((static_cast<const OV::UIA::KeyRecord*>(record)->key & OV::UIA::kKeyPartMask) != OV::UIA::kKeyEsc) return false;
    dialog_.close();
    return true;
}

OptDialog::OptDialog(OV::VUX::ResourceManager* resources, BEngineOperations* context)
    : Dialog(nullptr, nullptr, true)
    , form_(*this, context)
{
    // The pages' set has to be merged before the form is loaded, because loading it already shows
    // a page. Each early return leaves formLoaded_ false, which callers can see through IsReady.
    if (resources == nullptr || !resources->mergeSets(kPageSet, kPageSet)) return;
    setResourceManager(resources);
    form_.setResourceManager(resources);
    OV::VUX::FormManager* manager = formManager();
    if (manager == nullptr) return;
    formLoaded_ = manager->appendFormFromResource(&form_, OptDialogForm::kFormId, true);
    if (OV::VUX::Control* close = formLoaded_ ? form_.findControl(kCloseId) : nullptr) close->addListener(this);
}

OptDialog::~OptDialog()
{
    // form_ is a member and is destroyed right after this body, before the Dialog base, so the
    // form manager has to let go of it here. A form that never loaded was not added and is not
    // removed.
    if (OV::VUX::FormManager* manager = formManager(); formLoaded_ && manager != nullptr) manager->removeForm(&form_);
    setResourceManager(nullptr);
}

int32_t OptDialog::RunModal(const OV::UIA::WindowProperties& properties)
{
    const ModalDialogCounter counted;
    // The page was made while the dialog was being constructed, so it is activated once more just
    // before it is seen.
    if (OptSubForm* page = form_.GetPage()) page->onActivate();
    RunDialogModal(*this, properties);
    return GetResultFlags();
}

int32_t OptDialog::GetResultFlags() const
{
    const OptSubForm* page = form_.GetPage();
    // Flags are joined by OR, so a page shown twice adds nothing new: 1 kept and 3 from the shown
    // page give 3.
    return resultFlags_ | (page != nullptr ? page->GetResultFlags() : 0);
}

bool OptDialog::onControlEvent(int32_t controlId, int32_t code, void*)
{
    if (code == OV::VUX::ControlNotice::kGestureBegan || code == OV::VUX::ControlNotice::kGestureEnded) return false;
    if (controlId != kCloseId) return true;
    endDialog();
    return true;
}

void CloseOptionsDialog(int32_t result, void* dialog)
{
    // The cast from void* is right only for a pointer that was passed as OptDialog*, as ShowPage
    // does with &dialog_; a pointer to one of its bases could have another address.
    auto* options = static_cast<OptDialog*>(dialog);
    if (options == nullptr) return;
    // The shown page's flags are stored along with the result before the dialog ends.
    options->SetResultFlags(options->GetResultFlags() | result);
    options->endDialog();
}

void ShowRestartNotice()
{
    BMessage::ShowMessageBox("", "Please close and restart Tessaro\nfor the changes to become effective.",
                             OV::GP::kIconInformation, OV::GP::kButtonsOK, OV::GP::kButtonOK);
}

namespace {

// One plain function per page type, as registerFormType takes a function pointer.
template <class T> OV::VUX::Form* optMakeForm()
{
    return new T();
}

OV::VUX::Control* optMakeHolder()
{
    return new OptSubFormControl();
}

} // namespace

void RegisterOptionsDialogTypes()
{
    OV::VUX::registerControlType(OptSubFormControl::kTypeName, &optMakeHolder);
    // The page whose settings this program does not offer yet shows its form as it is.
    OV::VUX::registerFormType(OptSearchDBForm::kTypeName, &optMakeForm<OptSearchDBForm>);
    // Each kTypeName has to equal the formType of its entry in kPages, as ShowPage selects the
    // page by that string.
    OV::VUX::registerFormType(OptLibrariesForm::kTypeName, &optMakeForm<OptLibrariesForm>);
    OV::VUX::registerFormType(OptAppearanceForm::kTypeName, &optMakeForm<OptAppearanceForm>);
    OV::VUX::registerFormType(OptEngineForm::kTypeName, &optMakeForm<OptEngineForm>);
    OV::VUX::registerFormType(OptDFDForm::kTypeName, &optMakeForm<OptDFDForm>);
    OV::VUX::registerFormType(OptHandlingForm::kTypeName, &optMakeForm<OptHandlingForm>);
    OV::VUX::registerFormType(OptLoadSaveForm::kTypeName, &optMakeForm<OptLoadSaveForm>);
    OV::VUX::registerFormType(OptUsageDataForm::kTypeName, &optMakeForm<OptUsageDataForm>);
    OV::VUX::registerFormType(OptAudioForm::kTypeName, &optMakeForm<OptAudioForm>);
    OV::VUX::registerFormType(OptMIDIForm::kTypeName, &optMakeForm<OptMIDIForm>);
    // The Audio and MIDI pages embed the host's own controls, which are registered here as well.
    OV::AB::registerEmbeddedPageControls();
}
