#pragma once
// The hosts of a scripted panel in the instrument editor and in the multi:
// the panel is made in code, at the size its script asks for.

#include "vux/core/src/containers/SubFormControl.h"

class ScriptUIModule;

class ScriptUIModuleSFC : public OV::VUX::SubFormControl {
public:
    static constexpr const char* kTypeName = "ScriptUIModuleSFC";

    OV::VUX::Form* createForm() override;
    ScriptUIModule* GetModule() const { return module_; }

protected:
    ScriptUIModule* module_ = nullptr;
};

class MultiScriptUISubFormCtrl : public ScriptUIModuleSFC {
public:
    static constexpr const char* kTypeName = "MultiScriptUISubFormCtrl";

    OV::VUX::Form* createForm() override;
};
