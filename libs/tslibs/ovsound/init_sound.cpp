#include "tslibs/ovsound/init_sound.h"

#include "gp/FatalError.h"
#include "tslibs/ovsound/ItemFactory.h"

#include <atomic>

namespace OV::SOUND {

namespace {

AuthoringApp gSoundAuthoringApp;
std::atomic<bool> gSoundLibraryInitialised{false};

} // namespace

bool init(uint32_t appCode, const GP::Version& version, ItemFactory* factory)
{
    // A second start-up would silently replace the application record that
    // items already written carry; that is a programming error.
    if (gSoundLibraryInitialised.exchange(true))
        GP::reportFatalError("libs/tslibs/ovsound/src/init_sound", 48, nullptr);
    gSoundAuthoringApp.code = appCode;
    gSoundAuthoringApp.version = version;
    if (factory != nullptr) setItemFactory(factory);
    return true;
}

void shutdown()
{
    gSoundLibraryInitialised = false;
    gSoundAuthoringApp = AuthoringApp{};
}

bool isInitialised() { return gSoundLibraryInitialised; }

const AuthoringApp& authoringApp() { return gSoundAuthoringApp; }

} // namespace OV::SOUND
