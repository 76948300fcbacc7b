/*
 * Ties the routing matrix hosted in this panel's form to the engine. Setup finds the matrix,
 * becomes its owner and subscribes to the channel levels; each tick then reads the levels and
 * passes them to the matrix, and the destructor releases the subscription on the engine it was
 * made with. The three makers at the end are registered under the type names of the panel, the
 * matrix and its host.
 */
#include "tessaroui/editor/UpDownMixModule.h"

#include "engine/editing/GroupRoutingEdits.h"
#include "engine/face/BEngineOperations.h"
#include "tessaroui/editor/UpDownMixSubForm.h"
#include "vux/core/src/ControlFactory.h"
#include "vux/core/src/controls/ControlEvents.h"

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
    if (BEngineOperations* engine = GetEngine(); engine != nullptr && matrix_ != nullptr) {
        // Set only when the matrix was found as well, so a non-null levelsFrom_ also vouches for
        // matrix_ in the tick handler, which does not test it again.
        levelsFrom_ = engine->GetOwnerEngine();
        SubscribeGroupChannelLevels(*levelsFrom_);
    }
    RefreshFromEngine();
}

UpDownMixModule::~UpDownMixModule()
{
    // The render measures the shown group only while a panel shows its levels.
    if (levelsFrom_ != nullptr) ReleaseGroupChannelLevels(*levelsFrom_);
}

bool UpDownMixModule::onEvent(int32_t event, void* record, intptr_t extra)
{
    if (event == OV::VUX::ToolkitEvent::kTick && levelsFrom_ != nullptr) {
        float inputs[UpDownMixSubForm::kMaxChannels], outputs[UpDownMixSubForm::kMaxChannels];
        // Another group than the engine's shown one reads as silence: its meters fall.
        ReadGroupChannelLevels(*levelsFrom_, GetProgramIndex(), GetGroupIndex(), inputs, outputs);
        matrix_->ShowLevels(inputs, outputs);
    }
    // The tick goes on to the base class after the meters are fed, like the other events.
    return InstEditModule::onEvent(event, record, extra);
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
