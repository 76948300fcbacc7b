#pragma once
// How the pictures the toolkit fetches and the window pictures it paints into
// combine alpha; on unless a caller chooses otherwise.

namespace OV::VUX {

bool getDefaultAlphaMode();
void setDefaultAlphaMode(bool on);

} // namespace OV::VUX
