#pragma once
// The controls that make the script slot panel (form 45) and its editor
// (form 156) where a form names them.

#include "vux/core/src/containers/SubFormControl.h"

class ScriptEditModule;
class ScriptModule;

class ScriptSubFormCtrl : public OV::VUX::SubFormControl {
public:
    static constexpr const char* kTypeName = "ScriptSubFormCtrl";

    OV::VUX::Form* createForm() override;
    ScriptModule* GetModule() const { return module_; }

private:
    ScriptModule* module_ = nullptr;
};

class ScriptEditSubFormCtrl : public OV::VUX::SubFormControl {
public:
    static constexpr const char* kTypeName = "ScriptEditSubFormCtrl";

    OV::VUX::Form* createForm() override;
    ScriptEditModule* GetModule() const { return module_; }

private:
    ScriptEditModule* module_ = nullptr;
};
