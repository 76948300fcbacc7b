#pragma once
// The shared resources of the program's custom file dialogs, once per process.

void PrepareFileDialogResources();
void ReleaseFileDialogResources();
