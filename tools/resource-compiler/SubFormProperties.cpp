#include "ControlProperties.h"

#include "vux/core/src/containers/SubFormControl.h"

namespace OV::RESC {

// formTypeName "...", formId <id>
void readSubFormProperties(VUX::Control& control, RescLine& words)
{
    auto& host = dynamic_cast<VUX::SubFormControl&>(control);
    while (!words.atEnd()) {
        const std::string property = words.word("property");
        if (property == "formTypeName")
            host.setFormTypeName(words.word("form type name"));
        else if (property == "formId")
            host.setFormId(static_cast<int32_t>(words.id("form id")));
        else
            readControlProperty(control, property, words);
    }
}

} // namespace OV::RESC
