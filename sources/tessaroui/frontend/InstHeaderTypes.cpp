/*
 * Tells the UI toolkit how to create the rack's header forms and controls from a type name. Each
 * registration pairs a class's kTypeName with a factory instantiated from one of two templates.
 * The registration has to come before a control asks for one of these forms by name, as the
 * instrument list does for its headers and aux strips.
 */
#include "tessaroui/frontend/InstHeaderTypes.h"

#include "tessaroui/frontend/InstAuxLevelsModule.h"
#include "tessaroui/frontend/InstContainer.h"
#include "tessaroui/frontend/InstContainerSmall.h"
#include "tessaroui/frontend/InstHeaderBaseSFC.h"
#include "tessaroui/frontend/InstHeaderBig.h"
#include "tessaroui/frontend/InstHeaderBigSFC.h"
#include "tessaroui/frontend/InstHeaderForm.h"
#include "tessaroui/frontend/InstHeaderSmall.h"
#include "tessaroui/frontend/InstSnapshotForm.h"
#include "tessaroui/frontend/InstTableSubForm.h"
#include "tessaroui/editor/PerfViewModule.h"
#include "tessaroui/frontend/PerfViewSubFormCtrl.h"
#include "vux/core/src/ControlFactory.h"

namespace {

// T needs a default constructor and must derive from Form. No pointer is kept here, so the new
// object belongs to the caller.
template <class T> OV::VUX::Form* instHeaderMakeForm()
{
    return new T();
}

template <class T> OV::VUX::Control* instHeaderMakeControl()
{
    return new T();
}

} // namespace

void RegisterInstHeaderTypes()
{
    OV::VUX::registerFormType(InstHeaderBig::kTypeName, &instHeaderMakeForm<InstHeaderBig>);
    OV::VUX::registerFormType(InstHeaderSmall::kTypeName, &instHeaderMakeForm<InstHeaderSmall>);
    OV::VUX::registerFormType(InstContainer::kTypeName, &instHeaderMakeForm<InstContainer>);
    OV::VUX::registerFormType(InstContainerSmall::kTypeName, &instHeaderMakeForm<InstContainerSmall>);
    OV::VUX::registerFormType(InstHeaderForm::kTypeName, &instHeaderMakeForm<InstHeaderForm>);
    OV::VUX::registerFormType(InstAuxLevelsModule::kTypeName, &instHeaderMakeForm<InstAuxLevelsModule>);
    OV::VUX::registerFormType(InstSnapshotForm::kTypeName, &instHeaderMakeForm<InstSnapshotForm>);
    OV::VUX::registerFormType(InstTableSubForm::kTypeName, &instHeaderMakeForm<InstTableSubForm>);
    // Controls are registered apart from forms because the two work in pairs: the control stands
    // in a parent form and shows another form inside itself. InstAuxLevelsSubFormControl, for one,
    // is given InstAuxLevelsModule's type name as its content.
    OV::VUX::registerControlType(InstTableSubFormControl::kTypeName, &instHeaderMakeControl<InstTableSubFormControl>);
    OV::VUX::registerControlType(InstSnapshotSubForm::kTypeName, &instHeaderMakeControl<InstSnapshotSubForm>);
    OV::VUX::registerControlType(InstHeaderBaseSFC::kTypeName, &instHeaderMakeControl<InstHeaderBaseSFC>);
    OV::VUX::registerControlType(InstHeaderBigSFC::kTypeName, &instHeaderMakeControl<InstHeaderBigSFC>);
    OV::VUX::registerControlType(InstAuxLevelsSubFormControl::kTypeName,
                                 &instHeaderMakeControl<InstAuxLevelsSubFormControl>);
    OV::VUX::registerFormType(PerfViewModule::kTypeName, &instHeaderMakeForm<PerfViewModule>);
    OV::VUX::registerControlType(PerfViewSubFormCtrl::kTypeName, &instHeaderMakeControl<PerfViewSubFormCtrl>);
}
