#include "formats/files/FileStartSteps.h"

// Nothing to copy: the settings store and the folders carry the names themselves.
void SetApplicationNameBuffers(const char*, const char*) {}

// Nothing to start: no sound-information converter exists yet.
void InitSoundInfoConverter() {}

void ExitSoundInfoConverter() {}

// Nothing to clear: the file subsystem keeps no such maps.
void ClearFileLookupMaps() {}

// Nothing to start or register: no browser database exists yet.
void StartDatabases() {}

void RegisterDatabaseFileTypes() {}

void RegisterDatabaseQueryCallbacks() {}

void StopDatabases() {}
