#pragma once
// Every property template of the model, by what it stands for, and the
// builder that adds one to group 1 ("Main") of a class's set.

#include "dsp/structure/properties/PropertyTemplateSet.h"

#include <cstdint>
#include <initializer_list>

namespace OV::SD {

enum class StandardTemplate : int32_t {
    kDescription,
    kPinId,          // "ID", no key
    kPinUnnamedId,   // id 1, neither key nor name
    kPinName,
    kScopedBusName,
    kFiberName,
    kQuickBusName,
    kMacroTypeName,
    kTableDecompose,
    kFPPrecision,
    kMacroFPPrecision,
    kSignalType,
    kInputEventMode,
    kAllowAudioEvents,
    kConstValue,
    kExpLogBase,
    kInputCount,        // "Std:InputCount"
    kKeylessInputCount, // 0x80000001
    kConnectionType,
    kArraySize,
    kLogPrecision,
    kExpPrecision,
    kCompareCriterion,
    kCompareSignCriterion,
    kMergeOverridingInput,
    kMacroPinAlignment,
    kMacroLook,
    kMacroIcon,
    kMacroIsSolid,
    kInitArrayData,
    kMDEDataMode,
    kMDEEventMode,
    kMacroInstanceName,
    kKnobName,
    kKnobMin,
    kKnobMax,
    kKnobPos,
    kLayerCount,
    kMaxEvents,
};

// A new template of the kind; null when memory runs out.
PropertyTemplate* makeStandardTemplate(StandardTemplate kind);
// Adds them to group 1 of the set, in order.
void addStandardTemplates(PropertyTemplateSet& set, std::initializer_list<StandardTemplate> kinds);

} // namespace OV::SD
