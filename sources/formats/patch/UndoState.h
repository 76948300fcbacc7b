#pragma once
// The instrument state files of the undo history: one instrument written as
// an instrument file would be, with its sample paths as they are and without
// touching its samples, and read back into any program index. Installed into
// the engine with the host-state readers and writers.

#include <cstdint>

class BEngine;
class BPath;

// 0 when the file was written, -1 otherwise; the instrument's modified flag
// and library flags stay as they were.
int32_t SaveUndoStateFile(BEngine& engine, int32_t programIndex, const BPath& path);
// 0 when the instrument at the program index was rebuilt from the file, -1
// otherwise (the instrument that was there stays).
int32_t RestoreUndoStateFile(BEngine& engine, int32_t programIndex, const BPath& path);

void InstallUndoStateIO();
