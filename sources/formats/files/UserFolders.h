#pragma once
// The product's folders below the user's and the system's known folders: each
// is computed on first use and kept for the life of the process. When the known
// folder cannot be found the result is empty and the next call tries again.

#include "formats/files/BPath.h"

// Local application data (XDG_DATA_HOME) / maker / "Tessaro".
BPath GetLocalAppDataFolder();
// GetLocalAppDataFolder / "default", computed on every call.
BPath GetLocalAppDataDefaultFolder();
// The system's shared data folder / maker / "Tessaro".
BPath GetCommonFilesFolder();
// The user's documents folder / maker / "Tessaro".
BPath GetDocumentsFolder();

// Forgets the cached folders, so that a changed environment is read again
// (tests redirect the XDG folders).
void ForgetUserFolders();
