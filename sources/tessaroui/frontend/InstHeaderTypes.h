#pragma once
// The rack slot headers' form and control types, registered by class name.

void RegisterInstHeaderTypes();
