#include "tessaroui/editor/SESubFormBaseCtrl.h"

#include "tessaroui/editor/LoopEditSubForm.h"
#include "tessaroui/editor/SESubFormBase.h"

OV::VUX::Form* SESubFormBaseCtrl::createForm()
{
    OV::VUX::Form* form = OV::VUX::SubFormControl::createForm();
    // Before the form initialises: its refresh asks the owner.
    if (auto* tab = dynamic_cast<SESubFormBase*>(form)) tab->SetOwner(owner_);
    return form;
}

void SESubFormBaseCtrl::SetOwnerModule(SampleEditorModule* owner)
{
    owner_ = owner;
    if (SESubFormBase* form = GetForm()) form->SetOwner(owner);
}

void SESubFormBaseCtrl::RefreshForm()
{
    if (SESubFormBase* form = GetForm()) form->RefreshFromEngine();
}

SESubFormBase* SESubFormBaseCtrl::GetForm() const
{
    return dynamic_cast<SESubFormBase*>(getSubForm());
}

void LoopEditSubFormCtrl::SetOwnerModule(SampleEditorModule* owner)
{
    owner_ = owner;
    if (auto* form = dynamic_cast<LoopEditSubForm*>(getSubForm())) form->SetOwnerModule(owner);
}
