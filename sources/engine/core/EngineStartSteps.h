#pragma once
// The engine's parts of the process start-up and exit that the application
// module calls in its order.

#include <cstdint>

// The engine's thread-local storage slot.
void AllocateEngineTlsSlot();
// The process-wide count of engines to 0, before the first is made.
void ResetEngineInstanceCount();
// The engines living in the process.
int32_t GetEngineInstanceCount();
// The engine's process-wide objects (the REX library); the release is the
// application's last, after the last engine is gone.
void CreateEngineGlobals();
void ReleaseEngineGlobals();
// The two flags of the settings' option word.
void DeriveOptionFlags();
// The automatic settings file "auto.raz".
void LoadAutoSettingsFile();
void SaveAutoSettingsFile();
