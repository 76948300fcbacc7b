#pragma once
// The built-in instrument icons, 32 pixels square, two frames stacked: the
// icon alone (what a header and the info bar show), then the icon on a lit
// tile (the chosen one in the options' icon strip).
#include "PngFile.h"

#include <string>

// Writes PICTURE-<id>.png for every icon index; false when one cannot be written.
bool writeInstrumentIcons(const std::string& folder);
