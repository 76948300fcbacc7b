// The templates the factories build for their classes' sets.

#include "dsp/structure/factories/ImplModuleFactory.h"
#include "dsp/structure/factories/ModuleClasses.h"

namespace OV::SD {

namespace {

constexpr int32_t kInstrumentMacroType = 7;
constexpr int32_t kMainGroup = 1;
constexpr int32_t kMainGroupName = 1000;

// The instrument macro's sets are filled once per process until shut down.
bool& macroSetsFilled()
{
    static bool filled = false;
    return filled;
}

} // namespace

void fillClassTemplates(int32_t typeId, PropertyTemplateSet& set)
{
    if (typeId != kInstrumentMacroType || macroSetsFilled())
        return;
    PropertyGroup* main = set.findOrAddGroup(kMainGroup, kMainGroupName);
    if (main == nullptr)
        return;
    macroSetsFilled() = true;
    set.addTemplate(*main, new IntegerRangePropTpl({10000, 0, 3, "Std:Macro/IsSolid", 20006}, 0, 1));
}

void emptyClassTemplates(int32_t typeId, PropertyTemplateSet& set)
{
    set.clear();
    if (typeId == kInstrumentMacroType) {
        InstrumentMacro::secondClassTemplates().clear();
        macroSetsFilled() = false;
    }
}

} // namespace OV::SD
