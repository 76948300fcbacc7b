#pragma once
// Start and end of the general-purpose library for the whole process: once,
// on the main thread, before anything else uses it and after everything has.

#include <cstdint>

namespace OV::GP {

// The application's four-character code (first character in the top byte)
// and its product name, which becomes the default caption of the library's
// message boxes. A second start without an exit is a fatal error. False, with
// what was done undone, when a start-up step fails.
bool initLibrary(uint32_t applicationCode, const char* applicationName);
// Safe on a partly started library: each step checks what it has to end.
void exitLibrary();

bool isLibraryInitialised();
// "????" until initLibrary.
uint32_t libraryApplicationCode();

// The three-letter language code the toolkit picks its forms by; at most 15
// characters are kept, and a null or empty code takes the user's language
// (DEU, SPA, FRA, ITA, JPN, else ENG). Returns the stored code.
const char* setLanguageCode(const char* code);
// Empty before setLanguageCode.
const char* getLanguageCode();

// The start-up steps in their order; each answers false (or throws) when it
// failed. Tests reach them through the test access.
class LibraryStart {
public:
    using Step = bool (*)();

private:
    friend struct LibraryStartTestAccess;
    friend bool initLibrary(uint32_t applicationCode, const char* applicationName);
    static Step steps_[];
};

} // namespace OV::GP
