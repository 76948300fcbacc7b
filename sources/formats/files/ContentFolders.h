#pragma once
// The fixed content folders: demo content, user content, presets and edited
// samples. The demo and user content folders are resolved once and kept.

#include "formats/files/BPath.h"

// From "ContentDir" of the demo content's registry key; empty while unknown.
BPath GetDemoContentFolder();
// Documents / maker / "User Content"; empty when the documents folder is unknown.
BPath GetUserContentFolder();
// The user content folder / "Tessaro", where the user's instruments go:
// created when missing (a failure leaves it uncreated); empty when the
// documents folder is unknown.
BPath GetUserInstrumentFolder();
BPath GetCommonPresetsFolder();
BPath GetUserPresetsFolder();
// Documents / maker / "Tessaro" / "Edited Samples", created when missing.
BPath GetEditedSamplesFolder();
// Forgets the cached demo and user content folders (tests).
void ForgetContentFolders();
