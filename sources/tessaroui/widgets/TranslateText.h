#pragma once

#include <string>

// The interface text for an English source text from the application catalogue
// of the interface language; the source text itself when the catalogue lacks it.
// Cached by the address of the source text, which callers pass as string constants.
const std::string& TranslateText(const char* source);
