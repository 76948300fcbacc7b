#include "uia/WindowingLayer.h"

namespace OV::UIA {

// Nothing to register before the loop: the application's open() starts the
// platform's events and video.
bool initWindowingLayer() { return true; }

// The application's close() has ended them already.
void exitWindowingLayer() {}

} // namespace OV::UIA
