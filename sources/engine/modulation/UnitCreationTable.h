#pragma once
// The DSP side of the unit creation table the instrument data calls.

// Installs the table; the engine library also does so as it loads.
void InstallUnitCreation();
