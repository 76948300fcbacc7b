/*
 * Shows and edits four options of one surround panner effect, found by its place in a program. The
 * form looks the effect up through the engine when it fills its controls and again at each edit,
 * so it keeps no pointer to an effect that may have gone; reads come from the effect, writes go
 * through SetEngineParameter. kOptions ties each edit to its parameter, range and scale and serves
 * both directions. The dialog handles the two buttons, and ShowSurroundOptions runs it modally
 * while openSurroundDialog points to it.
 */
#include "tessaroui/dialogs/SurroundDialog.h"

#include "engine/face/BEngineOperations.h"
#include "engine/parameters/ParameterAddress.h"
#include "engine/parblocks/BParFX.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BInsertBus.h"
#include "engine/patch/BProgram.h"
#include "tessaroui/dialogs/ModalDialogs.h"
#include "tessaroui/widgets/BasicValueEdit.h"
#include "tessaroui/widgets/BasicValueEditSubForm.h"
#include "uia/WindowProperties.h"
#include "vux/core/src/containers/FormManager.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/controls/ValueEditControl.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace {

// Set only while ShowSurroundOptions runs and put back to its former value afterwards; it does not
// own the dialog and has no lock, so it belongs to the UI thread.
SurroundDialog* openSurroundDialog = nullptr;

constexpr int32_t kSurroundPannerType = 6;
constexpr int32_t kInsertChainKind = 1;
// A bus is addressed by this plus its index, so bus 2 is kind 5; a group's slot is kind 0.
constexpr int32_t kFirstBusKind = 3;

// The four options: edit, parameter, range, and the factor from the shown
// value to the engine's (the amounts are stored as fractions).
struct Option {
    int32_t editId;
    int32_t parameter;
    // The maximum comes before the minimum in the rows below, so a new row must keep that order.
    int32_t maximum;
    int32_t minimum;
    float scale;
};
// The delay scale is parameter 601 and the air amount 602, as the panner reads them.
constexpr Option kOptions[] = {
    {SurroundDialogForm::kLfeCutoffId, 600, 2500, 20, 1.0f},
    {SurroundDialogForm::kAirAbsorptionId, 602, 100, 0, 0.01f},
    {SurroundDialogForm::kDopplerId, 603, 100, 0, 0.01f},
    {SurroundDialogForm::kDelayPanningId, 601, 100, 0, 0.01f},
};

void setLabel(OV::VUX::Form& form, int32_t id, const std::string& text)
{
    if (auto* label = dynamic_cast<OV::VUX::LabelControl*>(form.findControl(id))) label->setText(text);
}

std::string countText(int32_t count)
{
    // Sixteen bytes hold the longest 32-bit value, "-2147483648", with its terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%d", count);
    return text;
}

} // namespace

const BParFX* SurroundDialogForm::effect() const
{
    BProgram* program = engine_ != nullptr && place_.program >= 0 ? engine_->GetProgram(place_.program) : nullptr;
    // The slot is checked once here, before it indexes the effects of a group, the main bus or a
    // bus.
    if (program == nullptr || place_.slot < 0 || place_.slot >= BGroup::kInsertEffectSlots) return nullptr;
    const BParFX* slot = nullptr;
    if (place_.group >= 0) {
        const BGroup* group = program->GetGroup(place_.group);
        slot = group != nullptr ? group->insertEffects[place_.slot] : nullptr;
    } else if (place_.bus < 0) {
        slot = program->GetMainBus().effects[place_.slot];
    } else if (place_.bus < BProgram::kBusCount) {
        slot = program->buses[place_.bus].effects[place_.slot];
    }
    // A bus index past the last one has left slot null; an effect of another type counts as none
    // too.
    return slot != nullptr && slot->effectType == kSurroundPannerType ? slot : nullptr;
}

void SurroundDialogForm::initialize()
{
    if (isInitialised()) return;
    OV::VUX::Form::initialize();
    const BParFX* panner = effect();
    const bool groupLevel = place_.group >= 0;
    setLabel(*this, kInputCaptionId, groupLevel ? "Input Channels (from Samples)" : "Input Channels (from Group)");
    setLabel(*this, kOutputCaptionId,
             groupLevel ? "Output Channels (to Group Output)" : "Output Channels (to Instrument Output)");
    int32_t inputs = 0;
    if (panner != nullptr) {
        const BProgram* program = engine_->GetProgram(place_.program);
        const BGroup* group = groupLevel ? program->GetGroup(place_.group) : nullptr;
        // At instrument level the panner's sources are the channels coming in.
        inputs = group != nullptr ? group->sampleChannelCount : panner->surroundPanner.pointCount;
    }
    setLabel(*this, kInputCountId, countText(inputs));
    setLabel(*this, kOutputCountId, panner != nullptr ? countText(panner->surroundPanner.speakerCount) : "???");
    for (const Option& option : kOptions) {
        auto* edit = dynamic_cast<BasicValueEdit*>(findControl(option.editId));
        if (edit == nullptr) continue;
        edit->addListener(this);
        edit->SetRange(nullptr, option.minimum, option.maximum, 1);
        edit->finalOnly = 1;
        edit->setEnabled(panner != nullptr);
        // Without a panner the edit still gets its listener and range, but it is disabled and gets
        // no value.
        if (panner == nullptr || edit->subForm == nullptr || edit->subForm->valueEdit == nullptr) continue;
        const BParFXSurroundPanner& p = panner->surroundPanner;
        const float stored = option.parameter == 600   ? p.option600
                             : option.parameter == 601 ? p.option601
                             : option.parameter == 602 ? p.option602
                                                       : p.option603;
        // The cast cuts off the fraction, so adding a half rounds to the nearest whole number: a
        // stored 0.45 gives 0.45 / 0.01 + 0.5, about 45.5, and shows 45.
        edit->subForm->valueEdit->setValue(
            OV::VUX::AlphaNumericalValue::fromInt(static_cast<int32_t>(stored / option.scale + 0.5f)), false, 0,
            nullptr, false);
    }
}

bool SurroundDialogForm::onControlEvent(int32_t controlId, int32_t code, void*)
{
    if (code != OV::VUX::ControlNotice::kValueChanged) return false;
    for (const Option& option : kOptions) {
        if (option.editId != controlId) continue;
        auto* edit = dynamic_cast<BasicValueEdit*>(findControl(controlId));
        // The event is used up even when the panner has gone meanwhile; nothing is written then.
        if (edit == nullptr || effect() == nullptr) return true;
        const double shown = std::clamp(edit->GetValue(), double(option.minimum), double(option.maximum));
        // The reverse of the conversion in initialize: 45 is stored as 0.45, while a cut-off of
        // 120 stays 120.
        const BParameterCell value = BParameterCell::Float(static_cast<float>(shown) * option.scale);
        const int32_t kind = place_.group >= 0 ? 0 : place_.bus < 0 ? kInsertChainKind : kFirstBusKind + place_.bus;
        engine_->SetEngineParameter(place_.program, option.parameter, kValueNormalized, &value, place_.slot,
                                    place_.group, kind, false, false, true, false);
        engine_->OpenUndoStep(place_.program);
        return true;
    }
    return false;
}

SurroundDialog::SurroundDialog(OV::VUX::ResourceManager* resources, BEngineOperations* engine,
                               const SurroundEffectPlace& place, bool showRouting)
    : Dialog(nullptr, nullptr, true)
    , form_(engine, place)
{
    setResourceManager(resources);
    form_.setResourceManager(resources);
    OV::VUX::FormManager* manager = formManager();
    if (manager == nullptr) return;
    formLoaded_ = manager->appendFormFromResource(&form_, SurroundDialogForm::kFormId, true);
    if (!formLoaded_) return;
    for (const int32_t id : {SurroundDialogForm::kCloseId, SurroundDialogForm::kShowRoutingId})
        if (OV::VUX::Control* control = form_.findControl(id)) control->addListener(this);
    if (OV::VUX::Control* routing = form_.findControl(SurroundDialogForm::kShowRoutingId)) {
        routing->setVisible(showRouting);
        routing->setEnabled(showRouting);
    }
}

SurroundDialog::~SurroundDialog()
{
    if (OV::VUX::FormManager* manager = formManager(); formLoaded_ && manager != nullptr) manager->removeForm(&form_);
    setResourceManager(nullptr);
}

bool SurroundDialog::onControlEvent(int32_t controlId, int32_t code, void*)
{
    if (code != OV::VUX::ControlNotice::kValueChanged) return false;
    if (controlId != SurroundDialogForm::kCloseId && controlId != SurroundDialogForm::kShowRoutingId) return false;
    // Set before the dialog ends, because ShowSurroundOptions returns it once the modal run is
    // over.
    result_ = controlId == SurroundDialogForm::kCloseId ? kClosed : kShowRouting;
    endDialog();
    return true;
}

int32_t ShowSurroundOptions(OV::VUX::ResourceManager* resources, BEngineOperations* engine,
                            const SurroundEffectPlace& place, bool showRouting)
{
    SurroundDialog dialog(resources, engine, place, showRouting);
    if (!dialog.IsReady()) return -1;
    OV::UIA::WindowProperties properties;
    properties.setTitle(SurroundDialog::kTitle);
    // Restores the previous pointer on both ways out. It is declared after the dialog and so
    // destroyed before it, which keeps OpenSurroundDialog from returning a dialog already
    // destroyed.
    struct Shown {
        SurroundDialog* outer;
        ~Shown() { openSurroundDialog = outer; }
    } shown{std::exchange(openSurroundDialog, &dialog)};
    if (RunDialogModalCounted(dialog, properties) < 0) return -1;
    return dialog.GetResult();
}

SurroundDialog* OpenSurroundDialog()
{
    // With one run inside another this is the inner dialog; the outer one comes back when the
    // inner run ends.
    return openSurroundDialog;
}
