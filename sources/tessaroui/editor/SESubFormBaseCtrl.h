#pragma once
// The sub-form controls of the wave editor: SESubFormBaseCtrl shows a tab
// form and hands it the wave editor that owns it; LoopEditSubFormCtrl shows
// the tab area, which passes the owner on to its own tab form. A form made
// later (another tab) gets the owner as it is made. UI thread only.

#include "vux/core/src/containers/SubFormControl.h"

class SampleEditorModule;
class SESubFormBase;

class SESubFormBaseCtrl : public OV::VUX::SubFormControl {
public:
    static constexpr const char* kTypeName = "SESubFormBaseCtrl";

    OV::VUX::Form* createForm() override;
    virtual void SetOwnerModule(SampleEditorModule* owner);
    // Nothing when the shown form is no tab form.
    virtual void RefreshForm();
    SESubFormBase* GetForm() const;

protected:
    SampleEditorModule* owner_ = nullptr;
};

class LoopEditSubFormCtrl : public SESubFormBaseCtrl {
public:
    static constexpr const char* kTypeName = "LoopEditSubFormCtrl";

    void SetOwnerModule(SampleEditorModule* owner) override;
};
