#include "tessaroui/frontend/MultiControlsNonEditForm.h"

#include "engine/core/BEngineOperations.h"
#include "tessaroui/frontend/Multi.h"
#include "vux/core/src/controls/TextEditControl.h"

void MultiControlsNonEditForm::initialize()
{
    Form::initialize();
    nameEdit_ = dynamic_cast<OV::VUX::TextEditControl*>(findControlOfType(kNameEditId, OV::VUX::TextEditControl::kTypeName));
    if (nameEdit_ != nullptr) nameEdit_->addListener(this);
}

void MultiControlsNonEditForm::Refresh()
{
    const BEngineOperations* engine = owner_ != nullptr ? owner_->GetEngine() : nullptr;
    if (engine == nullptr || nameEdit_ == nullptr) return;
    const std::string name = engine->GetMultiName();
    if (nameEdit_->getText() != name) nameEdit_->setText(name);
}

bool MultiControlsNonEditForm::onControlEvent(int32_t controlId, int32_t code, void*)
{
    BEngineOperations* engine = owner_ != nullptr ? owner_->GetEngine() : nullptr;
    if (controlId != kNameEditId || engine == nullptr || nameEdit_ == nullptr) return false;
    if (code == OV::VUX::ControlNotice::kValueChanged) {
        engine->SetMultiName(nameEdit_->getText());
        return true;
    }
    // An edit starts and ends on the rack's name.
    if (code == OV::VUX::ControlNotice::kGestureBegan || code == OV::VUX::ControlNotice::kGestureEnded) {
        Refresh();
        return true;
    }
    return false;
}
