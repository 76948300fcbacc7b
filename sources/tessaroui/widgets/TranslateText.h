#pragma once

#include <string>

// The interface text for an English source text; the source text itself while
// no catalogue of the interface language is loaded. Cached by the address of
// the source text, which callers pass as string constants. UI thread.
const std::string& TranslateText(const char* source);
