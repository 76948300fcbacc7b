#pragma once
// The loads and saves the engine's slot operations hand to the patch layer:
// an instrument file into a program index, and a slot or the multi to a file.
// InstallHostStateIO installs it with the host-state readers.

void InstallSlotFileIO();
