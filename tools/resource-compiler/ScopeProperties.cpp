#include "ControlProperties.h"

#include "vux/core/src/controls/ScopeControl.h"

namespace OV::RESC {

// The background panel's properties and: firstColour <argb>, secondColour <argb>, mode <0-3>
void readScopeProperties(VUX::Control& control, RescLine& words)
{
    using VUX::ScopeControl;
    auto& scope = dynamic_cast<ScopeControl&>(control);
    while (!words.atEnd()) {
        const std::string property = words.word("property");
        if (readPanelProperty(scope.getBackground(), property, words)) continue;
        if (property == "firstColour") {
            scope.setFirstColour(words.uint32("first colour"));
        } else if (property == "secondColour") {
            scope.setSecondColour(words.uint32("second colour"));
        } else if (property == "mode") {
            const int32_t mode = words.int32("mode");
            if (mode < ScopeControl::kCurve || mode > ScopeControl::kCentredBarsAndCurve)
                throw RescFailure{"mode must be 0 to 3"};
            scope.setMode(mode);
        } else {
            readControlProperty(control, property, words);
        }
    }
}

} // namespace OV::RESC
