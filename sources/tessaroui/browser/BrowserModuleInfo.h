#pragma once
// A module type's preview picture above its information text, and the
// sub-form control that hosts it and hands it its size. Registered for the
// form resources to place; the program's own forms place none. UI thread.

#include "vux/core/src/containers/SubFormControl.h"
#include "vux/core/src/forms/Form.h"

namespace OV::VUX {
class LabelControl;
class TextEditControl;
} // namespace OV::VUX

class BrowserModuleInfo : public OV::VUX::Form {
public:
    static constexpr const char* kTypeName = "BrowserModuleInfo";
    static constexpr int32_t kFormId = 214;
    static constexpr int32_t kFootId = 1;
    static constexpr int32_t kPictureLabelId = 20;
    static constexpr int32_t kRuleId = 25;
    static constexpr int32_t kTextId = 26;
    static constexpr int32_t kTextGap = 8;
    // The form is this much narrower than its host, for the host's scroll bar.
    static constexpr int32_t kScrollBarRoom = 15;

    void initialize() override;
    // Module indexes 0..99; any other changes nothing.
    void ShowModulePicture(int32_t moduleIndex);
    // Text under the picture, as tall as its lines; the foot under the text.
    void LayoutForSize(OV::UIA::Size size);

private:
    OV::VUX::LabelControl* picture_ = nullptr;
    OV::VUX::TextEditControl* text_ = nullptr;
    OV::VUX::Control* rule_ = nullptr;
    OV::VUX::Control* foot_ = nullptr;
};

class BrowserModuleInfoCtrl : public OV::VUX::SubFormControl {
public:
    static const char* TypeName() { return "BrowserModuleInfoCtrl"; }
    void setRect(const OV::GP::Rect& rect) override;
    BrowserModuleInfo* GetInfo() const;
};
