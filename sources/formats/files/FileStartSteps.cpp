#include "formats/files/FileStartSteps.h"

#include "formats/files/MonolithIndex.h"

// Nothing to copy: the settings store and the folders carry the names themselves.
void SetApplicationNameBuffers(const char*, const char*) {}

// Nothing to start: no sound-information converter exists yet.
void InitSoundInfoConverter() {}

void ExitSoundInfoConverter() {}

void ClearContainerRegistry()
{
    ClearContainerPaths();
    MonolithIndex::Clear();
}

// Nothing to register: the database's file-type handlers do not exist yet.
void RegisterDatabaseFileTypes() {}

void RegisterDatabaseQueryCallbacks() {}
