#include "vux/core/src/containers/StackedSubFormControl.h"

#include "vux/core/src/containers/StackedForm.h"

namespace OV::VUX {

Form* StackedSubFormControl::createForm()
{
    // A stacked form loads nothing itself: its forms come from the application.
    formId_ = 0;
    return new StackedForm();
}

} // namespace OV::VUX
