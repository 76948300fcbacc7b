#pragma once
// The sub-form control that shows a ValueEditBarsBeats form.

#include "vux/core/src/containers/SubFormControl.h"

class ValueEditBarsBeats;

class ValueEditBarsBeatsSFC : public OV::VUX::SubFormControl {
public:
    // Null until attached, or when the form type is another.
    ValueEditBarsBeats* barsBeats() const;
};
