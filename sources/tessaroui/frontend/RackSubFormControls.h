#pragma once
// The controls of the rack forms that host its parts: the multi in the rack
// frame, the two header strips, the list pages and the edit view. A list
// page or the edit view is enabled with its host.

#include "tessaroui/frontend/DeferredSubFormControl.h"
#include "vux/core/src/containers/SubFormControl.h"

class MultiSubFormControl : public OV::VUX::SubFormControl {
public:
    static constexpr const char* kTypeName = "MultiSubFormControl";
};

class MultiControlsEdit : public OV::VUX::SubFormControl {
public:
    static constexpr const char* kTypeName = "MultiControlsEdit";
};

class MultiControlsNonEdit : public OV::VUX::SubFormControl {
public:
    static constexpr const char* kTypeName = "MultiControlsNonEdit";
};

class ScriptModule;

// The multi's script slots are built the first time they are shown: a rack
// whose multi script is never opened holds none of its panels and editor.
class MultiScriptSubFormControl : public DeferredSubFormControl {
public:
    static constexpr const char* kTypeName = "MultiScriptSubFormControl";
    OV::VUX::Form* createForm() override;
    // Null until built.
    ScriptModule* GetModule() const { return module_; }

private:
    ScriptModule* module_ = nullptr;
};

class InstListSubFormControl : public OV::VUX::SubFormControl {
public:
    static constexpr const char* kTypeName = "InstListSubFormControl";
    void setEnabled(bool enabled) override;
};

// The instrument editor is built the first time it is asked for: a rack that
// is only played never holds the editor's panels and their pictures.
class InstEditSubFormControl : public DeferredSubFormControl {
public:
    static constexpr const char* kTypeName = "InstEditSubFormControl";
    static constexpr int32_t kMinimumSide = 200;
    OV::VUX::Form* createForm() override;
    void setEnabled(bool enabled) override;
};
