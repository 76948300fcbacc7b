#include "tessaroui/widgets/WidgetTypes.h"

#include "tessaroui/widgets/ButtonMenuControlWrapper.h"
#include "tessaroui/widgets/ComboFader.h"
#include "tessaroui/widgets/ComboFaderSubForm.h"
#include "tessaroui/widgets/ComboKnob.h"
#include "tessaroui/widgets/ComboKnobSubForm.h"

#include "vux/core/src/ControlFactory.h"

namespace {

template <typename T> OV::VUX::Control* makeWidgetControl()
{
    return new T();
}

template <typename T> OV::VUX::Form* makeWidgetForm()
{
    return new T();
}

} // namespace

void RegisterWidgetTypes()
{
    OV::VUX::registerControlType(ButtonMenuControl2::kTypeName, &makeWidgetControl<ButtonMenuControl2>);
    OV::VUX::registerControlType(ButtonMenuControlWrapper::kTypeName, &makeWidgetControl<ButtonMenuControlWrapper>);
    OV::VUX::registerControlClass(&ComboKnob::TypeName, &makeWidgetControl<ComboKnob>);
    OV::VUX::registerControlType("ComboFader", &makeWidgetControl<ComboFader>);
    OV::VUX::registerFormType("ComboKnobSubForm", &makeWidgetForm<ComboKnobSubForm>);
    OV::VUX::registerFormType("ComboFaderSubFormBi", &makeWidgetForm<ComboFaderSubFormBi>);
    OV::VUX::registerFormType("ComboFaderSubFormUni", &makeWidgetForm<ComboFaderSubFormUni>);
}
