#pragma once
// Whether a stored parameter assignment still fits the module it names, for
// the purges of stale assignments after a load.

#include <cstdint>

// Module type codes: class x 65536 + type x 256 + subtype; -1 for no module.
// Class 1 internal modulator, 2 external source, 3 source mode, 4 effect.
constexpr int32_t MakeModuleTypeCode(int32_t moduleClass, int32_t type, int32_t subtype)
{
    return moduleClass * 65536 + type * 256 + subtype;
}

// `parameterId` is an engine parameter id. Any thread; reads nothing else.
bool ParameterAppliesToModule(uint32_t parameterId, int32_t moduleTypeCode);
