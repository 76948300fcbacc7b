#pragma once
// Start and end of the windowing layer for the whole process.

namespace OV::UIA {

// False when it could not start (it has shut itself down again then).
bool initWindowingLayer();
void exitWindowingLayer();

} // namespace OV::UIA
