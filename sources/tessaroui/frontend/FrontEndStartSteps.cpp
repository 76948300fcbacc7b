#include "tessaroui/frontend/FrontEndStartSteps.h"

// Nothing to build: no part of the front end reads such flags yet.
void BuildFrontEndFlagSet() {}

// Nothing to register: the widget types are the front end's classes (registerApplicationTypes).
void RegisterFormControlClassNames() {}

void ClearFormControlClassNames() {}
