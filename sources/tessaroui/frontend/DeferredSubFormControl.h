#pragma once
// A panel's host that makes its panel the first time it is asked to
// (Build), not when the form it sits on is loaded: a panel the user never
// opens holds none of its controls, pictures and fonts. Until then it is a
// plain, empty control with the panel's place. UI thread only.

#include "vux/core/src/containers/SubFormControl.h"

class DeferredSubFormControl : public OV::VUX::SubFormControl {
public:
    void attach(OV::VUX::ControlParent* parent) override;
    // Makes the panel once, in the place the control holds, under the module
    // host of the panel it sits on; true when the panel was made now.
    bool Build();
    bool IsBuilt() const { return buildWanted_; }
    // Whether Build gives a panel of the control's type (one is registered).
    bool CanBuild() const;

private:
    bool buildWanted_ = false;
};
