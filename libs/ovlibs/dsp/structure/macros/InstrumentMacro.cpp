/*
 * Adds the solid flag to the macro's integer properties and passes other refs on to MacroBase. A
 * write stores the flag, then tells the macro's own listeners, then the inner structure.
 */
#include "dsp/structure/macros/InstrumentMacro.h"

namespace OV::SD {

PropertyTemplateSet& InstrumentMacro::classTemplates()
{
    static PropertyTemplateSet templates;
    return templates;
}

PropertyTemplateSet& InstrumentMacro::secondClassTemplates()
{
    static PropertyTemplateSet templates;
    return templates;
}

int32_t InstrumentMacro::setIntegerValue(const PropertyRef& ref, int32_t value, int32_t* previous)
{
    if (!isDefinition(ref, kMacroSolidPropertyId))
        return MacroBase::setIntegerValue(ref, value, previous);
    if (previous != nullptr)
        *previous = solid_;
    // Non-zero input collapses to 1, so writing 5 reads back as 1.
    solid_ = value != 0 ? 1 : 0;
    const EventRecord none;
    notifyModuleEvent(kSolidChanged, &none);
    deliver(*innerStructure(), kSolidFlagChanged, &none);
    return 1;
}

int32_t InstrumentMacro::integerValue(const PropertyRef& ref)
{
    if (isDefinition(ref, kMacroSolidPropertyId))
        return solid_;
    return MacroBase::integerValue(ref);
}

} // namespace OV::SD
