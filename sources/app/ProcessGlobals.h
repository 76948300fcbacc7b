#pragma once
// The program's process-wide tables and constants. Each lives with its
// subsystem as a function-local static, built on its first use and destroyed
// at exit in the reverse order of construction, so no table depends on the
// order the linker lays files out. BuildProcessGlobals touches them in one
// fixed order on the start thread, before any other thread runs; nothing
// writes them afterwards, so every thread reads them without a lock.

// Start thread, first of the libraries' start; a second call builds nothing.
void BuildProcessGlobals();
