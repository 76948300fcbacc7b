#pragma once
// The file subsystem's parts of the process start-up and exit that the
// application module calls in its order.

// The process-wide application-name buffers (the application name and a second one).
void SetApplicationNameBuffers(const char* applicationName, const char* secondName);
// The sound-information converter.
void InitSoundInfoConverter();
void ExitSoundInfoConverter();
// Empties the registry of the containers loaded patches refer to and the
// index of their folder trees; at exit.
void ClearContainerRegistry();
// The database's file-type handlers and query callbacks.
void RegisterDatabaseFileTypes();
// Before the application's own file types go.
void UnregisterDatabaseFileTypes();
void RegisterDatabaseQueryCallbacks();
