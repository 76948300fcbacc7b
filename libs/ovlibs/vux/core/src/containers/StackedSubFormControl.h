#pragma once
// A sub-form control whose sub-form is a stacked form, filled by the
// application through the stacked form's container operations.

#include "vux/core/src/containers/SubFormControl.h"

namespace OV::VUX {

class StackedSubFormControl : public SubFormControl {
public:
    static const char* getTypeName() { return "StackedSubForm"; }

    Form* createForm() override;
};

} // namespace OV::VUX
