#include "tessaroui/frontend/FrontEndStartSteps.h"

// Nothing to build: no part of the front end reads such flags yet.
void BuildFrontEndFlagSet() {}

// Nothing to register: the front end's classes are registered by type name (RegisterFrontEndFormTypes).
void RegisterFormControlClassNames() {}

void ClearFormControlClassNames() {}
