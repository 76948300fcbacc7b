/*
 * Hosts the header of one rack slot as a control with a form inside. CreateForSlot turns the
 * slot's kind and minimised flag into a form id and type name, and createForm builds that form and
 * connects the header in it. The program index can be set before a header exists: programIndex_
 * keeps it and SetModule passes it on. The view and size calls reach just the full instrument
 * header, the banner also the minimised one.
 */
#include "tessaroui/frontend/InstHeaderBaseSFC.h"

#include "engine/face/BEngineOperations.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BProgramContainer.h"
#include "tessaroui/frontend/InstContainer.h"
#include "tessaroui/frontend/InstContainerSmall.h"
#include "tessaroui/frontend/InstHeaderForm.h"
#include "tessaroui/frontend/InstHeaderSmall.h"
#include "vux/core/src/ControlFactory.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/detail/PanelItem.h"

// Any other kind gives the empty choice, which CreateForSlot recognises by form id 0 and answers
// with null.
InstHeaderBaseSFC::FormChoice InstHeaderBaseSFC::ChooseForm(int32_t slotKind, bool minimised)
{
    if (slotKind == BProgramContainer::kKindInstrument) {
        if (minimised) return {InstHeaderSmall::kFormId, InstHeaderSmall::kTypeName};
        return {InstHeaderForm::kFormId, InstHeaderForm::kTypeName};
    }
    if (slotKind == BProgramContainer::kKindBank) {
        if (minimised) return {InstContainerSmall::kFormId, InstContainerSmall::kTypeName};
        return {InstContainer::kFormId, InstContainer::kTypeName};
    }
    return {};
}

InstHeaderBaseSFC* InstHeaderBaseSFC::CreateForSlot(const BEngineOperations& engine, int32_t slot, int32_t controlId)
{
    const BBank* rack = engine.GetRack();
    const BProgramContainer* container = rack != nullptr ? rack->GetSlot(slot) : nullptr;
    if (container == nullptr) return nullptr;
    const FormChoice choice = ChooseForm(container->slotKind, container->smallRackUnit != 0);
    if (choice.formId == 0) return nullptr;
    auto* host = new InstHeaderBaseSFC();
    host->setId(controlId);
    host->setFormTypeName(choice.typeName);
    host->setFormId(choice.formId);
    // The header is addressed by the slot's first program, so slot 3 becomes index 384 with 128
    // programs per slot.
    host->SetProgramIndex(slot * BBank::kProgramsPerSlot);
    return host;
}

OV::VUX::Form* InstHeaderBaseSFC::createForm()
{
    // Cleared first, so that a form that cannot be made, or holds no known header, does not leave
    // a pointer to the previous one.
    module_ = nullptr;
    OV::VUX::Form* form = OV::VUX::createRegisteredForm(getFormTypeName());
    if (form == nullptr) return nullptr;
    switch (getFormId()) {
    case InstContainer::kFormId:
    case InstHeaderSmall::kFormId:
    case InstContainerSmall::kFormId: SetModule(dynamic_cast<InstHeaderBase*>(form)); break;
    case InstHeaderForm::kFormId:
        // The full header inside registers itself here as it is made.
        if (auto* wrapper = dynamic_cast<InstHeaderForm*>(form)) wrapper->SetHostControl(this);
        break;
    default: break;
    }
    return form;
}

void InstHeaderBaseSFC::SetModule(InstHeaderBase* module)
{
    module_ = module;
    if (module_ != nullptr) module_->SetProgramIndex(programIndex_);
}

void InstHeaderBaseSFC::SetProgramIndex(int32_t programIndex)
{
    programIndex_ = programIndex;
    if (module_ != nullptr) module_->SetProgramIndex(programIndex);
}

void InstHeaderBaseSFC::ShowPerformanceView(bool show, int32_t programIndex, int32_t scriptSlot)
{
    if (getFormId() != InstHeaderForm::kFormId) return;
    if (auto* frame = dynamic_cast<InstHeaderForm*>(getSubForm())) frame->ShowPerformanceView(show, programIndex, scriptSlot);
}

OV::UIA::Size InstHeaderBaseSFC::ComputeSize(bool tabs)
{
    auto* frame = getFormId() == InstHeaderForm::kFormId ? dynamic_cast<InstHeaderForm*>(getSubForm()) : nullptr;
    return frame != nullptr ? frame->ComputeSize(tabs) : OV::UIA::Size{0, 0};
}

void InstHeaderBaseSFC::SetBanner(int32_t pictureId, int32_t offset)
{
    OV::VUX::Form* form = getSubForm();
    if (form == nullptr) return;
    if (getFormId() == InstHeaderForm::kFormId) {
        if (auto* frame = dynamic_cast<InstHeaderForm*>(form)) frame->SetBanner(pictureId, offset);
        return;
    }
    if (getFormId() != InstHeaderSmall::kFormId) return;
    auto* banner = dynamic_cast<OV::VUX::LabelControl*>(form->findControl(InstHeaderSmall::kBannerLabelId));
    if (banner == nullptr) return;
    // Negative means no banner. This has to be tested before the casts below, where -1 would turn
    // into 4294967295.
    if (pictureId < 0) {
        banner->setVisible(false);
        return;
    }
    banner->setBackgroundMode(OV::VUX::DETAIL::PanelItem::kPictureFill);
    if (banner->getPictureId() != static_cast<uint32_t>(pictureId)) banner->setPictureId(static_cast<uint32_t>(pictureId));
    const OV::UIA::Size size = form->getSize();
    // The top edge moves up by the offset while the bottom stays: on a form 600 by 60, an offset
    // of 20 gives {0, -20, 600, 60}, a label 80 high whose first 20 rows lie above the form.
    banner->setRect({0, -offset, size.width, size.height});
    banner->setVisible(true);
}
