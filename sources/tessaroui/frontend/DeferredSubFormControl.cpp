/*
 * Puts off making a panel: attach takes the plain control's path until buildWanted_ is set, and
 * Build sets it and attaches again, this time as a sub-form.
 */
#include "tessaroui/frontend/DeferredSubFormControl.h"

#include "tessaroui/panels/Module.h"
#include "tessaroui/panels/ModuleHost.h"
#include "vux/core/src/ControlFactory.h"

void DeferredSubFormControl::attach(OV::VUX::ControlParent* parent)
{
    if (buildWanted_)
        OV::VUX::SubFormControl::attach(parent);
    else
        OV::VUX::Control::attach(parent);
}

bool DeferredSubFormControl::Build()
{
    if (buildWanted_) return false;
    buildWanted_ = true;
    // Without a parent the flag alone is set; a later attach then makes the panel, although this
    // call returns false.
    if (parent_ == nullptr) return false;
    // The panel and the panels it makes adopt the host of the panel it sits on.
    const auto* owner = dynamic_cast<const Module*>(parentForm());
    ModuleHost* host = owner != nullptr ? owner->GetHost() : nullptr;
    if (host != nullptr) host->BeginModuleCreation();
    OV::VUX::SubFormControl::attach(parent_);
    if (host != nullptr) host->EndModuleCreation();
    return getSubForm() != nullptr;
}

bool DeferredSubFormControl::CanBuild() const
{
    return OV::VUX::isFormTypeRegistered(getFormTypeName());
}
