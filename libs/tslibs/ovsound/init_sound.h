#pragma once
// Start-up and exit of the sound container library: which application uses it
// (recorded in the presets, modules and application items it writes) and the
// item factory through which every item is made.

#include "gp/Version.h"

#include <cstdint>

namespace OV::SOUND {

class ItemFactory;

struct AuthoringApp {
    uint32_t code = 0;
    GP::Version version;
};

// Once per process until shutdown; a second call ends in a fatal error. A null
// factory keeps the installed one. Always true.
bool init(uint32_t appCode, const GP::Version& version, ItemFactory* factory);
// Clears the initialised state and the authoring application.
void shutdown();
bool isInitialised();
const AuthoringApp& authoringApp();

} // namespace OV::SOUND
