#pragma once
// The host of a scripted panel in the instrument editor: the panel is made
// in code, at the size its script asks for.

#include "vux/core/src/containers/SubFormControl.h"

class ScriptUIModule;

class ScriptUIModuleSFC : public OV::VUX::SubFormControl {
public:
    static constexpr const char* kTypeName = "ScriptUIModuleSFC";

    OV::VUX::Form* createForm() override;
    ScriptUIModule* GetModule() const { return module_; }

private:
    ScriptUIModule* module_ = nullptr;
};
