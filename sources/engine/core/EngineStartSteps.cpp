#include "engine/core/EngineStartSteps.h"

// Nothing to allocate: the engine keeps its per-thread state in thread_local variables.
void AllocateEngineTlsSlot() {}

// Nothing to reset: the live engines keep the count, and it is 0 before the first.
void ResetEngineInstanceCount() {}

// Nothing to allocate: each engine builds its own work buffers.
void CreateEngineGlobals() {}

void DestroyEngineGlobals() {}

// Nothing to derive: no setting holds an option word.
void DeriveOptionFlags() {}

// Nothing to read: no part of the program keeps automatic settings.
void LoadAutoSettingsFile() {}

void SaveAutoSettingsFile() {}
