/*
 * Collects the settings for creating a batch of outputs and keeps the requested number within the
 * channels still free. Each handled control event updates `settings`, runs FitToChannelLimit where
 * the change affects the channel count, and ends in ShowSettings, so the fields show the corrected
 * values. The dialog around the form only reacts to OK and Cancel and copies the settings out; the
 * outputs themselves are not created here.
 */
#include "tessaroui/dialogs/CreateOutputsDialog.h"

#include "engine/face/BEngineOperations.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BOutputConfiguration.h"
#include "tessaroui/widgets/ButtonMenuControlWrapper.h"
#include "vux/core/src/controls/SwitchControl.h"
#include "vux/core/src/controls/TextEditControl.h"
#include "vux/core/src/containers/FormManager.h"
#include "vux/core/src/menus/PopupMenu.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

// Menu id for no target. Device outputs use the ids from 0 up, so it stays distinct as long as
// there are at most 128 of them.
constexpr int32_t kCreateNotConnected = 128;

// Reads a whole number from a text field and clamps it to low..high. With limits 0 and 64, "99"
// gives 64, "-3" gives 0 and "12x" gives 12. A missing field, or text that does not start with a
// number, gives the fallback.
int32_t createNumber(const OV::VUX::Form& form, int32_t id, int32_t fallback, int32_t low, int32_t high)
{
    auto* edit = dynamic_cast<OV::VUX::TextEditControl*>(form.findControl(id));
    if (edit == nullptr) return fallback;
    char* end = nullptr;
    const long value = std::strtol(edit->getText().c_str(), &end, 10);
    if (end == edit->getText().c_str()) return fallback;
    return int32_t(std::clamp<long>(value, low, high));
}

} // namespace

// Lowers the quantity until quantity times channels fits into what is free. With 10 channels free
// and 2 per output, 6 becomes 5. It never raises the quantity, so going back to fewer channels
// does not restore an earlier number. Without a rack the settings stay as they are.
void FitToChannelLimit(BEngine& engine, CreateOutputsSettings& settings)
{
    const BBank* rack = FaceOf(engine).GetRack();
    if (rack == nullptr) return;
    const BOutputConfiguration& outputs = rack->GetOutputConfiguration();
    int32_t used = 0;
    for (int32_t o = 0; o < outputs.GetUsedOutputCount(); ++o) {
        const BOutputConfiguration::OutputPartition& output = outputs.partitions[o];
        // Outputs about to be deleted do not count as used. Aux outputs count either way.
        if (!output.IsAux() && settings.deleteExisting) continue;
        used += output.numChannels;
    }
    // The test for a quantity above 0 ends the loop even when not a single output fits.
    while (settings.quantity > 0 && BOutputConfiguration::kOutputCount - used < settings.quantity * settings.channels)
        --settings.quantity;
}

void CreateOutputsDialogForm::initialize()
{
    OV::VUX::Form::initialize();
    for (const int32_t id : {kAscendingId, kDeleteExistingId, kMakeDefaultId, kQuantityId, kChannelsId, kTargetMenuId})
        if (OV::VUX::Control* control = findControl(id)) control->addListener(this);
    if (auto* menu = dynamic_cast<ButtonMenuControlWrapper*>(findControl(kTargetMenuId))) {
        OV::VUX::PopupMenu& popup = menu->GetPopupMenu();
        popup.clear();
        popup.addItem("-- not connected --", kCreateNotConnected);
        popup.addSeparator();
        // Labels count from 1 and ids from 0, so "Output 1" has id 0.
        for (int32_t d = 0; d < deviceOutputs_; ++d) popup.addItem("Output " + std::to_string(d + 1), d);
        popup.setSelectedIndex(0);
        menu->SyncFromMenu();
        menu->setEnabled(true);
    }
    // Fitting comes first, so the opening values already respect the limit when they are shown.
    FitToChannelLimit(engine_, settings);
    ShowSettings();
}

void CreateOutputsDialogForm::ShowSettings()
{
    const auto setSwitch = [this](int32_t id, bool on) {
        if (auto* control = dynamic_cast<OV::VUX::SwitchControl*>(findControl(id))) control->setState(on ? 1 : 0);
    };
    setSwitch(kAscendingId, settings.ascending);
    setSwitch(kDeleteExistingId, settings.deleteExisting);
    setSwitch(kMakeDefaultId, settings.makeDefault);
    const auto setNumber = [this](int32_t id, int32_t value) {
        // The text is written only when it differs, so a field that is already right is left
        // alone. A typed "007" is replaced by "7".
        if (auto* edit = dynamic_cast<OV::VUX::TextEditControl*>(findControl(id)))
            if (edit->getText() != std::to_string(value)) edit->setText(std::to_string(value));
    };
    setNumber(kQuantityId, settings.quantity);
    setNumber(kChannelsId, settings.channels);
}

// Returns false, without redrawing, for gesture notices and for controls not listed, such as OK
// and Cancel. Other notice codes are handled like a value change.
bool CreateOutputsDialogForm::onControlEvent(int32_t controlId, int32_t code, void*)
{
    if (code == OV::VUX::ControlNotice::kGestureBegan || code == OV::VUX::ControlNotice::kGestureEnded) return false;
    const auto switchOn = [this](int32_t id) {
        auto* control = dynamic_cast<OV::VUX::SwitchControl*>(findControl(id));
        return control != nullptr && control->getState() > 0;
    };
    switch (controlId) {
    case kMakeDefaultId: settings.makeDefault = switchOn(controlId); break;
    case kAscendingId: settings.ascending = switchOn(controlId); break;
    case kTargetMenuId:
        if (auto* menu = dynamic_cast<ButtonMenuControlWrapper*>(findControl(kTargetMenuId))) {
            OV::VUX::PopupMenu& popup = menu->GetPopupMenu();
            // The item's id is stored, not its row, because "-- not connected --" and the
            // separator come before the outputs. With no item selected the earlier target stays.
            if (const OV::VUX::PopupMenu::Item* item = popup.getItem(popup.selectedIndex()))
                settings.firstTarget = int32_t(item->id);
        }
        break;
    case kDeleteExistingId:
        settings.deleteExisting = switchOn(controlId);
        // Turning the switch off makes the existing outputs count again, which can leave less room
        // than the quantity needs.
        FitToChannelLimit(engine_, settings);
        break;
    case kChannelsId:
        // The current value is the fallback, so clearing the field brings the old number back. 0
        // is accepted and needs no channels at all.
        settings.channels = createNumber(*this, kChannelsId, settings.channels, 0, 16);
        FitToChannelLimit(engine_, settings);
        break;
    case kQuantityId:
        settings.quantity = createNumber(*this, kQuantityId, settings.quantity, 0, 64);
        FitToChannelLimit(engine_, settings);
        break;
    default: return false;
    }
    ShowSettings();
    return true;
}

CreateOutputsDialog::CreateOutputsDialog(OV::VUX::ResourceManager* resources, BEngine& engine, int32_t deviceOutputs)
    : Dialog(nullptr, nullptr, true)
    , form_(engine, deviceOutputs)
{
    setResourceManager(resources);
    form_.setResourceManager(resources);
    OV::VUX::FormManager* manager = formManager();
    if (manager == nullptr) return;
    formLoaded_ = manager->appendFormFromResource(&form_, CreateOutputsDialogForm::kFormId, true);
    // The buttons are looked up only when the form was loaded; otherwise the loop does nothing.
    for (const int32_t id : {kOkId, kCancelId})
        if (OV::VUX::Control* button = formLoaded_ ? form_.findControl(id) : nullptr) button->addListener(this);
}

CreateOutputsDialog::~CreateOutputsDialog()
{
    // The manager was given a pointer to form_, which is destroyed before the Dialog base, so it
    // is removed while still alive.
    if (OV::VUX::FormManager* manager = formManager(); formLoaded_ && manager != nullptr) manager->removeForm(&form_);
    setResourceManager(nullptr);
}

bool CreateOutputsDialog::onControlEvent(int32_t controlId, int32_t code, void*)
{
    if (code != OV::VUX::ControlNotice::kValueChanged || (controlId != kOkId && controlId != kCancelId)) return false;
    result_ = controlId == kOkId ? kCreate : kDoNothing;
    // The settings are copied on Cancel too, so result_ decides whether they are to be used. Both
    // are set before endDialog.
    chosen_ = form_.settings;
    endDialog();
    return true;
}
