#include "tessaroui/frontend/FrontEndStartSteps.h"

#include "tessaroui/widgets/ControlParameterTable.h"

void BuildFrontEndFlagSet() { BuildControlParameterIndex(); }

// Nothing to register: the widget types are the front end's classes (registerApplicationTypes).
void RegisterFormControlClassNames() {}

void ClearFormControlClassNames() {}
