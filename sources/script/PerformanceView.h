#pragma once
// A performance view: the document the authoring tool writes for an
// instrument's scripted panel, turned into the script's declared controls
// with their parameters, and the panel's size, colour, wallpaper and icon.

#include <string>

class BScriptParser;

namespace ov::scrivo::tessaro_designer {

struct DesignerTypes;

// False, logged, when the text is no document of the schema: then nothing is
// applied. Controls whose id a script variable cannot hold are passed over.
// Never throws.
bool loadPerformanceView(const DesignerTypes& types, BScriptParser& script, std::string text);

} // namespace ov::scrivo::tessaro_designer
