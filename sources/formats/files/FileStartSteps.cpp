#include "formats/files/FileStartSteps.h"

#include "formats/files/MonolithIndex.h"
#include "tslibs/soundconverter/DatabaseFileTypes.h"
#include "tslibs/soundconverter/TagTables.h"

// Nothing to copy: the settings store and the folders carry the names themselves.
void SetApplicationNameBuffers(const char*, const char*) {}

// A start that ended early and starts again finds the tag tables set up.
void InitSoundInfoConverter()
{
    if (!OV::SND::isSoundConverterInitialised()) OV::SND::initSoundConverter();
}

void ExitSoundInfoConverter() { OV::SND::deInitSoundConverter(); }

void ClearContainerRegistry()
{
    ClearContainerPaths();
    MonolithIndex::Clear();
}

void RegisterDatabaseFileTypes() { OV::DB::registerFileTypes(); }

void UnregisterDatabaseFileTypes() { OV::DB::unregisterFileTypes(); }

void RegisterDatabaseQueryCallbacks() {}
