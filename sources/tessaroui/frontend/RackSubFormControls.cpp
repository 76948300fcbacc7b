/*
 * Builds hosted forms on demand and passes a host's enabled state on to its list or editor.
 */
#include "tessaroui/frontend/RackSubFormControls.h"

#include "tessaroui/editor/InstEdit.h"
#include "tessaroui/editor/ScriptModule.h"
#include "tessaroui/frontend/InstList.h"

OV::VUX::Form* MultiScriptSubFormControl::createForm()
{
    // The member keeps the concrete type, which the returned Form pointer no longer shows.
    module_ = new ScriptModule();
    return module_;
}

void InstListSubFormControl::setEnabled(bool enabled)
{
    OV::VUX::SubFormControl::setEnabled(enabled);
    if (auto* list = dynamic_cast<InstList*>(getSubForm())) list->SetListEnabled(enabled);
}

OV::VUX::Form* InstEditSubFormControl::createForm()
{
    OV::VUX::Form* form = OV::VUX::SubFormControl::createForm();
    // The 200 by 200 minimum can be set only once the form exists.
    if (form != nullptr) form->setMinimumSize(true, {kMinimumSide, kMinimumSide});
    return form;
}

void InstEditSubFormControl::setEnabled(bool enabled)
{
    OV::VUX::SubFormControl::setEnabled(enabled);
    if (auto* edit = dynamic_cast<InstEdit*>(getSubForm())) edit->SetViewEnabled(enabled);
}
