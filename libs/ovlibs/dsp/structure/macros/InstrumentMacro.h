#pragma once
// The one concrete macro: the macro of an instrument, with its solid flag.

#include "dsp/structure/factories/ImplModuleFactory.h"
#include "dsp/structure/macros/MacroBase.h"

namespace OV::SD {

class InstrumentMacro : public ImplModule<InstrumentMacro, 7, 10027, MacroBase, 0, 2> {
public:
    using ImplModule::ImplModule;

    // The definition set and the instance set, filled once per process by its factory.
    static PropertyTemplateSet& classTemplates();
    static PropertyTemplateSet& secondClassTemplates();
    PropertyTemplateSet& instanceTemplates() override { return secondClassTemplates(); }

    bool isSolidMacro() const override { return solid_ != 0; }
    int32_t setIntegerValue(const PropertyRef& ref, int32_t value, int32_t* previous) override;
    int32_t integerValue(const PropertyRef& ref) override;

private:
    int32_t solid_ = 1;
};

} // namespace OV::SD
