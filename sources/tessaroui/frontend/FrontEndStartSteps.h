#pragma once
// The front end's parts of the process start-up and exit that the
// application module calls in its order.

// The fixed flag set of 1024 entries (the forms that map no control to a
// parameter), the control-to-parameter index and the effect preset folders.
void BuildFrontEndFlagSet();
// The front end's form-control class names, and the clearing of that table.
void RegisterFormControlClassNames();
void ClearFormControlClassNames();
