#pragma once
// The application's own file types and groups in the process-wide file-type
// table: instruments, multis, banks, snapshots, monoliths, Jembalo cells and
// kits, presets and the loop formats. Registered once after the library's own
// types, removed again at exit; UI thread.

// Adds the types and groups in one registration of their own.
void RegisterApplicationFileTypes();
// Removes exactly what the registration added, when no later registration is
// still in the table; the library's own types stay.
void UnregisterApplicationFileTypes();
