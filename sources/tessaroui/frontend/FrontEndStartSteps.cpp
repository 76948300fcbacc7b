#include "tessaroui/frontend/FrontEndStartSteps.h"

#include "tessaroui/panels/PresetFolders.h"
#include "tessaroui/widgets/ControlParameterTable.h"

// The preset folders come after the index, as the effect panels expect them.
void BuildFrontEndFlagSet()
{
    BuildControlParameterIndex();
    RegisterEffectPresetFolders();
}

// Nothing to register: the front end's classes are registered by type name (RegisterFrontEndFormTypes).
void RegisterFormControlClassNames() {}

void ClearFormControlClassNames() {}
