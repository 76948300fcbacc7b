/*
 * Holds the slot, location kind and bus setting and copies them into the panel, both when the form
 * is made and on each later change, so a value set too early is not lost.
 */
#include "tessaroui/editor/InstEditSubFormCtrl.h"

#include "tessaroui/editor/InstEditModule.h"

OV::VUX::Form* InstEditSubFormCtrl::createForm()
{
    OV::VUX::Form* form = OV::VUX::SubFormControl::createForm();
    panel_ = dynamic_cast<InstEditModule*>(form);
    // A form that is no panel leaves panel_ null but is still returned.
    if (panel_ != nullptr) {
        panel_->SetSlotIndex(slotIndex_);
        panel_->SetLocationKind(locationKind_);
        panel_->SetFollowsSelectedBus(followsSelectedBus_);
        panel_->SetHostControl(this);
    }
    return form;
}

void InstEditSubFormCtrl::SetSlotIndex(int32_t slot)
{
    slotIndex_ = slot;
    if (panel_ != nullptr) panel_->SetSlotIndex(slot);
}

void InstEditSubFormCtrl::SetLocationKind(int32_t kind)
{
    locationKind_ = kind;
    if (panel_ != nullptr) panel_->SetLocationKind(kind);
}

void InstEditSubFormCtrl::SetFollowsSelectedBus(bool follows)
{
    followsSelectedBus_ = follows;
    if (panel_ != nullptr) panel_->SetFollowsSelectedBus(follows);
}
