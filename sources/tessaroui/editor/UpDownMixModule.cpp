#include "tessaroui/editor/UpDownMixModule.h"

#include "tessaroui/editor/UpDownMixSubForm.h"
#include "vux/core/src/ControlFactory.h"

void UpDownMixModule::initialize()
{
    if (isInitialised()) return;
    InstEditModule::initialize();
    if (auto* host = dynamic_cast<UpDownMixSubFormControl*>(findControl(kMatrixControlId));
        host != nullptr && host->GetMatrix() != nullptr) {
        host->RestorePlacedRect();
        matrix_ = host->GetMatrix();
        matrix_->SetOwner(this);
    }
    ApplyDefaultLocationStyle();
    Subscribe(kNotificationPass);
    RefreshFromEngine();
}

void UpDownMixModule::RefreshFromEngine()
{
    if (!CanRefreshNow() || matrix_ == nullptr) return;
    matrix_->Refresh();
}

namespace {

OV::VUX::Form* makeUpDownMixPanel()
{
    return new UpDownMixModule();
}

OV::VUX::Form* makeUpDownMixMatrix()
{
    return new UpDownMixSubForm();
}

OV::VUX::Control* makeUpDownMixMatrixHost()
{
    return new UpDownMixSubFormControl();
}

} // namespace

void RegisterUpDownMixPanelTypes()
{
    OV::VUX::registerFormType(UpDownMixModule::kTypeName, &makeUpDownMixPanel);
    OV::VUX::registerFormType(UpDownMixSubForm::kTypeName, &makeUpDownMixMatrix);
    OV::VUX::registerControlType(UpDownMixSubFormControl::kTypeName, &makeUpDownMixMatrixHost);
}
