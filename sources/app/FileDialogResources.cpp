#include "app/FileDialogResources.h"

// Nothing to prepare: the program has no custom file dialogs yet.
void PrepareFileDialogResources() {}

void ReleaseFileDialogResources() {}
