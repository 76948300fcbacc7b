#include "tessaroui/frontend/FrontEndStartSteps.h"

#include "tessaroui/widgets/ControlParameterTable.h"

void BuildFrontEndFlagSet() { BuildControlParameterIndex(); }

// Nothing to register: the front end's classes are registered by type name (RegisterFrontEndFormTypes).
void RegisterFormControlClassNames() {}

void ClearFormControlClassNames() {}
