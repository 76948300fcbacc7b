#pragma once
// The rack's form and control types, registered by class name.

void RegisterRackTypes();
