#include "ControlProperties.h"

#include "vux/core/src/controls/ShadeAreaControl.h"

namespace OV::RESC {

// colour <argb>
void readShadeAreaProperties(VUX::Control& control, RescLine& words)
{
    auto& shade = dynamic_cast<VUX::ShadeAreaControl&>(control);
    while (!words.atEnd()) {
        const std::string property = words.word("property");
        if (property == "colour")
            shade.setColour(words.uint32("colour"));
        else
            readControlProperty(control, property, words);
    }
}

} // namespace OV::RESC
