#include "tessaroui/dialogs/OptLoadSaveForm.h"

#include "formats/files/BAppSettings.h"
#include "formats/files/BPath.h"
#include "formats/files/UserFolders.h"
#include "tessaroui/dialogs/CustomFileDialog.h"
#include "tessaroui/dialogs/OptPageControls.h"
#include "vux/core/src/controls/LabelControl.h"

namespace {

BPath optStoredBasePath()
{
    BPath path;
    const std::string& text = BAppSettings::Get().defaultSampleBasePath;
    // An empty text and "@" both mean that no path is stored; the result then stays empty for the
    // callers to replace.
    if (!text.empty() && text != "@") path.SetFromPersistentText(text.c_str());
    return path;
}

} // namespace

void OptLoadSaveForm::initialize()
{
    if (isInitialised()) return;
    OptSubForm::initialize();
    if (auto* label = dynamic_cast<OV::VUX::LabelControl*>(findControl(kReplaceMultiLabelId)))
        label->setText(kReplaceMultiText);
    const BAppSettings& settings = BAppSettings::Get();
    OptListenToSwitch(*this, kReplaceMultiDialogId, settings.showReplaceMultiDialog);
    OptListenToSwitch(*this, kBackgroundLoadingId, settings.loadSamplesInBackground);
    OptListenToSwitch(*this, kUnwindAutomationId, settings.unwindAutomationIDs);
    OptListenToSwitch(*this, kConvertToWavId, settings.reWriteWAV);
    OptListenToSwitch(*this, kRelativePathsId, settings.saveChunkPathsRelative);
    if (auto* choose = findControl(kChooseBasePathId)) choose->addListener(this);
    UpdateContentBasePath();
}

BPath OptLoadSaveForm::ContentBasePath()
{
    const BPath stored = optStoredBasePath();
    // A stored path is shown even if its folder no longer exists, so the user sees what is set.
    return stored.IsEmpty() ? GetDocumentsFolder() : stored;
}

void OptLoadSaveForm::UpdateContentBasePath()
{
    OptShowPath(*this, kBasePathId, ContentBasePath());
}

void OptLoadSaveForm::chooseContentBasePath()
{
    const BPath stored = optStoredBasePath();
    // The dialog needs a folder that is really there, so unlike the display a stored path that has
    // vanished gives way to the documents folder.
    const BPath start = !stored.IsEmpty() && stored.Exists() ? stored : GetDocumentsFolder();
    const BPath chosen = OptChoosePath(*this, CustomFileDialog::kKindLocateFolder, kChooseTitle, start);
    // Cancelling gives an empty path and leaves the stored one alone.
    if (!chosen.IsEmpty()) BAppSettings::Get().defaultSampleBasePath = chosen.GetPersistentText().c_str();
}

bool OptLoadSaveForm::onControlEvent(int32_t controlId, int32_t code, void*)
{
    if (code != OV::VUX::ControlNotice::kValueChanged) return false;
    BAppSettings& settings = BAppSettings::Get();
    // Read once for all the switch cases. For a control that is no switch this is simply false,
    // and the case of the choose button does not use it.
    const bool on = OptSwitchIsOn(*this, controlId);
    switch (controlId) {
    case kReplaceMultiDialogId: settings.showReplaceMultiDialog = on; break;
    case kBackgroundLoadingId: settings.loadSamplesInBackground = on; break;
    case kUnwindAutomationId: settings.unwindAutomationIDs = on; break;
    case kConvertToWavId: settings.reWriteWAV = on; break;
    case kRelativePathsId: settings.saveChunkPathsRelative = on; break;
    case kChooseBasePathId:
        chooseContentBasePath();
        UpdateContentBasePath();
        break;
    default: break;
    }
    return true;
}
