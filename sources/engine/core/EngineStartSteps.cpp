#include "engine/core/EngineStartSteps.h"

#include "engine/core/BEngineRegistry.h"
#include "formats/files/BPath.h"
#include "formats/files/UserFolders.h"
#include "platform/RexLibrary.h"

#include <filesystem>

// Nothing to allocate: the engine keeps its per-thread state in thread_local variables.
void AllocateEngineTlsSlot() {}

// Nothing to reset: the live engines keep the count, and it is 0 before the first.
void ResetEngineInstanceCount() {}

int32_t GetEngineInstanceCount() { return BEngineRegistry::GetEngineCount(); }

namespace {
// Set only by a fresh load of the REX library; REX files are read while it is.
bool gRexLoadedAtSetup = false;
}

// Each engine builds its own work buffers; the process loads the REX library
// once, before any instrument, and is without REX files when it is absent.
void CreateEngineGlobals()
{
    std::filesystem::path folder;
    if (GetCommonFilesFolder().ToFileSystemPath(folder))
        gRexLoadedAtSetup = platform::LoadRexLibrary(folder / "Tessaro") == platform::kRexOk;
}

void ReleaseEngineGlobals()
{
    if (gRexLoadedAtSetup)
        platform::UnloadRexLibrary();
    gRexLoadedAtSetup = false;
}

// Nothing to derive: no setting holds an option word.
void DeriveOptionFlags() {}

// Nothing to read: no part of the program keeps automatic settings.
void LoadAutoSettingsFile() {}

void SaveAutoSettingsFile() {}
