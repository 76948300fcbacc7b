#pragma once
// The form and control types of the main frame's bars, created by name from
// their form resources.

void RegisterMainFrameTypes();
